#pragma once
// What the measurement log and the protocols print about a range of series: the title values
// taken from the series of the range, the statistics over its used drops, and the rows of the
// data band (one per used drop, series by series). Also the documents' numbers, which carry the
// document's decimal separator whatever the user's locale.

#include "model/archive.h"

#include <QString>

#include <vector>

struct RangeStatistics {
    int usedDrops = 0;
    // Means and uniformity in single precision, as the protocols define them.
    float meanEvd = 0, meanKu = 0;
    float vEvd = 0, vKu = 0;
    // Title values: every distinct value of the series of the range in series order, each
    // series giving the value of its first record that has one; empty when none has. Names
    // are joined by ", ", places (each "latitude, longitude") by "; ". Numbers in them carry
    // the document's decimal separator.
    QString object, soil, coordinate, measDate;
    // The dates of the range: one date, or "earliest – latest" when they differ.
    QString dateRange;
};

// The decimal separator of a document in `language`: ',' for Russian, '.' for English.
QChar documentDecimalPoint(int language);
// A number as Model::formatFixed writes it, with the document's decimal separator.
QString documentFixed(double value, int decimals, int language);
// A text of Model's number forms (the user's decimal separator) with the document's separator
// instead; for texts with no other use of the user's separator (numbers, coordinates).
QString documentNumberText(const QString& text, int language);

// Series positions first…last (a first after last gives an empty range). Positions outside
// the series table are clamped to it.
RangeStatistics rangeStatistics(const Archive& a, int first, int last, int language);

struct ProtocolDrop {
    int dropNo = 0;
    float smax = 0, evd = 0, ku = 0;
};

struct ProtocolSeries {
    int position = 0;
    int seriesNo = 0;
    // Every used drop in record order. The instrument makes at most ten drops a series, but
    // a merged or damaged archive may hold more, and none of them is left out.
    std::vector<ProtocolDrop> drops;
    // Means over the used drops (single-precision sums divided by the count, 0 counting as 1).
    float meanS = 0, meanEvd = 0, meanKu = 0;
};

// The series first…last in order (none when first is after last).
std::vector<ProtocolSeries> protocolSeries(const Archive& a, int first, int last);
