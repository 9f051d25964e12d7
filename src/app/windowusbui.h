#pragma once
// The main window as the instrument link sees it: every call from the worker thread becomes a
// blocking queued call into the window's thread, so the worker never touches a widget and a
// text it reports is on screen before it goes on.

#include "usbui.h"

#include <atomic>
#include <functional>

class TForm1;

class WindowUsbUi : public UsbUi {
public:
    explicit WindowUsbUi(TForm1* form) : form_(form) {}
    void statusText(const QString& text) override;
    void historyText(const QString& text) override;
    void errorText(const QString& text) override;
    void panel1Text(const QString& text) override;
    void lamp(uint32_t rgb) override;
    void deviceConnected(bool connected) override;
    // From now on the worker's calls are dropped: the window is closing.
    void detach() { detached_ = true; }

private:
    void onWindowThread(const std::function<void()>& call);
    TForm1* form_;
    std::atomic<bool> detached_{false};
};
