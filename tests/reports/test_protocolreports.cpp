// The measurement log and the protocols as descriptions.

#include "i18n/messages.h"
#include "model/model.h"
#include "reports/archivereport.h"
#include "reports/protocolreports.h"
#include "reports/reportexport.h"
#include "reports/reportlayout.h"
#include "support/fixtures.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Report;

namespace {

// One entry comes back for each row. A row with too few cells gives an empty text, because
// value(c) returns a default cell when the index is out of range.
QStringList column(const QList<Row>& rows, int c) {
    QStringList list;
    for (const Row& r : rows)
        list << r.cells.value(c).text;
    return list;
}

// Fills eight text fields through set(), the same key lookup that RequiredFields tests, so a key
// that set() no longer knows fails in each test that calls this. The value repeats the key:
// FirmName becomes "v FirmName", which the HTML check of the Ku protocol looks for. Length,
// humidity and the other optional fields keep their defaults.
ProtocolFields complete() {
    ProtocolFields f;
    for (const char* key : {"ObjectName", "FirmName", "VrkSerNum", "Sertificat", "Post1", "Post2",
                            "Initials1", "Initials2"})
        EXPECT_TRUE(f.set(key, QStringLiteral("v ") + key));
    return f;
}

// The numbers given to archiveWithSeries are series numbers, one per record, so this is four drops
// of series 4 and one of series 9. The two indexes passed to protocolReport are positions of
// series, not their numbers: 0 to 1 covers both.
TEST(ProtocolReports, LogShowsSeriesNumberAndMeansOnTheFirstRowOnly) {
    auto a = archiveWithSeries({4, 4, 4, 4, 9});
    // The drops measure 10, 20, 30, 40 and 50 in turn. Leaving out the third makes the mean of
    // series 4 (10 + 20 + 40) / 3 = 23.3 and leaves four rows to show.
    a->Records[2].Excluded = 1;
    ProtocolFields f;
    f.objectName = QStringLiteral("Road");
    const Description d = protocolReport(*a, ProtocolKind::Log, 0, 1, f, LangEnglish);
    const QList<Row> shown = shownDataRows(d.data);
    ASSERT_EQ(shown.size(), 4);
    // The blanks come from shownDataRows, which empties a repeated value within its series. Series
    // 9 starts a new group and so shows its number and mean again.
    EXPECT_EQ(column(shown, 0), (QStringList{"4", "", "", "9"}));
    EXPECT_EQ(column(shown, 4), (QStringList{"23.3", "", "", "50.0"}));
    EXPECT_EQ(column(shown, 2).mid(0, 3), QStringList(3, "0.500"));
    // Title/value table and totals.
    EXPECT_EQ(d.beforeData[0].cells[1].text, QStringLiteral("Road"));
    const QString html = toHtml(d);
    EXPECT_TRUE(html.contains(
        QStringLiteral("The average value of the deformation modulus (Evd) at the site</td>")));
    // The site's average is taken over drops, not over series means: (10 + 20 + 40 + 50) / 4 =
    // 30.00, where averaging 23.3 and 50.0 would give 36.67.
    EXPECT_TRUE(html.contains(">30.00</td>"));
    EXPECT_TRUE(d.pageHeaderFromPage2);
}

// A series without a used drop must still appear in the document, so it keeps one row with its
// number and an empty value. The statistics then have nothing to divide by and must come out as
// 0.00.
TEST(ProtocolReports, AllDropsExcludedGiveOneRowWithTheSeriesNumberAndZeroStatistics) {
    auto a = archiveWithSeries({4, 4});
    a->Records[0].Excluded = a->Records[1].Excluded = 1;
    const Description d = protocolReport(*a, ProtocolKind::Evd, 0, 0, complete(), LangEnglish);
    ASSERT_EQ(d.data.size(), 1);
    EXPECT_EQ(column(d.data, 0), QStringList{"4"});
    EXPECT_EQ(column(d.data, 2), QStringList{""});
    // The summary rows are reached by position, so a row inserted above them in the report shifts
    // what these two lines check.
    EXPECT_EQ(d.summary[1].cells[1].text, QStringLiteral("0.00"));
    EXPECT_EQ(d.summary[2].cells[1].text, QStringLiteral("0.00"));
}

TEST(ProtocolReports, ProtocolsInTwoColumnsWithTheirModeValues) {
    auto a = archiveWithSeries({1, 1, 2});
    const Description evd = protocolReport(*a, ProtocolKind::Evd, 0, 1, complete(), LangRussian);
    const Description ku = protocolReport(*a, ProtocolKind::Ku, 0, 1, complete(), LangRussian);
    EXPECT_EQ(evd.dataColumns, 2);
    // This is ten with three decimals and a Russian decimal comma, not ten thousand.
    EXPECT_EQ(column(evd.data, 2).value(0), QStringLiteral("10,000"));
    EXPECT_EQ(column(ku.data, 2).value(0), QStringLiteral("0,95"));
    // Paper repeats the heads for each data column; HTML has one column of rows.
    const QString html = toHtml(ku);
    EXPECT_EQ(html.count(QStringLiteral("<th ")), 3);
    EXPECT_TRUE(html.contains(QStringLiteral(">Ku</th>")));
    EXPECT_TRUE(html.contains(QStringLiteral(">v FirmName</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral(">Расчетное значение коэф. уплотнения</td>")));
    EXPECT_TRUE(toHtml(evd).contains(QStringLiteral(">Дата проведения измерений</td>")));
    // A first series after the last: no data rows, and no column heads above nothing.
    const Description none = protocolReport(*a, ProtocolKind::Ku, 1, 0, complete(), 0);
    EXPECT_TRUE(none.data.isEmpty());
    EXPECT_TRUE(none.pageHeader.isEmpty());
    EXPECT_FALSE(toHtml(none).contains(QStringLiteral("<th ")));
}

// The value beside a title in the documents' title/value tables, or "<none>".
QString valueBeside(const Description& d, const QString& title) {
    for (const QList<Row>* band : {&d.beforeData, &d.summary})
        for (const Row& r : *band)
            for (qsizetype c = 0; c + 1 < r.cells.size(); ++c)
                if (r.cells[c].text == title)
                    return r.cells[c + 1].text;
    return QStringLiteral("<none>");
}

// Series 1, 2 and 3 of different soils, layers, places and dates: every document names them
// all in series order, a repeated value once, and the protocols give the range of dates.
TEST(ProtocolReports, DocumentsNameWhatEverySeriesOfTheRangeMeasured) {
    auto a = archiveWithSeries({1, 1, 2, 3});
    // In series order the soils are 2, 1, 2. The expected text is soil 2, then soil 1, so the
    // order is that of first appearance and not of soil numbers.
    a->Records[0].SoilNo = a->Records[1].SoilNo = 2;
    a->Records[2].SoilNo = 1;
    a->Records[3].SoilNo = 2;
    a->Records[0].ObjectNo = 1;
    a->Records[2].ObjectNo = 3;
    // Coordinates are stored as degrees times 100 plus minutes: 5545.5 is 55° and 45.5 minutes,
    // printed as 55°45'30.0", and 3737.25 is printed as 37°37'15.0".
    a->Records[0].Latitude = a->Records[2].Latitude = 5545.5;
    a->Records[0].Longitude = 3737.25;
    a->Records[2].Longitude = 3800;
    // The last three values are day, month and year. Series 1 keeps the fixture's date, 07.03.24,
    // so the earliest date belongs to the second series. That tells the log's list in series order
    // from the protocols' range, which must run from the earliest to the latest date.
    a->Records[2].DateTime = GaugeDT{0, 0, 12, 6, 3, 24};
    a->Records[3].DateTime = GaugeDT{0, 0, 12, 9, 3, 24};
    // The expected names come from the model's own functions, so the test doesn't depend on the
    // wording of the soil and object lists. Trimming removes the padding around a name.
    const auto soil = [&](int n) { return Model::PreparePrintSoilName(*a, n, 1).trimmed(); };
    const auto object = [&](int n) { return Model::PreparePrintObjectName(*a, n, 1).trimmed(); };
    for (ProtocolKind kind : {ProtocolKind::Log, ProtocolKind::Evd, ProtocolKind::Ku}) {
        SCOPED_TRACE(int(kind));
        const Description d = protocolReport(*a, kind, 0, 2, complete(), LangEnglish);
        const auto value = [&](ProtocolText id) {
            return valueBeside(d, protocolText(id, LangEnglish));
        };
        EXPECT_EQ(value(ProtocolText::SoilTitle), soil(2) + ", " + soil(1));
        EXPECT_EQ(value(ProtocolText::LayerTitle), object(1) + ", " + object(3));
        EXPECT_EQ(value(ProtocolText::CoordinateTitle),
                  "55°45'30.0\" N, 37°37'15.0\" E; 55°45'30.0\" N, 38°00'00.0\" E");
        EXPECT_EQ(value(ProtocolText::MeasDateTitle), kind == ProtocolKind::Log
                                                          ? "07.03.24, 06.03.24, 09.03.24"
                                                          : "06.03.24 – 09.03.24");
    }
    // One series: its own values alone.
    const Description one = protocolReport(*a, ProtocolKind::Evd, 1, 1, complete(), LangEnglish);
    EXPECT_EQ(valueBeside(one, protocolText(ProtocolText::SoilTitle, 1)), soil(1));
    EXPECT_EQ(valueBeside(one, protocolText(ProtocolText::MeasDateTitle, 1)), "06.03.24");
}

// A list box showing its empty-list text ("...") prints as a blank field: the signature keeps
// its line to sign on, nothing else.
TEST(ProtocolReports, EmptyListFieldsPrintBlank) {
    // Only the first signature is filled in; post2 and initials2 keep their defaults, which must
    // print as blanks.
    auto a = archiveWithSeries({1, 2});
    ProtocolFields f;
    f.objectName = QStringLiteral("Road");
    f.post1 = QStringLiteral("Engineer");
    f.initials1 = QStringLiteral("A. Smith");
    const Description log = protocolReport(*a, ProtocolKind::Log, 0, 1, f, LangEnglish);
    // The signatures are the last two summary rows, and this check keeps the indexing below within
    // the list.
    ASSERT_GE(log.summary.size(), 2);
    const Row& second = log.summary.last();
    const Row& first = log.summary[log.summary.size() - 2];
    EXPECT_EQ(first.cells[0].text, "Engineer");
    EXPECT_EQ(first.cells[2].text, "A. Smith");
    EXPECT_EQ(second.cells[0].text, "");
    EXPECT_TRUE(second.cells[1].style.bottomRule);
    EXPECT_EQ(second.cells[2].text, "");
    // Both renderers are checked, since the empty-list text must not reach either output.
    for (const QString& text : {toHtml(log), toPlainText(log)})
        EXPECT_FALSE(text.contains(EmptyListText)) << text.toStdString();
}

// Every number of every document carries the document's decimal separator (English '.',
// Russian ','), whatever the user's locale; the suites run this under C, ru_RU and de_DE.
TEST(ProtocolReports, EveryNumberCarriesTheDocumentsDecimalSeparator) {
    // The drops measure 10, 20 and 30. Series 1 has the mean 15.0 and all three have 20.00. The
    // variation 0.50 is the sample standard deviation (divisor n − 1), 10, over the mean 20. The
    // Ku values don't differ, so their variation is 0.00.
    auto a = archiveWithSeries({1, 1, 2});
    a->Records[0].Latitude = 5545.5;
    a->Records[0].Longitude = 3737.25;
    ProtocolFields f = complete();
    // Typed values mix commas and points on purpose: each must come out with the separator of the
    // document, while "10" must not gain decimals.
    f.length = QStringLiteral("1000,5"); // typed with either separator
    f.thickness = QStringLiteral("10");
    f.humidity = QStringLiteral("20.5");
    f.estimatedEvd = QStringLiteral("80,25");
    f.estimatedKu = QStringLiteral("1.0");
    ArchiveReportOptions o;
    // The order must match the docs array below, which is indexed by these values.
    enum class Doc { Archive, Log, Evd, Ku };
    // A cell by the title beside it, or by data row and column; its text in English.
    struct Case {
        Doc doc;
        ProtocolText title; // DataTitle: a data cell
        // Read only when title is DataTitle; the other cases leave both at 0.
        int row, column;
        const char* english;
    };
    constexpr auto Data = ProtocolText::DataTitle;
    const Case cases[] = {
        {Doc::Log, Data, 0, 2, "0.500"},
        {Doc::Log, Data, 0, 3, "0.500"},
        {Doc::Log, Data, 0, 4, "15.0"},
        {Doc::Log, ProtocolText::EvdTotalMidTitle1, 0, 0, "20.00"},
        {Doc::Log, ProtocolText::VevdTitle1, 0, 0, "0.50"},
        {Doc::Log, ProtocolText::CoordinateTitle, 0, 0, "55°45'30.0\" N, 37°37'15.0\" E"},
        {Doc::Evd, Data, 1, 2, "20.000"},
        {Doc::Evd, ProtocolText::EvdTotalMidTitle2, 0, 0, "20.00"},
        {Doc::Evd, ProtocolText::VevdTitle2, 0, 0, "0.50"},
        {Doc::Evd, ProtocolText::LengthLabel, 0, 0, "1000.5"},
        {Doc::Evd, ProtocolText::ThicknessLabel, 0, 0, "10"},
        {Doc::Evd, ProtocolText::HumidityLabel, 0, 0, "20.5"},
        {Doc::Evd, ProtocolText::EstimatedEvdLabel, 0, 0, "80.25"},
        {Doc::Evd, ProtocolText::CoordinateTitle, 0, 0, "55°45'30.0\" N, 37°37'15.0\" E"},
        {Doc::Ku, Data, 2, 2, "0.95"},
        {Doc::Ku, ProtocolText::KuTotalMidTitle2, 0, 0, "0.95"},
        {Doc::Ku, ProtocolText::VkuTitle2, 0, 0, "0.00"},
        {Doc::Ku, ProtocolText::EstimatedKuLabel, 0, 0, "1.0"},
        {Doc::Ku, ProtocolText::LengthLabel, 0, 0, "1000.5"},
        {Doc::Archive, Data, 0, 3, "15.0"},
        {Doc::Archive, Data, 0, 4, "0.95"},
        {Doc::Archive, Data, 0, 5, "3.000"},
        {Doc::Archive, Data, 0, 6, "7.000"},
        {Doc::Archive, Data, 0, 7, "0.500"},
        {Doc::Archive, Data, 0, 10, "55°45'30.0\" N\n37°37'15.0\" E"},
        {Doc::Archive, Data, 1, 3, "30.0"},
    };
    for (int language : {LangEnglish, LangRussian}) {
        o.language = language;
        const Description docs[] = {archiveReport(*a, o),
                                    protocolReport(*a, ProtocolKind::Log, 0, 1, f, language),
                                    protocolReport(*a, ProtocolKind::Evd, 0, 1, f, language),
                                    protocolReport(*a, ProtocolKind::Ku, 0, 1, f, language)};
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("language %1, document %2, field %3/%4:%5")
                             .arg(language)
                             .arg(int(c.doc))
                             .arg(int(c.title))
                             .arg(c.row)
                             .arg(c.column)
                             .toStdString());
            const Description& d = docs[int(c.doc)];
            // An index out of range gives an empty text through value(), so a missing row or
            // column fails as a mismatch and doesn't stop the run.
            const QString shown = c.title == Data ? d.data.value(c.row).cells.value(c.column).text
                                                  : valueBeside(d, protocolText(c.title, language));
            // The Russian text is derived from the English one: only a point between two digits
            // becomes a comma, and the hemisphere letters are replaced only after a seconds mark.
            // So 30.0" N becomes 30,0" СШ.
            QString expected = QString::fromUtf8(c.english);
            if (language == LangRussian)
                expected
                    .replace(QRegularExpression(QStringLiteral("(\\d)\\.(\\d)")),
                             QStringLiteral("\\1,\\2"))
                    .replace(QStringLiteral("\" N"), QStringLiteral("\" СШ"))
                    .replace(QStringLiteral("\" E"), QStringLiteral("\" ВД"));
            EXPECT_EQ(shown, expected);
        }
    }
}

// A field counts as missing while it holds its untouched default or the empty-list text; an
// emptied box is accepted. The log is satisfied with the object name, while the Evd protocol needs
// more.
TEST(ProtocolReports, RequiredFields) {
    ProtocolFields f;
    EXPECT_FALSE(protocolFieldsComplete(ProtocolKind::Log, f));
    f.objectName = QString(); // an empty box passes
    EXPECT_TRUE(protocolFieldsComplete(ProtocolKind::Log, f));
    EXPECT_FALSE(protocolFieldsComplete(ProtocolKind::Evd, f));
    EXPECT_TRUE(protocolFieldsComplete(ProtocolKind::Ku, complete()));
    ProtocolFields g = complete();
    g.initials2 = EmptyListText;
    EXPECT_FALSE(protocolFieldsComplete(ProtocolKind::Evd, g));
    EXPECT_FALSE(f.set(QStringLiteral("Nonsense"), QStringLiteral("x")));
    // The key is accepted in exactly this spelling, and the tool's help shows it the same way, so
    // changing it breaks existing command lines.
    EXPECT_TRUE(f.set(QStringLiteral("Humydity"), QStringLiteral("33")));
    EXPECT_EQ(f.humidity, QStringLiteral("33"));
}

} // namespace
