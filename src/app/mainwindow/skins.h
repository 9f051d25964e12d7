#pragma once
// The program's looks: ten built-in skins and the plain system look, each a palette applied
// to the whole application, and the decorative rim drawn around every top-level window.
//
// Skins are numbered 1 … Count in menu order; 0 (and any number outside 1 … Count) is the
// system look: the style and palette the application started with.

#include <QColor>
#include <QPalette>
#include <QString>

namespace Skins {
constexpr int Count = 10;

// Menu caption: "Acryl" … "WEB2"; "Windows" for the system look.
QString caption(int number);
// The stored name of a skin: caption + " (internal)"; empty for the system look.
QString skinName(int number);
// The number of a stored skin name; the comparison is exact (letter case included), and any
// other text, "Windows" among them, gives 0.
int numberOfName(const QString& name);

// Puts the whole application into skin `number` (Fusion style and the skin's palette) or, for 0,
// back into the style and palette it started with, and switches the rim around top-level windows on
// or off. The first call remembers the starting look.
void apply(int number, bool rim);
// The number applied last (0 before the first call).
int current();
// The rim flag applied last (false before the first call).
bool rim();

// The palette of a look, for tests and previews. For 0 the
// palette is the starting one (the current one before the first apply()).
QPalette palette(int number);

// The contrast ratio of two colours as WCAG 2 defines it (1 … 21), from their relative
// luminance; text wants 4.5 or more against its background.
double contrastRatio(const QColor& a, const QColor& b);

// Object name of the transparent frame laid over each top-level window while the rim is on.
inline constexpr const char* RimObjectName = "SkinRim";
// Its width in pixels.
constexpr int RimWidth = 3;
} // namespace Skins
