/*
 * Bounds-checks access to the archive's series index and record slots. Counts and start positions
 * are clamped before use, so damaged ones cannot lead past the arrays. seriesRange turns
 * neighbouring index entries into a half-open range, which seriesDropCount uses as its upper
 * limit.
 */
#include "model/archive.h"

#include <algorithm>
#include <cstring>
#include <memory>

void Archive::clearCounts() {
    SeriesCount = 0;
    RecordCount = 0;
}

void Archive::zeroRecordsAndCounts() {
    std::memset(static_cast<void*>(Records), 0, sizeof(Records));
    std::memset(countBlock(), 0, CountBlockSize);
}

// Clamped while still unsigned: a count above INT_MAX converted first could turn negative.
static int validRecordCount(const Archive& a) {
    return int(std::min<uint32_t>(a.RecordCount, MaxRecords));
}

static int validSeriesCount(const Archive& a) {
    return int(std::min<uint32_t>(a.SeriesCount, SeriesStartEntries));
}

uint32_t GetCurSeriesNum(const Archive& a, int k) {
    if (k < 0 || k >= validSeriesCount(a))
        return 0;
    const int first = a.SeriesStart[k];
    if (first >= MaxRecords)
        return 0;
    return a.Records[first].SeriesNo;
}

SeriesRange seriesRange(const Archive& a, int k) {
    const int series = validSeriesCount(a);
    const int records = validRecordCount(a);
    if (k < 0 || k >= series)
        return {};
    SeriesRange r;
    r.first = std::min<int>(a.SeriesStart[k], records);
    r.end = k + 1 < series ? std::min<int>(a.SeriesStart[k + 1], records) : records;
    // Starts that run backwards, say 5 then 3, give the empty range [5, 5).
    if (r.end < r.first)
        r.end = r.first;
    return r;
}

int seriesDropCount(const Archive& a, int k) {
    const SeriesRange r = seriesRange(a, k);
    if (r.length() <= 0)
        return 0;
    return std::min<int>(a.Records[r.first].DropsInSeries, r.length());
}
