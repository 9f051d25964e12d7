// The shared screen read: the real loader, protocol and handler against the instrument
// simulator, run on this thread as vrk12-tool runs them.

#include "i18n/messages.h"
#include "support/simscreen.h"
#include "usb/libusb.h"
#include "usb/protocol.h"
#include "usb/screenread.h"
#include "usb/usbui.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

namespace {

// Keeps status and error texts in one list, in order of arrival, so a test that compares the whole
// list also fails on an extra message.
struct QuietUi : UsbUi {
    QStringList statuses;
    void statusText(const QString& t) override { statuses << t; }
    void historyText(const QString&) override {}
    void errorText(const QString& t) override { statuses << t; }
    void panel1Text(const QString&) override {}
    void lamp(uint32_t) override {}
    void deviceConnected(bool) override {}
};

// A marker that shows which lines a read left alone.
constexpr char Fill = char(0x5A);

// SetUp prepares the environment and the global hooks but does not load the library, so a test can
// set its fault first and then call load(). TearDown unloads while the temporary data folder still
// exists, since members are destroyed after it.
class ScreenRead : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(data_.isValid());
        qputenv("VRK12_LIBUSB", VRK12_SIM_LIBRARY);
        qputenv("VRK12_SIM_DATA", data_.path().toLocal8Bit());
        qunsetenv("VRK12_SIM_FAULT");
        LanguageFlag = LangEnglish;
        CommandHooks = {};
        CommandHooks.deviceConnected = [] { return true; };
    }
    void TearDown() override {
        LibUSB.Unload();
        CommandHooks = {};
        qunsetenv("VRK12_SIM_FAULT");
        LanguageFlag = LangRussian;
    }
    void load() { ASSERT_EQ(LibUSB.LoadLibusb(ui), 0); }

    // Takes the place of the worker: the command runs to its end inside the call, and `commands`
    // counts the calls. The lambda holds `this`, so it must not outlive the fixture.
    RunCommand runHere() {
        return [this](const std::shared_ptr<UsbCommand>& c) {
            ++commands;
            runCommand(*c, ui);
            return c->succeeded();
        };
    }

    QuietUi ui;
    int commands = 0;

private:
    QTemporaryDir data_;
};

// Lines [from, to) of `screen` against the simulator's picture.
bool linesAreTheInstruments(const QByteArray& screen, int from, int to) {
    const QByteArray sim = simScreenBytes();
    return screen.mid(from * ScreenLineBytes, (to - from) * ScreenLineBytes) ==
           sim.mid(from * ScreenLineBytes, (to - from) * ScreenLineBytes);
}

bool linesAre(const QByteArray& screen, int from, int to, char fill) {
    return screen.mid(from * ScreenLineBytes, (to - from) * ScreenLineBytes) ==
           QByteArray((to - from) * ScreenLineBytes, fill);
}

} // namespace

TEST_F(ScreenRead, OneCommandBringsTheWholeScreenAndItsProgress) {
    load();
    QByteArray screen(ScreenBufferBytes, Fill);
    QStringList events;
    ScreenReadHooks hooks;
    hooks.started = [&] { events << "started"; };
    hooks.line = [&](int line) { events << QString::number(line); };
    hooks.finished = [&] { events << "finished"; };

    EXPECT_EQ(readScreen(screen, runHere(), hooks), ScreenReadEnd::Complete);
    EXPECT_EQ(commands, 1);
    ASSERT_EQ(screen.size(), ScreenBufferBytes);
    EXPECT_TRUE(linesAreTheInstruments(screen, 0, ScreenHeight));
    QStringList expected{"started"};
    // Progress comes at every sixteenth line: 0, 16 and so on up to 304, twenty reports in all.
    for (int line = 0; line < ScreenHeight; line += 16)
        expected << QString::number(line);
    expected << "finished";
    EXPECT_EQ(events, expected);
    EXPECT_EQ(ui.statuses, QStringList{"Screenshot readed"});
}

TEST_F(ScreenRead, ARefusalAtLine100KeepsTheLinesAfterIt) {
    qputenv("VRK12_SIM_FAULT", "refuse:101:2"); // line n is request n + 1
    load();
    QByteArray screen(ScreenBufferBytes, Fill);
    bool finished = false;
    ScreenReadHooks hooks;
    hooks.finished = [&] { finished = true; };
    EXPECT_EQ(readScreen(screen, runHere(), hooks), ScreenReadEnd::Broken);
    EXPECT_TRUE(linesAreTheInstruments(screen, 0, 100));
    EXPECT_TRUE(linesAre(screen, 100, ScreenHeight, Fill));
    EXPECT_FALSE(finished);
    EXPECT_EQ(ui.statuses,
              QStringList{"Link Error. Reading the screenshot line. Invalid command parameter"});
}

TEST_F(ScreenRead, ALinkErrorAlsoKeepsTheLinesBefore) {
    qputenv("VRK12_SIM_FAULT", "badstart:31");
    load();
    QByteArray screen(ScreenBufferBytes, Fill);
    EXPECT_EQ(readScreen(screen, runHere()), ScreenReadEnd::Broken);
    EXPECT_TRUE(linesAreTheInstruments(screen, 0, 30));
    EXPECT_TRUE(linesAre(screen, 30, ScreenHeight, Fill));
    EXPECT_EQ(ui.statuses, QStringList{"Link Error (ScreenshotRd)"});
}

TEST_F(ScreenRead, NoAnswerLeavesThePictureUntouched) {
    load();
    // The instrument gone before the worker's turn: nothing is sent, nothing ends.
    CommandHooks.deviceConnected = [] { return false; };
    QByteArray screen(ScreenBufferBytes, Fill);
    EXPECT_EQ(readScreen(screen, runHere()), ScreenReadEnd::NoAnswer);
    EXPECT_EQ(screen, QByteArray(ScreenBufferBytes, Fill));

    // A wait that gives up while the command is still under way: the picture is not taken
    // from a command that may still be writing it.
    CommandHooks.deviceConnected = [] { return true; };
    std::shared_ptr<UsbCommand> pending;
    // Keeps the command alive after the read has returned, and fills its payload with other bytes.
    // If readScreen took the payload of an unfinished command, 0x11 would turn up in `screen`.
    const auto giveUp = [&](const std::shared_ptr<UsbCommand>& c) {
        pending = c;
        c->payload.fill('\x11');
        return false;
    };
    EXPECT_EQ(readScreen(screen, giveUp), ScreenReadEnd::NoAnswer);
    EXPECT_EQ(screen, QByteArray(ScreenBufferBytes, Fill));
    ASSERT_TRUE(pending);
    // The command had the caller's picture to start from.
    EXPECT_EQ(pending->code, CodeScreenshotRd);
}

TEST_F(ScreenRead, ProgressOfAReadThatGaveUpReachesNobody) {
    load();
    QByteArray screen(ScreenBufferBytes, Fill);
    int calls = 0;
    ScreenReadHooks hooks;
    hooks.line = [&](int) { ++calls; };
    std::shared_ptr<UsbCommand> late;
    // The runner stores the command without running it, so the read ends first and the same
    // command can be run afterwards.
    readScreen(
        screen,
        [&](const std::shared_ptr<UsbCommand>& c) {
            late = c;
            return false;
        },
        hooks);
    // The worker gets to it after the read had given up.
    runCommand(*late, ui);
    EXPECT_TRUE(late->succeeded());
    // The late command does its work and succeeds, but it must reach neither the hook nor the
    // caller's buffer: a caller that has given up may have destroyed both by then.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(screen, QByteArray(ScreenBufferBytes, Fill));
}

TEST_F(ScreenRead, ABufferOfAnotherSizeIsMadeWhole) {
    load();
    // Ten bytes cannot hold even one line, so the read must bring the buffer to full size as well
    // as fill it.
    QByteArray screen(10, Fill);
    EXPECT_EQ(readScreen(screen, runHere()), ScreenReadEnd::Complete);
    EXPECT_EQ(screen.size(), ScreenBufferBytes);
    EXPECT_TRUE(linesAreTheInstruments(screen, 0, ScreenHeight));
}
