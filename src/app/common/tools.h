#pragma once
// Small helpers shared by the windows.

#include <QString>

#include <functional>

namespace Tools {
// The text of a cell of a grid, by row and column.
using GridCell = std::function<QString(int row, int column)>;

// The cells of rows r1..r2 and columns c1..c2 (all inclusive) as clipboard text: fields
// separated by a tab, every line (the last one too) ending with CR LF.
QString gridText(const GridCell& cell, int r1, int r2, int c2, int c1);

// Puts that rectangle of cells on the clipboard.
void CopyToClipboard(const GridCell& cell, int r1, int r2, int c2, int c1);
} // namespace Tools
