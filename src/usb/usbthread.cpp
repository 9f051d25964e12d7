#include "usb/usbthread.h"

#include "i18n/messages.h"
#include "platform/guarded.h"
#include "usb/libusb.h"
#include "usb/protocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace {
// True on the worker while it runs an operation: its commands do not signal ready one by one,
// the operation signals once at its end.
thread_local bool runningOperation = false;
} // namespace

const std::array<const char*, UsbWorkerBackend::CommandCount>& UsbWorkerBackend::commandNames() {
    static const std::array<const char*, CommandCount> names = [] {
        std::array<const char*, CommandCount> n{};
        for (size_t i = 0; i < n.size(); ++i)
            n[i] = UsbCommandTable[i].handlerName;
        return n;
    }();
    return names;
}

UsbWorkerBackend UsbWorkerBackend::real() {
    UsbWorkerBackend backend;
    backend.loadLibusb = [](UsbUi& ui) { return LibUSB.LoadLibusb(ui); };
    backend.checkDevice = [](UsbUi& ui) { return LibUSB.CheckDevice(ui); };
    backend.closeDevice = [] { LibUSB.CloseDevice(); };
    backend.unload = [] { LibUSB.Unload(); };
    for (size_t i = 0; i < UsbCommandTable.size(); ++i)
        backend.commands[i] = UsbCommandTable[i].handler;
    backend.error = [](UsbUi& ui, UsbCommand& command, const QString& name) {
        Error(ui, command, name);
    };
    return backend;
}

USBThread::USBThread(Events& events, UsbUi& ui, UsbWorkerBackend backend, Timing timing,
                     QObject* parent)
    : QThread(parent), events_(events), ui_(ui), backend_(std::move(backend)), timing_(timing) {
    // The handlers know nothing of events: they reach them through these hooks. The screen
    // window's hooks are its own business and stay as they are.
    CommandHooks.deviceConnected = [] { return DeviceConnected.load(); };
    // Only the commands: the busy mark belongs to the action that waits, which gives it back
    // when it ends (cleared here, another action could start while this one still runs).
    CommandHooks.resetEvents = [&events] { events.ResetCommandEvents(); };
    CommandHooks.signalReady = [&events] {
        if (events.UsbReadyEvent && !runningOperation)
            events.UsbReadyEvent->set();
    };
}

USBThread::~USBThread() {
    if (isRunning())
        stop(-1);
    // The body's last step was markEnded(); taking its lock here orders that step before this
    // object goes, in terms every race checker sees (the thread's own end is Qt's business).
    { std::lock_guard lock(endMutex_); }
    CommandHooks.deviceConnected = nullptr;
    CommandHooks.resetEvents = nullptr;
    CommandHooks.signalReady = nullptr;
}

bool USBThread::stop(int timeoutMs) {
    if (!isRunning())
        return true;
    if (events_.TerminateEvent)
        events_.TerminateEvent->set();
    if (currentThread() == this)
        return false;
    // A plain wait() here could hang for good: the worker may be blocked in a queued call
    // into this very thread. So the loop keeps running until the worker has finished.
    if (!QCoreApplication::instance() || !currentThread()->eventDispatcher())
        return wait(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                  : QDeadlineTimer(timeoutMs));
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (timeoutMs >= 0)
        timer.start(timeoutMs);
    bool mustWait = false;
    {
        std::lock_guard lock(endMutex_);
        mustWait = !ended_;
        if (mustWait)
            stopLoop_ = &loop;
    }
    if (mustWait)
        loop.exec();
    {
        std::lock_guard lock(endMutex_);
        stopLoop_ = nullptr;
        if (!ended_)
            return false;
    }
    // The body has returned; the thread itself ends without needing this thread.
    return wait();
}

void USBThread::markEnded() {
    std::lock_guard lock(endMutex_);
    ended_ = true;
    if (QEventLoop* loop = stopLoop_)
        QMetaObject::invokeMethod(
            loop, [loop] { loop->quit(); }, Qt::QueuedConnection);
}

bool USBThread::loadLibrary() {
    const auto load = [this] {
        const bool loaded = backend_.loadLibusb(ui_) == 0;
        library_.store(loaded ? Library::Loaded : Library::Missing);
        return loaded;
    };
    // A close right after start need not wait for the whole start delay.
    if (events_.TerminateEvent->waitSet(timing_.startDelayMs))
        return load();
    for (;;) {
        if (load())
            return true;
        // Library missing: try again now and then until it appears or we are told to end.
        if (events_.TerminateEvent->wait(timing_.loadRetryMs))
            return false;
    }
}

void USBThread::run() {
    struct EndMark {
        USBThread* thread;
        ~EndMark() { thread->markEnded(); }
    } endMark{this};
    try {
        if (!events_.TerminateEvent || !loadLibrary())
            return;

        std::vector<Event*> order{events_.TerminateEvent, events_.CheckDeviceConnectEvent};
        const std::vector<Event*> commands = events_.commandEvents();
        order.insert(order.end(), commands.begin(), commands.end());
        const int operationSlot = int(order.size());
        order.push_back(events_.OperationEvent);

        for (;;) {
            const int which = events_.waitAny(order);
            if (which == 0) {
                backend_.closeDevice();
                backend_.unload();
                return;
            }
            if (which == 1) {
                checkDeviceConnect();
                continue;
            }
            if (which == operationSlot) {
                runOperation();
                continue;
            }
            const size_t index = static_cast<size_t>(which - 2);
            const uint8_t code = WorkerCommandOrder[index];
            // The command stays alive here until its handler is done, whatever its action
            // does meanwhile. An event set without a command runs with default parameters.
            std::shared_ptr<UsbCommand> command = events_.takePosted(code);
            if (!command)
                command = std::make_shared<UsbCommand>(code);
            runHandler(index, *command);
        }
    } catch (...) {
        // The worker ends here; instrument actions that follow run into their time-outs.
        ui_.errorText(QStringLiteral("exception in USBThread::Execute()"));
    }
}

void USBThread::runHandler(size_t index, UsbCommand& command) {
    const auto& handler = backend_.commands[index];
    if (handler && handler(ui_, command) != 0 && backend_.error)
        backend_.error(ui_, command, QString::fromLatin1(UsbWorkerBackend::commandNames()[index]));
}

void USBThread::runOperation() {
    // Held here until the body is done, whatever the action that posted it does meanwhile.
    const std::shared_ptr<UsbOperation> operation = events_.takePostedOperation();
    if (!operation)
        return;
    struct Running {
        Running() { runningOperation = true; }
        ~Running() { runningOperation = false; }
    };
    int result = 1;
    {
        Running running;
        // A close (TerminateEvent) or the action giving up ends the run before its next
        // command; a command without a result (the instrument absent or not opened) ends it
        // at once rather than after a time-out.
        const RunCommand run = [&](const std::shared_ptr<UsbCommand>& command) {
            if (!command || operation->cancelled.load() || events_.TerminateEvent->isSet())
                return false;
            const auto* slot =
                std::find(WorkerCommandOrder.begin(), WorkerCommandOrder.end(), command->code);
            if (slot == WorkerCommandOrder.end())
                return false;
            runHandler(size_t(slot - WorkerCommandOrder.begin()), *command);
            operation->commandsDone.fetch_add(1);
            return command->succeeded();
        };
        if (operation->body)
            result = guardedTo([this](const QString& text) { ui_.errorText(text); },
                               "USBThread::runOperation",
                               [&] { return std::max(operation->body(run, *operation), 0); }, 1);
    }
    operation->result.store(result);
    if (events_.UsbReadyEvent)
        events_.UsbReadyEvent->set();
}

void USBThread::checkDeviceConnect() {
    const bool present = backend_.checkDevice(ui_) == 0;
    if (present && !DeviceConnected.load())
        connectNotice();
    else if (!present && DeviceConnected.load())
        disconnectNotice();
}

// The notices change the flag here rather than in the window: the flag is atomic and the
// worker is the one that knows. The window's part (USB image, progress bar, panel 2) runs on
// its own thread through deviceConnected().
// Stale requests are cleared before the flag goes up: once it is up, an action may take the
// busy mark and set its first command at any moment, and a later clear would swallow that
// command and leave the action to run into its time-out.
void USBThread::connectNotice() {
    events_.ResetEvents();
    DeviceConnected.store(true);
    ui_.deviceConnected(true);
    ui_.statusText(Msg(MsgId::InstrumentConnected));
}

void USBThread::disconnectNotice() {
    DeviceConnected.store(false);
    ui_.deviceConnected(false);
    ui_.lamp(LampColour::Idle);
    ui_.statusText(Msg(MsgId::InstrumentDisconnected));
}
