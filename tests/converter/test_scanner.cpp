// The document scanner and the value extraction, over documents in memory, and the rule that
// keeps names from outside inside the extraction folder.

#include "support/converterfixture.h"

#include "model/jsonscanner.h"
#include "model/zipextract.h"
#include "platform/cp1251.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The scanner over a document in memory, without an archive around it.
class Scanner : public ::testing::Test {
protected:
    std::unique_ptr<Archive> archive = zeroedArchive();
    // The temporary path may be empty because parseDocument() reads from a buffer and no archive
    // is extracted.
    TestHost host{*archive, QString()};
    int dropped = 0;

    // Counts and name tables are cleared first, so a test can parse several documents in turn
    // without names from one taking numbers in the next. The document is copied because QBuffer
    // needs a byte array it can point to, and that copy has to outlive the parse.
    int parse(const QByteArray& document) {
        archive->clearCounts();
        std::memset(archive->SoilNames, 0, NameTableSize);
        std::memset(archive->ObjectNames, 0, NameTableSize);
        QByteArray bytes = document;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        TProjectConverter c(*archive, host, host);
        const int r = c.parseDocument(buffer);
        dropped = c.droppedDrops();
        return r;
    }
    int parse(const VrkProject& p) { return parse(vrkDocument(p)); }
};

// Two bytes per character in the machine's own order, with no mark and no terminator, so callers
// can append or cut single bytes.
QByteArray utf16(const QString& s) {
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

} // namespace

TEST_F(Scanner, DropsOfASeries) {
    VrkProject p;
    std::vector<VrkDrop> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back(drop(QByteArray::number(10 + i).constData()));
    // Kept drops are 2 + 10 + 0 + 1 = 13. The empty series leaves no record, so series 4 follows
    // directly after series 2.
    p.series = {series(1, "Sand", {drop("30"), drop("31")}), series(2, "Sand", twelve),
                series(3, "Sand", {}), series(4, "Sand", {drop("50")})};
    ASSERT_EQ(parse(p), ConvResult::Ok);
    ASSERT_EQ(archive->RecordCount, 13u);
    EXPECT_EQ(archive->Records[0].DropsInSeries, 2);
    EXPECT_EQ(archive->Records[1].DropNo, 2);
    // Drops after the tenth are not kept and do not spill into the next series.
    EXPECT_EQ(archive->Records[2].DropsInSeries, 10);
    EXPECT_EQ(archive->Records[11].DropNo, 10);
    // Record 11 is the tenth drop of the second series, and the Ed values there start at 10, hence
    // 10 + 9 = 19.
    EXPECT_FLOAT_EQ(archive->Records[11].Evd, 19.0f);
    EXPECT_EQ(archive->Records[12].SeriesNo, 4);
    EXPECT_EQ(archive->Records[12].DropsInSeries, 1);
    EXPECT_FLOAT_EQ(archive->Records[12].Evd, 50.0f);
}

TEST_F(Scanner, MarkBlankLinesAndLongLinesChangeNothing) {
    VrkProject p;
    p.series = {series(1, "Sand", {drop("30"), drop("31")}), series(2, "Clay", {drop("40")})};
    ASSERT_EQ(parse(p), ConvResult::Ok);
    // This constructor makes a deep copy, which is needed because the second parse writes into the
    // same records.
    const QByteArray plain(reinterpret_cast<const char*>(archive->Records),
                           3 * int(sizeof(GaugeRecord)));

    // A byte-order mark, a 3000-character line before the series, and a blank line after
    // every line.
    QString text = QChar(0xFEFF) + vrkDocumentText(p, 3000);
    text.replace(u8("\n"), u8("\n\n"));
    ASSERT_EQ(parse(utf16(text)), ConvResult::Ok);
    ASSERT_EQ(archive->RecordCount, 3u);
    // Whole records are compared byte by byte, so a difference in any field would show, not just
    // in those tested elsewhere.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(archive->Records), plain.size()), plain);
}

TEST_F(Scanner, KuCoefficients) {
    struct Case {
        QStringList ku;
        bool oneLine;
        int result;
        float ku40; // Ku of a drop with Ed 40
    };
    // At Ed 40 the first row gives 1 + 20 + 0.25 × 1600 = 421. A negative third coefficient is
    // left out, but negative first and second ones count: -1 - 20 = -21. Coefficients on one line
    // are not picked up and leave Ku at 0, while a malformed one fails the whole document.
    const std::vector<Case> cases = {
        {{"1", "0.5", "0.25"}, false, ConvResult::Ok, 421.0f},
        {{"1", "0.5", "-0.5"}, false, ConvResult::Ok, 21.0f},
        {{"-1", "-0.5", "0"}, false, ConvResult::Ok, -21.0f},
        {{"1", "0.5", "0.25"}, true, ConvResult::Ok, 0.0f},
        {{"1", "x", "0.25"}, false, ConvResult::BadNumber, 0.0f},
        {{"1", "0.5", "2x"}, false, ConvResult::BadNumber, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ku.join(",").toStdString() + (c.oneLine ? " one line" : ""));
        VrkSeries s = series(1, "Sand", {drop("40")});
        s.ku = c.ku;
        s.kuOnOneLine = c.oneLine;
        VrkProject p;
        p.series = {s};
        ASSERT_EQ(parse(p), c.result);
        if (c.result == ConvResult::Ok) {
            ASSERT_EQ(archive->RecordCount, 1u);
            EXPECT_FLOAT_EQ(archive->Records[0].Ku, c.ku40);
        }
    }
}

TEST_F(Scanner, SeriesOverTheArchiveSizeAreLeftOutInOrder) {
    // The 205th series (10 drops) does not fit into the 7 free slots, and the small one after
    // it is left out too, so that the project keeps the phone's order.
    VrkProject p = vrkGrid(206, 10, false);
    p.series[205].drops.resize(1);
    ASSERT_EQ(parse(p), ConvResult::Ok);
    EXPECT_EQ(archive->RecordCount, 2040u);
    EXPECT_EQ(archive->SeriesCount, 204u);
    // 10 drops of the 205th series plus the single one after it, although 2047 - 2040 = 7 slots
    // are still free.
    EXPECT_EQ(dropped, 11);
}

TEST_F(Scanner, OddDocumentsEndCleanly) {
    const QString text = vrkDocumentText(vrkGrid(2, 3, false));
    // Among these are an empty document, odd byte counts that split a character, zero bytes, an
    // endless line, and newline bytes that pair up into a different UTF-16 character.
    const std::vector<QByteArray> documents = {
        QByteArray(),
        QByteArray(1, '{'),
        utf16(text) + 'x',
        utf16(text).left(utf16(text).size() - 1),
        utf16(u8("\"Series\":\n{\n")) + QByteArray(2000, '\0'),
        utf16(u8("\"Series\":\n{\n") + QString(3000, u'x')),
        QByteArray(4000, '\n'),
    };
    for (const QByteArray& d : documents) {
        SCOPED_TRACE(d.size());
        const int r = parse(d);
        // Either result is accepted; what matters is that the scan stops, and that it never
        // reports more than the 2 × 3 drops of the intact text.
        EXPECT_TRUE(r == ConvResult::Ok || r == ConvResult::EndOfDocument) << r;
        EXPECT_LE(archive->RecordCount, 6u);
    }
}

TEST_F(Scanner, SoilAndObjectNames) {
    // One converter and one archive serve the whole table, and the order matters: a new name takes
    // the next free number, from 5 to 9. When "Лёсс" arrives they are used up, so it gets 0, the
    // same as an empty name.
    TProjectConverter c(*archive, host, host);
    struct Case {
        const char* name;
        int soil;
    };
    for (const Case& k : std::vector<Case>{{"Sand", 1},
                                           {"Clay", 3},
                                           {" Clay loam \t", 3},
                                           {"Sandy", 1},
                                           {"Глина", 4},
                                           {"Супесь", 2},
                                           {"---", 0},
                                           {"", 0},
                                           {"  ", 0},
                                           {"Щебень", 5},
                                           {"Гравий", 6},
                                           {"Щебень", 5},
                                           {"Щебень крупный", 5},
                                           {"Гравий мелкий очень влажный", 6},
                                           {"Торф", 7},
                                           {"Ил", 8},
                                           {"Мел", 9},
                                           {"Лёсс", 0}}) {
        EXPECT_EQ(c.GetSoilNameNum(u8(k.name)), k.soil) << k.name;
    }
    for (int e : {0, 1})
        EXPECT_EQ(Cp1251::decodeField(archive->SoilNames + e * NameEntrySize, NameEntrySize),
                  u8("Щебень"));
    // Entry 9 is the second one of number 9: 2 × (9 - 5) + 1.
    EXPECT_EQ(Cp1251::decodeField(archive->SoilNames + 9 * NameEntrySize, NameEntrySize),
              u8("Мел"));

    const QString longName = u8("Подстилающий грунт основания");
    EXPECT_EQ(c.GetOnjNameNum(u8("Subgrade")), 2);
    EXPECT_EQ(c.GetOnjNameNum(u8("Поверхностный слой")), 4);
    EXPECT_EQ(c.GetOnjNameNum(longName), 5);
    EXPECT_EQ(c.GetOnjNameNum(longName), 5) << "the stored, cut name still matches";
    const uint8_t* entry = archive->ObjectNames;
    // In this code page a Cyrillic letter is one byte, so the stored name is its first 20 letters
    // followed by a zero.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(entry), 20),
              Cp1251::encode(longName).left(20));
    EXPECT_EQ(entry[20], 0);
    EXPECT_EQ(std::memcmp(entry, entry + NameEntrySize, NameEntrySize), 0);
}

TEST(ValueExtraction, Strings) {
    EXPECT_EQ(GetStrParamFromString(u8("\"Date\": \"2024-03-07 09:05:41\",")),
              u8("2024-03-07 09:05:41"));
    EXPECT_EQ(GetStrParamFromString(u8("\"GroundType\": \"Щебень\"")), u8("Щебень"));
    EXPECT_EQ(GetStrParamFromString(u8("\"Name\": \"\",")), QString());
    // Without a colon the result is still defined. It fits a value that starts three places after
    // the colon: a search result of -1 gives position 2, just past "no".
    EXPECT_EQ(GetStrParamFromString(u8("no colon")), u8(" colon"));
}

TEST(ValueExtraction, Numbers) {
    struct Case {
        const char* line;
        int intResult;
        int32_t intValue;
        int floatResult;
        float floatValue; // NaN: expect NaN
    };
    const float nan = std::nanf("");
    // Result 0 means read and 4 means refused, and a refused value is set to 0. Only the exact
    // word Infinity becomes NaN. 2147483648 is one past the int32 range but fine as a float, while
    // 1e39 is past the float range too.
    const std::vector<Case> cases = {
        {"\"Number\": 12,", 0, 12, 0, 12.0f},
        {"\"Number\": -7", 0, -7, 0, -7.0f},
        {"\"Ed\": 45.5,", 4, 0, 0, 45.5f},
        {"\"Ed\": 1.5e2,", 4, 0, 0, 150.0f},
        {"\"Ed\": Infinity,", 4, 0, 0, nan},
        {"\"Ed\": -Infinity,", 4, 0, 4, 0.0f},
        {"\"Ed\": NaN,", 4, 0, 4, 0.0f},
        {"\"Ed\": inf,", 4, 0, 4, 0.0f},
        {"\"Ed\": \"45\",", 4, 0, 4, 0.0f},
        {"\"Ed\": ,", 4, 0, 4, 0.0f},
        {"\"Ed\": 1e39,", 4, 0, 4, 0.0f},
        {"\"Number\": 2147483647", 0, 2147483647, 0, 2147483647.0f},
        {"\"Number\": 2147483648", 4, 0, 0, 2147483648.0f},
        {"0.25,", 4, 0, 0, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Starting from -1 shows that a failed call really writes 0 and does not leave the
        // variable alone.
        int32_t i = -1;
        EXPECT_EQ(GetIntParamFromString(u8(c.line), i), c.intResult);
        EXPECT_EQ(i, c.intValue);
        float f = -1;
        EXPECT_EQ(GetFloatParamFromString(u8(c.line), f), c.floatResult);
        // NaN is unequal to everything, itself included, so an ordinary comparison could not pass.
        if (std::isnan(c.floatValue))
            EXPECT_TRUE(std::isnan(f));
        else
            EXPECT_FLOAT_EQ(f, c.floatValue);
    }
}

TEST(ValueExtraction, Coordinates) {
    struct Case {
        const char* line;
        int result;
        double value;
    };
    // Degrees become degrees × 100 plus minutes: 0.75 has no whole degrees and gives 45. Text that
    // is not a number yields 4 and sets the value to 0.
    for (const Case& c : std::vector<Case>{{"\"Latitude\": 55.5,", 0, 5530.0},
                                           {"\"Longitude\": -37.25", 0, -3715.0},
                                           {"\"Latitude\": 0.75,", 0, 45.0},
                                           {"\"Latitude\": 0,", 0, 0.0},
                                           {"\"Latitude\": north,", 4, 0.0}}) {
        double v = -1;
        EXPECT_EQ(GetCoordinateParamFromString(u8(c.line), v), c.result) << c.line;
        EXPECT_DOUBLE_EQ(v, c.value) << c.line;
    }
    // Infinity is tested apart from the table because its NaN result would fail the equality check
    // there.
    double v = 0;
    EXPECT_EQ(GetCoordinateParamFromString(u8("\"Latitude\": Infinity,"), v), 0);
    EXPECT_TRUE(std::isnan(v));
}

TEST_F(Scanner, Dates) {
    TProjectConverter c(*archive, host, host);
    struct Case {
        const char* text;
        GaugeDT expected; // Second, Minute, Hour, Day, Month, Year
    };
    for (const Case& k : std::vector<Case>{
             {"2024-03-07 09:05:41", {41, 5, 9, 7, 3, 24}},
             {"1999-12-31 23:59:59", {59, 59, 23, 31, 12, 99}},
             // Fields are read from the end; the first one that is not a number stops.
             {"2024-03-xx 09:05:41", {41, 5, 9, 0, 0, 0}},
             {"2024-03-07 09:05", {0, 0, 0, 0, 0, 0}},
             {"", {0, 0, 0, 0, 0, 0}},
         }) {
        // A text without seconds fills nothing, because the seconds are read first and their place
        // is empty.
        const GaugeDT dt = c.ConvertUnicodeStringToGaugeDT(u8(k.text));
        EXPECT_EQ(std::memcmp(&dt, &k.expected, sizeof dt), 0) << k.text;
    }
    // More than one of the texts above stops early, yet a single message is expected.
    EXPECT_EQ(host.messages,
              QStringList{u8("exception in ProjectConverter::ConvertUnicodeStringToGaugeDT()")})
        << "told once, not once per drop";
}

TEST(MemberNames, PathsBelowTheFolder) {
    struct Case {
        const char* name;
        bool leadingSeparatorAllowed;
        const char* path; // nullptr: refused
    };
    // Both separators come out as a slash, while empty and "." parts disappear. Dots inside a
    // longer part are harmless, as in "a..b", but a part made only of dots and spaces beyond a
    // single dot is refused. The flag forgives a leading separator and nothing else, so "C:bits"
    // fails even with it set.
    for (const Case& c : std::vector<Case>{{"bits/1.bit", false, "bits/1.bit"},
                                           {"bits\\1.bit", false, "bits/1.bit"},
                                           {"bits\\/1.bit", false, "bits/1.bit"},
                                           {"./bits//1.bit", false, "bits/1.bit"},
                                           {"bits/", false, "bits"},
                                           {"a..b/c..", false, "a..b/c.."},
                                           {"/bits/1.bit", true, "bits/1.bit"},
                                           {"/bits/1.bit", false, nullptr},
                                           {"\\bits", false, nullptr},
                                           {"C:bits", true, nullptr},
                                           {"bits/../1.bit", true, nullptr},
                                           {"bits/. ./1.bit", true, nullptr},
                                           {"..", true, nullptr}}) {
        const auto p = pathBelowFolder(u8(c.name), c.leadingSeparatorAllowed);
        // value_or() turns a refusal into readable text, so a wrong refusal fails the comparison
        // instead of reading an empty optional.
        if (c.path)
            EXPECT_EQ(p.value_or(u8("(refused)")), u8(c.path)) << c.name;
        else
            EXPECT_FALSE(p.has_value()) << c.name;
    }
    // The zero character is joined in separately, since a plain string literal would end at it.
    EXPECT_FALSE(pathBelowFolder(QString(u8("a")) + QChar(0) + u8("b"), true).has_value());
}
