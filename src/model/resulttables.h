#pragma once
// The texts of the two result tables and of the curve-data export, built from an archive. The
// main window, the clipboard exports and the command-line tool all show exactly these.

#include "model/archive.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

constexpr int Table1Columns = 13;
constexpr int Table1HeaderRows = 2;
constexpr int Table2Rows = 8;

using Table1Row = std::array<QString, Table1Columns>;

// The two header rows of the series table.
std::array<Table1Row, 2> table1Headers(int language);
// Row of series k (texts taken from the series' first record).
Table1Row table1Row(const Archive& a, int k, int language);

// Column 0 of the drops table: "№" and the seven row labels.
std::array<QString, Table2Rows> table2Labels(int language);
// Rows 0..7 of drop j (1-based) of series k: the drop number, the five values, the deviation,
// and "+" or "-" for whether the drop takes part in the means.
std::array<QString, Table2Rows> table2Column(const Archive& a, int k, int j);
// Number of drop columns the drops table shows for series k (bounded by the series' length).
int table2DropCount(const Archive& a, int k);

// Time of curve sample i in ms, accumulated in single precision as the charts do (0.06 added
// i + 1 times).
float curveSampleTime(int i);

enum class CurveKind { Displacement, Force };
// The points a chart draws for one drop: X the sample time in ms, Y the sample × 0.001 (mm or
// kN).
QList<QPointF> curvePoints(const GaugeRecord& r, CurveKind kind);
// The curve-data export of drawn curves (one point list per drop, in drop order): a heading
// line, a t/S or t/F line and one line per point of the first curve, fields separated by
// tabs, no line ends. Curves after the first empty one are left out.
QStringList curveDataText(const QList<QList<QPointF>>& curves, CurveKind kind, int language);
// The same for every drop of series k (at most ten).
QStringList curveDataLines(const Archive& a, int k, CurveKind kind, int language);
