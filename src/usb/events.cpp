#include "usb/events.h"

#include "platform/guarded.h"
#include "usb/protocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QLockFile>
#include <QMetaObject>
#include <QStandardPaths>
#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <utility>

std::atomic<bool> DeviceConnected{false};

namespace {

constexpr int MaxCopies = 100;

QString lockFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = QDir::tempPath();
    return folder;
}

// A command is a hand-over between two threads: the window sets the command's event and
// waits for the ready signal, the worker waits for the next command. Putting a thread to sleep
// and waking it costs tens of microseconds, more than a command takes against a quick
// instrument, so each side first watches for a short while before it sleeps.
constexpr auto HandOverSpin = std::chrono::microseconds(150);

// Tests `ready` until it holds or the spin time is over.
template <typename Pred> bool spinFor(Pred ready) {
    const auto end = std::chrono::steady_clock::now() + HandOverSpin;
    do {
        if (ready())
            return true;
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

// Waits on `cv` for `ready` with an optional limit; the lock is held on return.
template <typename Pred>
bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int timeoutMs,
             Pred ready) {
    if (timeoutMs < 0) {
        cv.wait(lock, ready);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}

} // namespace

// ---- Event ----------------------------------------------------------------------------------

Event::Event(Events& owner, QString name, bool manualReset, bool initiallySet)
    : owner_(owner), name_(std::move(name)), manualReset_(manualReset), signalled_(initiallySet) {}

void Event::setLocked() {
    signalled_ = true;
}

bool Event::takeLocked() {
    if (!signalled_)
        return false;
    if (!manualReset_)
        signalled_ = false;
    return true;
}

void Event::set() {
    {
        std::lock_guard lock(owner_.mutex_);
        setLocked();
    }
    owner_.changed_.notify_all();
}

void Event::reset() {
    std::lock_guard lock(owner_.mutex_);
    signalled_ = false;
}

bool Event::isSet() const {
    std::lock_guard lock(owner_.mutex_);
    return signalled_;
}

bool Event::tryTake() {
    std::lock_guard lock(owner_.mutex_);
    return takeLocked();
}

bool Event::wait(int timeoutMs) {
    std::unique_lock lock(owner_.mutex_);
    if (!waitFor(owner_.changed_, lock, timeoutMs, [this] { return signalled_; }))
        return false;
    return takeLocked();
}

bool Event::waitSet(int timeoutMs) const {
    std::unique_lock lock(owner_.mutex_);
    return waitFor(owner_.changed_, lock, timeoutMs, [this] { return signalled_; });
}

void Event::sleepServing(std::chrono::microseconds time) {
    std::unique_lock lock(owner_.mutex_);
    owner_.changed_.wait_for(lock, time, [this] { return signalled_ || owner_.wakeUp_; });
}

// ---- Events ---------------------------------------------------------------------------------

Events::Events() = default;

Events::~Events() {
    CloseMyEvents();
}

void Events::acquireNumber() {
    const QString folder = lockFolder();
    for (int i = 0; i < MaxCopies; ++i) {
        auto lock = std::make_unique<QLockFile>(
            QDir(folder).filePath(QStringLiteral("vrk12-events-%1.lock").arg(i)));
        // Held for the whole run: only a dead owner makes a lock stale, never its age.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            lock_ = std::move(lock);
            number_ = i;
            return;
        }
    }
    // Every number taken: go on with the last one rather than without events.
    number_ = MaxCopies - 1;
}

Event* Events::CreateMyEvent(const QString& baseName, bool manualReset, bool initiallySet) {
    return guarded(
        "Events::CreateMyEvent",
        [&]() -> Event* {
            std::lock_guard lock(mutex_);
            if (number_ < 0)
                acquireNumber();
            created_.push_back(std::unique_ptr<Event>(
                new Event(*this, baseName + QString::number(number_), manualReset, initiallySet)));
            return created_.back().get();
        },
        static_cast<Event*>(nullptr));
}

void Events::CreateMyEvents() {
    guarded("Events::CreateMyEvents", [&] {
        USBThreadBusyEvent = CreateMyEvent(QStringLiteral("USBThreadBusyEvent"), true, false);
        TerminateEvent = CreateMyEvent(QStringLiteral("TerminateEvent"), false, false);
        CheckDeviceConnectEvent =
            CreateMyEvent(QStringLiteral("CheckDeviceConnectEvent"), false, false);
        for (size_t i = 0; i < UsbCommandTable.size(); ++i)
            this->*CommandEventSlots[i] =
                CreateMyEvent(QString::fromLatin1(UsbCommandTable[i].eventName), false, false);
        OperationEvent = CreateMyEvent(QStringLiteral("UsbOperationEvent"), false, false);
        UsbReadyEvent = CreateMyEvent(QStringLiteral("UsbReadyEvent"), false, false);
    });
}

std::vector<Event*> Events::commandEvents() const {
    std::vector<Event*> events;
    for (Event* Events::*slot : CommandEventSlots)
        events.push_back(this->*slot);
    return events;
}

Event* Events::commandEvent(uint8_t code) const {
    const std::vector<Event*> events = commandEvents();
    for (size_t i = 0; i < WorkerCommandOrder.size(); ++i)
        if (WorkerCommandOrder[i] == code)
            return events[i];
    return nullptr;
}

void Events::post(std::shared_ptr<UsbCommand> command) {
    if (!command || command->code >= std::size(posted_))
        return;
    Event* event = commandEvent(command->code);
    if (!event)
        return;
    {
        std::lock_guard lock(mutex_);
        posted_[command->code] = std::move(command);
        event->setLocked();
    }
    changed_.notify_all();
}

std::shared_ptr<UsbCommand> Events::takePosted(uint8_t code) {
    if (code >= std::size(posted_))
        return nullptr;
    std::lock_guard lock(mutex_);
    return std::exchange(posted_[code], nullptr);
}

void Events::post(std::shared_ptr<UsbOperation> operation) {
    if (!operation || !OperationEvent)
        return;
    {
        std::lock_guard lock(mutex_);
        postedOperation_ = std::move(operation);
        OperationEvent->setLocked();
    }
    changed_.notify_all();
}

std::shared_ptr<UsbOperation> Events::takePostedOperation() {
    std::lock_guard lock(mutex_);
    return std::exchange(postedOperation_, nullptr);
}

void Events::ResetEvents() {
    guarded("Events::ResetEvents", [&] {
        ResetCommandEvents();
        std::lock_guard lock(mutex_);
        if (USBThreadBusyEvent)
            USBThreadBusyEvent->signalled_ = false;
    });
}

void Events::ResetCommandEvents() {
    guarded("Events::ResetEvents", [&] {
        std::vector<Event*> toClear = commandEvents();
        toClear.push_back(OperationEvent);
        std::lock_guard lock(mutex_);
        for (Event* event : toClear)
            if (event)
                event->signalled_ = false;
        for (auto& command : posted_)
            command.reset();
        postedOperation_.reset();
    });
}

void Events::CloseMyEvents() {
    guarded("Events::CloseMyEvents", [&] {
        std::lock_guard lock(mutex_);
        for (auto& command : posted_)
            command.reset();
        postedOperation_.reset();
        for (Event* Events::*slot : CommandEventSlots)
            this->*slot = nullptr;
        for (Event** slot : {&USBThreadBusyEvent, &TerminateEvent, &CheckDeviceConnectEvent,
                             &OperationEvent, &UsbReadyEvent})
            *slot = nullptr;
        created_.clear();
        lock_.reset();
        number_ = -1;
    });
}

bool Events::TrySetBusy() {
    std::lock_guard lock(mutex_);
    if (!USBThreadBusyEvent || !DeviceConnected.load() || USBThreadBusyEvent->signalled_)
        return false;
    USBThreadBusyEvent->setLocked();
    return true;
}

void Events::ResetBusy() {
    if (USBThreadBusyEvent)
        USBThreadBusyEvent->reset();
}

int Events::waitAny(std::span<Event* const> events, int timeoutMs) {
    auto firstSet = [&]() -> int {
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i] && events[i]->signalled_)
                return static_cast<int>(i);
        return -1;
    };
    int found = -1;
    if (timeoutMs != 0)
        spinFor([&] {
            std::lock_guard lock(mutex_);
            return firstSet() >= 0;
        });
    std::unique_lock lock(mutex_);
    if (!waitFor(changed_, lock, timeoutMs, [&] { return (found = firstSet()) >= 0; }))
        return -1;
    events[static_cast<size_t>(found)]->takeLocked();
    return found;
}

void Events::wakeWaiters() {
    {
        std::lock_guard lock(mutex_);
        wakeUp_ = true;
    }
    changed_.notify_all();
}

bool Events::takeWakeUp() {
    std::lock_guard lock(mutex_);
    return std::exchange(wakeUp_, false);
}

void Events::blockingCall(QObject* receiver, std::function<void()> call) {
    if (!receiver || !call)
        return;
    if (QThread::currentThread() == receiver->thread()) {
        call();
        return;
    }
    // The call's event owns `finished`: whether it runs or is dropped with its receiver, the
    // event is deleted, and that releases the caller.
    struct Finished {
        std::promise<void> done;
        ~Finished() { done.set_value(); }
    };
    auto finished = std::make_shared<Finished>();
    std::future<void> served = finished->done.get_future();
    QMetaObject::invokeMethod(
        receiver, [call = std::move(call), finished = std::move(finished)] { call(); },
        Qt::QueuedConnection);
    // Posted first, then the wake-up: a waiter that wakes finds the call among its messages.
    wakeWaiters();
    served.wait();
}

Events& UsbEvents() {
    static Events events;
    return events;
}

// ---- RunOnWorker ----------------------------------------------------------------------------

int RunOnWorker(Events& events, const std::shared_ptr<UsbCommand>& command, int timeoutMs,
                const std::function<bool()>& cancelled) {
    if (!command || !events.UsbReadyEvent)
        return -1;
    const QDeadlineTimer deadline =
        timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    // A command given up on is told so: one of many steps stops at its next one.
    const auto giveUp = [&] {
        command->abandoned.store(true);
        return -1;
    };
    events.post(command);
    for (;;) {
        if (command->finished())
            return command->result.load();
        if (cancelled && cancelled())
            return giveUp();
        const int left = deadline.isForever() ? -1 : int(deadline.remainingTime());
        // A signal taken here may be an earlier command's: the loop then goes on waiting.
        const int waited = EventWait(events.UsbReadyEvent, left);
        if (waited == 2)
            return giveUp();
        if (waited == 1)
            return command->finished() ? command->result.load() : giveUp();
    }
}

int RunOnWorker(Events& events, const std::shared_ptr<UsbOperation>& operation, int stallMs,
                const std::function<bool()>& cancelled, const std::function<void()>& watch) {
    if (!operation || !events.UsbReadyEvent || !events.OperationEvent)
        return -1;
    constexpr int WatchIntervalMs = 25;
    const auto giveUp = [&] {
        operation->cancelled.store(true);
        if (watch)
            watch();
        return -1;
    };
    events.post(operation);
    int seen = -1;
    QDeadlineTimer stall(stallMs);
    for (;;) {
        if (operation->finished()) {
            if (watch)
                watch();
            return operation->result.load();
        }
        if (cancelled && cancelled())
            return giveUp();
        const int done = operation->commandsDone.load();
        if (done != seen) {
            seen = done;
            stall.setRemainingTime(stallMs);
        } else if (stall.hasExpired()) {
            return giveUp();
        }
        if (watch)
            watch();
        // The ready signal comes once, at the end; a signal of an earlier command that ended
        // after its action had given up only makes this look again.
        const int left = int(std::min<qint64>(stall.remainingTime(), WatchIntervalMs));
        if (EventWait(events.UsbReadyEvent, std::max(left, 1)) == 2)
            return giveUp();
    }
}

// ---- EventWait ------------------------------------------------------------------------------

int EventWait(Event* event, int timeoutMs) {
    if (!event)
        return 2;
    try {
        if (event->tryTake())
            return 0;
        if (timeoutMs == 0)
            return 1;
        // Without a running application there is no loop to keep alive: a plain wait does.
        if (!QCoreApplication::instance() || !QThread::currentThread()->eventDispatcher())
            return event->wait(timeoutMs) ? 0 : 1;

        const QDeadlineTimer deadline =
            timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
        using Clock = std::chrono::steady_clock;
        constexpr auto ServeInterval = std::chrono::milliseconds(10);
        thread_local Clock::time_point lastServed{};

        // The worker's calls into this thread wait meanwhile, for the spin time at most. Against
        // a slow instrument the watch would only take a core from it: it is kept up only while
        // the waits end within it.
        thread_local bool watchPays = true;
        if (watchPays && spinFor([event] { return event->tryTake(); }))
            return 0;
        struct Learn {
            Clock::time_point since = Clock::now();
            ~Learn() { watchPays = Clock::now() - since < HandOverSpin; }
        } learn;

        // Sleeping on the event itself wakes this thread far quicker than a round of the
        // message loop would; messages are served between the sleeps: the worker's blocking
        // call at once, everything else every ServeInterval. A wait that begins after a pause
        // starts a new interval rather than painting first: while the window paints, the
        // worker's calls wait, and a quick command would wait for the painting that its own
        // action has just caused.
        if (Clock::now() - lastServed >= ServeInterval)
            lastServed = Clock::now();
        for (;;) {
            // The worker's call alone, not the painting that waits in the queue beside it: the
            // worker goes on at once and the window paints at its next round.
            if (event->owner_.takeWakeUp())
                QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            if (Clock::now() - lastServed >= ServeInterval) {
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                lastServed = Clock::now();
            }
            if (event->tryTake())
                return 0;
            if (deadline.hasExpired())
                return 1;
            auto sleep = std::chrono::duration_cast<std::chrono::microseconds>(
                lastServed + ServeInterval - Clock::now());
            if (!deadline.isForever())
                sleep = std::min(sleep,
                                 std::chrono::microseconds(deadline.remainingTimeNSecs() / 1000));
            if (sleep.count() > 0)
                event->sleepServing(sleep);
        }
    } catch (...) {
        reportException("Events::EventWait");
        return 2;
    }
}
