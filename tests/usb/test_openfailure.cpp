// An instrument that is found but cannot be opened, configured or claimed, through the real
// loader and transport against the simulator. The real library dereferences every handle it
// is given, so the simulator's misuse log must stay empty: no call on a null or closed handle,
// no handle left behind.

#include "i18n/messages.h"
#include "support/recordingui.h"
#include "usb/libusb.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>

namespace {

const QString NotConnected = QStringLiteral(
    "The device is not connected to the USB bus or turned off. Turn on the device, connect it "
    "to the USB bus and restart the program.");

// The request of RdCount.
constexpr uint8_t CountRequest[8] = {0xAA, 0x06, 0, 0, 0, 0, 2, 0};

class OpenFailure : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(data_.isValid());
        qputenv("VRK12_LIBUSB", VRK12_SIM_LIBRARY);
        qputenv("VRK12_SIM_DATA", data_.path().toLocal8Bit());
        qputenv("VRK12_SIM_MISUSE_LOG", misuseLogPath().toLocal8Bit());
        qunsetenv("VRK12_SIM_PROJECT");
        qunsetenv("VRK12_SIM_PRESENT");
        qunsetenv("VRK12_SIM_FAULT");
        LanguageFlag = LangEnglish;
        LibUSB.setLogSink([this](const QString& line) { log << line; });
    }
    void TearDown() override {
        LibUSB.Unload();
        LibUSB.setLogSink({});
        LanguageFlag = LangRussian;
    }

    // The simulator with `fault`, freshly initialised; the log and the UI start empty.
    void load(const char* fault) {
        LibUSB.Unload();
        qputenv("VRK12_SIM_FAULT", fault);
        ASSERT_EQ(LibUSB.LoadLibusb(ui), 0) << log.join('\n').toStdString();
        log.clear();
        ui.calls.clear();
    }

    QString misuseLogPath() const { return data_.filePath("misuse.log"); }
    // What the simulator refused as misuse, including handles still open when it was unloaded.
    QStringList misuse() const {
        QFile file(misuseLogPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    RecordingUi ui;
    QStringList log;

private:
    SimEnvironmentGuard environment_;
    QTemporaryDir data_;
};

TEST_F(OpenFailure, FailsWithTheReasonAndNeverTouchesANullHandle) {
    struct Case {
        const char* fault;
        QString shown;
    };
    const Case cases[] = {
        {"open", NotConnected},
        {"configure:1:-5", QStringLiteral("LibUsb: I/O error")},
        {"configure", QStringLiteral("LibUsb: strerror reports \"Resource device\"")},
        {"claim:1", QStringLiteral("LibUsb: strerror reports \"Resource device\"")},
        {"claim:1:-13", QStringLiteral("LibUsb: Permission denied")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        load(c.fault);
        EXPECT_EQ(LibUSB.CheckDevice(ui), 0) << "the instrument is on the bus";
        EXPECT_EQ(LibUSB.OpenDevice(ui), 1);
        EXPECT_EQ(LibUSB.DeviceHandle, nullptr);
        EXPECT_EQ(ui.calls, QStringList{"error:" + c.shown});
        EXPECT_EQ(log, (QStringList{"Find buses and devices...", "Buses and devices found!",
                                    "Device search..."}));

        // What a caller that went on regardless would get: errors, and nothing sent.
        log.clear();
        uint8_t answer[8] = {};
        EXPECT_EQ(LibUSB.WriteData(CountRequest, 8, 100), -19);
        EXPECT_EQ(LibUSB.ReadData(answer, 8, 100), -19);
        LibUSB.CloseDevice();
        EXPECT_EQ(log, (QStringList{"LibUsb WriteData(), 8 byte(s), ERROR LibUsb: No such device",
                                    "LibUsb ReadData(), 8 byte(s), ERROR LibUsb: No such device",
                                    "Device closed! (DeviceHandle=NULL)", "--------------"}));

        // Unloading also shows a handle that was opened and then forgotten.
        LibUSB.Unload();
        EXPECT_EQ(misuse(), QStringList());
    }
}

TEST_F(OpenFailure, TheNextOpenWorksAgain) {
    load("open:2,claim:2:-13");
    uint8_t answer[8] = {};
    const auto command = [&] {
        if (LibUSB.OpenDevice(ui) != 0)
            return false;
        const bool answered =
            LibUSB.WriteData(CountRequest, 8, 1000) == 8 && LibUSB.ReadData(answer, 8, 1000) == 8;
        LibUSB.CloseDevice();
        return answered;
    };
    EXPECT_TRUE(command());
    EXPECT_FALSE(command()) << "the second open fails";
    EXPECT_FALSE(command()) << "the claim after it fails";
    EXPECT_TRUE(command());
    EXPECT_EQ(answer[0], 0xAA);
    EXPECT_EQ(answer[4], 120) << "the record count of the built-in archive";
    EXPECT_EQ(ui.calls, (QStringList{"error:" + NotConnected, "error:LibUsb: Permission denied"}));
    LibUSB.Unload();
    EXPECT_EQ(misuse(), QStringList());
}

TEST_F(OpenFailure, TransfersWithoutAnOpenDeviceAreNotPassedOn) {
    load("");
    uint8_t answer[8] = {};
    EXPECT_EQ(LibUSB.WriteData(CountRequest, 8, 100), -19);
    EXPECT_EQ(LibUSB.ReadData(answer, 8, 100), -19);
    LibUSB.CloseDevice();
    ASSERT_EQ(LibUSB.OpenDevice(ui), 0);
    LibUSB.CloseDevice();
    // A handle already closed is not used again either.
    EXPECT_EQ(LibUSB.WriteData(CountRequest, 8, 100), -19);
    LibUSB.Unload();
    EXPECT_EQ(misuse(), QStringList());
    EXPECT_TRUE(ui.calls.isEmpty()) << ui.calls.join('\n').toStdString();
}

} // namespace
