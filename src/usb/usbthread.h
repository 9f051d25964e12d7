#pragma once
// USBThread: the one thread that talks to the instrument. It takes requests only through the
// events of an Events object: TerminateEvent, the presence test (CheckDeviceConnectEvent), the
// twelve commands and a run of commands (OperationEvent), in that order of precedence. It reaches
// the window only through a UsbUi, whose implementation in the main window makes blocking queued
// calls, so the user-interface thread must keep its event loop running while it waits (EventWait,
// stop()).

#include "usb/events.h"
#include "usb/protocol.h"
#include "usb/usbui.h"

#include <QString>
#include <QThread>

class QEventLoop;

#include <array>
#include <atomic>
#include <functional>
#include <mutex>

// What the worker runs: the transport's load, presence test, close and unload, the twelve
// command handlers and the link-error report. real() wires up LibUSB and the protocol; tests
// put counting fakes in.
struct UsbWorkerBackend {
    // The command handlers in the worker's order of precedence (UsbCommandTable's).
    static constexpr int CommandCount = 12;

    std::function<int(UsbUi&)> loadLibusb;  // 0 loaded
    std::function<int(UsbUi&)> checkDevice; // 0 present
    std::function<void()> closeDevice;
    std::function<void()> unload;
    std::array<std::function<int(UsbUi&, UsbCommand&)>, CommandCount> commands;
    // Called with the handler's name when a handler returned non-zero.
    std::function<void(UsbUi&, UsbCommand&, const QString& handlerName)> error;

    static UsbWorkerBackend real();
    // "ScreenshotRd", "EEPROMRd", ... in the order of `commands`.
    static const std::array<const char*, CommandCount>& commandNames();
};

// The worker's pauses; tests shorten them.
struct UsbWorkerTiming {
    int startDelayMs = 1000; // before the first attempt to load the library
    int loadRetryMs = 1000;  // between attempts while the library is missing
};

class USBThread : public QThread {
public:
    using Timing = UsbWorkerTiming;

    // events must have been created (CreateMyEvents) and outlive the thread; so must ui.
    // Installs the protocol's hooks (connection state, ResetEvents, ready signal) for events.
    USBThread(Events& events, UsbUi& ui, UsbWorkerBackend backend = UsbWorkerBackend::real(),
              Timing timing = Timing(), QObject* parent = nullptr);
    // Stops the worker if it still runs (stop() without a limit) and takes the hooks back.
    ~USBThread() override;

    // Sets TerminateEvent and waits up to timeoutMs (negative: no limit) for the worker to end,
    // serving the worker's blocking calls meanwhile when called on a thread with an event loop.
    // True when the worker has ended. A command under way is finished first.
    bool stop(int timeoutMs = 500);

    // Whether the USB library could be loaded: not tried yet (the worker waits a moment after
    // its start), missing (the worker keeps trying), or loaded.
    enum class Library { NotTried, Missing, Loaded };
    Library library() const { return library_.load(); }

protected:
    // Execute: sleep, load the library (retrying until it loads or termination is asked
    // for), then serve the events until TerminateEvent.
    void run() override;

private:
    bool loadLibrary();
    void checkDeviceConnect();
    // The handler at `index` of the worker's order, and Error when it failed.
    void runHandler(size_t index, UsbCommand& command);
    // Takes the posted operation and runs its body here, its commands inline.
    void runOperation();
    void connectNotice();
    void disconnectNotice();
    // The body is about to return: wakes a waiting stop().
    void markEnded();

    Events& events_;
    UsbUi& ui_;
    UsbWorkerBackend backend_;
    Timing timing_;

    std::atomic<Library> library_{Library::NotTried};
    std::mutex endMutex_;
    bool ended_ = false;
    QEventLoop* stopLoop_ = nullptr;
};
