#pragma once
// LibUSB: the lowest layer of the instrument link. It loads the libusb-0.1 library at run
// time, finds the instrument on the buses, opens and closes it and moves raw bytes by bulk
// transfers. It knows nothing of commands or answers (protocol.h sits above it).
//
// The library is loaded by name, never linked: "libusb-0.1.so.4" on Linux, "libusb0.dll" on
// Windows, or whatever the environment variable VRK12_LIBUSB names. The tests and the demo
// point it at the instrument simulator; nothing here knows the difference.
//
// Threads: only the USB worker thread uses the object, apart from the final unload at program
// end after the worker has stopped. It is not locked.

#include "usb/usbui.h"

#include <usb.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QLibrary;

// The instrument's identity and where it listens.
constexpr uint16_t InstrumentVendorId = 0x0483;
constexpr uint16_t InstrumentProductId = 0x0130;
constexpr int InstrumentConfiguration = 1;
constexpr int InstrumentInterface = 0;
constexpr int EndpointOut = 0x01;
constexpr int EndpointIn = 0x82;

// The library name to load: VRK12_LIBUSB when set and not empty, else the system default.
QString libusbLibraryName();

// "The device is not connected to the USB bus or turned off. ...", in the current language.
QString instrumentNotConnectedText();

// Text of a libusb result code in the given language (0 Russian, anything else English); the
// negated errno values that libusb returns have their own texts, everything else (positive
// counts included) reads "LibUsb: Error " + the code.
QString libusbErrorText(int code, int language);

// " (AA 01 00 00)": the first bytes of a transfer, at most four and never past length.
QString transferDump(const uint8_t* buffer, int length);

// The log line of one transfer: "LibUsb WriteData(), 8 byte(s), OK (AA 06 00 00)" when the
// whole length moved, else "LibUsb ReadData(), 8 byte(s), ERROR " + the error text of the
// result. The number is always the requested length.
QString transferLogLine(bool write, const uint8_t* buffer, int length, int result, int language);

class LibUsbTransport {
public:
    LibUsbTransport();
    // Frees the library without logging: at program end the log may already be gone.
    ~LibUsbTransport();

    LibUsbTransport(const LibUsbTransport&) = delete;
    LibUsbTransport& operator=(const LibUsbTransport&) = delete;

    // 0 loaded (also when it already was), 1 the library failed to load, 2 an entry point is
    // missing (the library is then treated as not loaded).
    int LoadLibusb(UsbUi& ui);
    void Unload();
    bool isLoaded() const;

    // Presence test only: 0 the instrument is on a bus, 1 absent or the scan failed.
    int CheckDevice(UsbUi& ui);
    // 0 found, open, configured and claimed. 1 otherwise, with DeviceHandle null (anything
    // opened is closed again) and the reason shown through ui.errorText: the not-connected
    // text when the instrument is absent or cannot be opened, the error text of the library's
    // result when configuring or claiming failed.
    int OpenDevice(UsbUi& ui);
    void CloseDevice();

    // What usb_bulk_write/usb_bulk_read returned: bytes moved or a negative error code. With
    // no device open the library is not called and the result is -19 (no such device).
    int WriteData(const uint8_t* buffer, int length, int timeoutMs);
    int ReadData(uint8_t* buffer, int length, int timeoutMs);

    // libusbErrorText in the current language.
    QString ErrorText(int code) const;

    // Where the trace lines go; LogUSBWrite by default (and then only made while the log is
    // switched on). Tests catch them here; a sink that only wants the failed transfers says
    // so, and the lines of the others are not even made.
    enum class LogLines { All, FailedTransfers };
    void setLogSink(std::function<void(const QString&)> sink, LogLines lines = LogLines::All);

    usb_dev_handle* DeviceHandle = nullptr;

private:
    struct Api {
        int (*bulk_read)(usb_dev_handle*, int, char*, int, int) = nullptr;
        int (*bulk_write)(usb_dev_handle*, int, char*, int, int) = nullptr;
        int (*claim_interface)(usb_dev_handle*, int) = nullptr;
        int (*close)(usb_dev_handle*) = nullptr;
        int (*find_busses)() = nullptr;
        int (*find_devices)() = nullptr;
        struct usb_bus* (*get_busses)() = nullptr;
        void (*init)() = nullptr;
        usb_dev_handle* (*open)(struct usb_device*) = nullptr;
        int (*set_configuration)(usb_dev_handle*, int) = nullptr;
    };

    void log(const QString& text) const;
    void logTransfer(bool write, const uint8_t* buffer, int length, int result) const;
    struct usb_device* findInstrument() const;
    void closeHandle();
    int openFailed(UsbUi& ui, int code);
    static std::function<void(const QString&)> reportTo(UsbUi* ui);

    Api api_;
    std::unique_ptr<QLibrary> library_;
    std::function<void(const QString&)> logSink_;
    bool defaultSink_ = true;
    LogLines logLines_ = LogLines::All;
};

// The program's one transport.
extern LibUsbTransport LibUSB;
