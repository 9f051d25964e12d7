/*
 * Feeds records to the series-forming code one by one and checks which runs of equal numbers
 * become series, then checks the means written into their records. ResultCheck carries a
 * SeriesFormingState from call to call, so the records are passed in ascending order. The later
 * tests start from archiveWithSeries and change records by hand before SeriesGrouping or
 * recalcSeries computes the means anew.
 */
#include "support/fixtures.h"

#include "model/series.h"

#include <gtest/gtest.h>

#include <cmath>

struct FormingCase {
    const char* name;
    std::vector<int> seriesNumbers;
    std::vector<int> starts;
    std::vector<int> drops; // DropsInSeries stored in each series' first record
};

class SeriesForming : public ::testing::TestWithParam<FormingCase> {};

TEST_P(SeriesForming, RunsOfEqualNumbersBecomeSeries) {
    const FormingCase& c = GetParam();
    auto a = makeArchive();
    for (size_t i = 0; i < c.seriesNumbers.size(); ++i) {
        a->Records[i].SeriesNo = uint16_t(c.seriesNumbers[i]);
        // A marker that counting cannot produce in these cases, so a result of 77 proves the field
        // was left alone.
        a->Records[i].DropsInSeries = 77; // what the instrument delivered
    }
    a->RecordCount = uint32_t(c.seriesNumbers.size());
    SeriesFormingState state;
    for (size_t i = 0; i < c.seriesNumbers.size(); ++i)
        ResultCheck(*a, state, int(i));

    EXPECT_EQ(seriesStarts(*a), c.starts);
    std::vector<int> drops;
    for (int s : c.starts)
        drops.push_back(a->Records[s].DropsInSeries);
    EXPECT_EQ(drops, c.drops);
    // Slots past the last series must be zero, so a leftover cannot pass for a start.
    for (int k = int(a->SeriesCount); k < 20; ++k)
        EXPECT_EQ(a->SeriesStart[k], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeriesForming,
    ::testing::Values(
        FormingCase{"two_runs", {5, 5, 5, 6, 6}, {0, 3}, {3, 2}},
        FormingCase{"last_run_single", {5, 5, 6}, {0, 2}, {2, 1}},
        FormingCase{"two_singles", {5, 6}, {0, 1}, {1, 1}},
        FormingCase{"same_number_apart", {7, 8, 7}, {0, 1, 2}, {1, 1, 1}},
        FormingCase{"one_record", {9}, {0}, {1}},
        // Listed, but more than ten drops keep what they were delivered with.
        FormingCase{"run_of_eleven", std::vector<int>(11, 4), {0}, {77}},
        FormingCase{"eleven_then_two", {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 2, 2}, {0, 11}, {77, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SeriesMeans, ExcludedDropsAreLeftOutButStillCounted) {
    auto a = archiveWithSeries({1, 1, 1}); // Evd 10, 20, 30
    for (int i = 0; i < 3; ++i)
        a->Records[i].Evd = 30.0f + 10.0f * float(i);
    // The mean becomes (30 + 40 + 50) / 3 = 40.
    SeriesGrouping(*a, 0, 3);
    EXPECT_FLOAT_EQ(a->Records[2].MeanEvd, 40.0f);

    a->Records[2].Excluded = 5; // any non-zero value excludes
    // Only the two kept drops count now, (30 + 40) / 2 = 35, yet the excluded record receives the
    // mean too and the drop count remains 3.
    ASSERT_TRUE(recalcSeries(*a, 0));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(a->Records[i].MeanEvd, 35.0f);
        EXPECT_EQ(a->Records[i].DropsInSeries, 3);
    }
    EXPECT_FLOAT_EQ(a->Records[0].MeanF, (7000.0f + 7001.0f) / 2.0f);
}

TEST(SeriesMeans, AllExcludedGivesZeroMeans) {
    auto a = archiveWithSeries({1, 1});
    a->Records[0].Excluded = 1;
    a->Records[1].Excluded = 1;
    // With no drop left the divisor would be zero, so the rule is zero means, not NaN.
    ASSERT_TRUE(recalcSeries(*a, 0));
    const GaugeRecord& r = a->Records[0];
    EXPECT_EQ(r.MeanEvd, 0.0f);
    EXPECT_EQ(r.MeanKu, 0.0f);
    EXPECT_EQ(r.MeanSV, 0.0f);
    EXPECT_EQ(r.MeanF, 0.0f);
    EXPECT_EQ(r.MeanS, 0.0f);
    EXPECT_FALSE(std::isnan(r.MeanEvd));
}

TEST(SeriesMeans, GroupingDeclinesCountsOutsideOneToTen) {
    auto a = archiveWithSeries({1, 1});
    a->Records[0].MeanEvd = 123.0f;
    for (int count : {0, 11}) {
        SeriesGrouping(*a, 0, count);
        EXPECT_EQ(a->Records[0].MeanEvd, 123.0f);
    }
    SeriesGrouping(*a, MaxRecords - 1, 2); // would run past the array
    SeriesGrouping(*a, -1, 2);
    EXPECT_EQ(a->Records[0].MeanEvd, 123.0f);
}

TEST(SeriesMeans, RecalcNeverWalksIntoTheNextSeries) {
    auto a = archiveWithSeries({1, 1, 2, 2, 2});
    a->Records[0].DropsInSeries = 10; // a damaged count in the first record
    const float nextMean = a->Records[2].MeanEvd;
    // A count of 10 would reach across all five records; the start of the next series at record 2
    // bounds it.
    ASSERT_TRUE(recalcSeries(*a, 0));
    EXPECT_FLOAT_EQ(a->Records[0].MeanEvd, 15.0f); // (10 + 20) / 2
    EXPECT_FLOAT_EQ(a->Records[2].MeanEvd, nextMean);
    EXPECT_EQ(a->Records[2].DropsInSeries, 3);
    EXPECT_EQ(seriesDropCount(*a, 0), 2);
    // Two series exist, so only indexes 0 and 1 are valid.
    EXPECT_FALSE(recalcSeries(*a, 2));
    EXPECT_FALSE(recalcSeries(*a, -1));
}

TEST(SeriesNumbers, GetCurSeriesNum) {
    auto a = archiveWithSeries({5, 5, 9});
    // The index is that of a series, not of a record: 1 gives 9 although record 1 holds 5.
    EXPECT_EQ(GetCurSeriesNum(*a, 0), 5u);
    EXPECT_EQ(GetCurSeriesNum(*a, 1), 9u);
    EXPECT_EQ(GetCurSeriesNum(*a, 2), 0u);
    EXPECT_EQ(GetCurSeriesNum(*a, -1), 0u);
}

TEST(Polynomial, Horner) {
    const float c[] = {1.0f, 0.5f, 0.25f};
    // Degree 2 takes three coefficients, lowest first: 1 + 0.5 * 2 + 0.25 * 4 = 3.
    EXPECT_FLOAT_EQ(PolinomF(2, c, 2.0f), 3.0f);
    const float ku[] = {0.8f, 0.002f, -0.00001f};
    const float x = 60.0f;
    EXPECT_FLOAT_EQ(PolinomF(2, ku, x), 0.8f + 0.002f * x - 0.00001f * x * x);
}
