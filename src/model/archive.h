#pragma once
// The in-memory store of the open project: the record slots, the two counts with the series
// index (one contiguous block, saved and restored as such by undo snapshots), and the
// instrument's two name tables.

#include "model/gaugerecord.h"

#include <cstdint>

constexpr int MaxRecords = 2047;
constexpr int SeriesStartEntries = 3069;
constexpr int NameTableSize = 210; // 10 entries of 21 bytes
constexpr int NameEntrySize = 21;
constexpr int NameEntries = 10;
constexpr int CountBlockSize = 6146;
constexpr int64_t RecordBytes = sizeof(GaugeRecord);
constexpr int64_t MaxRecordBlock = int64_t(MaxRecords) * RecordBytes; // 5084748

#pragma pack(push, 1)
struct Archive {
    GaugeRecord Records[MaxRecords];
    // The count block: SeriesCount, RecordCount, SeriesStart, in this order.
    uint32_t SeriesCount;
    uint32_t RecordCount;
    uint16_t SeriesStart[SeriesStartEntries];
    uint8_t SoilNames[NameTableSize];
    uint8_t ObjectNames[NameTableSize];

    uint8_t* countBlock() { return reinterpret_cast<uint8_t*>(&SeriesCount); }
    const uint8_t* countBlock() const { return reinterpret_cast<const uint8_t*>(&SeriesCount); }

    // Counts to zero; record bytes stay in memory and are never read while the counts are 0.
    void clearCounts();
    // Zeroes every record slot and the whole count block, as opening a project does.
    void zeroRecordsAndCounts();
};
#pragma pack(pop)

static_assert(offsetof(Archive, RecordCount) - offsetof(Archive, SeriesCount) == 4);
static_assert(offsetof(Archive, SeriesStart) - offsetof(Archive, SeriesCount) == 8);
static_assert(offsetof(Archive, SoilNames) - offsetof(Archive, SeriesCount) == CountBlockSize);

// SeriesNo of the first record of series k; 0 when k is not a valid series index.
uint32_t GetCurSeriesNum(const Archive& a, int k);

// The records a series really spans: [first, end). An invalid index gives an empty range.
struct SeriesRange {
    int first = 0;
    int end = 0;
    int length() const { return end - first; }
};
SeriesRange seriesRange(const Archive& a, int k);

// How many drops a consumer may walk in series k: the DropsInSeries the instrument (or the
// evaluation) left in the first record, but never past the series' real end, so a damaged
// count can never lead a walk into the next series or past the array.
int seriesDropCount(const Archive& a, int k);
