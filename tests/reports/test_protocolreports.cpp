// The measurement log and the protocols as descriptions.

#include "fixtures.h"
#include "messages.h"
#include "model.h"
#include "protocolreports.h"
#include "reportexport.h"
#include "reportlayout.h"

#include <gtest/gtest.h>

using namespace Report;

namespace {

QStringList column(const QList<Row>& rows, int c) {
    QStringList list;
    for (const Row& r : rows)
        list << r.cells.value(c).text;
    return list;
}

ProtocolFields complete() {
    ProtocolFields f;
    for (const char* key : {"ObjectName", "FirmName", "VrkSerNum", "Sertificat", "Post1", "Post2",
                            "Initials1", "Initials2"})
        EXPECT_TRUE(f.set(key, QStringLiteral("v ") + key));
    return f;
}

TEST(ProtocolReports, LogShowsSeriesNumberAndMeansOnTheFirstRowOnly) {
    auto a = archiveWithSeries({4, 4, 4, 4, 9});
    a->Records[2].Excluded = 1;
    ProtocolFields f;
    f.objectName = QStringLiteral("Road");
    const Description d = protocolReport(*a, ProtocolKind::Log, 0, 1, f, LangEnglish);
    const QList<Row> shown = shownDataRows(d.data);
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(column(shown, 0), (QStringList{"4", "", "", "9"}));
    const QString mean = Model::formatFixed((10.0 + 20.0 + 40.0) / 3.0, 1);
    EXPECT_EQ(column(shown, 4), (QStringList{mean, "", "", Model::formatFixed(50.0, 1)}));
    EXPECT_EQ(column(shown, 2).mid(0, 3), QStringList(3, Model::formatFixed(0.5, 3)));
    // Title/value table and totals.
    EXPECT_EQ(d.beforeData[0].cells[1].text, QStringLiteral("Road"));
    const QString html = toHtml(d);
    EXPECT_TRUE(html.contains(
        QStringLiteral("The average value of the deformation modulus (Evd) at the site</td>")));
    EXPECT_TRUE(html.contains(">" + Model::formatFixed(30.0, 2) + "</td>"));
    EXPECT_TRUE(d.pageHeaderFromPage2);
}

TEST(ProtocolReports, AllDropsExcludedGiveOneRowWithTheSeriesNumberAndZeroStatistics) {
    auto a = archiveWithSeries({4, 4});
    a->Records[0].Excluded = a->Records[1].Excluded = 1;
    const Description d = protocolReport(*a, ProtocolKind::Evd, 0, 0, complete(), LangEnglish);
    ASSERT_EQ(d.data.size(), 1);
    EXPECT_EQ(column(d.data, 0), QStringList{"4"});
    EXPECT_EQ(column(d.data, 2), QStringList{""});
    const QString zero = Model::formatFixed(0.0, 2);
    EXPECT_EQ(d.summary[1].cells[1].text, zero);
    EXPECT_EQ(d.summary[2].cells[1].text, zero);
}

TEST(ProtocolReports, ProtocolsInTwoColumnsWithTheirModeValues) {
    auto a = archiveWithSeries({1, 1, 2});
    const Description evd = protocolReport(*a, ProtocolKind::Evd, 0, 1, complete(), LangRussian);
    const Description ku = protocolReport(*a, ProtocolKind::Ku, 0, 1, complete(), LangRussian);
    EXPECT_EQ(evd.dataColumns, 2);
    EXPECT_EQ(column(evd.data, 2).value(0), Model::formatFixed(10.0, 3));
    EXPECT_EQ(column(ku.data, 2).value(0), Model::formatFixed(0.95, 2));
    // Paper repeats the heads for each data column; HTML has one column of rows.
    const QString html = toHtml(ku);
    EXPECT_EQ(html.count(QStringLiteral("<th ")), 3);
    EXPECT_TRUE(html.contains(QStringLiteral(">Ku</th>")));
    EXPECT_TRUE(html.contains(QStringLiteral(">v FirmName</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral(">Расчетное значение коэф. уплотнения</td>")));
    EXPECT_FALSE(toHtml(evd).contains(QStringLiteral("Дата проведения")));
    // A first series after the last: no data rows.
    EXPECT_TRUE(protocolReport(*a, ProtocolKind::Ku, 1, 0, complete(), 0).data.isEmpty());
}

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
    EXPECT_TRUE(f.set(QStringLiteral("Humydity"), QStringLiteral("33")));
    EXPECT_EQ(f.humidity, QStringLiteral("33"));
}

} // namespace
