#pragma once
// The instrument's screen as a picture, without any window: the RGB 5-6-5 colours, the framed
// image at single and double size, and the file rules of the screen window (names with a
// counter, the extension a saved file gets, the name shortened to fit its label). The screen
// window and `vrk12-tool screenshot` both draw and save through these, so the tool writes
// exactly the file the window would.
//
// Needs Qt Gui (QImage) and nothing of the windows.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>

// The frame around the screen: one blue and one white ring at single size, two of each at
// double size.
constexpr int ScreenFrameWidth = 2;
constexpr QRgb ScreenFrameOuter = 0xFF0000FF; // blue
constexpr QRgb ScreenFrameInner = 0xFFFFFFFF; // white

// The colour of one 16-bit RGB 5-6-5 pixel. Red and blue come out as floor(c * 255 / 31);
// green follows the instrument software's constant, so 63 gives 254 and 21 gives 84.
QRgb screenPixelColour(uint16_t pixel);

// 244 x 324 at single size, 488 x 648 at double size.
QSize framedScreenSize(bool doubleSize);

// The frame: the outer ring(s) blue, the next ring(s) inward white. `image` has the size of
// framedScreenSize(doubleSize).
void DrawBorder(QImage& image, bool doubleSize);
// The screen pixels inside the frame: pixel (x, y) at (x + 2, y + 2), or as the four pixels
// from (2x + 4, 2y + 4) at double size. `screen` holds 320 lines of 240 little-endian pixels;
// a shorter buffer leaves the pixels it lacks as they were.
void drawScreenPixels(QImage& image, const QByteArray& screen, bool doubleSize);
// Both: the picture the screen window shows and saves.
QImage framedScreenImage(const QByteArray& screen, bool doubleSize);

// The file types of the screen window, in the order of its type list.
enum class ScreenFileType { Bmp = 0, Png = 1, Jpg = 2 };
// ".bmp", ".png", ".jpg".
QString screenFileExtension(ScreenFileType type);
// The type of a stored "FileType" value, read by its first four characters; anything else
// is PNG.
ScreenFileType screenFileTypeFromSetting(const QString& value);

// folder + base + a six-digit counter + extension, for the first counter from 000000 whose
// file does not exist; when all of them exist, the one with 999999. `folder` ends with a
// separator (or is empty).
QString GenerateFileName(const QString& folder, const QString& base, const QString& extension);

// The name a screen picture is saved under when its type has `defaultExtension`: a name with
// exactly that extension stays; one ending in exactly ".bmp", ".png" or ".jpg" gets it in
// their place; any other (none, or "PNG" in capitals) gets it appended. Letter case counts.
QString screenFileNameFor(const QString& name, const QString& defaultExtension);

// Writes `image` to `fileName` as the type of `defaultExtension` says: a Windows bitmap for
// ".bmp", JPEG for ".jpg", PNG otherwise. The file is replaced whole or not at all; false with
// the reason in `error` when it could not be written.
bool writeScreenImage(const QImage& image, const QString& fileName, const QString& defaultExtension,
                      QString* error = nullptr);

// The file-name label's text: while `width(text)` exceeds `maxWidth`, five characters at
// `position` (0-based) give way to " ...". Stops when nothing more can go.
QString shortenedFileName(QString text, int maxWidth, int position,
                          const std::function<int(const QString&)>& width);
