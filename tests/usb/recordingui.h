/*
 * Every overridden call becomes one tagged string in a shared list, so a single comparison checks
 * both content and order.
 */
#pragma once
// A UsbUi that remembers what it was told, in order ("status:...", "lamp:00ff00", ...).

#include "usbui.h"

#include <QStringList>

struct RecordingUi : UsbUi {
    QStringList calls;
    void statusText(const QString& t) override { calls << "status:" + t; }
    void historyText(const QString& t) override { calls << "history:" + t; }
    void errorText(const QString& t) override { calls << "error:" + t; }
    void panel1Text(const QString& t) override { calls << "panel1:" + t; }
    void lamp(uint32_t rgb) override {
        // Padding to six hex digits keeps leading zeros: 0x00ff00 gives "lamp:00ff00", not
        // "lamp:ff00".
        calls << QStringLiteral("lamp:%1").arg(rgb, 6, 16, QLatin1Char('0'));
    }
    void deviceConnected(bool c) override { calls << QStringLiteral("connected:%1").arg(c); }
};
