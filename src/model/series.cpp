/*
 * Splits the flat record list into runs of equal series number and writes each run's means back
 * into its records. formAllSeries clears the series table and feeds the records in order to
 * ResultCheck, which closes a run when the number changes or the records end. Closing a run
 * averages it and appends its start to the table. recalcSeries later repeats the averaging for one
 * listed series.
 */
#include "model/series.h"

#include <algorithm>
#include <cstring>

namespace {

struct Sums {
    float f = 0, s = 0, evd = 0, ku = 0, sv = 0;
    int n = 0;
};

// n counts only the drops that take part and becomes the divisor of the means.
Sums sumIncluded(const Archive& a, int first, int count) {
    Sums sum;
    for (int i = first; i < first + count; ++i) {
        const GaugeRecord& r = a.Records[i];
        if (r.Excluded != 0)
            continue;
        sum.f += r.Fmax;
        sum.s += r.Smax;
        sum.evd += r.Evd;
        sum.ku += r.Ku;
        sum.sv += r.SV;
        ++sum.n;
    }
    return sum;
}

// dropsInSeries is stored as given and includes excluded drops, so it can differ from the divisor
// sum.n.
void storeMeans(Archive& a, int first, int count, const Sums& sum, uint8_t dropsInSeries) {
    // A series with every drop left out shows zero means rather than NaN.
    const float n = float(std::max(sum.n, 1));
    const float meanF = sum.f / n, meanS = sum.s / n, meanEvd = sum.evd / n, meanKu = sum.ku / n,
                meanSV = sum.sv / n;
    for (int i = first; i < first + count; ++i) {
        GaugeRecord& r = a.Records[i];
        r.MeanF = meanF;
        r.MeanS = meanS;
        r.MeanEvd = meanEvd;
        r.MeanKu = meanKu;
        r.MeanSV = meanSV;
        r.DropsInSeries = dropsInSeries;
    }
}

// Once the start table is full, a run still gets its means but is no longer listed.
void closeRun(Archive& a, int start, int length) {
    SeriesGrouping(a, start, length);
    // A run of more than ten drops is still listed; it just keeps its delivered means.
    if (a.SeriesCount < uint32_t(SeriesStartEntries)) {
        a.SeriesStart[a.SeriesCount] = uint16_t(start);
        ++a.SeriesCount;
    }
}

} // namespace

void SeriesGrouping(Archive& a, int first, int count) {
    if (first < 0 || count < 1 || count > MaxDropsInSeries || first + count > MaxRecords)
        return;
    storeMeans(a, first, count, sumIncluded(a, first, count), uint8_t(count));
}

void ResultCheck(Archive& a, SeriesFormingState& state, int i) {
    const int records = int(std::min<uint32_t>(a.RecordCount, MaxRecords));
    if (i < 0 || i >= records)
        return;
    const uint16_t no = a.Records[i].SeriesNo;
    if (i == 0) {
        state.runSeriesNo = no;
        state.runStart = 0;
    } else if (no != state.runSeriesNo) {
        closeRun(a, state.runStart, i - state.runStart);
        state.runSeriesNo = no;
        state.runStart = i;
    }
    // Not an `else`, because the last record may also start a run. Numbers 5, 5, 6 close records 0
    // to 1 at i = 2, then record 2 alone in the same call.
    if (i == records - 1)
        closeRun(a, state.runStart, i + 1 - state.runStart);
}

void formAllSeries(Archive& a) {
    a.SeriesCount = 0;
    std::memset(a.SeriesStart, 0, sizeof a.SeriesStart);
    SeriesFormingState state;
    const int records = int(std::min<uint32_t>(a.RecordCount, MaxRecords));
    for (int i = 0; i < records; ++i)
        ResultCheck(a, state, i);
}

bool recalcSeries(Archive& a, int k) {
    const SeriesRange range = seriesRange(a, k);
    if (range.length() <= 0)
        return false;
    // The stored count is written back unchanged. With 8 stored but 5 records in the series, five
    // are averaged and the count stays 8.
    const uint8_t stored = a.Records[range.first].DropsInSeries;
    const int count = std::min<int>(stored, range.length());
    storeMeans(a, range.first, count, sumIncluded(a, range.first, count), stored);
    return true;
}

// For c = {1, 2, 3}, n = 2 and x = 2, acc goes 6, then 2 * (6 + 2) = 16, and the result is 17. The
// array must hold n + 1 values; a null one gives 0.
float PolinomF(int n, const float* c, float x) {
    if (n < 1 || c == nullptr)
        return c ? c[0] : 0.0f;
    float acc = c[n] * x;
    for (int j = n - 1; j >= 1; --j)
        acc = x * (acc + c[j]);
    return acc + c[0];
}

// An Evd of 66 against a mean of 60 gives about 10; a zero mean gives infinity or NaN.
float evdDeviation(float value, float mean) {
    return (value / mean - 1.0f) * 100.0f;
}
