#pragma once
// A UsbUi that remembers what it was told, in order ("status:...", "lamp:00ff00", ...).

#include "usb/usbui.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QtGlobal>

struct RecordingUi : UsbUi {
    QStringList calls;
    void statusText(const QString& t) override { calls << "status:" + t; }
    void historyText(const QString& t) override { calls << "history:" + t; }
    void errorText(const QString& t) override { calls << "error:" + t; }
    void panel1Text(const QString& t) override { calls << "panel1:" + t; }
    void lamp(uint32_t rgb) override {
        calls << QStringLiteral("lamp:%1").arg(rgb, 6, 16, QLatin1Char('0'));
    }
    void deviceConnected(bool c) override { calls << QStringLiteral("connected:%1").arg(c); }
};

// Saves the simulator's environment variables when made and puts them back when destroyed, so
// a test may set its faults freely.
class SimEnvironmentGuard {
public:
    SimEnvironmentGuard() {
        for (const char* name : {"VRK12_LIBUSB", "VRK12_SIM_PROJECT", "VRK12_SIM_FAULT",
                                 "VRK12_SIM_DATA", "VRK12_SIM_PRESENT", "VRK12_SIM_MISUSE_LOG"})
            saved_.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    }
    ~SimEnvironmentGuard() {
        for (const Saved& s : saved_) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    SimEnvironmentGuard(const SimEnvironmentGuard&) = delete;
    SimEnvironmentGuard& operator=(const SimEnvironmentGuard&) = delete;

private:
    struct Saved {
        const char* name;
        bool set;
        QByteArray value;
    };
    QList<Saved> saved_;
};
