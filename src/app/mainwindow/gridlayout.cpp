/*
 * Splits a table's width into whole-pixel columns without losing pixels to truncation. The shares
 * are added up as fractions, and a column gets the whole pixels by which the truncated running sum
 * has grown. The versions that take minimum widths repeat a pass that pins columns whose share is
 * too small and divides the rest anew, until a pass pins nothing more. Apart from the cached sum
 * of weights no state is kept between calls.
 */
#include "app/mainwindow/gridlayout.h"

#include <algorithm>
#include <cmath>

double table1WeightSum() {
    static const double sum = [] {
        double s = 0;
        for (double w : Table1ColumnWeights)
            s += w;
        return s;
    }();
    return sum;
}

float GetStrGrProcColWidth(int clientWidth, int columnCount, int column) {
    // A column outside the table gets no width, which also keeps the index within the array.
    if (column < 0 || column >= int(Table1ColumnWeights.size()))
        return 0.0f;
    return float(double(clientWidth - columnCount) * Table1ColumnWeights[size_t(column)] /
                 table1WeightSum());
}

std::vector<int> table1ColumnWidths(int clientWidth) {
    const int columns = int(Table1ColumnWeights.size());
    // A table narrower than its grid lines has nothing left to share; negative widths would
    // only confuse the view.
    const int client = std::max(clientWidth, columns);
    std::vector<int> widths;
    widths.reserve(size_t(columns));
    float acc = 0.5f;
    int given = 0;
    // For a client width of 67 the 54 usable pixels give shares of 2.48, 3.47 and 3.96 to the
    // first columns. The running sum goes 2.98, 6.45, 10.41, so they get 2, 4 and 4 pixels, where
    // truncating them singly would give 2, 3 and 3.
    for (int c = 0; c < columns; ++c) {
        acc += GetStrGrProcColWidth(client, columns, c);
        const int w = std::max(0, int(std::trunc(acc)) - given);
        widths.push_back(w);
        given += w;
    }
    return widths;
}

std::vector<int> table1ColumnWidths(int clientWidth, const std::vector<int>& minimumWidths) {
    const int columns = int(Table1ColumnWeights.size());
    // Entries missing at the end and negative ones count as 0, so an empty vector sets no minimum.
    auto minimum = [&](int c) {
        return c < int(minimumWidths.size()) ? std::max(0, minimumWidths[size_t(c)]) : 0;
    };
    const double available = double(std::max(clientWidth, columns) - columns);
    std::vector<bool> pinned(size_t(columns), false);
    double restWeight = 0, rest = 0;
    // What the columns not pinned to their minimum share, and their weights.
    auto share = [&] {
        restWeight = 0;
        rest = available;
        for (int c = 0; c < columns; ++c) {
            if (pinned[size_t(c)])
                rest -= minimum(c);
            else
                restWeight += Table1ColumnWeights[size_t(c)];
        }
    };
    // Columns whose share falls short of their minimum take it; the rest share what is left,
    // which can push further columns under theirs.
    for (bool changed = true; changed;) {
        changed = false;
        // The shares stay fixed during a pass, so the order in which columns are pinned does not
        // matter. A pinned column stays pinned, which bounds the number of passes.
        share();
        for (int c = 0; c < columns; ++c) {
            if (pinned[size_t(c)])
                continue;
            // The weight sum cannot be 0 here: the column being looked at is not pinned, so its
            // own weight is in it.
            const double part = rest > 0 ? rest * Table1ColumnWeights[size_t(c)] / restWeight : 0.0;
            if (part < minimum(c)) {
                pinned[size_t(c)] = true;
                changed = true;
            }
        }
    }
    share();
    std::vector<int> widths;
    widths.reserve(size_t(columns));
    double acc = 0.5;
    int given = 0;
    for (int c = 0; c < columns; ++c) {
        if (pinned[size_t(c)]) {
            widths.push_back(minimum(c));
            continue;
        }
        // Whole pixels of the running sum, so that truncation never adds up.
        acc += rest * Table1ColumnWeights[size_t(c)] / restWeight;
        // If the minimums need more than the client has, the rest is negative and the running sum
        // falls. The columns still unpinned then have a minimum of 0, and this bound keeps them
        // there.
        const int w = std::max(minimum(c), int(std::trunc(acc)) - given);
        widths.push_back(w);
        given += w;
    }
    return widths;
}

std::vector<int> table2ColumnWidths(int tableWidth, int labelWidth, int splitterWidth,
                                    int columnCount) {
    std::vector<int> widths{labelWidth};
    if (columnCount < 2)
        return widths;
    const int drops = columnCount - 1;
    const int w = std::max(0, tableWidth - labelWidth - splitterWidth);
    const float step = std::max(0.0f, float(w) / float(drops) - 1.0f);
    float acc = float(labelWidth);
    int given = labelWidth;
    // A width of 400 with a label of 100, no splitter and 7 drop columns gives a step of 300 / 7 −
    // 1 = 41.86. The sum goes 141.86, 183.71, so the first two drop columns get 41 and 42 pixels.
    for (int j = 0; j < drops; ++j) {
        acc += step;
        const int width = std::max(0, int(std::trunc(acc)) - given);
        widths.push_back(width);
        given += width;
    }
    return widths;
}

std::vector<int> table2ColumnWidths(int tableWidth, int labelWidth, int splitterWidth,
                                    int columnCount, const std::vector<int>& minimumWidths) {
    auto minimum = [&](int c) {
        return c < int(minimumWidths.size()) ? std::max(0, minimumWidths[size_t(c)]) : 0;
    };
    const int label = std::max(labelWidth, minimum(0));
    std::vector<int> widths = table2ColumnWidths(tableWidth, label, splitterWidth, columnCount);
    bool fits = true;
    for (int c = 1; c < int(widths.size()); ++c)
        fits = fits && widths[size_t(c)] >= minimum(c);
    // A column count below 2 leaves here too, since there is no drop column to fall short; below
    // this point there is at least one.
    if (fits)
        return widths;
    const int drops = columnCount - 1;
    // What the drop columns get in all: the equal steps above keep a pixel each back.
    const double available =
        std::max(0.0, double(tableWidth - label - splitterWidth) - double(drops));
    std::vector<bool> pinned(size_t(columnCount), false);
    double rest = available;
    int free = drops;
    for (bool changed = true; changed;) {
        changed = false;
        rest = available;
        free = 0;
        for (int c = 1; c < columnCount; ++c) {
            if (pinned[size_t(c)])
                rest -= minimum(c);
            else
                ++free;
        }
        const double part = free > 0 && rest > 0 ? rest / free : 0.0;
        for (int c = 1; c < columnCount; ++c) {
            if (!pinned[size_t(c)] && part < minimum(c)) {
                pinned[size_t(c)] = true;
                changed = true;
            }
        }
    }
    const double part = free > 0 && rest > 0 ? rest / free : 0.0;
    double acc = 0.0;
    int given = 0;
    // With 296 pixels for 4 drop columns and a minimum of 90 for the first, the others share 206,
    // or 68.67 each. The first gets 90, the next two 68 and 69. The sum starts at 0 because the
    // label's width is already in place.
    for (int c = 1; c < columnCount; ++c) {
        if (pinned[size_t(c)]) {
            widths[size_t(c)] = minimum(c);
            continue;
        }
        // Whole pixels of the running sum, so that truncation never adds up.
        acc += part;
        const int w = std::max(minimum(c), int(std::trunc(acc)) - given);
        widths[size_t(c)] = w;
        given += w;
    }
    return widths;
}

// Only row 0 is measured, so the rows must share one height.
int table2Height(int row0Height, int rowCount) {
    return (row0Height + 2) * rowCount;
}
