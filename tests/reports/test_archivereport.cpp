// The archive report as a description: columns, texts, range and the creation line.

#include "archivereport.h"
#include "fixtures.h"
#include "messages.h"
#include "reportexport.h"
#include "reportlayout.h"
#include "resulttables.h"

#include <gtest/gtest.h>

using namespace Report;

namespace {

TEST(ArchiveReport, ColumnWidthsShareThePageWidthLess100) {
    std::array<int, 13> table{};
    table.fill(100);
    table[0] = 5;    // raised to 20
    table[11] = 999; // longitude shares the coordinates column: ignored
    const auto w = archiveReportColumnWidths(table, 1122.52);
    // W = 1022; sum = 20 + 11 × 100 = 1120.
    EXPECT_EQ(w[0], 1022 * 20 / 1120);
    EXPECT_EQ(w[1], 1022 * 100 / 1120);
    EXPECT_EQ(w[11], 1022 * 100 / 1120);
}

TEST(ArchiveReport, HeadsDataCellsAndFooter) {
    auto a = archiveWithSeries({3, 3, 4, 5});
    ArchiveReportOptions o;
    o.language = LangRussian;
    o.created = QDateTime(QDate(2024, 3, 5), QTime(9, 7));
    const Description d = archiveReport(*a, o);
    EXPECT_EQ(d.orientation, QPageLayout::Landscape);
    ASSERT_EQ(d.pageHeader.size(), 1);
    QStringList heads;
    for (const Cell& c : d.pageHeader[0].cells)
        heads << c.text;
    const auto h = table1Headers(LangRussian);
    EXPECT_EQ(heads.value(0), h[0][0]);
    EXPECT_EQ(heads.value(3), h[0][3] + ", " + h[1][3]);
    EXPECT_EQ(heads.value(7), h[0][7] + ", " + h[1][7]);
    EXPECT_EQ(heads.value(8), h[0][8]);
    EXPECT_EQ(heads.value(10), QStringLiteral("Координаты"));
    EXPECT_EQ(heads.value(11), h[0][12]);
    EXPECT_FALSE(d.pageHeaderFromPage2);

    ASSERT_EQ(d.data.size(), 3);
    const auto row = table1Row(*a, 1, LangRussian);
    EXPECT_EQ(d.data[1].cells[0].text, row[0]);
    EXPECT_EQ(d.data[1].cells[9].text, row[9]);
    // Empty coordinates still make two lines.
    EXPECT_EQ(d.data[1].cells[10].text, row[10] + "\n" + row[11]);
    EXPECT_EQ(d.data[1].cells[11].text, row[12]);
    EXPECT_EQ(d.reportTitle[1].cells[0].text, QStringLiteral("(отчет создан 5.03.2024, 9:07)"));
    EXPECT_EQ(d.pageFooter[0].cells[0].text, PageField + " / " + TotalPagesField);
}

TEST(ArchiveReport, LanguageRangeAndStatus) {
    auto a = archiveWithSeries({1, 2, 3, 4, 5});
    ArchiveReportOptions o;
    o.language = LangEnglish;
    o.created = QDateTime(QDate(2024, 12, 25), QTime(17, 30));
    o.firstSeries = 1;
    o.seriesCount = 3;
    const Description d = archiveReport(*a, o);
    EXPECT_EQ(d.reportTitle[0].cells[0].text,
              QStringLiteral("Measured values of the elastic modulus"));
    EXPECT_EQ(d.reportTitle[1].cells[0].text,
              QStringLiteral("(report created on 2024.12.25, 17:30)"));
    EXPECT_EQ(d.pageHeader[0].cells[10].text, QStringLiteral("Coordinates"));
    ASSERT_EQ(d.data.size(), 3);
    EXPECT_EQ(d.data[0].cells[0].text, QStringLiteral("2"));
    EXPECT_EQ(d.data[2].cells[0].text, QStringLiteral("4"));

    EXPECT_EQ(reportBaseName(QStringLiteral("/home/u/Site 7.vrk12")), QStringLiteral("Site 7"));
    EXPECT_EQ(reportBaseName(QString()), QString());
    EXPECT_EQ(archiveReportStatus(QStringLiteral("Site 7"), LangEnglish),
              QStringLiteral("The report on the project \"Site 7\""));
    EXPECT_EQ(archiveReportStatus(QString(), LangRussian),
              QStringLiteral("Сформирован отчет по проекту \"\""));
}

TEST(ArchiveReport, CreationTimeFromSourceDateEpoch) {
    qputenv("SOURCE_DATE_EPOCH", "1709629620");
    const QDateTime t = reportCreationTime();
    qunsetenv("SOURCE_DATE_EPOCH");
    EXPECT_EQ(reportCreatedLine(t, LangEnglish),
              QStringLiteral("(report created on 2024.03.05, 9:07)"));
}

} // namespace
