// The range statistics and data rows of the measurement log and the protocols.

#include "i18n/messages.h"
#include "model/model.h"
#include "model/reportstats.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Series 1 of four drops (Evd 10, 20, 30, 40) and series 2 of one drop (Evd 50).
std::unique_ptr<Archive> twoSeries() {
    return archiveWithSeries({1, 1, 1, 1, 2});
}

TEST(RangeStatistics, MeansAndUniformityOverTheUsedDrops) {
    struct Case {
        const char* name;
        std::vector<int> excluded;
        int first, last;
        int used;
        float meanEvd, vEvd;
    };
    const float sd4 = std::sqrt((225.f + 25.f + 25.f + 225.f) / 3.f); // Evd 10..40
    const Case cases[] = {
        {"whole range", {}, 0, 1, 5, 30.f, std::sqrt(1000.f / 4.f) / 30.f},
        {"first series", {}, 0, 0, 4, 25.f, sd4 / 25.f},
        {"all excluded", {0, 1, 2, 3, 4}, 0, 1, 0, 0.f, 0.f},
        {"one used drop", {}, 1, 1, 1, 50.f, 0.f},
        {"first after last", {}, 1, 0, 0, 0.f, 0.f},
        {"one of four excluded", {0}, 0, 0, 3, 30.f, 10.f / 30.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = twoSeries();
        for (int i : c.excluded)
            a->Records[i].Excluded = 1;
        const RangeStatistics s = rangeStatistics(*a, c.first, c.last, LangEnglish);
        EXPECT_EQ(s.usedDrops, c.used);
        EXPECT_FLOAT_EQ(s.meanEvd, c.meanEvd);
        EXPECT_NEAR(s.vEvd, c.vEvd, 1e-6);
    }
}

TEST(RangeStatistics, AZeroMeanLeavesTheDeviationItself) {
    auto a = twoSeries();
    a->Records[0].Evd = -3;
    a->Records[1].Evd = 3;
    for (int i = 2; i < 5; ++i)
        a->Records[i].Excluded = 1;
    const RangeStatistics s = rangeStatistics(*a, 0, 1, LangEnglish);
    EXPECT_FLOAT_EQ(s.meanEvd, 0.f);
    EXPECT_NEAR(s.vEvd, std::sqrt(18.f), 1e-5);
    EXPECT_EQ(Model::formatFixed(s.meanEvd, 2), Model::formatFixed(0.0, 2));
}

// Each series gives the value of its first record that has one; a range of several series
// names every distinct value in series order, not the first series' alone.
TEST(RangeStatistics, TitleValuesNameEachDistinctValueOfTheSeriesInOrder) {
    // Series 1 (records 0..1), 2 (2), 3 (3..4), 4 (5).
    auto a = archiveWithSeries({1, 1, 2, 3, 3, 4});
    const auto object = [&](int n) {
        return Model::PreparePrintObjectName(*a, uint8_t(n), LangEnglish).trimmed();
    };
    const auto soil = [&](int n) {
        return Model::PreparePrintSoilName(*a, uint8_t(n), LangEnglish).trimmed();
    };
    const auto place = [](double lat, double lon) {
        // The English document's seconds have a decimal point whatever the user's locale.
        return Model::PreparePrintCoord(Model::Latitude, lat, LangEnglish).replace(u',', u'.') +
               ", " +
               Model::PreparePrintCoord(Model::Longitude, lon, LangEnglish).replace(u',', u'.');
    };
    a->Records[1].ObjectNo = 2; // series 1: its first record without, its second with
    a->Records[2].ObjectNo = 1;
    a->Records[3].ObjectNo = 2; // the same as series 1: named once
    a->Records[4].ObjectNo = 3; // not the first of series 3 that has one: left out
    a->Records[0].SoilNo = 3;
    a->Records[5].SoilNo = 1;
    a->Records[1].Latitude = 5545.5;
    a->Records[1].Longitude = 3737.25;
    a->Records[3].Latitude = 5600;
    a->Records[3].Longitude = 3800;
    a->Records[0].DateTime = GaugeDT{0, 7, 9, 5, 3, 24};
    a->Records[2].DateTime = GaugeDT{0, 7, 9, 4, 3, 24}; // earlier than series 1
    a->Records[3].DateTime = GaugeDT{0, 7, 9, 5, 3, 24};
    a->Records[5].DateTime = GaugeDT{0, 7, 9, 1, 4, 24};

    const RangeStatistics all = rangeStatistics(*a, 0, 3, LangEnglish);
    EXPECT_EQ(all.object, object(2) + ", " + object(1));
    EXPECT_EQ(all.soil, soil(3) + ", " + soil(1));
    EXPECT_EQ(all.coordinate, place(5545.5, 3737.25) + "; " + place(5600, 3800));
    EXPECT_EQ(all.measDate, "05.03.24, 04.03.24, 01.04.24");
    EXPECT_EQ(all.dateRange, QStringLiteral("04.03.24 – 01.04.24"));

    // One series: its own values, one date.
    const RangeStatistics second = rangeStatistics(*a, 1, 1, LangEnglish);
    EXPECT_EQ(second.object, object(1));
    EXPECT_TRUE(second.soil.isEmpty());
    EXPECT_TRUE(second.coordinate.isEmpty());
    EXPECT_EQ(second.measDate, "04.03.24");
    EXPECT_EQ(second.dateRange, "04.03.24");
    // Series 1 and 3 share their date, series 2 lies between them: one date per series.
    EXPECT_EQ(rangeStatistics(*a, 0, 2, LangEnglish).measDate, "05.03.24, 04.03.24");
    EXPECT_EQ(rangeStatistics(*a, 2, 2, LangEnglish).dateRange, "05.03.24");

    const RangeStatistics empty = rangeStatistics(*a, 1, 0, LangEnglish);
    EXPECT_TRUE(empty.object.isEmpty());
    EXPECT_TRUE(empty.coordinate.isEmpty());
    EXPECT_TRUE(empty.measDate.isEmpty());
    EXPECT_TRUE(empty.dateRange.isEmpty());
    // Without records nothing is read at all.
    auto none = makeArchive();
    EXPECT_EQ(rangeStatistics(*none, 0, 0, LangEnglish).usedDrops, 0);
    EXPECT_TRUE(protocolSeries(*none, 0, 0).empty());
}

TEST(ProtocolSeries, UsedDropsInRecordOrderWithSeriesMeans) {
    auto a = twoSeries();
    a->Records[1].Excluded = 1;
    for (int i = 0; i < 5; ++i)
        a->Records[i].DropNo = uint8_t(i + 1);
    const auto list = protocolSeries(*a, 0, 1);
    ASSERT_EQ(list.size(), 2u);
    ASSERT_EQ(list[0].drops.size(), 3u);
    EXPECT_EQ(list[0].drops[0].dropNo, 1);
    EXPECT_EQ(list[0].drops[1].dropNo, 3);
    EXPECT_EQ(list[0].seriesNo, 1);
    EXPECT_FLOAT_EQ(list[0].meanEvd, (10.f + 30.f + 40.f) / 3.f);
    EXPECT_EQ(list[1].seriesNo, 2);
    EXPECT_TRUE(protocolSeries(*a, 1, 0).empty());
}

TEST(ProtocolSeries, MoreThanTenUsedDropsAreAllKept) {
    // A series the instrument never makes, but a merged project may hold.
    auto a = makeArchive();
    constexpr int drops = 14;
    for (int i = 0; i < drops; ++i) {
        a->Records[i].SeriesNo = 7;
        a->Records[i].DropNo = uint8_t(i + 1);
        a->Records[i].Evd = float(i);
    }
    a->Records[0].DropsInSeries = drops;
    a->RecordCount = drops;
    a->SeriesCount = 1;
    a->SeriesStart[0] = 0;
    const auto list = protocolSeries(*a, 0, 0);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(list[0].drops.size(), size_t(drops));
    EXPECT_EQ(list[0].drops.back().dropNo, drops);
    EXPECT_FLOAT_EQ(list[0].meanEvd, 6.5f);
}

} // namespace
