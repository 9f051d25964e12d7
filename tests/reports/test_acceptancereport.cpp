// The acceptance summary: the lots' figures in the document's separator, exactly the failing
// and incomplete series, its spreadsheet, its pages and its PDF.

#include "i18n/messages.h"
#include "model/acceptance.h"
#include "model/synth.h"
#include "reports/acceptancereport.h"
#include "reports/reportexport.h"
#include "reports/reportlayout.h"
#include "support/fixtures.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

using namespace Report;

namespace {

// Builds acceptance summaries from small archives and checks them as text, table rows, a
// spreadsheet, laid-out pages and a PDF. The tests turn an archive and a set of requirements into
// a Description with acceptanceReport, then read that back through the text and row helpers, or
// pass it to layoutReport or exportReport. Expected figures are worked out by hand for the
// five-series archive, while the synthesized archive is compared with evaluateAcceptance. The
// tests that export or lay out pages first need the process-wide application object, which the
// first of them to run creates and the others reuse.
void ensureGuiApplication() {
    if (!QGuiApplication::instance()) {
        // QGuiApplication keeps a reference to argc and uses argv as long as it lives, so all
        // three are static and outlast this call.
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        // Not deleted here: the object stays until the process ends, and instance() finds it when
        // a later test calls this again.
        new QGuiApplication(argc, argv);
    }
}

// Five series shown as Evd 38.0, 40.0 (39.96), 41.0, 50.0, 60.0 and Ku 0.95, the fourth
// without a Ku.
std::unique_ptr<Archive> fiveSeries() {
    // One record per series, so SeriesStart[k] is the record whose means stand for series k + 1.
    auto a = archiveWithSeries({1, 2, 3, 4, 5});
    // 39.96 is the boundary case: it shows as 40.0 and must pass a minimum of 40, although the raw
    // value lies below it.
    const float evd[] = {38.0f, 39.96f, 41.0f, 50.0f, 60.0f};
    for (int k = 0; k < 5; ++k)
        a->Records[a->SeriesStart[k]].MeanEvd = evd[k];
    // A mean Ku of 0 counts as no value: the report shows "---" and the Ku statistics take in four
    // series instead of five.
    a->Records[a->SeriesStart[3]].MeanKu = 0;
    return a;
}

// Sets the two minimums only; lots and rule keep their defaults, under which the whole project
// forms one lot.
AcceptanceRequirements evdAndKu(double evdMin, double kuMin) {
    AcceptanceRequirements r;
    r.evdMin = evdMin;
    r.kuMin = kuMin;
    return r;
}

// The title is the first line, and the cells of a table row are joined by tabs, as the expected
// lot rows show.
QStringList lines(const Description& d) {
    return toPlainText(d).split(u'\n');
}

// The series numbers of the data band, and the whole rows by number.
std::map<QString, QStringList> listedSeries(const Description& d) {
    std::map<QString, QStringList> rows;
    for (const Row& r : d.data) {
        QStringList cells;
        for (const Cell& c : r.cells)
            cells << c.text;
        // value(0) gives an empty key for a row without cells instead of failing. Rows with the
        // same number would collapse into one entry.
        rows[cells.value(0)] = cells;
    }
    return rows;
}

} // namespace

// Figures worked out by hand from the definitions: n, mean, min, max, s (n − 1), V, q10 and the
// share below the minimum, with the document's separator whatever the user's locale.
TEST(AcceptanceSummary, LotFiguresAndListedSeriesInBothLanguages) {
    auto a = fiveSeries();
    // Evd by hand from the shown values: the sum 229 over 5 gives 45.8; the squared deviations add
    // up to 336.8, so s = √(336.8 / 4) = 9.18 and V = 9.18 / 45.8 = 20.0 %. The quantile agrees
    // with 45.8 − 1.2816 × 9.176 = 34.0. Only 38.0 lies below 40, one in five, hence 20.0;
    // counting the raw 39.96 as below would make it 40.0.
    const struct {
        int language;
        const char* title;
        const char* requirements;
        const char* lot;
        const char* evdRow;
        const char* kuRow;
        const char* failReason;
        const char* missingReason;
        const char* fail;
        const char* none;
    } cases[] = {
        {LangRussian, "Сводка приёмки", "Требования: Evd ≥ 40,0 МПа; Kу ≥ 0,90",
         "Партия \"Весь проект\" (серий: 5): отклонена",
         "Evd, МПа\t5\t45,8\t38,0\t60,0\t9,18\t20,0\t34,0\t20,0",
         "Kу\t4\t0,95\t0,95\t0,95\t0,000\t0,0\t0,95\t0,0", "Evd 38,0 < 40,0", "Kу: нет значения",
         "не соответствует", "нет данных"},
        {LangEnglish, "Acceptance summary", "Requirements: Evd ≥ 40.0 MPa; Ku ≥ 0.90",
         "Lot \"Whole project\" (series: 5): rejected",
         "Evd, MPa\t5\t45.8\t38.0\t60.0\t9.18\t20.0\t34.0\t20.0",
         "Ku\t4\t0.95\t0.95\t0.95\t0.000\t0.0\t0.95\t0.0", "Evd 38.0 < 40.0", "Ku: no value",
         "fail", "no data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        AcceptanceReportOptions o;
        o.language = c.language;
        o.projectName = QStringLiteral("Road 7");
        const Description d = acceptanceReport(*a, evdAndKu(40, 0.9), o);
        EXPECT_EQ(d.title, QString::fromUtf8(c.title));
        EXPECT_EQ(d.decimalPoint, c.language == LangRussian ? u',' : u'.');
        const QStringList text = lines(d);
        EXPECT_EQ(text.value(0), QString::fromUtf8(c.title));
        // contains() on a string list matches whole lines, so an extra or missing column fails
        // here too.
        for (const char* expected : {c.requirements, c.lot, c.evdRow, c.kuRow})
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected)))
                << expected << "\n"
                << text.join(u'\n').toStdString();

        // Exactly the failing series and the one without a Ku, with their values.
        const auto listed = listedSeries(d);
        // Asserted before the at() calls below, which throw on a missing key. Two rows also mean
        // that series 2, shown as 40.0, is not listed.
        ASSERT_EQ(listed.size(), 2u);
        ASSERT_TRUE(listed.count("1") && listed.count("4"));
        const QString point = c.language == LangRussian ? "," : ".";
        EXPECT_EQ(listed.at("1"),
                  (QStringList{"1", "38" + point + "0", "0" + point + "95", "3" + point + "000",
                               QString::fromUtf8(c.fail), QString::fromUtf8(c.failReason)}));
        // Evd 50.0 meets its minimum; the series is listed only because its Ku can't be judged,
        // and its verdict is "no data", not "fail".
        EXPECT_EQ(listed.at("4"),
                  (QStringList{"4", "50" + point + "0", "---", "3" + point + "000",
                               QString::fromUtf8(c.none), QString::fromUtf8(c.missingReason)}));
    }
}

// A project in which every series passes lists none and says so; by object, the list names
// each series' lot.
TEST(AcceptanceSummary, NothingListedWhenAllPassAndLotsByObject) {
    auto a = fiveSeries();
    AcceptanceReportOptions o;
    o.language = LangEnglish;
    AcceptanceRequirements loose;
    // Only Evd is limited, and the lowest is 38.0. With no Ku minimum the series without a Ku
    // passes as well, so all five do.
    loose.evdMin = 30;
    const Description all = acceptanceReport(*a, loose, o);
    EXPECT_TRUE(all.data.isEmpty());
    EXPECT_TRUE(lines(all).contains("None: every series meets the requirements."));
    EXPECT_TRUE(lines(all).contains("Lot \"Whole project\" (series: 5): accepted"));

    auto b = makeArchive();
    synthesizeArchive(*b, 300, 4);
    AcceptanceRequirements r = evdAndKu(60, 0.9);
    r.lots = AcceptanceRequirements::Lots::Object;
    r.rule = AcceptanceRequirements::Rule::Quantile;
    // Here the expected values come from the evaluation itself: the test checks that the report
    // passes them on, not the statistics.
    const AcceptanceResult expected = evaluateAcceptance(*b, r, LangEnglish);
    // With only one or two lots the grouping by object would hardly be tested.
    ASSERT_GT(expected.lots.size(), 2u);
    const Description d = acceptanceReport(*b, r, o);
    const QStringList text = lines(d);
    for (const LotAcceptance& lot : expected.lots) {
        // Only the beginning of the line is compared, so text after the verdict is allowed.
        const QString head = QStringLiteral("Lot \"%1\" (series: %2): %3")
                                 .arg(lot.name)
                                 .arg(lot.series.size())
                                 .arg(verdictText(lot.verdict, LangEnglish));
        const bool found = std::any_of(text.begin(), text.end(),
                                       [&](const QString& l) { return l.startsWith(head); });
        EXPECT_TRUE(found) << head.toStdString();
    }
    // Everything except Pass belongs in the list, so series with missing values are collected
    // along with the failing ones.
    std::set<QString> failing;
    for (const SeriesAcceptance& s : expected.series)
        if (s.verdict != SeriesVerdict::Pass)
            failing.insert(QString::number(s.seriesNo));
    ASSERT_FALSE(failing.empty());
    const auto listed = listedSeries(d);
    std::set<QString> numbers;
    for (const auto& [no, cells] : listed) {
        numbers.insert(no);
        const SeriesAcceptance& s = *std::find_if(
            expected.series.begin(), expected.series.end(),
            [&](const SeriesAcceptance& x) { return QString::number(x.seriesNo) == no; });
        // By object the second cell holds the lot's name, where the whole-project list has Evd.
        // The lot member is an index into expected.lots.
        EXPECT_EQ(cells.value(1), expected.lots[size_t(s.lot)].name)
            << "series " << no.toStdString();
    }
    // Equality of the sets catches both a series left out and one listed without cause.
    EXPECT_EQ(numbers, failing);
}

// The spreadsheet: one row per lot and quantity, fields split by ';' where the numbers carry a
// decimal comma.
TEST(AcceptanceSummary, SpreadsheetHoldsTheLotsFigures) {
    ensureGuiApplication();
    auto a = fiveSeries();
    QTemporaryDir dir;
    for (const int language : {LangRussian, LangEnglish}) {
        SCOPED_TRACE(language);
        AcceptanceReportOptions o;
        o.language = language;
        const Description d = acceptanceReport(*a, evdAndKu(40, 0.9), o);
        const QString path = dir.filePath(QStringLiteral("lots%1.csv").arg(language));
        // The layout is empty, so the figures found in the file can only come from the
        // description. It is returned by reference and has to outlive the export.
        const Layout none;
        const ExportResult r = exportReport(
            d, [&]() -> const Layout& { return none; }, path);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QString csv = QString::fromUtf8(f.readAll());
        // The byte order mark is not part of the first field; it is dropped if decoding has left
        // it in.
        if (csv.startsWith(QChar(0xFEFF)))
            csv.remove(0, 1);
        // The file ends in CR LF, which would leave an empty last part. The three rows are the
        // heads, Evd and Ku.
        const QStringList rows = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(rows.size(), 3) << csv.toStdString();
        // "Evd, MPa" is quoted only in the English file, where the comma separates fields; with
        // ';' as separator the same comma needs no quotes.
        const QString expected =
            language == LangRussian
                ? QStringLiteral(
                      "Весь проект;отклонена;Evd, МПа;5;45,8;38,0;60,0;9,18;20,0;34,0;20,0")
                : QStringLiteral(
                      "Whole project,rejected,\"Evd, MPa\",5,45.8,38.0,60.0,9.18,20.0,34.0,20.0");
        EXPECT_EQ(rows[1], expected);
        EXPECT_TRUE(rows[2].contains(language == LangRussian ? "0,000" : "0.000"));
    }
}

// A long list goes on over pages, each further page with the list's heads above its rows.
TEST(AcceptanceSummary, LongListRepeatsItsHeadsOnEveryPage) {
    ensureGuiApplication();
    auto a = makeArchive();
    synthesizeArchive(*a, 2047, 2);
    AcceptanceRequirements r;
    r.evdMin = 1000; // every series fails
    AcceptanceReportOptions o;
    o.language = LangEnglish;
    const Description d = acceptanceReport(*a, r, o);
    ASSERT_EQ(d.data.size(), qsizetype(a->SeriesCount));
    const Layout layout = layoutReport(d);
    // Makes sure the list really runs over several pages; on a single page the check of repeated
    // heads would prove nothing.
    ASSERT_GT(layout.pages.size(), 3);
    qsizetype rows = 0;
    for (qsizetype p = 0; p < layout.pages.size(); ++p) {
        int heads = 0;
        for (const PlacedCell& c : layout.pages[p].cells) {
            // Each comparison adds 0 or 1. "Reason" is matched as a whole cell and counts the
            // heads, "fail" counts the listed rows.
            heads += c.text == u"Reason";
            rows += c.text == u"fail";
        }
        EXPECT_EQ(heads, 1) << "page " << p + 1;
    }
    // A row lost at a page break makes the sum too small, one repeated on the next page makes it
    // too large.
    EXPECT_EQ(rows, d.data.size()) << "every listed series on some page, once";
}

// The PDF reads back: its title and a lot's verdict.
TEST(AcceptanceSummary, PdfReadsBack) {
    ensureGuiApplication();
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    auto a = fiveSeries();
    QTemporaryDir dir;
    const QString path = dir.filePath("summary.pdf");
    AcceptanceReportOptions o;
    o.language = LangRussian;
    const Description d = acceptanceReport(*a, evdAndKu(40, 0.9), o);
    // Filled at the first request and then reused, so the pages are laid out at most once. It is
    // declared outside the lambda because the returned reference must stay valid during the
    // export.
    std::optional<Layout> layout;
    const ExportResult r = exportReport(
        d,
        [&]() -> const Layout& {
            if (!layout)
                layout = layoutReport(d);
            return *layout;
        },
        path);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    QProcess p;
    // "-layout" keeps the text arranged as on the page, which holds a lot's line together; "-"
    // sends it to standard output.
    p.start(pdftotext, {"-layout", path, "-"});
    // Also false if the program could not be started, not only after 30 seconds.
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // The output is one string here, so contains() looks for a substring and the surrounding
    // spacing does not matter.
    EXPECT_TRUE(text.contains(u"Сводка приёмки")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Партия \"Весь проект\" (серий: 5): отклонена"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"45,8")) << text.toStdString();
}
