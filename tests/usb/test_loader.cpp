// Loading the library by name, without an instrument.

#include "i18n/messages.h"
#include "support/recordingui.h"
#include "usb/libusb.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// LibUSB and the environment outlive a single test, so the fixture restores the variable, unloads
// the library and collects log lines afresh each time.
class Loader : public testing::Test {
protected:
    void SetUp() override {
        saved_ = qgetenv("VRK12_LIBUSB");
        // qgetenv returns an empty array for an unset variable as well as an empty one; this flag
        // tells them apart for TearDown.
        hadValue_ = qEnvironmentVariableIsSet("VRK12_LIBUSB");
        LibUSB.setLogSink([this](const QString& line) { lines << line; });
    }
    void TearDown() override {
        LibUSB.Unload();
        // The sink captures this fixture, so it must be replaced before the fixture is destroyed,
        // or later logging would use a dangling pointer.
        LibUSB.setLogSink({});
        if (hadValue_)
            qputenv("VRK12_LIBUSB", saved_);
        else
            qunsetenv("VRK12_LIBUSB");
    }
    QStringList lines;
    NullUsbUi ui;

private:
    QByteArray saved_;
    bool hadValue_ = false;
};

TEST_F(Loader, NameComesFromTheEnvironment) {
    qunsetenv("VRK12_LIBUSB");
    EXPECT_EQ(libusbLibraryName(), QStringLiteral("libusb-0.1.so.4"));
    qputenv("VRK12_LIBUSB", "/opt/x/libsim.so");
    EXPECT_EQ(libusbLibraryName(), QStringLiteral("/opt/x/libsim.so"));
}

TEST_F(Loader, MissingLibraryFailsEveryTimeWithOnlyTheBannerAndTheLoadLine) {
    qputenv("VRK12_LIBUSB", "/nonexistent/libusb-missing.so");
    const QStringList expected = {
        "=============================", "=    Initialize LibUsb      =",
        "=============================", "LoadLibrary(\"/nonexistent/libusb-missing.so\");"};
    // The second pass shows that a failed load leaves nothing behind: same result, and the banner
    // is logged again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        lines.clear();
        EXPECT_EQ(LibUSB.LoadLibusb(ui), 1);
        EXPECT_EQ(lines, expected);
        EXPECT_FALSE(LibUSB.isLoaded());
    }
    EXPECT_EQ(LibUSB.CheckDevice(ui), 1);
}

TEST_F(Loader, LibraryWithoutTheEntryPointsIsNotLoaded) {
    // Any shared library without the libusb interface will do.
    qputenv("VRK12_LIBUSB", "libc.so.6");
    // Here the file itself loads, so the result is 2, not the 1 of a library that cannot be found.
    EXPECT_EQ(LibUSB.LoadLibusb(ui), 2);
    EXPECT_FALSE(LibUSB.isLoaded());
    EXPECT_EQ(lines.last(), QStringLiteral("Library initialize..."));
    EXPECT_FALSE(lines.contains(QStringLiteral("Library initialized!")));
}

TEST_F(Loader, WithoutALibraryNothingIsOpenedOrSent) {
    qputenv("VRK12_LIBUSB", "/nonexistent/libusb-missing.so");
    ASSERT_EQ(LibUSB.LoadLibusb(ui), 1);
    RecordingUi shown;
    EXPECT_EQ(LibUSB.OpenDevice(shown), 1);
    EXPECT_EQ(LibUSB.DeviceHandle, nullptr);
    // Must be an ASSERT, because the next line indexes the first entry.
    ASSERT_EQ(shown.calls.size(), 1);
    EXPECT_TRUE(shown.calls[0].startsWith("error:")) << shown.calls[0].toStdString();

    lines.clear();
    const uint8_t request[2] = {0xAA, 0x06};
    uint8_t answer[8] = {};
    // -19 is the negated Linux ENODEV, returned in place of a byte count.
    EXPECT_EQ(LibUSB.WriteData(request, 2, 100), -19);
    EXPECT_EQ(LibUSB.ReadData(answer, 8, 100), -19);
    LibUSB.CloseDevice();
    // The error text depends on the language, so it is looked up with the current flag rather than
    // written out.
    const QString noDevice = libusbErrorText(-19, LanguageFlag.load());
    EXPECT_EQ(lines, (QStringList{"LibUsb WriteData(), 2 byte(s), ERROR " + noDevice,
                                  "LibUsb ReadData(), 8 byte(s), ERROR " + noDevice,
                                  "Device closed! (DeviceHandle=NULL)", "--------------"}));
}

} // namespace
