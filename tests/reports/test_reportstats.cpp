// The range statistics and data rows of the measurement log and the protocols.

#include "fixtures.h"
#include "messages.h"
#include "model.h"
#include "reportstats.h"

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

TEST(RangeStatistics, TitleValuesComeFromTheFirstRecordThatHasThem) {
    auto a = twoSeries();
    a->Records[2].ObjectNo = 1;
    a->Records[3].ObjectNo = 2;
    a->Records[4].SoilNo = 2;
    a->Records[1].Latitude = 5545.3;
    a->Records[3].Latitude = 5545.3;
    a->Records[3].Longitude = 3737.1;
    a->Records[0].DateTime = GaugeDT{0, 7, 9, 5, 3, 24};
    const RangeStatistics s = rangeStatistics(*a, 0, 1, LangEnglish);
    EXPECT_EQ(s.object, Model::PreparePrintObjectName(*a, 1, LangEnglish).trimmed());
    EXPECT_EQ(s.soil, Model::PreparePrintSoilName(*a, 2, LangEnglish).trimmed());
    EXPECT_EQ(s.coordinate, Model::PreparePrintCoord(Model::Latitude, 5545.3, LangEnglish) + ", " +
                                Model::PreparePrintCoord(Model::Longitude, 3737.1, LangEnglish));
    EXPECT_EQ(s.measDate, "05.03.24");

    const RangeStatistics empty = rangeStatistics(*a, 1, 0, LangEnglish);
    EXPECT_TRUE(empty.object.isEmpty());
    EXPECT_TRUE(empty.coordinate.isEmpty());
    EXPECT_TRUE(empty.measDate.isEmpty());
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
