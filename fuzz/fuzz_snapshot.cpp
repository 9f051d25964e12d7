// Arbitrary bytes as an undo snapshot. Checking must never read outside the bytes; a rejected
// snapshot leaves the result untouched; an accepted one must be one the store could have
// written: every byte is accounted for by the header, the blocks, the selection and the texts,
// the records are within bounds, and the restored archive shows without trouble.
//
// A mutated header rarely agrees with the file's length, and the length check would turn away
// nearly every input before the other checks; so each input goes in twice: as it comes, and
// with the last text's length made to fit the bytes that are there.

#include "fuzzsupport.h"
#include "undo/undoredo.h"

#include <cstdlib>
#include <cstring>

namespace {

uint32_t u32At(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void require(bool condition) {
    if (!condition)
        std::abort();
}

// The bytes with the length of text 4 set so that the header accounts for the whole file; empty
// when no length can (too short, an odd remainder, a text longer than the writer makes).
QByteArray fitted(const QByteArray& bytes) {
    if (bytes.size() < 52 + 16)
        return {};
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    uint64_t used = 52 + 16;
    for (int i = 0; i < 5; ++i)
        used += u32At(p + 4 * i);
    for (int i = 0; i < 4; ++i)
        used += 2ull * u32At(p + 20 + 4 * i);
    if (used > uint64_t(bytes.size()) || (uint64_t(bytes.size()) - used) % 2 != 0)
        return {};
    const uint64_t length = (uint64_t(bytes.size()) - used) / 2;
    if (length > 32768 || length == u32At(p + 36))
        return {};
    QByteArray out = bytes;
    for (int i = 0; i < 4; ++i)
        out[36 + i] = char((length >> (8 * i)) & 0xFF);
    return out;
}

void check(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const size_t size = size_t(bytes.size());
    UndoSnapshot s;
    if (parseSnapshot(bytes, s) != SnapshotReadError::None) {
        require(!s.archive && s.comments.isEmpty() && s.texts[4].isEmpty());
        return;
    }

    // The header: the sizes the writer can produce, lengths within bounds.
    require(size >= 52 + 16);
    uint64_t expected = 52;
    size_t at = 52;
    if (s.archive) {
        const Archive& a = *s.archive;
        require(a.RecordCount >= 1 && a.RecordCount <= uint32_t(MaxRecords));
        require(a.SeriesCount >= 1 && a.SeriesCount <= a.RecordCount);
        fuzz::checkArchive(a);
        require(u32At(data) == uint32_t(NameTableSize) &&
                u32At(data + 4) == uint32_t(NameTableSize));
        require(u32At(data + 8) == a.RecordCount * uint32_t(RecordBytes));
        require(u32At(data + 12) == uint32_t(CountBlockSize));
        require(u32At(data + 16) == uint32_t(s.comments.size()));
        // The blocks are the bytes as they stand in the file.
        require(std::memcmp(a.SoilNames, data + at, NameTableSize) == 0);
        at += NameTableSize;
        require(std::memcmp(a.ObjectNames, data + at, NameTableSize) == 0);
        at += NameTableSize;
        const size_t records = size_t(a.RecordCount) * size_t(RecordBytes);
        require(std::memcmp(a.Records, data + at, records) == 0);
        at += records;
        require(std::memcmp(a.countBlock(), data + at, CountBlockSize) == 0);
        at += CountBlockSize;
        require(std::memcmp(s.comments.constData(), data + at, size_t(s.comments.size())) == 0);
        at += size_t(s.comments.size());
        expected = at;
    } else {
        require(s.comments.isEmpty());
        for (int i = 0; i < 5; ++i)
            require(u32At(data + 4 * i) == 0);
    }
    const UndoSelection& sel = s.selection;
    require(sel.left == int32_t(u32At(data + at)) && sel.top == int32_t(u32At(data + at + 4)) &&
            sel.right == int32_t(u32At(data + at + 8)) &&
            sel.bottom == int32_t(u32At(data + at + 12)));
    at += 16;
    expected += 16;
    for (size_t i = 0; i < s.texts.size(); ++i) {
        const QString& text = s.texts[i];
        require(text.size() <= 32768 && uint32_t(text.size()) == u32At(data + 20 + 4 * i));
        for (QChar c : text) {
            require(c.unicode() == uint16_t(data[at] | data[at + 1] << 8));
            at += 2;
        }
        expected += 2 * uint64_t(text.size());
    }
    require(expected == size && at == size);
    // The settings as the header holds them, the flags 0 or 1 only.
    require(s.settings.language == 0 || s.settings.language == 1);
    require(u32At(data + 40) == uint32_t(s.settings.language));
    require(data[44] == uint8_t(s.modified) && data[45] == uint8_t(s.settings.forceChart) &&
            data[46] == uint8_t(s.settings.displacementChart) &&
            data[50] == uint8_t(s.settings.rim));
    require(s.settings.skin == int(data[48] | data[49] << 8));

    // What the store shows after a restore: the tables and the comments.
    if (s.archive)
        fuzz::showArchive(*s.archive, s.comments);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    check(bytes);
    const QByteArray repaired = fitted(bytes);
    if (!repaired.isEmpty())
        check(repaired);
    return 0;
}
