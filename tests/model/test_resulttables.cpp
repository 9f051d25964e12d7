/*
 * Checks the texts of the result tables and of the curve data, cell by cell, in Russian and
 * English. Each test builds a small archive, changes the fields that matter and compares the
 * strings the table functions return, so units, decimals, signs and empty cells are all pinned.
 * Indexes beyond the data must give empty cells, not an error.
 */
#include "support/fixtures.h"

#include "i18n/messages.h"
#include "model/resulttables.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {
class ResultTables : public ::testing::Test {
protected:
    // Fixes the decimal point as a dot, whatever locale the machine has. The default locale
    // belongs to the whole process.
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
};
} // namespace

TEST_F(ResultTables, SeriesRowFromTheFirstRecord) {
    auto a = archiveWithSeries({12, 12, 13});
    GaugeRecord& first = a->Records[0];
    first.MeanSV = -3.25f; // shown without its sign in the series table
    // Shown divided by 1000, as 7.070.
    first.MeanF = 7070.0f;
    first.SoilNo = 1;
    first.ObjectNo = 4;
    // Degrees and minutes in one number: 55 degrees and 45.3417 minutes, and 0.3417 * 60 gives the
    // 20.5 seconds expected below.
    first.Latitude = 5545.3417;
    const Table1Row en = table1Row(*a, 0, LangEnglish);
    const Table1Row expected = {"12",
                                "07.03.24",
                                "09:05:41",
                                "15.0",
                                "0.95",
                                "3.250",
                                "7.070",
                                "0.500",
                                " Sand",
                                " Surface layer",
                                QString::fromUtf8("55°45'20.5\" N"),
                                "---",
                                "2"};
    EXPECT_EQ(en, expected);
    EXPECT_EQ(table1Row(*a, 0, LangRussian)[8], QString::fromUtf8(" Песок"));
    EXPECT_EQ(table1Row(*a, 2, LangEnglish)[0], "");
}

TEST_F(ResultTables, Headers) {
    const auto ru = table1Headers(LangRussian);
    EXPECT_EQ(ru[0][0], QString::fromUtf8("№ серии"));
    EXPECT_EQ(ru[1][0], "");
    EXPECT_EQ(ru[1][4], QString::fromUtf8("Kу"));
    EXPECT_EQ(ru[1][5], "S/V, ms");
    EXPECT_EQ(ru[1][10], QString::fromUtf8("°   '   \""));
    const auto en = table1Headers(LangEnglish);
    EXPECT_EQ(en[0][11], "Longtitude");
    EXPECT_EQ(en[1][3], "Evd, MPa");
    EXPECT_EQ(table2Labels(LangEnglish)[5], "Displacement S, mm");
    EXPECT_EQ(table2Labels(LangRussian)[0], QString::fromUtf8("№"));
}

TEST_F(ResultTables, DropColumnsKeepSignsAndMarkExclusion) {
    auto a = archiveWithSeries({1, 1});
    a->Records[1].SV = -2.5f;
    a->Records[1].Excluded = 1;
    // Drops are counted from 1, so 2 means Records[1], the one changed above.
    const auto col = table2Column(*a, 0, 2);
    const std::array<QString, Table2Rows> expected = {"2",     "20.0",  "0.95", "-2.500",
                                                      "7.001", "0.500", "33.3", "-"};
    EXPECT_EQ(col, expected);
    EXPECT_EQ(table2Column(*a, 0, 1)[7], "+");
    EXPECT_EQ(table2Column(*a, 0, 3)[0], ""); // beyond the series
}

TEST_F(ResultTables, DropCountIsBoundedByTheSeriesLength) {
    auto a = archiveWithSeries({1, 1, 2});
    a->Records[0].DropsInSeries = 9;
    // The stored count of 9 is cut to the two records that really belong to the series, so drops
    // of the next series are not shown as its own.
    EXPECT_EQ(table2DropCount(*a, 0), 2);
    a->Records[2].DropsInSeries = 200;
    EXPECT_EQ(table2DropCount(*a, 1), 1);
    EXPECT_EQ(curveDataLines(*a, 0, CurveKind::Force, LangEnglish)[1], "t1\tF1\tt2\tF2");
}

TEST_F(ResultTables, CurveDataBlock) {
    auto a = archiveWithSeries({1, 1, 1});
    const QStringList ru = curveDataLines(*a, 0, CurveKind::Displacement, LangRussian);
    // Two header lines and 400 samples. The last sample lies at 400 * 0.06 = 24.00.
    ASSERT_EQ(ru.size(), 402);
    EXPECT_EQ(ru[0], QString::fromUtf8("1-й сброс\t\t2-й сброс\t\t3-й сброс"));
    EXPECT_EQ(ru[1], "t1\tS1\tt2\tS2\tt3\tS3");
    EXPECT_EQ(ru[2], "0.06\t-0.01\t0.06\t-0.02\t0.06\t-0.03");
    EXPECT_EQ(ru[401].split('\t')[0], "24.00");
    const QStringList en = curveDataLines(*a, 0, CurveKind::Force, LangEnglish);
    EXPECT_EQ(en[0], "1-st impact\t\t2-st impact\t\t3-st impact");
    EXPECT_EQ(en[2], "0.06\t-0.10\t0.06\t-0.20\t0.06\t-0.30");
    // Three drops with a time and a value each make six cells and so five tabs.
    for (const QString& line : en.mid(2))
        ASSERT_EQ(line.count('\t'), 5);
}

TEST_F(ResultTables, SampleTimesAccumulateInSinglePrecision) {
    float x = 0;
    for (int i = 0; i < CurvePoints; ++i) {
        // Repeated float addition rounds at each step and drifts from i * 0.06f. The comparison is
        // exact on purpose, so curveSampleTime() has to match the running sum to the last bit.
        x += 0.06f;
        ASSERT_EQ(curveSampleTime(i), x);
    }
}
