// The screen picture without a window: colours, frame, sizes, and the file rules.

#include "screenimage/screenimage.h"
#include "support/simscreen.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

namespace {

// Builds a buffer of one repeated pixel, low byte first. A full screen is 240 * 320 * 2 = 153600
// bytes. The loop writes whole pixels, so an odd size leaves the last byte zero.
QByteArray filled(uint16_t pixel, int bytes = sim::ScreenWidth * sim::ScreenHeight * 2) {
    QByteArray b(bytes, '\0');
    for (int i = 0; i + 1 < bytes; i += 2) {
        b[i] = char(pixel & 0xFF);
        b[i + 1] = char(pixel >> 8);
    }
    return b;
}

void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

// Pins the cut-off of 5-6-5 pixels. Red 15 scales to 15 * 255 / 31 = 123.4 and gives 123. Green
// 21, 42 and 63 times 255 / 63 are exactly 85, 170 and 255, yet 84, 169 and 254 are expected, so a
// change to exact integer arithmetic or to rounding fails here.
TEST(ScreenColour, KnownValues) {
    struct Case {
        uint16_t pixel;
        int r, g, b;
    } cases[] = {
        {0xFFFF, 255, 254, 255}, // full green stops one short
        {0x7BEF, 123, 125, 123}, // the grey of a fresh window
        {21 << 5, 0, 84, 0},     {42 << 5, 0, 169, 0}, {0x0000, 0, 0, 0}, {31 << 11, 255, 0, 0},
        {1 << 11, 8, 0, 0},      {30, 0, 0, 246},      {1 << 5, 0, 4, 0}, {62 << 5, 0, 250, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixel);
        EXPECT_EQ(screenPixelColour(c.pixel), qRgb(c.r, c.g, c.b));
    }
}

TEST(ScreenColour, EveryValueFollowsTheRule) {
    // The counter is an int because a uint16_t would wrap from 0xFFFF to 0 and the loop would not
    // end. ASSERT stops at the first wrong value instead of reporting thousands.
    for (int v = 0; v <= 0xFFFF; ++v)
        ASSERT_EQ(screenPixelColour(uint16_t(v)), expectedColour(uint16_t(v))) << v;
}

TEST(FramedScreen, SingleAndDoubleSizeWithTheirRings) {
    const QByteArray screen = simScreenBytes();
    for (bool doubleSize : {false, true}) {
        SCOPED_TRACE(doubleSize);
        const QImage image = framedScreenImage(screen, doubleSize);
        // The ring takes 2 pixels on each side: 240 + 4 by 320 + 4. Double size doubles the ring
        // as well, giving 488 by 648.
        EXPECT_EQ(image.size(), doubleSize ? QSize(488, 648) : QSize(244, 324));
        EXPECT_EQ(framedScreenSize(doubleSize), image.size());
        EXPECT_EQ(firstDifference(image, expectedSimFramed(doubleSize)), QPoint(-1, -1));
    }
    // The double-size quadruple of screen pixel (7, 3) and its neighbours' edges.
    QByteArray one = filled(0);
    // Byte offset (3 * 240 + 7) * 2 = 1454. In the double picture the pixel starts at x = 4 + 7 *
    // 2 = 18, y = 4 + 3 * 2 = 10.
    one[(3 * 240 + 7) * 2] = char(0xFF);
    one[(3 * 240 + 7) * 2 + 1] = char(0xFF);
    const QImage big = framedScreenImage(one, true);
    for (const QPoint p : {QPoint(18, 10), QPoint(18, 11), QPoint(19, 10), QPoint(19, 11)})
        EXPECT_EQ(big.pixel(p), qRgb(255, 254, 255)) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(17, 10), QPoint(20, 11), QPoint(18, 9), QPoint(19, 12)})
        EXPECT_EQ(big.pixel(p), qRgb(0, 0, 0)) << p.x() << "," << p.y();
}

TEST(FramedScreen, AShortBufferLeavesTheLinesItLacks) {
    QImage image = framedScreenImage(filled(0xFFFF), false);
    drawScreenPixels(image, filled(0x0000, 10 * 480), false);
    EXPECT_EQ(image.pixel(2, 2 + 9), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(2, 2 + 10), qRgb(255, 254, 255));
}

TEST(ScreenFiles, CounterTakesTheFirstFreeNumber) {
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    EXPECT_EQ(GenerateFileName(folder, "Screenshot", ".png"), folder + "Screenshot000000.png");
    touch(folder + "Screenshot000000.png");
    touch(folder + "Screenshot000001.png");
    touch(folder + "Screenshot000000.bmp");
    EXPECT_EQ(GenerateFileName(folder, "Screenshot", ".png"), folder + "Screenshot000002.png");
    EXPECT_EQ(GenerateFileName(folder, "Screenshot", ".bmp"), folder + "Screenshot000001.bmp");
    // Removing the lowest file opens a gap, which is used again although 000001 still exists: the
    // search starts from zero, not after the highest number.
    QFile::remove(folder + "Screenshot000000.png");
    EXPECT_EQ(GenerateFileName(folder, "Screenshot", ".png"), folder + "Screenshot000000.png");
}

// A final .bmp, .jpg or .png in lower case is replaced by the default extension; other endings are
// kept and the default is added behind them. A dot in a folder name is not an extension, as d.x/a
// shows.
TEST(ScreenFiles, ExtensionRules) {
    struct Case {
        const char *name, *defaultExtension, *expected;
    } cases[] = {
        {"a.PNG", ".png", "a.PNG.png"}, {"a.jpg", ".png", "a.png"},
        {"a", ".png", "a.png"},         {"a.png", ".png", "a.png"},
        {"a.bmp", ".jpg", "a.jpg"},     {"a.txt", ".bmp", "a.txt.bmp"},
        {"d.x/a", ".bmp", "d.x/a.bmp"}, {"a.jpeg", ".jpg", "a.jpeg.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screenFileNameFor(c.name, c.defaultExtension), QString(c.expected)) << c.name;
}

// The comparison is case-sensitive and needs the dot; values that do not match, the empty one
// included, fall back to PNG.
TEST(ScreenFiles, FileTypeSettingIsReadByItsFirstFourCharacters) {
    struct Case {
        const char* value;
        ScreenFileType type;
    } cases[] = {{".bmp", ScreenFileType::Bmp}, {".jpg", ScreenFileType::Jpg},
                 {".png", ScreenFileType::Png}, {".bmpx", ScreenFileType::Bmp},
                 {".BMP", ScreenFileType::Png}, {"bmp", ScreenFileType::Png},
                 {"", ScreenFileType::Png},     {".gif", ScreenFileType::Png}};
    for (const Case& c : cases)
        EXPECT_EQ(screenFileTypeFromSetting(c.value), c.type) << c.value;
}

TEST(ScreenFiles, EachTypeIsWrittenInItsFormat) {
    QTemporaryDir dir;
    const QImage image = framedScreenImage(simScreenBytes(), false);
    struct Case {
        const char* extension;
        QByteArray magic;
        QByteArray format;
        bool lossless;
    } cases[] = {{".bmp", "BM", "bmp", true},
                 {".png", "\x89PNG", "png", true},
                 {".jpg", "\xFF\xD8\xFF", "jpeg", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        // The name does not choose the format; the type does.
        const QString file = dir.filePath(QStringLiteral("shot.any"));
        // The three rounds share one path, so each write must replace the file of the round
        // before.
        ASSERT_TRUE(writeScreenImage(image, file, c.extension));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().startsWith(c.magic));
        f.close();
        QImageReader reader(file);
        EXPECT_EQ(reader.format(), c.format);
        const QImage back = reader.read();
        EXPECT_EQ(back.size(), image.size());
        if (c.lossless) {
            EXPECT_EQ(firstDifference(back, image), QPoint(-1, -1));
        }
    }
}

TEST(ScreenFiles, AFileThatCannotBeWrittenSaysWhyAndLeavesNothing) {
    QTemporaryDir dir;
    QString error;
    const QString file = dir.filePath(QStringLiteral("missing/shot.png"));
    EXPECT_FALSE(writeScreenImage(framedScreenImage({}, false), file, ".png", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(file));
}

// The first `position` characters and the four of " ..." are kept, and the tail gets the rest: 15
// - 9 - 4 = 2 leaves IJ, 28 - 19 - 4 = 5 leaves VWXYZ. A name shorter than the prefix comes back
// whole even at width 0.
TEST(ScreenFiles, LongNamesAreShortenedAtTheirPosition) {
    const auto chars = [](const QString& s) { return int(s.size()); };
    struct Case {
        const char* text;
        int maxWidth, position;
        const char* expected;
    } cases[] = {
        {"0123456789ABCDEFGHIJ", 30, 9, "0123456789ABCDEFGHIJ"},
        {"0123456789ABCDEFGHIJ", 15, 9, "012345678 ...IJ"},
        {"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", 28, 19, "0123456789ABCDEFGHI ...VWXYZ"},
        // Nothing left to take: the prefix and the ellipsis stay, however narrow the label.
        {"0123456789ABCDEFGHIJ", 0, 9, "012345678 ..."},
        {"short", 0, 9, "short"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shortenedFileName(c.text, c.maxWidth, c.position, chars), QString(c.expected))
            << c.text << " " << c.maxWidth;
}
