#pragma once
// The instrument side of the request/answer protocol: the archive laid out in a Flash image,
// the EEPROM, the name and Ku tables, and the screen. It knows nothing of USB; the libusb
// front end (usbinterface.cpp) hands it one request and sends back the answer it builds.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sim {

constexpr uint32_t FlashSize = 0x800000;
constexpr uint32_t EepromSize = 0x10000;
// The archive is kept one record per 4 KiB Flash sector: a 16-byte sector header (magic
// "VRKR", record sequence number, address of the next record, record length) and the record.
constexpr uint32_t SectorSize = 0x1000;
constexpr uint32_t SectorCount = FlashSize / SectorSize;
constexpr uint32_t SectorHeaderSize = 16;
constexpr uint32_t RecordSize = 2484;
constexpr int ScreenWidth = 240;
constexpr int ScreenHeight = 320;
constexpr int NameTableBytes = 210;
constexpr int NameEntryBytes = 21;
constexpr int KuTableBytes = 120;
constexpr int KuEntryBytes = 12;
// The largest payload one answer may carry (the program's receive buffer is 4096 bytes).
constexpr uint32_t MaxPayload = 4092;

enum Flag : uint8_t { UnknownCommand = 1, InvalidParameter = 2, DataStructure = 4 };

// What the archive holds: records back to back (RecordSize each) and the two name tables.
struct ArchiveContent {
    std::vector<uint8_t> records;
    std::vector<uint8_t> soilNames;   // NameTableBytes
    std::vector<uint8_t> objectNames; // NameTableBytes
    uint32_t count() const { return uint32_t(records.size() / RecordSize); }
};

// Sector of record i when the archive holds `count` records: the ring starts so that about
// half of the records lie before the end of the Flash and the rest after the wrap to sector 0.
uint32_t sectorOfRecord(uint32_t count, uint32_t i);
inline uint32_t recordAddress(uint32_t count, uint32_t i) {
    return sectorOfRecord(count, i) * SectorSize + SectorHeaderSize;
}

// The picture the simulated screen shows: colour bars, a grey ramp and a checkerboard inside a
// white frame. RGB 5-6-5.
uint16_t screenPixel(int x, int y);

class Instrument {
public:
    // Lays the archive out in Flash and loads the tables: a table file in `dataDir` (written
    // by an earlier write command) wins over the archive's own table.
    void reset(ArchiveContent content, std::filesystem::path dataDir);

    // One request (the whole bulk write) in, one answer out. A malformed request is refused,
    // never trusted.
    std::vector<uint8_t> answer(const uint8_t* request, size_t length);

    uint32_t recordCount() const { return count_; }
    const std::vector<uint8_t>& flash() const { return flash_; }
    const std::vector<uint8_t>& eeprom() const { return eeprom_; }

private:
    void buildEeprom();
    void loadTable(const char* file, std::vector<uint8_t>& table, size_t size);
    void saveTable(const char* file, const std::vector<uint8_t>& table) const;

    std::filesystem::path dataDir_;
    uint32_t count_ = 0;
    std::vector<uint8_t> flash_;
    std::vector<uint8_t> eeprom_;
    std::vector<uint8_t> soilNames_;
    std::vector<uint8_t> objectNames_;
    std::vector<uint8_t> ku_;
};

// Answer of a command that the instrument refuses.
std::vector<uint8_t> refusal(uint8_t code, uint8_t flags);

} // namespace sim
