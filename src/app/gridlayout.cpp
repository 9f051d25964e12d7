/*
 * Divides table widths among columns in whole pixels. Both width functions add up fractional
 * shares and give each column the difference between the truncated total and the pixels already
 * given, so rounding errors do not pile up.
 */
#include "gridlayout.h"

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
    // Starting at one half rounds the running total to the nearest pixel: shares of 10.4, 10.4 and
    // 10.4 give 10, 11 and 10.
    float acc = 0.5f;
    int given = 0;
    for (int c = 0; c < columns; ++c) {
        acc += GetStrGrProcColWidth(client, columns, c);
        const int w = std::max(0, int(std::trunc(acc)) - given);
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
    // Each drop column gives up one pixel of its share. With w 399 and four drops the step is
    // 98.75, and a label of 100 is followed by 98, 99, 99 and 99.
    const float step = std::max(0.0f, float(w) / float(drops) - 1.0f);
    float acc = float(labelWidth);
    int given = labelWidth;
    for (int j = 0; j < drops; ++j) {
        acc += step;
        const int width = std::max(0, int(std::trunc(acc)) - given);
        widths.push_back(width);
        given += width;
    }
    return widths;
}

int table2Height(int row0Height, int rowCount) {
    return (row0Height + 2) * rowCount;
}
