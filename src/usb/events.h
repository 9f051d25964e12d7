#pragma once
// The events through which the user-interface thread and the USB worker hand commands over.
//
// The window never touches the USB library: it sets a command event and waits for
// UsbReadyEvent (EventWait), serving its messages meanwhile, so the window stays alive and the
// worker's blocking calls into the user-interface thread are served while it waits. The busy mark
// keeps a second instrument action from starting while one is under way.
//
// Every event carries a name: its base name followed by a number 0..99 that is unique among
// the running copies of the program (a lock file per number in the user's runtime folder), so
// two copies never mistake each other's events in logs and tools.
//
// Thread safety: every operation may be called from any thread. All events of one Events
// object share one mutex and one condition, so the worker can sleep on "any of these" and
// then pick the winner in its own order of precedence.

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class Events;
class QObject;
class QLockFile;
struct UsbCommand;
struct UsbOperation;

// True while the instrument is known to be plugged in. Set by the connect and disconnect
// notices of the worker; read by TrySetBusy, the command handlers and the editors.
extern std::atomic<bool> DeviceConnected;

class Event {
public:
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Base name + the number of the running copy ("UsbReadyEvent0").
    const QString& name() const { return name_; }
    bool isManualReset() const { return manualReset_; }

    void set();
    void reset();
    // Looks without consuming, also for an auto-reset event.
    bool isSet() const;
    // Takes the signal if there is one: true when the event was set; an auto-reset event is
    // cleared by a true answer, a manual-reset one stays set.
    bool tryTake();
    // Blocks this thread (no event loop) up to timeoutMs, negative for no limit. True when the
    // event was set; an auto-reset event is consumed.
    bool wait(int timeoutMs);
    // As wait() but never consumes: the caller only wants to know that it is set.
    bool waitSet(int timeoutMs) const;

private:
    friend class Events;
    friend int EventWait(Event* event, int timeoutMs);
    Event(Events& owner, QString name, bool manualReset, bool initiallySet);

    void setLocked();
    bool takeLocked();
    // EventWait's sleep: until the event is set, a blocking call is posted to a waiting thread
    // (wakeWaiters) or the time is up. Consumes nothing.
    void sleepServing(std::chrono::microseconds time);

    Events& owner_;
    const QString name_;
    const bool manualReset_;
    bool signalled_;
};

class Events {
public:
    // Creates nothing yet: the number of the running copy is chosen by the first CreateMyEvent.
    Events();
    // Closes whatever is still open. The worker must have stopped.
    ~Events();

    Events(const Events&) = delete;
    Events& operator=(const Events&) = delete;

    // An event named base + the number of this copy. On the first call the number is chosen:
    // the first of 0..99 whose lock file this process can take; when all are taken, 99 is used
    // without a lock. Returns null only after an exception (reported).
    Event* CreateMyEvent(const QString& baseName, bool manualReset, bool initiallySet);
    // Creates the seventeen events below, all clear.
    void CreateMyEvents();
    // Clears the twelve command events and the operation event (and what was posted for them)
    // and the busy mark.
    // TerminateEvent, CheckDeviceConnectEvent and UsbReadyEvent are left alone.
    void ResetEvents();
    // The same without the busy mark: what the worker does when the instrument did not open.
    // The action that holds the mark is still running and gives it back itself.
    void ResetCommandEvents();
    // Destroys every event created here (the pointers below become null) and gives the
    // number back.
    void CloseMyEvents();
    // Sets the busy mark and answers true when the instrument is connected and no action is
    // under way; otherwise false and nothing changes. One test-and-set, so two callers never
    // both win.
    bool TrySetBusy();
    void ResetBusy();

    // The number 0..99 of this copy; -1 before the first CreateMyEvent.
    int number() const { return number_; }

    // Sleeps until one of `events` is set (or timeoutMs has passed, negative for no limit) and
    // takes the first set one in the order given: the caller's order is the precedence. Returns
    // its position, or -1 on time-out. Null entries are never chosen.
    int waitAny(std::span<Event* const> events, int timeoutMs = -1);

    // The twelve command events, in the worker's order of precedence.
    std::vector<Event*> commandEvents() const;
    // The event of command `code`; null for codes without one.
    Event* commandEvent(uint8_t code) const;

    // Hands `command` to the worker: it is kept for the worker and its event is set. A
    // command posted before for the same code and not yet taken is replaced.
    void post(std::shared_ptr<UsbCommand> command);
    // The worker's side: the command posted for `code`, or null when its event was set without
    // one.
    std::shared_ptr<UsbCommand> takePosted(uint8_t code);
    // The same for a run of commands: kept for the worker, OperationEvent set; an operation
    // posted before and not yet taken is replaced.
    void post(std::shared_ptr<UsbOperation> operation);
    std::shared_ptr<UsbOperation> takePostedOperation();

    // Runs `call` on the thread of `receiver` and returns once it has run (or was dropped
    // because the receiver went away). An EventWait on that thread serves it at once; a plain
    // blocking queued call would wait for the waiting thread's next round of messages.
    void blockingCall(QObject* receiver, std::function<void()> call);

    // manual reset: an instrument action of the user interface is under way
    Event* USBThreadBusyEvent = nullptr;
    // auto reset from here on
    Event* TerminateEvent = nullptr;
    Event* CheckDeviceConnectEvent = nullptr;
    Event* ScreenRdEvent = nullptr;
    Event* RdEEPROMEvent = nullptr;
    Event* RdFlashEvent = nullptr;
    Event* RdTailEvent = nullptr;
    Event* rdNextRecEvent = nullptr;
    Event* rdCountEvent = nullptr;
    Event* ObjRdEvent = nullptr;
    Event* ObjWrEvent = nullptr;
    Event* SoilsRdEvent = nullptr;
    Event* SoilsWrEvent = nullptr;
    Event* CoefKuRdEvent = nullptr;
    Event* CoefKuWrEvent = nullptr;
    Event* OperationEvent = nullptr; // a run of commands (UsbOperation), after every command
    Event* UsbReadyEvent = nullptr;

private:
    // The command events, member by member, in UsbCommandTable's order.
    static constexpr Event* Events::*CommandEventSlots[] = {
        &Events::ScreenRdEvent, &Events::RdEEPROMEvent,  &Events::RdFlashEvent,
        &Events::RdTailEvent,   &Events::rdNextRecEvent, &Events::rdCountEvent,
        &Events::SoilsRdEvent,  &Events::SoilsWrEvent,   &Events::ObjRdEvent,
        &Events::ObjWrEvent,    &Events::CoefKuRdEvent,  &Events::CoefKuWrEvent};

    friend class Event;
    friend int EventWait(Event* event, int timeoutMs);
    void acquireNumber();

    // A blocking call waits to be served; EventWait takes the flag and runs the messages.
    void wakeWaiters();
    bool takeWakeUp();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool wakeUp_ = false;
    std::vector<std::unique_ptr<Event>> created_;
    std::shared_ptr<UsbCommand> posted_[16]; // by command code
    std::shared_ptr<UsbOperation> postedOperation_;
    std::unique_ptr<QLockFile> lock_;
    int number_ = -1;
};

// The program's one set of events (created by the main window, used by the worker and the
// command handlers).
Events& UsbEvents();

// Waits for `event` on the calling thread while its messages keep being served: the worker's
// calls through Events::blockingCall at once, everything else (painting, input, timers) at
// least every 10 ms. The wait ends as soon as the event is set.
// 0 the event was set (an auto-reset event is consumed), 1 time-out, 2 failure (no event, or
// an exception). A time-out of 0 tests once without serving messages; a negative one waits
// without limit.
int EventWait(Event* event, int timeoutMs);

// Runs one command on the worker: posts it and waits up to timeoutMs for that very command to
// end, serving messages as EventWait does. Returns its result (UsbResultValue), or -1 when it
// did not end in time, the wait failed, or cancelled() said so while waiting (setting
// UsbReadyEvent wakes the wait to ask). A ready signal of an earlier command that ended after
// its action had given up is passed over, never taken for this one's. A command given up on
// is marked abandoned.
int RunOnWorker(Events& events, const std::shared_ptr<UsbCommand>& command, int timeoutMs,
                const std::function<bool()>& cancelled = {});

// Runs a run of commands on the worker: posts it and waits until it has ended, serving messages
// as EventWait does and calling watch() on this thread at least every 25 ms and once at the
// end (for the window's progress and status texts). It gives up, marking the operation
// cancelled, when no command has ended for stallMs (the instrument stopped answering) or when
// cancelled() says so. Returns the body's result, or -1 when it gave up or the wait failed;
// the worker then ends the run at its next command.
int RunOnWorker(Events& events, const std::shared_ptr<UsbOperation>& operation, int stallMs,
                const std::function<bool()>& cancelled = {},
                const std::function<void()>& watch = {});
