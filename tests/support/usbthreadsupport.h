#pragma once
// What the event and worker tests share: one application object, and a window stand-in that
// takes the worker's calls the way the main window does, by blocking queued calls into the
// thread that owns the application.

#include "usb/usbui.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>

// The application of this test program, made on first use (EventWait needs an event loop),
// with a runtime folder of its own for the lock files of the event numbers.
void ensureApp();

class RecordingUi : public UsbUi {
public:
    // Each call runs on the application's thread and blocks the worker until it has, like the
    // main window's own implementation; the record notes when a call ran elsewhere.
    void statusText(const QString& text) override { record(QStringLiteral("status:") + text); }
    void historyText(const QString& text) override { record(QStringLiteral("history:") + text); }
    void errorText(const QString& text) override { record(QStringLiteral("error:") + text); }
    void panel1Text(const QString& text) override { record(QStringLiteral("panel1:") + text); }
    void lamp(uint32_t rgb) override {
        record(QStringLiteral("lamp:%1").arg(rgb, 6, 16, QChar('0')));
    }
    void deviceConnected(bool connected) override {
        record(connected ? QStringLiteral("connected") : QStringLiteral("disconnected"));
    }

    QStringList calls() const;
    // A call that did not run on the application's thread.
    bool ranOffThread() const;

private:
    void record(const QString& call);

    mutable std::mutex mutex_;
    QStringList calls_;
    bool offThread_ = false;
};
