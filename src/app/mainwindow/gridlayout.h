#pragma once
// Column widths and heights of the two result tables. Pure arithmetic, kept apart from the
// widgets so that the layout can be checked without a window.

#include <array>
#include <vector>

// Relative widths of the 13 columns of the series table, in column order.
inline constexpr std::array<double, 13> Table1ColumnWeights = {0.5, 0.7, 0.8, 0.6, 0.6, 0.8, 0.8,
                                                               0.9, 1.2, 1.2, 1.1, 1.1, 0.6};

// The sum of Table1ColumnWeights (10.9).
double table1WeightSum();

// The share of the series table's usable width that `column` gets, in fractional pixels:
// (clientWidth − columnCount) × weight / sum of weights. One pixel per column is kept back
// for the grid line.
float GetStrGrProcColWidth(int clientWidth, int columnCount, int column);

// The 13 column widths of the series table for a client width. The shares are accumulated
// (single precision, starting at 0.5) and each column gets the whole pixels the running sum
// has gained, so truncation never adds up and the widths sum to clientWidth − 13 exactly.
std::vector<int> table1ColumnWidths(int clientWidth);

// The same shares, but no column narrower than `minimumWidths` (what its texts need). A
// column whose share is too small gets its minimum and the others share what is left by
// their weights; when the minimums alone need more than the client, every column gets its
// minimum and the sum is wider than the client (the table then scrolls sideways).
std::vector<int> table1ColumnWidths(int clientWidth, const std::vector<int>& minimumWidths);

// Widths of the drops table's columns: the label column first, then columnCount − 1 drop
// columns sharing w = tableWidth − labelWidth − splitterWidth, each a step of
// w / (columnCount − 1) − 1, truncated cumulatively from an accumulator that starts at the
// label width.
std::vector<int> table2ColumnWidths(int tableWidth, int labelWidth, int splitterWidth,
                                    int columnCount);

// The same, but no column narrower than `minimumWidths` (what its texts need; the label column
// first). While every share is wide enough the widths are those above. Otherwise a drop column
// whose share falls short gets its minimum and the others share what is left equally; when
// the minimums alone need more, every column gets its minimum and the sum is wider than the
// table (it then scrolls sideways).
std::vector<int> table2ColumnWidths(int tableWidth, int labelWidth, int splitterWidth,
                                    int columnCount, const std::vector<int>& minimumWidths);

// Height of the drops table: every row counted as tall as row 0 plus two pixels of lines.
int table2Height(int row0Height, int rowCount);
