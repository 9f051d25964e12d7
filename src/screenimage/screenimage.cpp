/*
 * Turns the raw 16-bit pixels of a screen into a framed RGB image, and works out the name and
 * format of the file it is saved in. framedScreenImage sizes the image, draws the border and fills
 * in the pixels; all three steps need the same doubleSize, because each derives its offsets from
 * it. Colours come from two tables built at compile time.
 */
#include "screenimage/screenimage.h"

#include "usb/protocol.h"

#include <QBuffer>
#include <QFileInfo>
#include <QSaveFile>

#include <array>

namespace {

// The instrument software's scale factors, taken as exact decimals: 8.225806451612904 for
// red and blue, 4.0476190476190474 for green. The product is exact before it is cut to an
// integer, which a double cannot promise; integer arithmetic can.
constexpr int64_t RedBlueScale = 8225806451612904; // / 10^15
constexpr int64_t RedBlueUnit = 1000000000000000;
// The top value 63 gives 2549999999999999862, which fits int64_t and falls just short of 255
// units, so the brightest green is 254. Red and blue reach 255 at 31.
constexpr int64_t GreenScale = 40476190476190474; // / 10^16
constexpr int64_t GreenUnit = 10000000000000000;

constexpr std::array<uint8_t, 32> redBlueTable() {
    std::array<uint8_t, 32> t{};
    for (int c = 0; c < 32; ++c)
        t[size_t(c)] = uint8_t(c * RedBlueScale / RedBlueUnit);
    return t;
}

constexpr std::array<uint8_t, 64> greenTable() {
    std::array<uint8_t, 64> t{};
    for (int c = 0; c < 64; ++c)
        t[size_t(c)] = uint8_t(c * GreenScale / GreenUnit);
    return t;
}

constexpr auto RedBlue = redBlueTable();
constexpr auto Green = greenTable();
static_assert(RedBlue[31] == 255 && RedBlue[15] == 123);
static_assert(Green[63] == 254 && Green[21] == 84 && Green[42] == 169 && Green[31] == 125);

int scaleOf(bool doubleSize) {
    return doubleSize ? 2 : 1;
}

// Everything after the last dot of the file's own name, the dot included; empty without one.
QString extensionOf(const QString& name) {
    const qsizetype slash = name.lastIndexOf(u'/');
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > slash ? name.mid(dot) : QString();
}

} // namespace

// Red is the top five bits, green the middle six, blue the low five: 0xF800 gives (255, 0, 0) and
// 0xFFFF gives (255, 254, 255).
QRgb screenPixelColour(uint16_t pixel) {
    return qRgb(RedBlue[(pixel >> 11) & 0x1F], Green[(pixel >> 5) & 0x3F], RedBlue[pixel & 0x1F]);
}

QSize framedScreenSize(bool doubleSize) {
    const int s = scaleOf(doubleSize);
    return {(ScreenWidth + 2 * ScreenFrameWidth) * s, (ScreenHeight + 2 * ScreenFrameWidth) * s};
}

// Rings run from the outside in, the first (two at double size) in the outer colour. They follow
// the image's own edges, so the image must have framedScreenSize for the border to meet the
// pixels.
void DrawBorder(QImage& image, bool doubleSize) {
    const int s = scaleOf(doubleSize);
    const int w = image.width();
    const int h = image.height();
    for (int ring = 0; ring < ScreenFrameWidth * s; ++ring) {
        const QRgb colour = ring < s ? ScreenFrameOuter : ScreenFrameInner;
        for (int x = ring; x < w - ring; ++x) {
            image.setPixel(x, ring, colour);
            image.setPixel(x, h - 1 - ring, colour);
        }
        for (int y = ring; y < h - ring; ++y) {
            image.setPixel(ring, y, colour);
            image.setPixel(w - 1 - ring, y, colour);
        }
    }
}

void drawScreenPixels(QImage& image, const QByteArray& screen, bool doubleSize) {
    const int s = scaleOf(doubleSize);
    // Whole lines count: a partial last line and anything past ScreenHeight are ignored. Lines
    // that are missing keep what the image held before, which is black in framedScreenImage.
    const int lines = int(std::min<qsizetype>(screen.size() / ScreenLineBytes, ScreenHeight));
    const auto* bytes = reinterpret_cast<const uint8_t*>(screen.constData());
    const int inset = ScreenFrameWidth * s;
    for (int y = 0; y < lines; ++y) {
        const uint8_t* line = bytes + y * ScreenLineBytes;
        for (int dy = 0; dy < s; ++dy) {
            // Writing the row as QRgb needs an image format of 32 bits per pixel.
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(inset + y * s + dy)) + inset;
            for (int x = 0; x < ScreenWidth; ++x) {
                // The low byte comes first: the bytes 00 F8 are the pixel 0xF800.
                const QRgb c = screenPixelColour(uint16_t(line[2 * x] | (line[2 * x + 1] << 8)));
                for (int dx = 0; dx < s; ++dx)
                    row[x * s + dx] = c;
            }
        }
    }
}

QImage framedScreenImage(const QByteArray& screen, bool doubleSize) {
    QImage image(framedScreenSize(doubleSize), QImage::Format_RGB32);
    image.fill(Qt::black);
    DrawBorder(image, doubleSize);
    drawScreenPixels(image, screen, doubleSize);
    return image;
}

QString screenFileExtension(ScreenFileType type) {
    switch (type) {
    case ScreenFileType::Bmp:
        return QStringLiteral(".bmp");
    case ScreenFileType::Jpg:
        return QStringLiteral(".jpg");
    case ScreenFileType::Png:
        break;
    }
    return QStringLiteral(".png");
}

// The first four characters decide, and case matters: ".BMP" or an empty setting gives PNG.
ScreenFileType screenFileTypeFromSetting(const QString& value) {
    const QString head = value.left(4);
    if (head == u".bmp")
        return ScreenFileType::Bmp;
    if (head == u".jpg")
        return ScreenFileType::Jpg;
    return ScreenFileType::Png;
}

// Takes the lowest free number, starting at 000000. The folder is joined without a separator, so
// it has to end in one. Nothing is created here; the same name comes back until its file exists.
QString GenerateFileName(const QString& folder, const QString& base, const QString& extension) {
    constexpr int Last = 999999;
    QString candidate;
    for (int i = 0; i <= Last; ++i) {
        candidate =
            folder + base + QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')) + extension;
        if (!QFileInfo::exists(candidate))
            break;
    }
    return candidate;
}

QString screenFileNameFor(const QString& name, const QString& defaultExtension) {
    const QString extension = extensionOf(name);
    if (extension == defaultExtension)
        return name;
    // With a default of .bmp, a.png becomes a.bmp, while a.v2 becomes a.v2.bmp, because an unknown
    // ending counts as part of the name.
    if (extension == u".bmp" || extension == u".png" || extension == u".jpg")
        return name.chopped(extension.size()) + defaultExtension;
    return name + defaultExtension;
}

bool writeScreenImage(const QImage& image, const QString& fileName, const QString& defaultExtension,
                      QString* error) {
    const char* format = "PNG";
    if (defaultExtension == u".bmp")
        format = "BMP";
    else if (defaultExtension == u".jpg")
        format = "JPG";
    QSaveFile file(fileName);
    // The chain stops at the first failure, so a failed encode is not committed and an existing
    // file keeps its content. The format follows defaultExtension, not the ending of fileName.
    const bool written =
        file.open(QIODevice::WriteOnly) && image.save(&file, format) && file.commit();
    if (!written && error)
        *error = file.errorString();
    return written;
}

QString shortenedFileName(QString text, int maxWidth, int position,
                          const std::function<int(const QString&)>& width) {
    static const QString Ellipsis = QStringLiteral(" ...");
    // Each round takes five characters and gives back four; once only the ellipsis is left
    // after `position`, nothing more can go.
    while (width(text) > maxWidth && text.size() >= position + 5) {
        // With position 3, abcdefghijkl becomes abc ...ijkl, then abc ...jkl: the next round
        // removes the old ellipsis and one more character. The text can still be wider than
        // maxWidth when the loop ends.
        text.remove(position, 5);
        text.insert(position, Ellipsis);
    }
    return text;
}
