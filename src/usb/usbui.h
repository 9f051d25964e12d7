#pragma once
// What the instrument link may ask of the user interface. The worker thread calls these; the
// main window implements them by blocking queued calls into its own thread, tests fake them.

#include <QString>

#include <cstdint>

// Colours of the link lamp, as 0xRRGGBB (the link layer has no colour type of its own).
namespace LampColour {
constexpr uint32_t Busy = 0x00FF00;       // lime: a command runs
constexpr uint32_t LinkError = 0xFF0000;  // red: after a link error
constexpr uint32_t OpenFailed = 0x000000; // black: the instrument did not open
constexpr uint32_t Idle = 0x808080;       // grey
} // namespace LampColour

class UsbUi {
public:
    virtual ~UsbUi() = default;
    // Status bar text with a history line (PrintStatusBarGeneral).
    virtual void statusText(const QString& text) = 0;
    // A history line only (PrintStatusHistory).
    virtual void historyText(const QString& text) = 0;
    // An error in the status bar; hides the progress bar (PrintErrorToStatusBar).
    virtual void errorText(const QString& text) = 0;
    // Text of status-bar panel 1 (the connection hint).
    virtual void panel1Text(const QString& text) = 0;
    // The link lamp (one of LampColour).
    virtual void lamp(uint32_t rgb) = 0;
    // The instrument was plugged in or out (the connect and disconnect notices).
    virtual void deviceConnected(bool connected) = 0;
};

// The UI used when nobody listens (tools, tests that do not care).
class NullUsbUi : public UsbUi {
public:
    void statusText(const QString&) override {}
    void historyText(const QString&) override {}
    void errorText(const QString&) override {}
    void panel1Text(const QString&) override {}
    void lamp(uint32_t) override {}
    void deviceConnected(bool) override {}
};
