#pragma once
// The instrument as vrk12-tool's commands reach it: the program's USB library loader and
// command protocol, run on the tool's own thread without worker or windows.

#include "usb/events.h"
#include "usb/libusb.h"
#include "usb/protocol.h"

#include <QRegularExpression>
#include <QStringList>

// The link's reports on a terminal: nothing is printed as it happens (the progress bar owns
// the line); the texts of the command that failed explain it afterwards.
class TerminalUsbUi : public UsbUi {
public:
    QStringList texts;

    void statusText(const QString& text) override { note(text); }
    void historyText(const QString&) override {}
    void errorText(const QString& text) override { note(text); }
    void panel1Text(const QString& text) override { note(text); }
    void lamp(uint32_t) override {}
    void deviceConnected(bool) override {}

private:
    void note(const QString& text) {
        if (!text.isEmpty() && !texts.contains(text))
            texts << text;
    }
};

// The USB library loaded and the instrument found, with the handlers' hooks pointing here.
// Commands run on this thread: the handler, then Error for a link error, as the worker does.
class Session {
public:
    Session() {
        CommandHooks.deviceConnected = [] { return true; };
        CommandHooks.resetEvents = nullptr;
        CommandHooks.signalReady = nullptr;
        // A failed transfer's own error text says more than the link error that follows it.
        // (A short transfer is logged as an error too; the link error covers that case.)
        LibUSB.setLogSink(
            [this](const QString& line) {
                static const QRegularExpression failed(
                    QStringLiteral("^LibUsb (Write|Read)Data\\(\\).* ERROR (LibUsb: )?(.*)$"));
                const QRegularExpressionMatch m = failed.match(line);
                if (!m.hasMatch() || m.captured(3).startsWith(QLatin1String("Error ")))
                    return;
                ui.errorText((m.captured(1) == u"Write" ? QStringLiteral("USB write: ")
                                                        : QStringLiteral("USB read: ")) +
                             m.captured(3));
            },
            LibUsbTransport::LogLines::FailedTransfers);
    }
    ~Session() {
        LibUSB.CloseDevice();
        LibUSB.Unload();
        LibUSB.setLogSink(nullptr);
        CommandHooks.deviceConnected = nullptr;
    }

    // Empty when the instrument is ready, else what is wrong.
    QString open() {
        if (LibUSB.LoadLibusb(ui) != 0)
            return QStringLiteral("cannot load the USB library \"%1\"").arg(libusbLibraryName());
        if (LibUSB.CheckDevice(ui) != 0)
            return QStringLiteral("no instrument on the USB bus (is it plugged in and on?)");
        DeviceConnected = true;
        return QString();
    }

    bool run(const std::shared_ptr<UsbCommand>& command) {
        ui.texts.clear();
        UsbResult = -1; // a handler that gives up before the device opens leaves it alone
        runCommand(*command, ui);
        return command->succeeded();
    }

    // Why the last command failed.
    QString failure(const QString& what) const {
        // The presence test found the instrument, so "not connected" would mislead here: it
        // is there but could not be opened, most often for want of access rights.
        if (UsbResult.load() == UsbOpenFailed) {
            QStringList reasons{QStringLiteral(
                "the instrument is on the USB bus but could not be opened (no access rights? "
                "install the udev rule 60-vrk12.rules and plug it in again)")};
            for (const QString& text : ui.texts)
                if (text.startsWith(QLatin1String("LibUsb: ")))
                    reasons << text;
            return what + QStringLiteral(": ") + reasons.join(QStringLiteral("; "));
        }
        const QString reason =
            ui.texts.isEmpty()
                ? QStringLiteral("the instrument did not answer (result %1)").arg(UsbResult.load())
                : ui.texts.join(QStringLiteral("; "));
        return what + QStringLiteral(": ") + reason;
    }

    TerminalUsbUi ui;
};
