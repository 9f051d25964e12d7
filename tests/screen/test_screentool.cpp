// `vrk12-tool screenshot` against the instrument simulator: the framed picture the screen
// window saves, pixel for pixel, and clear failures.

#include "support/simscreen.h"
#include "support/toolrun.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the tool once per case with simulator() as its environment, then checks exit code, both
// output streams and the files left in dir. GoogleTest builds a new fixture for each test, so
// every test starts with an empty folder that is removed with the fixture. The runs inside one
// test share that folder, the simulator's data included.
class ScreenTool : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(name); }
    std::vector<std::pair<QString, QString>> simulator(const QString& fault = {}) const {
        return {{"VRK12_LIBUSB", VRK12_SIM_LIBRARY},
                {"VRK12_SIM_DATA", path("sim")},
                {"VRK12_SIM_FAULT", fault}};
    }
};

} // namespace

TEST_F(ScreenTool, WritesTheFramedScreenPixelForPixel) {
    // output is the -o argument and written the file that must appear. A name without a known
    // suffix gets ".png" appended, and the match is case-sensitive: "shot.PNG" becomes
    // "shot.PNG.png".
    struct Case {
        const char* output;
        const char* written;
        QByteArray format;
        bool doubleSize;
    } cases[] = {
        {"shot.png", "shot.png", "png", false}, {"big.png", "big.png", "png", true},
        {"plain", "plain.png", "png", false},   {"shot.PNG", "shot.PNG.png", "png", false},
        {"shot.bmp", "shot.bmp", "bmp", false}, {"large.bmp", "large.bmp", "bmp", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        QStringList args{"screenshot", "-o", path(c.output)};
        if (c.doubleSize)
            args << "--double";
        const ToolRun r = runTool(args, simulator());
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.trimmed(), path(c.written));
        QImageReader reader(path(c.written));
        EXPECT_EQ(reader.format(), c.format);
        const QImage image = reader.read();
        // (-1, -1) is the result for two pictures without a differing pixel.
        EXPECT_EQ(firstDifference(image, expectedSimFramed(c.doubleSize)), QPoint(-1, -1));
    }
}

TEST_F(ScreenTool, JpegHasTheSizeOfThePicture) {
    const ToolRun r = runTool({"screenshot", "-o", path("shot.jpg"), "--double"}, simulator());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QImageReader reader(path("shot.jpg"));
    EXPECT_EQ(reader.format(), "jpeg");
    // JPEG is lossy, so only format and size are compared. The 240 x 320 screen doubled is 480 x
    // 640; the other 8 pixels each way are the frame.
    EXPECT_EQ(reader.size(), QSize(488, 648));
}

TEST_F(ScreenTool, AFailedReadSaysWhyAndWritesNothing) {
    // A fault reads kind:request:status, so "refuse:101:2" refuses the 101st request with status
    // 2, well into the picture. It runs in both languages because the message is translated.
    struct Case {
        const char* fault;
        const char* lang;
        const char* message;
    } cases[] = {
        {"refuse:101:2", "en",
         "Link Error. Reading the screenshot line. Invalid command parameter"},
        {"refuse:101:2", "ru",
         "Ошибка связи. Чтение строки скриншота. Неверный параметр USB-команды"},
        {"badcount:7", "en", "Link Error (ScreenshotRd)"},
        {"open", "en", "could not be opened"},
    };
    // The target exists beforehand, so a run that truncated it before the read succeeded would
    // lose "keep me".
    QFile old(path("old.png"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("keep me");
    old.close();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const ToolRun r =
            runTool({"screenshot", "-o", path("old.png"), "--lang", c.lang}, simulator(c.fault));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        QFile f(path("old.png"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("keep me"));
    }
}

// Both failures exit with 1: the first has no device to read, the second reads a working simulator
// but is given a folder that was never created.
TEST_F(ScreenTool, NoInstrumentAndNoWritableFolderAreFailures) {
    auto absent = simulator();
    absent.push_back({"VRK12_SIM_PRESENT", "0"});
    ToolRun r = runTool({"screenshot", "-o", path("shot.png")}, absent);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("no instrument")) << r.err.toStdString();

    r = runTool({"screenshot", "-o", path("missing/shot.png")}, simulator());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("cannot write")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("missing/shot.png")));
}

TEST_F(ScreenTool, UsageAndWrongUse) {
    const ToolRun help = runTool({"screenshot", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("screenshot -o FILE [--double] [--lang ru|en]"));
    // Wrong use exits with 2, apart from the 1 of a failed read or write. No simulator environment
    // is passed for these runs.
    for (const QStringList& args : {QStringList{"screenshot"}, QStringList{"screenshot", "-o"},
                                    QStringList{"screenshot", "-o", "x.png", "--lang", "de"},
                                    QStringList{"screenshot", "-o", "x.png", "--triple"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const ToolRun r = runTool(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains("usage: vrk12-tool screenshot")) << r.err.toStdString();
    }
}
