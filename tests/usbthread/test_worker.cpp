// The USB worker against counting fakes of the transport and the command handlers: order of
// precedence, the presence test with its notices, the missing library, and the window side of
// the handshake (busy mark, nested wait, stop).

#include "i18n/messages.h"
#include "support/usbthreadsupport.h"
#include "usb/events.h"
#include "usb/protocol.h"
#include "usb/usbthread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

// The fakes' record of what the worker did, in order, kept across threads.
class Trace {
public:
    void add(const QString& step) {
        std::lock_guard lock(mutex_);
        steps_.append(step);
    }
    QStringList steps() const {
        std::lock_guard lock(mutex_);
        return steps_;
    }
    int count(const QString& step) const { return steps().count(step); }

private:
    mutable std::mutex mutex_;
    QStringList steps_;
};

class WorkerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApp(); }

    void SetUp() override {
        DeviceConnected = false;
        events.CreateMyEvents();
        handlerDone = events.CreateMyEvent(QStringLiteral("HandlerDone"), false, false);

        backend.loadLibusb = [this](UsbUi&) {
            trace.add(QStringLiteral("load"));
            return loadResult.load();
        };
        backend.checkDevice = [this](UsbUi&) {
            trace.add(QStringLiteral("check"));
            return present.load() ? 0 : 1;
        };
        backend.closeDevice = [this] { trace.add(QStringLiteral("close")); };
        backend.unload = [this] { trace.add(QStringLiteral("unload")); };
        for (size_t i = 0; i < backend.commands.size(); ++i) {
            const QString name = QString::fromLatin1(UsbWorkerBackend::commandNames()[i]);
            backend.commands[i] = [this, name](UsbUi&, UsbCommand&) {
                trace.add(name);
                const int result = handlerResult.load();
                handlerDone->set();
                return result;
            };
        }
        backend.error = [this](UsbUi&, UsbCommand&, const QString& name) {
            trace.add(QStringLiteral("Error ") + name);
        };
    }

    void TearDown() override {
        if (worker && !worker->stop(2000)) {
            ADD_FAILURE() << "the worker did not end";
            // A worker that ignores TerminateEvent would hang the whole run in its destructor.
            worker->terminate();
            worker->wait();
        }
        worker.reset();
        DeviceConnected = false;
    }

    void startWorker() {
        worker = std::make_unique<USBThread>(events, ui, backend, USBThread::Timing{0, 10});
        worker->start();
    }

    // Runs the presence test and waits until the worker has taken it and the notices, if any,
    // have been served.
    void presenceTest() {
        events.CheckDeviceConnectEvent->set();
        afterPendingRequests();
    }

    // A screen read behind the requests already set returns only after they have run, the
    // presence test with its notices included (it comes first in precedence).
    void afterPendingRequests() {
        handlerResult = 0;
        events.ScreenRdEvent->set();
        ASSERT_EQ(EventWait(handlerDone, 2000), 0);
    }

    Events events;
    Event* handlerDone = nullptr;
    RecordingUi ui;
    Trace trace;
    UsbWorkerBackend backend;
    std::atomic<int> loadResult{0};
    std::atomic<bool> present{true};
    std::atomic<int> handlerResult{0};
    std::unique_ptr<USBThread> worker;
};

TEST_F(WorkerTest, TerminateWinsOverAPendingCommand) {
    events.ScreenRdEvent->set();
    events.SoilsRdEvent->set();
    events.TerminateEvent->set();
    startWorker();

    ASSERT_TRUE(worker->wait(QDeadlineTimer(2000)));
    EXPECT_EQ(trace.steps(), QStringList({QStringLiteral("load"), QStringLiteral("close"),
                                          QStringLiteral("unload")}));
    // Neither command was taken.
    EXPECT_TRUE(events.ScreenRdEvent->isSet());
    EXPECT_TRUE(events.SoilsRdEvent->isSet());
}

TEST_F(WorkerTest, PendingRequestsRunInOrderOfPrecedenceEachWithItsHandler) {
    DeviceConnected = true;
    present = true;
    for (Event* event : events.commandEvents())
        event->set();
    events.CheckDeviceConnectEvent->set();
    startWorker();

    QStringList expected{QStringLiteral("load"), QStringLiteral("check")};
    for (const char* name : UsbWorkerBackend::commandNames())
        expected.append(QString::fromLatin1(name));
    QElapsedTimer clock;
    clock.start();
    while (trace.steps().size() < expected.size() && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(trace.steps(), expected);
}

TEST_F(WorkerTest, EachCommandEventRunsItsOwnHandler) {
    startWorker();
    const std::vector<Event*> commands = events.commandEvents();
    for (size_t i = 0; i < commands.size(); ++i) {
        commands[i]->set();
        ASSERT_EQ(EventWait(handlerDone, 2000), 0) << i;
        EXPECT_EQ(trace.steps().constLast(),
                  QString::fromLatin1(UsbWorkerBackend::commandNames()[i]))
            << commands[i]->name().toStdString();
    }
}

TEST_F(WorkerTest, AFailingHandlerIsReportedAsALinkErrorWithItsName) {
    startWorker();
    handlerResult = 0;
    events.SoilsWrEvent->set();
    ASSERT_EQ(EventWait(handlerDone, 2000), 0);
    handlerResult = 6;
    events.rdCountEvent->set();
    ASSERT_EQ(EventWait(handlerDone, 2000), 0);
    ASSERT_TRUE(worker->stop(2000));

    EXPECT_EQ(trace.steps(),
              QStringList({QStringLiteral("load"), QStringLiteral("SoilsWr"),
                           QStringLiteral("RdCount"), QStringLiteral("Error RdCount"),
                           QStringLiteral("close"), QStringLiteral("unload")}));
}

TEST_F(WorkerTest, PluggingInTwiceShowsTheConnectNoticeOnce) {
    // A request and a busy mark left over from before the instrument came: the connect notice
    // clears both, so the worker never runs the request.
    DeviceConnected = true;
    ASSERT_TRUE(events.TrySetBusy());
    DeviceConnected = false;
    events.SoilsRdEvent->set();
    events.CheckDeviceConnectEvent->set();
    present = true;
    startWorker();
    // The notice itself clears any request behind it, so its last call is what to wait for.
    QElapsedTimer clock;
    clock.start();
    while (ui.calls().size() < 2 && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(DeviceConnected.load());
    EXPECT_FALSE(events.USBThreadBusyEvent->isSet());
    EXPECT_FALSE(events.SoilsRdEvent->isSet());
    EXPECT_EQ(trace.count(QStringLiteral("SoilsRd")), 0);

    presenceTest();
    EXPECT_EQ(trace.count(QStringLiteral("check")), 2);

    EXPECT_EQ(ui.calls(),
              QStringList({QStringLiteral("connected"), QStringLiteral("status:") + Msg(96)}));
    EXPECT_FALSE(ui.ranOffThread());
}

TEST_F(WorkerTest, UnpluggingShowsTheDisconnectNoticeOnce) {
    DeviceConnected = true;
    startWorker();
    present = false;
    presenceTest();
    EXPECT_FALSE(DeviceConnected.load());
    presenceTest();

    const QStringList calls = ui.calls();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0], QStringLiteral("disconnected"));
    EXPECT_EQ(calls[1], QStringLiteral("lamp:%1").arg(LampColour::Idle, 6, 16, QChar('0')));
    EXPECT_EQ(calls[2], QStringLiteral("status:") + Msg(97));
}

TEST_F(WorkerTest, WithoutTheLibraryNoRequestIsServedAndTerminateStillEndsTheWorker) {
    loadResult = 1;
    startWorker();
    events.CheckDeviceConnectEvent->set();
    events.ScreenRdEvent->set();
    EXPECT_EQ(EventWait(handlerDone, 200), 1);

    ASSERT_TRUE(worker->stop(2000));
    const QStringList steps = trace.steps();
    EXPECT_GE(steps.count(QStringLiteral("load")), 2);
    EXPECT_EQ(steps.count(), steps.count(QStringLiteral("load")));
    EXPECT_TRUE(ui.calls().isEmpty());
}

TEST_F(WorkerTest, HandlersReachTheEventsThroughTheHooksTheWorkerInstalls) {
    // The real handlers signal readiness and clear the events through CommandHooks.
    backend.commands[0] = [this](UsbUi& ui, UsbCommand&) {
        ui.statusText(QStringLiteral("reading"));
        trace.add(QStringLiteral("ScreenshotRd"));
        CommandHooks.signalReady();
        return 0;
    };
    DeviceConnected = true;
    startWorker();
    ASSERT_TRUE(CommandHooks.deviceConnected && CommandHooks.deviceConnected());

    events.UsbReadyEvent->reset();
    events.ScreenRdEvent->set();
    // The handler's status text is a blocking call into this thread: only a wait that keeps
    // the loop running sees the ready signal.
    EXPECT_EQ(EventWait(events.UsbReadyEvent, 5000), 0);
    EXPECT_EQ(ui.calls(), QStringList({QStringLiteral("status:reading")}));

    // With the worker gone nobody takes the request but the hook. The busy mark stays with
    // the action that holds it: cleared here, a second action could start beside it.
    ASSERT_TRUE(worker->stop(2000));
    events.RdFlashEvent->set();
    ASSERT_TRUE(events.TrySetBusy());
    CommandHooks.resetEvents();
    EXPECT_FALSE(events.RdFlashEvent->isSet());
    EXPECT_TRUE(events.USBThreadBusyEvent->isSet());
}

TEST_F(WorkerTest, ASecondInstrumentActionWhileOneRunsDoesNothing) {
    // One instrument action as the windows run it: busy mark, command, wait, busy cleared.
    auto action = [this](Event* command) {
        if (!events.TrySetBusy())
            return -1;
        events.UsbReadyEvent->reset();
        command->set();
        const int result = EventWait(events.UsbReadyEvent, 5000);
        events.ResetBusy();
        return result;
    };
    backend.commands[6] = [this](UsbUi& ui, UsbCommand&) { // SoilsRd
        trace.add(QStringLiteral("SoilsRd"));
        ui.statusText(QStringLiteral("slow")); // the window thread is inside the first wait
        CommandHooks.signalReady();
        return 0;
    };
    DeviceConnected = true;
    startWorker();

    int second = 0;
    QTimer::singleShot(0, [&] { second = action(events.ObjRdEvent); });
    EXPECT_EQ(action(events.SoilsRdEvent), 0);
    EXPECT_EQ(second, -1);
    ASSERT_TRUE(worker->stop(2000));
    EXPECT_EQ(trace.count(QStringLiteral("SoilsRd")), 1);
    EXPECT_EQ(trace.count(QStringLiteral("ObjRd")), 0);

    // Once the first has finished, the next action goes through.
    EXPECT_TRUE(events.TrySetBusy());
}

TEST_F(WorkerTest, StopServesTheWorkersBlockingCallsInsteadOfDeadlocking) {
    std::atomic<bool> entered{false};
    backend.commands[1] = [&](UsbUi& ui, UsbCommand&) { // EEPROMRd
        entered = true;
        ui.historyText(QStringLiteral("dumping"));
        return 0;
    };
    startWorker();
    events.RdEEPROMEvent->set();
    QElapsedTimer clock;
    clock.start();
    while (!entered && clock.elapsed() < 2000)
        QThread::msleep(1);
    ASSERT_TRUE(entered);

    EXPECT_TRUE(worker->stop(2000));
    EXPECT_TRUE(worker->isFinished());
    EXPECT_EQ(ui.calls(), QStringList({QStringLiteral("history:dumping")}));
}

// The window gives up on a command after its time-out, but the worker may answer later (a
// transfer may take up to three seconds). The late answer lands in the abandoned command's
// own storage, and its ready signal is not taken for the next command's.
TEST_F(WorkerTest, ALateAnswerNeverReachesTheNextCommand) {
    std::atomic<bool> slow{true};
    backend.commands[2] = [&](UsbUi&, UsbCommand& command) { // FlashRd
        if (slow.exchange(false))
            QThread::msleep(300);
        command.payload = QByteArray(command.params.Len, char(command.params.Addr));
        command.result = UsbOk;
        CommandHooks.signalReady();
        return 0;
    };
    DeviceConnected = true;
    startWorker();
    const auto chunk = [](uint32_t fill) {
        TUsbParams params;
        params.Addr = fill;
        params.Len = 500;
        return std::make_shared<UsbCommand>(CodeFlashRd, params);
    };
    std::weak_ptr<UsbCommand> abandoned;
    {
        auto first = chunk(0x11);
        abandoned = first;
        EXPECT_EQ(RunOnWorker(events, first, 50), -1); // gave up: the worker still has it
    }
    EXPECT_FALSE(abandoned.expired());
    auto second = chunk(0x22);
    EXPECT_EQ(RunOnWorker(events, second, 5000), UsbOk);
    EXPECT_EQ(second->payload, QByteArray(500, char(0x22)));
    EXPECT_FALSE(second->abandoned.load());
    // Once the worker is done with it, the abandoned command goes.
    EXPECT_TRUE(abandoned.expired());

    // And a cancelled wait ends without waiting for its time-out.
    slow = true;
    auto third = chunk(0x33);
    QElapsedTimer clock;
    clock.start();
    bool cancel = false;
    QTimer::singleShot(20, [&] {
        cancel = true;
        events.UsbReadyEvent->set();
    });
    EXPECT_EQ(RunOnWorker(events, third, 60000, [&] { return cancel; }), -1);
    EXPECT_LT(clock.elapsed(), 30000);
    // The command is told, so a command of many steps stops at its next one.
    EXPECT_TRUE(third->abandoned.load());
}

// A long read runs on the worker as one operation: its commands run there one after another
// with their own handlers, the window's wait ends once, and what the body filled is the
// operation's.
class OperationTest : public WorkerTest {
protected:
    void SetUp() override {
        WorkerTest::SetUp();
        // Every handler answers with the command's address as its value and signals ready as
        // the real handlers do; a signal that reaches the event is counted (and taken). From
        // address `gateFrom` on, a handler waits for the gate to open.
        gate = events.CreateMyEvent(QStringLiteral("Gate"), true, false);
        for (size_t i = 0; i < backend.commands.size(); ++i) {
            const QString name = QString::fromLatin1(UsbWorkerBackend::commandNames()[i]);
            backend.commands[i] = [this, name](UsbUi&, UsbCommand& command) {
                if (int(command.params.Addr) >= gateFrom)
                    gate->wait(-1);
                trace.add(name);
                command.value = command.params.Addr;
                const int address = int(command.params.Addr);
                const bool linkError = linkErrorAt.load() == address;
                command.result = linkError                  ? int(UsbBadStart)
                                 : failAt.load() == address ? int(UsbRefused)
                                                            : int(UsbOk);
                CommandHooks.signalReady();
                if (events.UsbReadyEvent->tryTake())
                    ++readySignals;
                return linkError ? int(UsbBadStart) : 0;
            };
        }
        DeviceConnected = true;
    }

    // A body that runs `count` FlashRd commands (addresses 0, 1, 2 ...) and sums their values;
    // it stops at the first that fails.
    static std::shared_ptr<UsbOperation> chunks(int count) {
        return std::make_shared<UsbOperation>([count](const RunCommand& run, UsbOperation& self) {
            int sum = 0;
            for (int i = 0; i < count; ++i) {
                TUsbParams params;
                params.Addr = uint32_t(i);
                auto c = std::make_shared<UsbCommand>(CodeFlashRd, params);
                if (!run(c))
                    return 1000 + i;
                sum += int(c->value);
                self.position.store(i + 1);
            }
            return sum;
        });
    }

    // Waits until `count` commands of the body have run.
    bool ran(int count) {
        QElapsedTimer clock;
        clock.start();
        while (trace.count(QStringLiteral("FlashRd")) < count && clock.elapsed() < 2000)
            QThread::msleep(1);
        return trace.count(QStringLiteral("FlashRd")) == count;
    }

    Event* gate = nullptr;
    std::atomic<int> gateFrom{1 << 30};
    std::atomic<int> failAt{-1};      // refused
    std::atomic<int> linkErrorAt{-1}; // a link error, for Error to report
    std::atomic<int> readySignals{0};
};

TEST_F(OperationTest, RunsItsCommandsOnTheWorkerAndSignalsReadyOnce) {
    startWorker();
    auto posted = chunks(200);
    events.UsbReadyEvent->reset();
    events.post(posted);
    QElapsedTimer clock;
    clock.start();
    while (!posted->finished() && clock.elapsed() < 2000)
        QThread::msleep(1);
    EXPECT_EQ(posted->result.load(), 199 * 200 / 2);
    // Its commands signalled nothing on their own; the operation signalled its end.
    EXPECT_EQ(readySignals.load(), 0);
    EXPECT_TRUE(events.UsbReadyEvent->isSet());

    // As the window waits for one: its look at the progress comes at least once, at the end.
    int watched = 0;
    int lastPosition = -1;
    auto operation = chunks(200);
    EXPECT_EQ(RunOnWorker(events, operation, 2000, {},
                          [&] {
                              ++watched;
                              lastPosition = operation->position.load();
                          }),
              199 * 200 / 2);
    EXPECT_EQ(trace.count(QStringLiteral("FlashRd")), 400);
    EXPECT_EQ(operation->commandsDone.load(), 200);
    EXPECT_GE(watched, 1);
    EXPECT_EQ(lastPosition, 200);
    EXPECT_EQ(readySignals.load(), 0);
}

TEST_F(OperationTest, AFailingCommandEndsTheRunAndItsErrorIsReported) {
    startWorker();
    failAt = 7;
    EXPECT_EQ(RunOnWorker(events, chunks(50), 2000), 1007);
    EXPECT_EQ(trace.count(QStringLiteral("FlashRd")), 8);

    // A link error goes to Error with the handler's name, as for a single command.
    failAt = -1;
    linkErrorAt = 3;
    EXPECT_EQ(RunOnWorker(events, chunks(50), 2000), 1003);
    EXPECT_EQ(trace.steps().constLast(), QStringLiteral("Error FlashRd"));
}

TEST_F(OperationTest, ACommandWithoutAnAnswerEndsTheRunAtOnce) {
    // The instrument did not open: the handler leaves no result and the run does not wait.
    backend.commands[2] = [](UsbUi&, UsbCommand&) { return 0; };
    startWorker();
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(RunOnWorker(events, chunks(50), 5000), 1000);
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(OperationTest, GivingUpStopsTheRunAtItsNextCommandAndTheOperationOutlivesTheWait) {
    gateFrom = 5;
    startWorker();
    std::weak_ptr<UsbOperation> abandoned;
    {
        auto operation = chunks(1000);
        abandoned = operation;
        // A close asked for while the worker is inside command 6.
        bool close = false;
        QTimer::singleShot(50, [&] { close = true; });
        EXPECT_EQ(RunOnWorker(events, operation, 60000, [&] { return close; }), -1);
        EXPECT_TRUE(operation->cancelled.load());
        EXPECT_FALSE(operation->finished());
    }
    // The worker still holds it; once that command has ended, no further one starts.
    EXPECT_FALSE(abandoned.expired());
    gate->set();
    QElapsedTimer clock;
    clock.start();
    while (!abandoned.expired() && clock.elapsed() < 2000)
        QThread::msleep(1);
    EXPECT_TRUE(abandoned.expired());
    EXPECT_EQ(trace.count(QStringLiteral("FlashRd")), 6);
}

TEST_F(OperationTest, AnInstrumentThatStopsAnsweringIsGivenUpAfterTheStallTime) {
    gateFrom = 5;
    startWorker();
    auto operation = chunks(1000);
    QElapsedTimer clock;
    clock.start();
    // Five commands end at once, then none for the 200 ms stall time.
    EXPECT_EQ(RunOnWorker(events, operation, 200), -1);
    EXPECT_GE(clock.elapsed(), 200);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(operation->cancelled.load());
    EXPECT_EQ(operation->commandsDone.load(), 5);
    gate->set();
}

TEST_F(OperationTest, TerminateEndsARunningOperationBeforeItsNextCommand) {
    gateFrom = 5;
    startWorker();
    auto operation = chunks(1000);
    events.post(operation);
    ASSERT_TRUE(ran(5));
    QTimer::singleShot(20, [&] { gate->set(); });
    EXPECT_TRUE(worker->stop(5000));
    EXPECT_EQ(operation->result.load(), 1006);
    EXPECT_EQ(trace.count(QStringLiteral("FlashRd")), 6);
    EXPECT_EQ(trace.steps().constLast(), QStringLiteral("unload"));
}

TEST_F(WorkerTest, DestroyingARunningWorkerEndsIt) {
    startWorker();
    events.CheckDeviceConnectEvent->set();
    worker.reset();
    EXPECT_EQ(trace.steps().constLast(), QStringLiteral("unload"));
}

} // namespace
