// The real loader, transport and handlers against the instrument simulator.

#include "i18n/messages.h"
#include "model/archive.h"
#include "model/synth.h"
#include "platform/usblog.h"
#include "support/recordingui.h"
#include "usb/libusb.h"
#include "usb/protocol.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The tests run the program's own LibUSB object with the simulator loaded in place of the libusb
// library. Everything from the library loader up to the handlers is the real code, and the results
// are read from the command, the recorded calls to the user interface and the transfer log.
class Simulated : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(data_.isValid());
        // The variables have to be set before load(), which each test calls itself so that it can
        // choose a fault first.
        qputenv("VRK12_LIBUSB", VRK12_SIM_LIBRARY);
        qputenv("VRK12_SIM_DATA", data_.path().toLocal8Bit());
        qunsetenv("VRK12_SIM_PROJECT"); // the simulator's own 120 synthetic records
        qunsetenv("VRK12_SIM_FAULT");
        qunsetenv("VRK12_SIM_PRESENT");
        LanguageFlag = LangEnglish;
        LibUSB.setLogSink([this](const QString& line) { log << line; });
        CommandHooks = {};
        // Without a connected device the handlers return at once and do nothing, so the hook has
        // to say yes here.
        CommandHooks.deviceConnected = [] { return true; };
        CommandHooks.signalReady = [this] { ++readies; };
        UsbResult = -1;
    }
    void TearDown() override {
        // The library is unloaded while the sink is still in place, so lines written during
        // unloading reach a log that exists. The sink and the hooks capture this fixture and must
        // be gone before it is destroyed.
        LibUSB.Unload();
        LibUSB.setLogSink({});
        CommandHooks = {};
        LanguageFlag = LangRussian;
    }
    // Faults and presence are read when the library initialises.
    void load() { ASSERT_EQ(LibUSB.LoadLibusb(ui), 0) << log.join('\n').toStdString(); }

    RecordingUi ui;
    QStringList log;
    int readies = 0;

private:
    SimEnvironmentGuard environment_;
    // Members are destroyed after TearDown and in reverse order, so the folder is removed once the
    // library is unloaded and before environment_ goes.
    QTemporaryDir data_;
};

TEST_F(Simulated, RdCountStoresTheCountAndClosesTheDevice) {
    load();
    UsbCommand count(CodeRdCount);
    EXPECT_EQ(RdCount(ui, count), 0);
    EXPECT_EQ(UsbResult.load(), UsbOk);
    EXPECT_EQ(count.result.load(), UsbOk);
    EXPECT_EQ(count.value, 120u);
    // One signal per finished command: the waiting side is woken once, whether the command ended
    // well or not.
    EXPECT_EQ(readies, 1);
    // Green while the command runs, grey when it is over; a good read writes no status text.
    EXPECT_EQ(ui.calls, (QStringList{"lamp:00ff00", "lamp:808080"}));
    EXPECT_EQ(LibUSB.DeviceHandle, nullptr);
    // The log shows the first four bytes of each transfer. In the answer they are the start byte,
    // the echoed code 06 and the word count 2.
    EXPECT_TRUE(log.contains("LibUsb WriteData(), 8 byte(s), OK (AA 06 00 00)"))
        << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("LibUsb ReadData(), 8 byte(s), OK (AA 06 02 00)"));
    EXPECT_EQ(log.last(), QStringLiteral("--------------"));
}

TEST_F(Simulated, SoilsRdBringsTheInstrumentsTable) {
    load();
    auto expected = std::make_unique<Archive>();
    // The same arguments give the same archive, so the expected table can be built here instead of
    // being kept in a file.
    synthesizeArchive(*expected, 120, 1);
    UsbCommand soils(CodeSoilsRd);
    EXPECT_EQ(SoilsRd(ui, soils), 0);
    EXPECT_EQ(soils.result.load(), UsbOk);
    // The size is asserted first, since memcmp on a shorter payload would read past its end.
    ASSERT_EQ(soils.payload.size(), NameTableSize);
    EXPECT_EQ(std::memcmp(soils.payload.constData(), expected->SoilNames, NameTableSize), 0);
    EXPECT_EQ(readies, 1);
}

TEST_F(Simulated, RefusalIsReportedAndEndsTheCommand) {
    // The first number picks the command to refuse and the second the flags: 2 gives the "Invalid
    // command parameter" tail.
    qputenv("VRK12_SIM_FAULT", "refuse:1:2");
    load();
    UsbCommand count(CodeRdCount);
    EXPECT_EQ(RdCount(ui, count), 0);
    // A refusal is an answer, so the handler ends the command itself and returns 0. The lamp does
    // not turn red as it does for a link error.
    EXPECT_EQ(count.result.load(), UsbRefused);
    EXPECT_EQ(readies, 1);
    EXPECT_EQ(ui.calls, (QStringList{"lamp:00ff00",
                                     "status:Link Error. Reading the number of archive entries. "
                                     "Invalid command parameter",
                                     "lamp:808080"}));
    // The refusal is only 3 bytes long where 8 were asked for. The transfer is therefore logged as
    // an error with its length as the number, although the handler goes on to read those 3 bytes
    // as a refusal.
    EXPECT_TRUE(log.contains("LibUsb ReadData(), 8 byte(s), ERROR LibUsb: Error 3"));
    EXPECT_EQ(LibUSB.DeviceHandle, nullptr);
}

TEST_F(Simulated, OutOfRangeCountBecomesALinkError) {
    qputenv("VRK12_SIM_FAULT", "badcount:1");
    load();
    UsbCommand count(CodeRdCount);
    // runCommand is used instead of the handler because the handler only returns the failing
    // verdict. The status text, the red lamp and the final UsbLinkError come from the error step
    // that follows it.
    runCommand(count, ui);
    EXPECT_EQ(count.result.load(), UsbLinkError);
    // The count that failed its check must not reach the command, or a caller could take it for a
    // real one.
    EXPECT_EQ(count.value, 0u);
    EXPECT_EQ(readies, 1);
    EXPECT_EQ(ui.calls, (QStringList{"lamp:00ff00", "status:Link Error (RdCount)", "lamp:ff0000",
                                     "lamp:808080"}));
    EXPECT_EQ(LibUSB.DeviceHandle, nullptr);
}

TEST_F(Simulated, EEPROMAnswerWithAWrongWordCountFails) {
    // The second command is the spoilt one, so the first read proves that the parameters are good
    // and only the word count makes the difference.
    qputenv("VRK12_SIM_FAULT", "badcount:2");
    load();
    TUsbParams params;
    params.Len = 64;
    UsbCommand good(CodeEEPROMRd, params);
    EXPECT_EQ(EEPROMRd(ui, good), 0);
    EXPECT_EQ(good.payload.size(), 64);
    UsbCommand bad(CodeEEPROMRd, params);
    // The verdict is returned and nothing is signalled, so the single ready signal counted below
    // is the one from the good read.
    EXPECT_EQ(EEPROMRd(ui, bad), UsbBadValue);
    EXPECT_EQ(UsbResult.load(), UsbBadValue);
    EXPECT_EQ(readies, 1);
    // Nothing of the spoilt answer was taken, and the command has not ended before Error.
    EXPECT_TRUE(bad.payload.isEmpty());
    EXPECT_FALSE(bad.finished());
    // Error is what turns the verdict into an ended command and gives the device back. A caller
    // that runs a handler directly has to make this call itself when the return value is not 0.
    Error(ui, bad, handlerName(CodeEEPROMRd));
    EXPECT_EQ(bad.result.load(), UsbLinkError);
    EXPECT_EQ(LibUSB.DeviceHandle, nullptr);
}

TEST_F(Simulated, TailThenNextRecordWalkTheFlash) {
    load();
    UsbCommand tailCommand(CodeRdTail);
    EXPECT_EQ(RdTail(ui, tailCommand), 0);
    const uint32_t tail = tailCommand.value;
    EXPECT_LT(tail, FlashAddressLimit);
    TUsbParams params;
    // The tail is the address of the first record to read, and the next-record command takes the
    // address of the record just read. This is the same walk that readArchiveRecords makes.
    params.Addr = tail;
    UsbCommand next(CodeRdNextRec, params);
    EXPECT_EQ(rdNextRec(ui, next), 0);
    EXPECT_EQ(next.result.load(), UsbOk);
    EXPECT_NE(next.value, tail);
    EXPECT_LT(next.value, FlashAddressLimit);
    // The request carried the tail's address.
    EXPECT_TRUE(log.contains(QString::asprintf(
        "LibUsb WriteData(), 8 byte(s), OK (AA 05 %02X %02X)", tail & 0xFF, (tail >> 8) & 0xFF)));
}

TEST_F(Simulated, ScreenReadFillsEveryLineAndReportsProgress) {
    load();
    UsbCommand read(CodeScreenshotRd);
    // The caller supplies the buffer and the handler writes into it line by line. The 0x5A filling
    // marks bytes that no line has reached.
    read.payload = QByteArray(ScreenBufferBytes, char(0x5A));
    QList<int> progress;
    CommandHooks.screenProgress = [&](int line) { progress << line; };
    EXPECT_EQ(ScreenshotRd(ui, read), 0);
    const std::vector<uint8_t> screen(read.payload.begin(), read.payload.end());
    EXPECT_EQ(read.result.load(), UsbOk);
    EXPECT_EQ(readies, 1);
    QList<int> expected;
    for (int line = 0; line < ScreenHeight; line += 16)
        expected << line;
    EXPECT_EQ(progress, expected);
    EXPECT_EQ(ui.calls, (QStringList{"lamp:00ff00", "history:Screenshot reading...", "lamp:808080",
                                     "status:Screenshot readed"}));
    // The last line came from the instrument, not from what the buffer held before.
    const auto last = screen.begin() + (ScreenHeight - 1) * ScreenLineBytes;
    EXPECT_FALSE(std::all_of(last, screen.end(), [](uint8_t b) { return b == 0x5A; }));
}

TEST_F(Simulated, RefusedScreenLineKeepsTheLinesBefore) {
    qputenv("VRK12_SIM_FAULT", "refuse:5:4");
    load();
    UsbCommand read(CodeScreenshotRd);
    read.payload = QByteArray(ScreenBufferBytes, char(0x5A));
    EXPECT_EQ(ScreenshotRd(ui, read), 0);
    const std::vector<uint8_t> screen(read.payload.begin(), read.payload.end());
    EXPECT_EQ(read.result.load(), UsbRefused);
    EXPECT_TRUE(ui.calls.contains(
        "status:Link Error. Reading the screenshot line. USB Command Data Structure error"))
        << ui.calls.join('\n').toStdString();
    const auto lineStart = [&](int n) { return screen.begin() + n * ScreenLineBytes; };
    const auto untouched = [](auto from, auto to) {
        return std::all_of(from, to, [](uint8_t b) { return b == 0x5A; });
    };
    EXPECT_FALSE(untouched(lineStart(0), lineStart(4)));
    EXPECT_TRUE(untouched(lineStart(4), screen.end()));
    EXPECT_EQ(LibUSB.DeviceHandle, nullptr);
}

// A screen read its action gave up on stops at its next line: the device is given back and
// the lines not read keep what they held; the command never ends, as one that never ran.
TEST_F(Simulated, AnAbandonedScreenReadStopsAtItsNextLine) {
    load();
    UsbCommand read(CodeScreenshotRd);
    read.payload = QByteArray(ScreenBufferBytes, char(0x5A));
    // The flag is set before the handler starts, so it already stops at the first line and the
    // whole buffer must keep its filling.
    read.abandoned = true;
    EXPECT_EQ(ScreenshotRd(ui, read), 0);
    EXPECT_FALSE(read.finished());
    EXPECT_EQ(read.payload, QByteArray(ScreenBufferBytes, char(0x5A)));
    // Nobody waits for an abandoned command any more, so no ready signal is sent.
    EXPECT_EQ(readies, 0);
    EXPECT_FALSE(ui.calls.contains("status:Screenshot readed"));
    EXPECT_EQ(LibUSB.DeviceHandle, nullptr);
}

TEST_F(Simulated, AbsentInstrumentIsNotFound) {
    qputenv("VRK12_SIM_PRESENT", "0");
    load();
    EXPECT_EQ(LibUSB.CheckDevice(ui), 1);
    EXPECT_EQ(LibUSB.OpenDevice(ui), 1);
    EXPECT_EQ(LibUSB.DeviceHandle, nullptr);
    // Two failing calls leave a single message between them, so the user is not told the same
    // thing twice.
    ASSERT_EQ(ui.calls.size(), 1);
    EXPECT_TRUE(ui.calls[0].startsWith("error:The device is not connected to the USB bus"));
}

TEST_F(Simulated, SecondOpenWithoutBusChangeKeepsTheHandle) {
    load();
    EXPECT_EQ(LibUSB.CheckDevice(ui), 0);
    ASSERT_EQ(LibUSB.OpenDevice(ui), 0);
    // The pointer is kept to show that the second open reuses the handle instead of opening the
    // device again, which would leave the first handle without an owner.
    usb_dev_handle* first = LibUSB.DeviceHandle;
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(LibUSB.OpenDevice(ui), 0);
    EXPECT_EQ(LibUSB.DeviceHandle, first);
    // One close is enough after two opens: the opens are not counted.
    LibUSB.CloseDevice();
    EXPECT_EQ(LibUSB.DeviceHandle, nullptr);
    EXPECT_TRUE(ui.calls.isEmpty()) << ui.calls.join('\n').toStdString();
}

} // namespace

namespace {

// The program's own log: transfer lines are written while the log is switched on and not even
// made while it is off; a sink that asks for the failed transfers only gets those.
class SimulatedLog : public Simulated {
protected:
    void TearDown() override {
        usbLog().setSettingProvider({});
        usbLog().begin();
        usbLog().setPath(savedPath_);
        Simulated::TearDown();
    }
    QString logFile(bool on) {
        savedPath_ = usbLog().path();
        const QString path = folder_.filePath(QStringLiteral("LogUSB.log"));
        usbLog().setPath(path);
        // The provider takes `on` by value because it is called after this function has returned.
        usbLog().setSettingProvider([on] { return QString::fromLatin1(on ? "Y" : "N"); });
        usbLog().begin();
        // SetUp sent the lines to the fixture's own list. Removing that sink lets them go to the
        // program's log, which is what these tests read.
        LibUSB.setLogSink({});
        return path;
    }
    static QString textOf(const QString& path) {
        QFile f(path);
        // A missing file reads as an empty text, so the test with the log off can search it like
        // any other.
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        // The log is UTF-16, two bytes to a character, hence the halved size.
        const QByteArray bytes = f.readAll();
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()),
                                  bytes.size() / 2);
    }

    QTemporaryDir folder_;
    QString savedPath_;
};

TEST_F(SimulatedLog, TransfersAreLoggedOnlyWhileTheLogIsOn) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        const QString path = logFile(on);
        // Both passes use the same path. Without this the file from the pass with the log on would
        // still be there and the check that no file is made would fail.
        QFile::remove(path);
        usbLog().begin();
        load();
        UsbCommand count(CodeRdCount);
        EXPECT_EQ(RdCount(ui, count), 0);
        EXPECT_EQ(count.result.load(), UsbOk);
        const QString text = textOf(path);
        EXPECT_EQ(
            text.contains(QStringLiteral(" LibUsb WriteData(), 8 byte(s), OK (AA 06 00 00)\r\n")),
            on)
            << text.toStdString();
        EXPECT_EQ(
            text.contains(QStringLiteral(" LibUsb ReadData(), 8 byte(s), OK (AA 06 02 00)\r\n")),
            on);
        if (!on) {
            EXPECT_FALSE(QFile::exists(path));
        }
        // Each pass loads the library anew, so it has to be unloaded before the next one starts.
        LibUSB.Unload();
    }
}

TEST_F(SimulatedLog, ASinkOfFailedTransfersGetsOnlyThose) {
    // The second answer is cut short, so of the two commands' four transfers only the last read
    // fails.
    qputenv("VRK12_SIM_FAULT", "short:2");
    QStringList lines;
    LibUSB.setLogSink([&](const QString& line) { lines << line; },
                      LibUsbTransport::LogLines::FailedTransfers);
    load();
    UsbCommand first(CodeRdCount), second(CodeRdCount);
    EXPECT_EQ(RdCount(ui, first), 0);
    EXPECT_EQ(first.result.load(), UsbOk);
    // The return value is left unchecked here; what counts is that the command did not end with
    // UsbOk.
    RdCount(ui, second);
    EXPECT_NE(second.result.load(), UsbOk);
    // Lines that are not transfers may reach the sink too, so they are filtered out before
    // counting.
    const QStringList transfers =
        lines.filter(QRegularExpression(QStringLiteral("^LibUsb (Write|Read)Data")));
    ASSERT_EQ(transfers.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(transfers[0].startsWith(QStringLiteral("LibUsb ReadData(), 8 byte(s), ERROR ")))
        << transfers[0].toStdString();
    // Unloading comes before the sink is removed, so any line it produces still finds `lines`
    // alive.
    LibUSB.Unload();
    LibUSB.setLogSink({}); // `lines` ends here
}

} // namespace
