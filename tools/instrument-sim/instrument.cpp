/*
 * Builds the memory images of a simulated instrument and turns each request's bytes into answer
 * bytes. reset() must come first: it lays the records out as a ring of Flash sectors, settles the
 * name and Ku tables, and then composes the EEPROM image from them. After that answer() checks a
 * request, picks the command by its second byte and replies from those images or tables. A write
 * command changes a table in memory, saves it under the data folder and rebuilds the EEPROM, so
 * the tables are the source and the EEPROM a derived copy.
 */
#include "instrument.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

namespace sim {

namespace {

constexpr uint8_t Start = 0xAA;
constexpr uint32_t EepromSoilNames = 0x0100;
constexpr uint32_t EepromObjectNames = 0x0200;
constexpr uint32_t EepromKu = 0x0300;
constexpr uint32_t EepromArchiveInfo = 0x0010;

enum Code : uint8_t {
    ScreenshotRd = 1,
    EEPROMRd = 2,
    FlashRd = 3,
    RdTail = 4,
    RdNextRec = 5,
    RdCount = 6,
    SoilsRd = 7,
    SoilsWr = 8,
    ObjRd = 9,
    ObjWr = 10,
    Reboot = 11,
    CoefKuRd = 12,
    CoefKuWr = 13,
};

void putU16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
// Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more shifted by 24
// would run into the sign bit.
uint32_t getU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t getU16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// A 4-byte head precedes the payload, and its length field counts 16-bit words, so `bytes` has to
// be even: the 210-byte name table is announced as 105. With `bytes` 0 the payload may be null,
// which is how writes are acknowledged.
std::vector<uint8_t> reply(uint8_t code, const uint8_t* payload, size_t bytes) {
    std::vector<uint8_t> out(4 + bytes);
    out[0] = Start;
    out[1] = code;
    putU16(&out[2], uint32_t(bytes / 2));
    if (bytes)
        std::memcpy(&out[4], payload, bytes);
    return out;
}

std::vector<uint8_t> replyValue(uint8_t code, uint32_t value) {
    uint8_t v[4];
    putU32(v, value);
    return reply(code, v, 4);
}

uint16_t rgb(int r, int g, int b) {
    return uint16_t((r & 31) << 11 | (g & 63) << 5 | (b & 31));
}

// The instrument's factory Ku table: ten soil types, Ku = c0 + c1·Evd + c2·Evd².
std::vector<uint8_t> defaultKuTable() {
    std::vector<uint8_t> t(KuTableBytes);
    for (int k = 0; k < 10; ++k) {
        const float c[3] = {0.80f + 0.01f * float(k), 0.0030f + 0.0001f * float(k),
                            -0.00001f * float(k + 1)};
        // The three floats go in using the host's own byte order, unlike the integers, which
        // putU16 and putU32 write low byte first.
        std::memcpy(&t[size_t(k) * KuEntryBytes], c, sizeof c);
    }
    return t;
}

} // namespace

// Three bytes, one less than the shortest reply, so the length alone tells a refusal from an
// answer.
std::vector<uint8_t> refusal(uint8_t code, uint8_t flags) {
    return {Start, code, flags};
}

// With 120 records the ring starts at sector 2048 - 60 = 1988; record 59 lands in the last sector,
// 2047, and record 60 wraps to sector 0. The outer modulo matters for an empty archive, where the
// start would otherwise be 2048, one past the end.
uint32_t sectorOfRecord(uint32_t count, uint32_t i) {
    const uint32_t first = (SectorCount - (count + 1) / 2) % SectorCount;
    return (first + i) % SectorCount;
}

uint16_t screenPixel(int x, int y) {
    if (x == 0 || y == 0 || x == ScreenWidth - 1 || y == ScreenHeight - 1)
        return 0xFFFF;
    if (y < 160) { // white, yellow, cyan, green, magenta, red, blue, black
        static const uint16_t bars[8] = {rgb(31, 63, 31), rgb(31, 63, 0), rgb(0, 63, 31),
                                         rgb(0, 63, 0),   rgb(31, 0, 31), rgb(31, 0, 0),
                                         rgb(0, 0, 31),   rgb(0, 0, 0)};
        // The frame has already taken x = 0 and x = 239, and 239 / 30 is 7, so the index stays
        // within the eight bars.
        return bars[x / 30];
    }
    if (y < 240)
        return rgb(x * 31 / 239, x * 63 / 239, x * 31 / 239);
    return ((x / 16 + y / 16) % 2) ? rgb(31, 0, 0) : rgb(0, 0, 31);
}

void Instrument::reset(ArchiveContent content, std::filesystem::path dataDir) {
    dataDir_ = std::move(dataDir);
    // At least one sector stays erased; records beyond the first 2047 are dropped.
    count_ = std::min<uint32_t>(content.count(), SectorCount - 1);

    // Erased Flash reads as 0xFF.
    flash_.assign(FlashSize, 0xFF);
    for (uint32_t i = 0; i < count_; ++i) {
        uint8_t* sector = &flash_[size_t(sectorOfRecord(count_, i)) * SectorSize];
        std::memcpy(sector, "VRKR", 4);
        putU32(sector + 4, i);
        // The newest record's link keeps the erased value, although RdNextRec answers the oldest
        // record's address for it.
        putU32(sector + 8, i + 1 < count_ ? recordAddress(count_, i + 1) : 0xFFFFFFFFu);
        putU32(sector + 12, RecordSize);
        std::memcpy(sector + SectorHeaderSize, &content.records[size_t(i) * RecordSize],
                    RecordSize);
    }

    // Later copies take NameTableBytes without looking at the size, so shorter tables are padded
    // with zeros and longer ones cut here.
    content.soilNames.resize(NameTableBytes, 0);
    content.objectNames.resize(NameTableBytes, 0);
    soilNames_ = std::move(content.soilNames);
    objectNames_ = std::move(content.objectNames);
    ku_ = defaultKuTable();
    loadTable("soils.bin", soilNames_, NameTableBytes);
    loadTable("objects.bin", objectNames_, NameTableBytes);
    loadTable("ku.bin", ku_, KuTableBytes);
    buildEeprom();
}

void Instrument::loadTable(const char* file, std::vector<uint8_t>& table, size_t size) {
    std::ifstream in(dataDir_ / file, std::ios::binary);
    if (!in)
        return;
    std::vector<uint8_t> bytes(size);
    // A missing or short file leaves `table` as the caller set it, which is why reset() fills in
    // the defaults first. Of a longer file the leading `size` bytes are used.
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
    // A damaged table file is ignored rather than half-used.
    if (in.gcount() == std::streamsize(size))
        table = std::move(bytes);
}

void Instrument::saveTable(const char* file, const std::vector<uint8_t>& table) const {
    std::error_code ec;
    std::filesystem::create_directories(dataDir_, ec);
    const auto target = dataDir_ / file;
    auto temp = target;
    // Writing beside the target and renaming afterwards keeps a half-written table from replacing
    // the previous one. The inner block closes the stream before the rename. Failures are not
    // reported to the caller; the table in memory keeps the change until the next reset().
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return;
        out.write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
        if (!out)
            return;
    }
    std::filesystem::rename(temp, target, ec);
}

void Instrument::buildEeprom() {
    eeprom_.resize(EepromSize);
    for (uint32_t a = 0; a < EepromSize; ++a)
        eeprom_[a] = uint8_t(a * 7 + (a >> 8));
    std::memcpy(&eeprom_[0], "VRK-12 EEPROM\0\0\0", 16);
    putU32(&eeprom_[EepromArchiveInfo], count_);
    putU32(&eeprom_[EepromArchiveInfo + 4], recordAddress(count_, 0));
    std::memcpy(&eeprom_[EepromSoilNames], soilNames_.data(), NameTableBytes);
    std::memcpy(&eeprom_[EepromObjectNames], objectNames_.data(), NameTableBytes);
    std::memcpy(&eeprom_[EepromKu], ku_.data(), KuTableBytes);
}

std::vector<uint8_t> Instrument::answer(const uint8_t* req, size_t length) {
    if (length < 2)
        return refusal(0, DataStructure);
    const uint8_t code = req[1];
    // Even commands without parameters need the full 8-byte head: start, code, 4-byte address,
    // 2-byte value.
    if (req[0] != Start || length < 8)
        return refusal(code, DataStructure);
    const uint32_t addr = getU32(req + 2);
    const uint16_t value = getU16(req + 6);

    switch (code) {
    case ScreenshotRd: {
        if (addr >= uint32_t(ScreenHeight))
            return refusal(code, InvalidParameter);
        uint8_t line[ScreenWidth * 2];
        for (int x = 0; x < ScreenWidth; ++x)
            putU16(&line[2 * x], screenPixel(x, int(addr)));
        return reply(code, line, sizeof line);
    }
    case EEPROMRd:
    case FlashRd: {
        const std::vector<uint8_t>& mem = code == EEPROMRd ? eeprom_ : flash_;
        // The value counts words, so 2046 is the most one read may ask for. The sum is taken in 64
        // bits because an address near 0xFFFFFFFF would wrap round in 32 and pass the check.
        const uint64_t bytes = uint64_t(value) * 2;
        if (bytes > MaxPayload || uint64_t(addr) + bytes > mem.size())
            return refusal(code, InvalidParameter);
        return reply(code, mem.data() + addr, size_t(bytes));
    }
    case RdTail:
        return replyValue(code, recordAddress(count_, 0));
    case RdNextRec: {
        // Only the address of a stored record has a successor; the newest leads back to the
        // oldest, as the ring does.
        if (addr >= FlashSize || addr % SectorSize != SectorHeaderSize || count_ == 0)
            return refusal(code, InvalidParameter);
        const uint32_t sector = addr / SectorSize;
        const uint32_t first = sectorOfRecord(count_, 0);
        // Turns a sector back into a record number, the inverse of sectorOfRecord(). With 120
        // records, sector 0 gives (0 + 2048 - 1988) % 2048 = 60, while sector 1987 gives 2047 and
        // is refused as holding no record.
        const uint32_t i = (sector + SectorCount - first) % SectorCount;
        if (i >= count_)
            return refusal(code, InvalidParameter);
        return replyValue(code, recordAddress(count_, (i + 1) % count_));
    }
    case RdCount:
        return replyValue(code, count_);
    case SoilsRd:
        return reply(code, soilNames_.data(), NameTableBytes);
    case ObjRd:
        return reply(code, objectNames_.data(), NameTableBytes);
    case SoilsWr:
    case ObjWr: {
        if (length < 8 + size_t(NameEntryBytes))
            return refusal(code, DataStructure);
        // For writes the address field is an entry number, 0 to 9, and the new entry follows the
        // head at offset 8.
        if (addr >= 10)
            return refusal(code, InvalidParameter);
        auto& table = code == SoilsWr ? soilNames_ : objectNames_;
        std::memcpy(&table[addr * NameEntryBytes], req + 8, NameEntryBytes);
        saveTable(code == SoilsWr ? "soils.bin" : "objects.bin", table);
        // Without this an EEPROMRd would still return the old names.
        buildEeprom();
        return reply(code, nullptr, 0);
    }
    case CoefKuRd:
        return reply(code, ku_.data(), KuTableBytes);
    case CoefKuWr: {
        if (length < 8 + size_t(KuEntryBytes))
            return refusal(code, DataStructure);
        if (addr >= 10)
            return refusal(code, InvalidParameter);
        std::memcpy(&ku_[addr * KuEntryBytes], req + 8, KuEntryBytes);
        saveTable("ku.bin", ku_);
        buildEeprom();
        return reply(code, nullptr, 0);
    }
    case Reboot:
        return reply(code, nullptr, 0);
    default:
        return refusal(code, UnknownCommand);
    }
}

} // namespace sim
