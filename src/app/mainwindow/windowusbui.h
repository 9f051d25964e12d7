#pragma once
// The main window as the instrument link sees it: every call from the worker thread becomes a
// blocking queued call into the window's thread, so the worker never touches a widget and a
// text it reports is on screen before it goes on. The lamp is the exception: it changes twice
// per command, and waiting for the window each time would double the cost of a command. Its
// colour is handed over and the window shows the newest one, in order with the other calls.

#include "usb/usbui.h"

#include <atomic>
#include <functional>
#include <memory>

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
    void detach() { shared_->detached = true; }

private:
    void onWindowThread(const std::function<void()>& call);
    TForm1* form_;
    // Shared with the lamp updates on their way, which may arrive after this object is gone.
    struct Shared {
        std::atomic<bool> detached{false};
        std::atomic<uint32_t> lampColour{0};
        std::atomic<bool> lampPending{false}; // a lamp update is on its way to the window
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};
