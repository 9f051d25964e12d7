#pragma once
// How a verdict shows beside the values: a symbol (so that it reads without colour too) in a
// colour of its own, green for a pass, red for a failure, grey where values are missing. The
// colour is darkened or lightened against the background it is painted on until it stands
// out by a contrast of at least 4.5 : 1, so that it reads in every look.

#include "model/acceptance.h"

#include <QColor>
#include <QFont>
#include <QString>

enum class VerdictMark { NoMark, Pass, Fail, Missing };

VerdictMark markOf(SeriesVerdict verdict);
VerdictMark markOf(LotVerdict verdict);

// "✔", "✘", "?"; empty for NoMark. DejaVu Sans has all three.
QString markSymbol(VerdictMark mark);
// The face the symbols are drawn in, at `pixelSize`.
QFont markFont(int pixelSize);
// The mark's colour on `background`, contrast at least 4.5 : 1.
QColor markColour(VerdictMark mark, const QColor& background);
// The contrast ratio of two colours (WCAG 2 relative luminance), 1 … 21.
double markContrast(const QColor& a, const QColor& b);
