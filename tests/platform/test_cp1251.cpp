/*
 * Pins the Windows-1251 conversion in both directions: known characters, a sweep over the byte
 * values, and input that has no counterpart on the other side. Decoding gives one character per
 * byte, with U+FFFD for the undefined 0x98; encoding gives a question mark for what the code page
 * lacks. Fixed-length fields are decoded up to a zero byte or their end.
 */
#include "platform/cp1251.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>

// Readable failure messages for the Qt strings compared below.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace Qt::StringLiterals;

namespace {

// Taking unsigned char lets the tests write bytes such as 0xFF in braces, which would be a
// narrowing error for a signed char.
QByteArray bytes(std::initializer_list<unsigned char> list) {
    QByteArray out;
    for (const unsigned char b : list)
        out.append(char(b));
    return out;
}

// Characters of the code page whose place is easy to get wrong in a hand-made table.
TEST(Cp1251, KnownCharactersSitAtTheirBytes) {
    struct Case {
        char16_t unicode;
        unsigned char byte;
    };
    const Case cases[] = {
        {u'A', 0x41},   {0x0402, 0x80}, {0x20AC, 0x88}, {0x2122, 0x99}, {0x00A0, 0xA0},
        {0x0401, 0xA8}, {0x0490, 0xA5}, {0x0451, 0xB8}, {0x2116, 0xB9}, {0x0457, 0xBF},
        {0x0410, 0xC0}, {0x042F, 0xDF}, {0x0430, 0xE0}, {0x044F, 0xFF},
    };
    for (const Case& c : cases) {
        const QString text(QChar(c.unicode));
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(Cp1251::encode(text), bytes({c.byte}));
        EXPECT_EQ(Cp1251::decode(bytes({c.byte})), text);
    }
}

TEST(Cp1251, EveryDefinedByteRoundTrips) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) {
        // 0x98 decodes to U+FFFD, which encodes to a question mark, so it cannot round-trip.
        if (b != 0x98)
            all.append(char(b));
    }
    const QString text = Cp1251::decode(all);
    // One byte gives one UTF-16 unit, so both sizes are 255.
    ASSERT_EQ(text.size(), all.size());
    EXPECT_FALSE(text.contains(QChar(0xFFFD)));
    EXPECT_EQ(Cp1251::encode(text), all);
}

TEST(Cp1251, UndefinedByteDecodesToReplacementCharacter) {
    EXPECT_EQ(Cp1251::decode(bytes({'a', 0x98, 'b'})), u"a\uFFFDb"_s);
}

TEST(Cp1251, RussianWordBothWays) {
    const QByteArray encoded = bytes({0xD9, 0xE5, 0xE1, 0xE5, 0xED, 0xFC});
    EXPECT_EQ(Cp1251::encode(u"Щебень"_s), encoded);
    EXPECT_EQ(Cp1251::decode(encoded), u"Щебень"_s);
}

TEST(Cp1251, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    struct Case {
        QString text;
        QByteArray expected;
    };
    const Case cases[] = {
        {u"a\u00E9b"_s, "a?b"},         // é is in Windows-1252, not here
        {u"\u4E2D"_s, "?"},             // CJK
        {u"x\U0001F600y"_s, "x?y"},     // one mark for a surrogate pair
        {u"\uFFFD"_s, "?"},             // what 0x98 decoded to
        {QChar(0xD800) + u"z"_s, "?z"}, // lone surrogate
        {u"№ 5"_s, bytes({0xB9, ' ', '5'})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cp1251::encode(c.text), c.expected) << c.text.toStdString();
}

TEST(Cp1251, DecodeFieldStopsAtZeroOrAtTheFieldEnd) {
    // The two bytes after the zero are leftovers that must not show up in the text.
    const std::array<unsigned char, 6> field = {0xCF, 0xE5, 0xF1, 0x00, 0xEE, 0xEA};
    EXPECT_EQ(Cp1251::decodeField(field.data(), qsizetype(field.size())), u"Пес"_s);
    // There is no zero within the first two bytes, so the length alone ends the text.
    EXPECT_EQ(Cp1251::decodeField(field.data(), 2), u"Пе"_s);
    EXPECT_EQ(Cp1251::decodeField(field.data() + 4, 2), u"ок"_s);
    EXPECT_EQ(Cp1251::decodeField(field.data(), 0), QString());
    // A null pointer gives an empty string even with a length of 8.
    EXPECT_EQ(Cp1251::decodeField(nullptr, 8), QString());
}

} // namespace
