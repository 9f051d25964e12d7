#pragma once
// Turning the flat list of drops into series, and the series results: the five means over
// the drops that take part, the drop count, the deviation of a drop's Evd from its mean.
// All sums and means are single precision, as the instrument computes them.

#include "model/archive.h"

// The run being collected while an archive is filled record by record.
struct SeriesFormingState {
    uint16_t runSeriesNo = 0;
    int runStart = 0;

    void reset() { *this = SeriesFormingState{}; }
};

// Processes record i; callers feed every record once, in order 0 .. RecordCount-1, with
// RecordCount already set to the final count.
void ResultCheck(Archive& a, SeriesFormingState& state, int i);

// Computes and stores the means of the `count` records from `first`. Declines (changes
// nothing) when first < 0, count is not 1..10, or the records would run past the array.
void SeriesGrouping(Archive& a, int first, int count);

// Resets SeriesCount and SeriesStart and forms every series of the RecordCount records.
void formAllSeries(Archive& a);

// Recomputes the means of series k after the user changed which drops take part. The drop
// count is the one stored in the series' first record, bounded by the series' real length.
// Returns false (and changes nothing) for an invalid series index.
bool recalcSeries(Archive& a, int k);

// Horner's scheme in single precision; c[0] is the constant term, n ≥ 1.
float PolinomF(int n, const float* c, float x);

// Deviation of a drop's Evd from the series mean, in percent, single precision. The caller
// decides what to show for non-finite values or a zero mean.
float evdDeviation(float value, float mean);
