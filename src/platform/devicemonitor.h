#pragma once
// Tells when a USB device is plugged in or out, from the system's own device notifications
// (a udev monitor on Linux). The program then looks again whether its instrument is there.

#include <QObject>

class QSocketNotifier;
struct udev;
struct udev_monitor;

class DeviceMonitor : public QObject {
    Q_OBJECT
public:
    explicit DeviceMonitor(QObject* parent = nullptr);
    ~DeviceMonitor() override;
    // False when the system offers no notifications (no udev); the program then only looks
    // for the instrument at start and before each command.
    bool active() const { return notifier_ != nullptr; }

signals:
    void usbDevicesChanged();

private:
    void drain();

    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
};
