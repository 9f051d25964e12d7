// The archive report as a description: columns, texts, range and the creation line.

#include "i18n/messages.h"
#include "model/resulttables.h"
#include "reports/archivereport.h"
#include "reports/reportexport.h"
#include "reports/reportlayout.h"
#include "support/fixtures.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>

#include <gtest/gtest.h>

using namespace Report;

namespace {

// Checks the archive report from column widths to exported spreadsheet, mostly on small archives
// whose records are changed in place. Each description from archiveReport is compared with
// table1Headers and table1Row, the source of the results table, or with literal texts in both
// languages. For the spreadsheet the description goes through exportReport to a file that Python's
// csv module reads back, so the quoting is judged by a separate implementation. The report has 12
// columns, since both coordinates share one, while the spreadsheet has 13; requirements add a
// verdict column to either.
TEST(ArchiveReport, ColumnWidthsShareThePageWidthLess100) {
    std::array<int, 13> table{};
    table.fill(100);
    table[0] = 5;    // raised to 20
    table[11] = 999; // longitude shares the coordinates column: ignored
    // The width is reduced by 100 and cut to a whole number: 1122.52 − 100 gives 1022. Thirteen
    // table widths yield twelve report widths.
    const auto w = archiveReportColumnWidths(table, 1122.52);
    // W = 1022; sum = 20 + 11 × 100 = 1120.
    EXPECT_EQ(w[0], 1022 * 20 / 1120);
    // Whole-number division rounds down: 102200 / 1120 gives 91 and 20440 / 1120 gives 18, so the
    // columns together never exceed 1022.
    EXPECT_EQ(w[1], 1022 * 100 / 1120);
    // The last report column takes its width from table[12], as the longitude has no column of its
    // own. Had the 999 been used, either here or in the sum, the result would not be 91.
    EXPECT_EQ(w[11], 1022 * 100 / 1120);
}

// Compares the Russian report with the results table, including the columns that shift because the
// coordinates are merged.
TEST(ArchiveReport, HeadsDataCellsAndFooter) {
    // Four records in three series, the first with two records: the report has a row per series,
    // not per record.
    auto a = archiveWithSeries({3, 3, 4, 5});
    ArchiveReportOptions o;
    o.language = LangRussian;
    // A one-digit day and hour show that neither gets a leading zero, while the month and the
    // minutes do: "5.03.2024, 9:07".
    o.created = QDateTime(QDate(2024, 3, 5), QTime(9, 7));
    const Description d = archiveReport(*a, o);
    EXPECT_EQ(d.orientation, QPageLayout::Landscape);
    ASSERT_EQ(d.pageHeader.size(), 1);
    QStringList heads;
    for (const Cell& c : d.pageHeader[0].cells)
        heads << c.text;
    const auto h = table1Headers(LangRussian);
    EXPECT_EQ(heads.value(0), h[0][0]);
    // The second header row holds the units, joined to the name by a comma; column 8 below has the
    // name alone.
    EXPECT_EQ(heads.value(3), h[0][3] + ", " + h[1][3]);
    EXPECT_EQ(heads.value(7), h[0][7] + ", " + h[1][7]);
    EXPECT_EQ(heads.value(8), h[0][8]);
    EXPECT_EQ(heads.value(10), QStringLiteral("Координаты"));
    // Table columns 10 and 11 became report column 10, so table column 12 is found at 11.
    EXPECT_EQ(heads.value(11), h[0][12]);
    EXPECT_FALSE(d.pageHeaderFromPage2);

    ASSERT_EQ(d.data.size(), 3);
    // Series are indexed from 0 in table1Row, in step with the rows of the data band.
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
    // The first series is counted from 0: starting at 1 with a count of 3 prints the series
    // numbered 2, 3 and 4.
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

    // The folder and the extension are removed and the blank within the name stays.
    EXPECT_EQ(reportBaseName(QStringLiteral("/home/u/Site 7.vrk12")), QStringLiteral("Site 7"));
    EXPECT_EQ(reportBaseName(QString()), QString());
    EXPECT_EQ(archiveReportStatus(QStringLiteral("Site 7"), LangEnglish),
              QStringLiteral("The report on the project \"Site 7\""));
    // Without a project name the sentence is still formed, with nothing between its quotes.
    EXPECT_EQ(archiveReportStatus(QString(), LangRussian),
              QStringLiteral("Сформирован отчет по проекту \"\""));
}

// The rows of a CSV file as Python's csv module reads them (strict RFC 4180 quoting, the
// given field separator), after checking the UTF-8 byte order mark and the CR LF line ends.
QList<QStringList> readCsvWithPython(const QString& path, QChar separator, QString* error) {
    // sys.exit with a text prints it to standard error and ends with code 1, which is how the
    // reason reaches the caller. Equal counts of LF and CR LF mean that no bare LF occurs, not
    // even inside a field. newline='' leaves the line ends to the csv module, and strict=True
    // turns malformed quoting into an error. The rows come back as JSON, so separators and quotes
    // inside cells survive the pipe.
    static const char* script = R"(
import csv, json, sys
raw = open(sys.argv[1], 'rb').read()
if not raw.startswith(b'\xef\xbb\xbf'):
    sys.exit('no byte order mark')
if raw.count(b'\n') != raw.count(b'\r\n') or not raw.endswith(b'\r\n'):
    sys.exit('a line does not end in CR LF')
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    rows = list(csv.reader(f, delimiter=sys.argv[2], strict=True))
print(json.dumps(rows))
)";
    QProcess python;
    // The arguments go to the program directly, without a shell, so a ';' as separator needs no
    // escaping.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(script), path, QString(separator)});
    // Fails as well when python3 can't be started or takes over 30 seconds; the error text may
    // then be empty. The caller notices by the empty list, which never matches its expected row
    // count.
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        *error = QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    QList<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return rows;
}

// The exported CSV read back by an independent reader: the results table cell by cell, the
// coordinates in two columns, names without their leading blank, and the document's decimal
// separator, with ';' between fields where that is a comma.
TEST(ArchiveReport, CsvReadsBackAsTheTableInBothLanguages) {
    if (!QGuiApplication::instance()) {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
    auto a = archiveWithSeries({1, 1, 2, 3});
    // A soil name holding both separators and quotes, in both languages' entries of soil 5.
    const char soil[] = " Sand \"wet\"; a,b";
    // The size of the array includes the closing zero, so the name ends there whatever the entry
    // held before.
    std::memcpy(a->SoilNames, soil, sizeof soil);
    // The other language's entry of the same soil follows NameEntrySize bytes later; with both
    // filled, the two passes expect the same name.
    std::memcpy(a->SoilNames + NameEntrySize, soil, sizeof soil);
    for (int i = 0; i < 4; ++i)
        a->Records[i].SoilNo = 5;
    // Coordinates are degrees × 100 plus minutes: 5545.5 is 55° and 45.5', thus 55°45'30.0". The
    // negative longitude is west, and 37.25' gives 37'15.0".
    a->Records[0].Latitude = 5545.5;
    a->Records[0].Longitude = -3737.25;
    QTemporaryDir dir;
    struct Case {
        int language;
        QChar separator;
        const char* latitude;
        const char* longitude;
        const char* evd;
    };
    for (const Case& c : {Case{LangEnglish, u',', "55°45'30.0\" N", "37°37'15.0\" W", "15.0"},
                          Case{LangRussian, u';', "55°45'30,0\" СШ", "37°37'15,0\" ЗД", "15,0"}}) {
        SCOPED_TRACE(c.language);
        ArchiveReportOptions o;
        o.language = c.language;
        const Description d = archiveReport(*a, o);
        const QString path = dir.filePath(QStringLiteral("table%1.csv").arg(c.language));
        // An empty layout is enough for the spreadsheet, whose contents are taken from the
        // description.
        const Layout noPages;
        const ExportResult written = exportReport(
            d, [&]() -> const Layout& { return noPages; }, path);
        ASSERT_TRUE(written.ok) << written.error.toStdString();
        QString error;
        const QList<QStringList> rows = readCsvWithPython(path, c.separator, &error);
        // One row of heads and one for each of the three series. It is asserted first because the
        // rows are indexed below.
        ASSERT_EQ(rows.size(), 1 + 3) << error.toStdString();

        const auto heads = table1Headers(c.language);
        // The spreadsheet splits the shared coordinates column again, so it has the table's full
        // column count.
        ASSERT_EQ(rows[0].size(), Table1Columns);
        EXPECT_EQ(rows[0][0], heads[0][0]);
        EXPECT_EQ(rows[0][3], heads[0][3] + ", " + heads[1][3]);
        EXPECT_EQ(rows[0][10], heads[0][10]);
        EXPECT_EQ(rows[0][11], heads[0][11]);
        EXPECT_EQ(rows[0][12], heads[0][12]);
        for (int s = 0; s < 3; ++s) {
            const Table1Row table = table1Row(*a, s, c.language);
            ASSERT_EQ(rows[s + 1].size(), Table1Columns);
            for (int k = 0; k < Table1Columns; ++k) {
                // Names in the table may begin with a blank, as the soil name above does, and the
                // file has them without it.
                QString expected = table[size_t(k)].trimmed();
                // table1Row is taken to use the user's decimal point, the file the document's.
                // Only these numeric and coordinate columns are converted; replacing in all would
                // also change commas or points within names and dates.
                if ((k >= 3 && k <= 7) || k == 10 || k == 11)
                    expected.replace(QLocale().decimalPoint(), c.separator == u';' ? "," : ".");
                EXPECT_EQ(rows[s + 1][k], expected) << "series " << s << ", column " << k;
            }
        }
        // These literals don't depend on table1Row, so an error shared by the table and the file
        // would still be noticed.
        EXPECT_EQ(rows[1][4], c.language == LangEnglish ? "0.95" : "0,95");
        EXPECT_EQ(rows[1][3], QString::fromUtf8(c.evd));
        EXPECT_EQ(rows[1][8], QStringLiteral("Sand \"wet\"; a,b"));
        EXPECT_EQ(rows[1][10], QString::fromUtf8(c.latitude));
        EXPECT_EQ(rows[1][11], QString::fromUtf8(c.longitude));
        // Only the first record was given coordinates; the second series shows the mark for a
        // missing value.
        EXPECT_EQ(rows[2][10], QStringLiteral("---"));
    }
}

// With requirements the report ends in a verdict column in the report's language, on paper
// and in the spreadsheet, for the series of the printed block; without, it has none.
TEST(ArchiveReport, VerdictColumnOnlyWithRequirements) {
    if (!QGuiApplication::instance()) {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
    auto a = archiveWithSeries({1, 2, 3, 4, 5});
    const float evd[] = {38.0f, 39.96f, 41.0f, 50.0f, 60.0f}; // 39.96 shows as 40.0: a pass
    for (int k = 0; k < 5; ++k)
        a->Records[a->SeriesStart[k]].MeanEvd = evd[k];
    a->Records[a->SeriesStart[3]].MeanKu = 0; // Ku "---": no verdict under KuMin
    AcceptanceRequirements r;
    r.evdMin = 40;
    r.kuMin = 0.9;
    const struct {
        int language;
        const char* head;
        QStringList words; // series 2 to 5
    } cases[] = {
        {LangRussian, "Оценка", {"соответствует", "соответствует", "нет данных", "соответствует"}},
        {LangEnglish, "Verdict", {"pass", "pass", "no data", "pass"}},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        ArchiveReportOptions o;
        o.language = c.language;
        const Description plain = archiveReport(*a, o);
        // The plain report has to be built before this line, as both use the same options object.
        o.requirements = r;
        // If verdicts were counted from the start of the archive instead of the block, the first
        // word would be the "fail" of series 1.
        o.firstSeries = 1; // the block from series 2: its own verdicts
        const Description judged = archiveReport(*a, o);
        // Twelve report columns without requirements, and the verdict as the thirteenth.
        ASSERT_EQ(plain.pageHeader[0].cells.size(), 12);
        ASSERT_EQ(judged.pageHeader[0].cells.size(), 13);
        EXPECT_EQ(judged.pageHeader[0].cells.last().text, QString::fromUtf8(c.head));
        double plainWidth = 0, judgedWidth = 0;
        for (const Cell& cell : plain.pageHeader[0].cells)
            plainWidth += cell.width;
        for (const Cell& cell : judged.pageHeader[0].cells)
            judgedWidth += cell.width;
        EXPECT_LE(judgedWidth, judged.printableWidthPx()) << "the column fits the page";
        // The total stays about the same, so the new column takes its room from the others; the
        // tolerance leaves space for rounding in the single widths.
        EXPECT_NEAR(judgedWidth, plainWidth, 12.0);
        // No count is given, so the block runs from series 2 to the last one, four rows in all.
        ASSERT_EQ(judged.data.size(), 4);
        QStringList words;
        for (const Row& row : judged.data) {
            ASSERT_EQ(row.cells.size(), 13);
            words << row.cells.last().text;
        }
        // Series 2 passes as 40.0, and series 4 has no data although its Evd of 50 is enough.
        EXPECT_EQ(words, c.words);
        for (const Row& row : plain.data)
            EXPECT_EQ(row.cells.size(), 12);

        // The spreadsheet read back: the table's 13 columns and the verdict.
        const QString path = dir.filePath(QStringLiteral("judged%1.csv").arg(c.language));
        const Layout noPages;
        ASSERT_TRUE(exportReport(
                        judged, [&]() -> const Layout& { return noPages; }, path)
                        .ok);
        QString error;
        const QList<QStringList> rows =
            readCsvWithPython(path, c.language == LangRussian ? u';' : u',', &error);
        ASSERT_EQ(rows.size(), 1 + 4) << error.toStdString();
        // The verdict follows the 13 table columns and does not replace one of them.
        ASSERT_EQ(rows[0].size(), Table1Columns + 1);
        EXPECT_EQ(rows[0].last(), QString::fromUtf8(c.head));
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(rows[s + 1].last(), c.words[s]);
    }
    // The first series, in the block of all, fails.
    ArchiveReportOptions o;
    o.language = LangEnglish;
    o.requirements = r;
    // With fresh options the block starts at series 1 again, whose Evd of 38.0 is below 40.
    EXPECT_EQ(archiveReport(*a, o).data[0].cells.last().text, QStringLiteral("fail"));
}

// SOURCE_DATE_EPOCH fixes the creation time for reproducible output, in seconds since 1970 in UTC.
// 1709629620 is 32820 seconds, or 9 hours 7 minutes, into 5 March 2024; the expected text holds
// only if the time is not shifted to the local zone.
TEST(ArchiveReport, CreationTimeFromSourceDateEpoch) {
    qputenv("SOURCE_DATE_EPOCH", "1709629620");
    const QDateTime t = reportCreationTime();
    // Removed before the comparison, so that no later test in the process inherits the fixed time.
    qunsetenv("SOURCE_DATE_EPOCH");
    EXPECT_EQ(reportCreatedLine(t, LangEnglish),
              QStringLiteral("(report created on 2024.03.05, 9:07)"));
}

} // namespace
