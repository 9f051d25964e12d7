#include "platform/cp1251.h"

#include <algorithm>
#include <array>
#include <cstring>

// Our own table rather than QStringDecoder: whether Qt knows "windows-1251" depends on how it
// was built (ICU or not), and the instrument's names must read the same everywhere.

namespace {

constexpr char16_t Undefined = 0xFFFD;

// Bytes 0x80..0xFF; 0x00..0x7F are ASCII.
constexpr std::array<char16_t, 128> HighHalf = {
    // 0x80
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, //
    // 0x90; 0x98 has no character
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,    //
    Undefined, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, //
    // 0xA0
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, //
    // 0xB0
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, //
    // 0xC0..0xFF: А..я in alphabetical order
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, //
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, //
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, //
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, //
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, //
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, //
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, //
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, //
};

struct Reverse {
    char16_t unicode;
    unsigned char byte;
};

// The upper half sorted by character, for a binary search when encoding.
constexpr auto ReverseTable = [] {
    std::array<Reverse, 127> table{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < HighHalf.size(); ++i) {
        if (HighHalf[i] != Undefined)
            table[n++] = {HighHalf[i], static_cast<unsigned char>(0x80 + i)};
    }
    std::sort(table.begin(), table.end(),
              [](const Reverse& a, const Reverse& b) { return a.unicode < b.unicode; });
    return table;
}();

char16_t toUnicode(unsigned char byte) {
    return byte < 0x80 ? char16_t(byte) : HighHalf[byte - 0x80];
}

} // namespace

namespace Cp1251 {

QString decode(const char* data, qsizetype size) {
    if (!data || size <= 0)
        return {};
    QString text(size, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < size; ++i)
        out[i] = QChar(toUnicode(static_cast<unsigned char>(data[i])));
    return text;
}

QString decode(const QByteArray& bytes) {
    return decode(bytes.constData(), bytes.size());
}

QByteArray encode(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80) {
            bytes.append(char(c));
            continue;
        }
        const auto it = std::lower_bound(
            ReverseTable.begin(), ReverseTable.end(), c,
            [](const Reverse& entry, char16_t value) { return entry.unicode < value; });
        if (it != ReverseTable.end() && it->unicode == c) {
            bytes.append(char(it->byte));
            continue;
        }
        // One '?' per character the user sees, not per UTF-16 half.
        if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate())
            ++i;
        bytes.append('?');
    }
    return bytes;
}

QString decodeField(const unsigned char* field, qsizetype maxBytes) {
    if (!field || maxBytes <= 0)
        return {};
    const void* zero = std::memchr(field, 0, static_cast<std::size_t>(maxBytes));
    const qsizetype length = zero ? static_cast<const unsigned char*>(zero) - field : maxBytes;
    return decode(reinterpret_cast<const char*>(field), length);
}

} // namespace Cp1251
