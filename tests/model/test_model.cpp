/*
 * Checks the texts the model prepares for display and the changes it makes to an archive. The
 * display tests pass stored values to the formatting functions and compare whole strings, covering
 * rounding, missing values, language and decimal separator. The deletion tests build small
 * archives from a list with one series number per record, delete by series index, and then look at
 * the counts, the table of series starts and the records that moved. The last test follows
 * comments into an INI store and back.
 */
#include "support/fixtures.h"

#include "i18n/messages.h"
#include "model/comments.h"
#include "model/model.h"
#include "platform/cp1251.h"
#include "platform/inifile.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

using namespace Model;

namespace {
// Qt's default locale belongs to the whole process. It is set before each test, in case something
// else changed it, and again afterwards, so tests may switch it freely.
class CLocale : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
QString s(const char* utf8) {
    return QString::fromUtf8(utf8);
}
} // namespace

// `value` holds degrees times 100 plus minutes, negative for south or west; `language` is 0 for
// Russian and 1 for English.
struct CoordCase {
    int kind;
    double value;
    int language;
    const char* text;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from CLocale.
class Coordinates : public CLocale, public ::testing::WithParamInterface<CoordCase> {};

TEST_P(Coordinates, Text) {
    const CoordCase& c = GetParam();
    EXPECT_EQ(PreparePrintCoord(c.kind, c.value, c.language), s(c.text));
}

// In 5545.3417 the minutes are 45.3417, and 0.3417 * 60 gives 20.5 seconds. In 5559.9999 the
// seconds are 59.994, which round to 60.0 and carry through minutes into degrees, giving
// 56°00'00.0". A stored zero, or more than 90 or 180 degrees, prints as "---".
INSTANTIATE_TEST_SUITE_P(Cases, Coordinates,
                         ::testing::Values(CoordCase{Latitude, 5545.3417, 1, "55°45'20.5\" N"},
                                           CoordCase{Latitude, 5545.3417, 0, "55°45'20.5\" СШ"},
                                           CoordCase{Latitude, -3330.0, 1, "33°30'00.0\" S"},
                                           CoordCase{Latitude, -3330.0, 0, "33°30'00.0\" ЮШ"},
                                           CoordCase{Longitude, 18000.0, 1, "180°00'00.0\" E"},
                                           CoordCase{Longitude, -3737.5, 0, "37°37'30.0\" ЗД"},
                                           CoordCase{Longitude, 3737.5, 0, "37°37'30.0\" ВД"},
                                           CoordCase{Latitude, 9100.0, 1, "---"},
                                           CoordCase{Longitude, 18100.0, 1, "---"},
                                           CoordCase{Latitude, 5559.9999, 1, "56°00'00.0\" N"},
                                           CoordCase{Latitude, 0.0, 1, "---"},
                                           CoordCase{Latitude, 1e300, 1, "---"}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(CLocale, ValueForms) {
    // The change is in percent of the first argument: (40.2 - 40) / 40 * 100 is 0.5. This small
    // value gets two decimals, while 10.0 and -25.0 get one. With a zero base there is no
    // percentage, hence "---" below.
    EXPECT_EQ(PreparePrintDelta(40.0f, 40.2f), "0.50");
    EXPECT_EQ(PreparePrintDelta(40.0f, 30.0f), "-25.0");
    EXPECT_EQ(PreparePrintDelta(40.0f, 44.0f), "10.0");
    EXPECT_EQ(PreparePrintDelta(0.0f, 44.0f), "---");
    EXPECT_EQ(PreparePrintDelta(kNaN, 44.0f), "---");
    EXPECT_EQ(PreparePrintDelta(40.0f, kInf), "---");
    // For ku a zero means no value, while an evd of zero is a result and prints as "0.0".
    EXPECT_EQ(PreparePrintKu(0.0f), "---");
    EXPECT_EQ(PreparePrintKu(0.956f), "0.96");
    EXPECT_EQ(PreparePrintEvd(0.0f), "0.0");
    EXPECT_EQ(PreparePrintEvd(kNaN), "---");
    EXPECT_EQ(PreparePrintEvd(-kInf), "---");
    EXPECT_EQ(PreparePrintEvd(40.25f), "40.3"); // a tie rounds away from zero
    EXPECT_EQ(PreparePrintEvd(-0.04f), "0.0");  // no minus on a value that rounds to zero
    EXPECT_EQ(PreparePrintSV(-3.2f), "-3.200");
    // The stored value is divided by 1000 for display.
    EXPECT_EQ(PreparePrintF(7070.0f), "7.070");
    EXPECT_EQ(PreparePrintS(0.4999f), "0.500");
    EXPECT_EQ(PreparePrintS(123456.0f), "123456.000"); // no thousands separator
}

TEST_F(CLocale, DecimalSeparatorFollowsTheLocale) {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(PreparePrintEvd(45.67f), "45,7");
    EXPECT_EQ(formatFixed(12.3, 2), "12,30");
    EXPECT_EQ(PreparePrintS(12345.5f), "12345,500");
}

// A QApplication sets the C library's locale from the environment, so under a comma locale
// printf and strtod speak with a comma. The texts must follow the user's locale (Qt's) only,
// whatever the C library was set to.
TEST_F(CLocale, NumbersDoNotDependOnTheCLibraryLocale) {
    struct Case {
        double value;
        int decimals;
        const char* text; // with '.' standing for the separator
    } const cases[] = {
        {40.25, 1, "40.3"},   {-40.25, 1, "-40.3"},      {0.956, 2, "0.96"},
        {-0.04, 1, "0.0"},    {12345.5, 3, "12345.500"}, {7.0, 0, "7"},
        {0.0005, 3, "0.001"}, {999.96, 1, "1000.0"},
    };
    const char* const previous = std::setlocale(LC_ALL, nullptr);
    // Copied because the next setlocale call may overwrite the text that `previous` points to.
    const std::string restore = previous ? previous : "C";
    for (const char* cLocale : {"C.UTF-8", "ru_RU.UTF-8", "de_DE.UTF-8"}) {
        ASSERT_NE(std::setlocale(LC_ALL, cLocale), nullptr)
            << cLocale << " is missing: scripts/install-deps generates it";
        for (const QLocale& user : {QLocale::c(), QLocale(QLocale::Russian, QLocale::Russia),
                                    QLocale(QLocale::German, QLocale::Germany)}) {
            QLocale::setDefault(user);
            // The expected text is built from the user's separator alone, so for one user locale
            // it stays the same under each C library locale in the outer loop.
            const QString separator = user.decimalPoint();
            for (const Case& c : cases)
                EXPECT_EQ(formatFixed(c.value, c.decimals),
                          QString::fromLatin1(c.text).replace(u'.', separator))
                    << cLocale << ' ' << user.name().toStdString() << ' ' << c.value;
        }
    }
    // CLocale resets only Qt's default, so the C library's locale is put back here.
    std::setlocale(LC_ALL, restore.c_str());
}

TEST(DateTime, OutOfRangeFieldsAreCorrectedForDisplayOnly) {
    // The fields run from second to year, so this is hour 24, day 0 and month 13. Each bad field
    // is replaced on its own, the hour by 0 and the day and month by 1, and the good ones stay.
    const GaugeDT raw{41, 5, 24, 0, 13, 24};
    EXPECT_EQ(PreparePrintDateDDMMYY(raw), "01.01.24");
    EXPECT_EQ(PreparePrintTimeHHMMSS(raw), "00:05:41");
    EXPECT_EQ(PreparePrintDateDDMMYY(GaugeDT{41, 5, 9, 7, 3, 24}), "07.03.24");
    EXPECT_EQ(PreparePrintTimeHHMMSS(GaugeDT{41, 5, 9, 7, 3, 24}), "09:05:41");
    const GaugeDT fixed = CheckRecordsDateTime(GaugeDT{60, 60, 23, 32, 0, 130});
    EXPECT_EQ(fixed.Second, 0);
    EXPECT_EQ(fixed.Minute, 0);
    EXPECT_EQ(fixed.Hour, 23);
    EXPECT_EQ(fixed.Day, 1);
    EXPECT_EQ(fixed.Month, 1);
    EXPECT_EQ(fixed.Year, 130);
}

TEST(Names, BuiltInTableAndUnknownNumbers) {
    auto a = makeArchive();
    // The archive keeps names in Windows-1251, one byte per letter, so the text is encoded before
    // its bytes are copied.
    const QByteArray rubble = Cp1251::encode(s(" Щебень"));
    std::memcpy(a->SoilNames, rubble.constData(), size_t(rubble.size()));
    std::memcpy(a->SoilNames + NameEntrySize, " Rubble", 7);
    // Custom names start at number 5, with a Russian and an English entry for each number. Entry 9
    // is therefore number 9 in English: (9 - 5) * 2 + 1. The text fills its entry without a
    // closing zero, so reading has to stop at the entry's size.
    std::memcpy(a->ObjectNames + 9 * NameEntrySize, "123456789012345678901", 21); // unterminated

    EXPECT_EQ(PreparePrintSoilName(*a, 1, 1), " Sand");
    EXPECT_EQ(PreparePrintSoilName(*a, 3, 0), s(" Суглинок"));
    EXPECT_EQ(PreparePrintObjectName(*a, 2, 1), " Subgrade");
    EXPECT_EQ(PreparePrintSoilName(*a, 5, 0), s(" Щебень"));
    EXPECT_EQ(PreparePrintSoilName(*a, 5, 1), " Rubble");
    EXPECT_EQ(PreparePrintObjectName(*a, 9, 1), "123456789012345678901");
    EXPECT_EQ(PreparePrintSoilName(*a, 10, 1), " ---");
    EXPECT_EQ(PreparePrintSoilName(*a, 255, 0), " ---");
}

TEST(DeleteResult, OnlySeriesLeavesAnEmptyArchive) {
    auto a = archiveWithSeries({3, 3, 3});
    DeleteResult(*a, 0);
    EXPECT_EQ(a->RecordCount, 0u);
    EXPECT_EQ(a->SeriesCount, 0u);
    EXPECT_EQ(a->SeriesStart[0], 0);
}

TEST(DeleteResult, FirstOfThreeMovesTheOthersDown) {
    auto a = archiveWithSeries({1, 1, 2, 2, 2, 3});
    // Series 1 owns records 0 and 1, so the rest move down by two. The old record 2, with Evd 30,
    // lands at 0, and the old record 5, with MeanEvd 60, at 3. The start entry that is no longer
    // used goes back to 0.
    DeleteResult(*a, 0);
    EXPECT_EQ(a->RecordCount, 4u);
    EXPECT_EQ(seriesStarts(*a), (std::vector<int>{0, 3}));
    EXPECT_EQ(a->SeriesStart[2], 0);
    EXPECT_EQ(a->Records[0].SeriesNo, 2);
    EXPECT_FLOAT_EQ(a->Records[0].Evd, 30.0f);
    EXPECT_EQ(a->Records[3].SeriesNo, 3);
    EXPECT_FLOAT_EQ(a->Records[3].MeanEvd, 60.0f); // means are not recomputed
}

TEST(DeleteResult, RangeFromLastToFirst) {
    auto a = archiveWithSeries({1, 2, 2, 3, 4, 4, 4, 5});
    // Deleting shifts the later series down by one index, so the range is removed from its end.
    // Counting up from 1 would delete series 2 and 4, then meet an index past the end and leave
    // series 3 behind.
    for (int k = 3; k >= 1; --k) // series 2, 3, 4 by number
        DeleteResult(*a, k);
    EXPECT_EQ(a->RecordCount, 2u);
    EXPECT_EQ(seriesStarts(*a), (std::vector<int>{0, 1}));
    EXPECT_EQ(a->Records[0].SeriesNo, 1);
    EXPECT_EQ(a->Records[1].SeriesNo, 5);
}

TEST(DeleteResult, WorksPastSeries1023AndIgnoresInvalidIndices) {
    auto a = makeArchive();
    a->RecordCount = 1500;
    // Each record gets its own number, so there are as many series as records and a series' index
    // equals its number until one is deleted.
    for (int i = 0; i < 1500; ++i)
        a->Records[i].SeriesNo = uint16_t(i);
    formAllSeries(*a);
    ASSERT_EQ(a->SeriesCount, 1500u);
    DeleteResult(*a, 1400);
    EXPECT_EQ(a->SeriesCount, 1499u);
    EXPECT_EQ(a->Records[1400].SeriesNo, 1401);
    EXPECT_EQ(GetCurSeriesNum(*a, 1400), 1401u);
    // After the deletion 1499 is one past the last valid index. It and -1 must leave the archive
    // as it is.
    DeleteResult(*a, 1499);
    DeleteResult(*a, -1);
    EXPECT_EQ(a->SeriesCount, 1499u);
}

TEST(Comments, LineBreaksAreEncodedAndRestored) {
    EXPECT_EQ(CRLFtoOne("a\r\nb"), QString("a") + QChar(1) + "b");
    // A line feed alone also becomes the one-character mark, while a lone carriage return is
    // dropped. Restoring gives CR LF, so a text entered with bare line feeds comes back with
    // Windows line breaks.
    EXPECT_EQ(CRLFtoOne("a\nb\r"), QString("a") + QChar(1) + "b");
    EXPECT_EQ(OneToCRLF(QString("a") + QChar(1) + "b"), "a\r\nb");

    auto a = archiveWithSeries({12, 12, 40});
    IniFile store(QString(), IniFile::Encoding::Utf16LE);
    ASSERT_TRUE(putComment(*a, store, 1, s("Насыпь\r\nповторить")));
    // putComment was given index 1, but the key is the number of that series, 40. The section is
    // found here in lower case and below as "Comment", so its case does not matter.
    EXPECT_EQ(store.readString("comment", "40"), s("Насыпь") + QChar(1) + s("повторить"));
    EXPECT_EQ(GetComment(*a, store, 1), s("Насыпь\r\nповторить"));
    EXPECT_EQ(GetComment(*a, store, 0), "");

    ASSERT_TRUE(putComment(*a, store, 1, ""));
    // Saving an empty comment removes the key instead of storing an empty value.
    EXPECT_FALSE(store.valueExists("Comment", "40"));
    EXPECT_FALSE(putComment(*a, store, MaxRecords, "x"));

    // The store still has an entry for series 40, yet an archive without records must give no
    // comment.
    a->RecordCount = 0;
    store.writeString("Comment", "40", "kept");
    EXPECT_EQ(GetComment(*a, store, 1), "");
}
