// The events of the instrument link: reset kinds, the nested wait of the window thread, the
// busy mark and the numbering of running copies.

#include "support/usbthreadsupport.h"
#include "usb/events.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Checks the events and EventWait with real threads on one side and the test thread's own event
// loop on the other. SetUp gives the test a freshly created set of events, so it can use the set's
// members directly. The fixture's set comes before any set a test body creates, which the
// numbering tests rely on. DeviceConnected lives outside the fixture and decides whether
// TrySetBusy may succeed, so it is cleared before and after a test. EventWait answers 0 for a
// taken signal, 1 for a time-out and 2 for a null event.
class EventsTest : public ::testing::Test {
protected:
    // Some tests queue calls to QCoreApplication::instance() and run its loop, so the application
    // has to exist before the first of them.
    static void SetUpTestSuite() { ensureApp(); }
    void SetUp() override {
        DeviceConnected = false;
        events.CreateMyEvents();
    }
    void TearDown() override { DeviceConnected = false; }

    Events events;
};

TEST_F(EventsTest, AutoResetEventWakesOneWaiterManualResetStaysSet) {
    Event* autoEvent = events.CreateMyEvent(QStringLiteral("Auto"), false, false);
    Event* manualEvent = events.CreateMyEvent(QStringLiteral("Manual"), true, false);

    // One set() of an auto-reset event releases exactly one of two waiting threads.
    std::atomic<int> woken{0};
    // The thread that misses the signal runs into its 1000 ms limit and adds 0, so the joins take
    // about a second and the sum stays 1.
    std::thread a([&] { woken += autoEvent->wait(1000) ? 1 : 0; });
    std::thread b([&] { woken += autoEvent->wait(1000) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    autoEvent->set();
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 1);
    EXPECT_FALSE(autoEvent->isSet());

    manualEvent->set();
    EXPECT_TRUE(manualEvent->wait(0));
    // Taking a manual-reset event succeeds but leaves it set; it stays so until reset().
    EXPECT_TRUE(manualEvent->tryTake());
    EXPECT_TRUE(manualEvent->isSet());
    manualEvent->reset();
    EXPECT_FALSE(manualEvent->wait(0));
}

TEST_F(EventsTest, InitialStateIsHonoured) {
    // The flags are manual reset, then initial state. The two lines use them crosswise, so
    // swapping them inside would fail both checks.
    EXPECT_TRUE(events.CreateMyEvent(QStringLiteral("On"), false, true)->isSet());
    EXPECT_FALSE(events.CreateMyEvent(QStringLiteral("Off"), true, false)->isSet());
}

TEST_F(EventsTest, AllSixteenEventsStartClearWithTheirResetKinds) {
    Event* const all[] = {
        events.USBThreadBusyEvent, events.TerminateEvent, events.CheckDeviceConnectEvent,
        events.ScreenRdEvent,      events.RdEEPROMEvent,  events.RdFlashEvent,
        events.RdTailEvent,        events.rdNextRecEvent, events.rdCountEvent,
        events.ObjRdEvent,         events.ObjWrEvent,     events.SoilsRdEvent,
        events.SoilsWrEvent,       events.CoefKuRdEvent,  events.CoefKuWrEvent,
        events.UsbReadyEvent};
    for (Event* event : all) {
        // Stops the test on a null pointer, as the following checks dereference it.
        ASSERT_NE(event, nullptr);
        EXPECT_FALSE(event->isSet()) << event->name().toStdString();
        // The busy mark is the one manual-reset event here: it is a state that must survive being
        // waited on, while the others are signals used up by whoever takes them.
        EXPECT_EQ(event->isManualReset(), event == events.USBThreadBusyEvent)
            << event->name().toStdString();
    }
}

TEST_F(EventsTest, EventWaitReturnsAtOnceWhenAnotherThreadSetsTheEvent) {
    QElapsedTimer clock;
    clock.start();
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        events.UsbReadyEvent->set();
    });
    const int result = EventWait(events.UsbReadyEvent, 20000);
    setter.join();
    EXPECT_EQ(result, 0);
    // Far below the 20000 ms limit, so a wait that noticed the signal only at its time-out would
    // fail here.
    EXPECT_LT(clock.elapsed(), 2000);
    // The successful wait took the signal of the auto-reset event.
    EXPECT_FALSE(events.UsbReadyEvent->isSet());
}

TEST_F(EventsTest, EventWaitTimesOutWithOne) {
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(EventWait(events.UsbReadyEvent, 100), 1);
    EXPECT_GE(clock.elapsed(), 100);
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(EventsTest, EventWaitWithTimeOutZeroTestsOnceWithoutRunningTheLoop) {
    bool queuedCallRan = false;
    // The call stays in this thread's queue until the loop runs, so the flag tells whether
    // EventWait ran it. It captures a local by reference and must therefore be served before the
    // test returns.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { queuedCallRan = true; }, Qt::QueuedConnection);

    EXPECT_EQ(EventWait(events.UsbReadyEvent, 0), 1);
    events.UsbReadyEvent->set();
    // Takes the signal set just above, so the same call on the next line finds nothing and gives 1
    // again.
    EXPECT_EQ(EventWait(events.UsbReadyEvent, 0), 0);
    EXPECT_EQ(EventWait(events.UsbReadyEvent, 0), 1);
    EXPECT_FALSE(queuedCallRan);

    QCoreApplication::processEvents();
    EXPECT_TRUE(queuedCallRan);
}

TEST_F(EventsTest, EventWaitServesBlockingCallsOfAnotherThreadWhileWaiting) {
    // The worker paints a status text (a blocking call into this thread) before it signals;
    // a wait that did not run the loop would never see the signal.
    bool paintedHere = false;
    std::thread worker([&] {
        // The worker is held here until this thread has run the lambda, so it cannot reach set()
        // unless the wait below serves the loop.
        events.blockingCall(QCoreApplication::instance(), [&] {
            paintedHere = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        events.UsbReadyEvent->set();
    });
    const int result = EventWait(events.UsbReadyEvent, 5000);
    // Should the wait have failed, the call is still pending: serve it so the thread can end.
    QCoreApplication::processEvents();
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(paintedHere);
}

TEST_F(EventsTest, EventWaitLeavesAManualResetEventSetAndFailsWithoutAnEvent) {
    events.USBThreadBusyEvent->set();
    EXPECT_EQ(EventWait(events.USBThreadBusyEvent, 1000), 0);
    // An auto-reset event would be clear after the successful wait.
    EXPECT_TRUE(events.USBThreadBusyEvent->isSet());
    EXPECT_EQ(EventWait(nullptr, 1000), 2);
}

TEST_F(EventsTest, EventWaitInsideAnotherEventWaitEndsOnItsOwnEvent) {
    // A second wait started from the loop of the first (another window action) must not
    // swallow the first one's wake-up.
    Event* inner = events.CreateMyEvent(QStringLiteral("Inner"), false, false);
    int innerResult = -1;
    std::thread setter;
    // Fires once the outer EventWait below runs the loop, which nests the inner wait inside it.
    // Both events are set during the inner wait; when that returns 0, the outer one must still
    // find UsbReadyEvent set.
    QTimer::singleShot(0, [&] {
        setter = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            inner->set();
            events.UsbReadyEvent->set();
        });
        innerResult = EventWait(inner, 5000);
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(EventWait(events.UsbReadyEvent, 5000), 0);
    EXPECT_EQ(innerResult, 0);
    // Both limits are 5000 ms, so a wake-up lost by either wait would show as a much longer run.
    EXPECT_LT(clock.elapsed(), 2000);
    // The setter may still be inside set() when the wait returns: the events outlive it.
    if (setter.joinable())
        setter.join();
}

TEST_F(EventsTest, TrySetBusyNeedsTheInstrumentAndNoActionUnderWay) {
    DeviceConnected = false;
    EXPECT_FALSE(events.TrySetBusy());
    EXPECT_FALSE(events.USBThreadBusyEvent->isSet());

    DeviceConnected = true;
    EXPECT_TRUE(events.TrySetBusy());
    EXPECT_TRUE(events.USBThreadBusyEvent->isSet());
    // The instrument is present now, so this refusal comes from the mark already being held, and
    // it must leave that mark in place.
    EXPECT_FALSE(events.TrySetBusy());
    EXPECT_TRUE(events.USBThreadBusyEvent->isSet());

    events.ResetBusy();
    EXPECT_FALSE(events.USBThreadBusyEvent->isSet());
    EXPECT_TRUE(events.TrySetBusy());
}

TEST_F(EventsTest, TrySetBusyHasOneWinnerAmongRacingThreads) {
    DeviceConnected = true;
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { winners += events.TrySetBusy() ? 1 : 0; });
    for (std::thread& t : threads)
        t.join();
    // Testing the mark and setting it have to be one step; if they were separate, two threads
    // could both find it clear and both count as winners.
    EXPECT_EQ(winners.load(), 1);
}

TEST_F(EventsTest, ResetEventsClearsCommandsAndBusyButNotTerminatePresenceOrReady) {
    const std::vector<Event*> commands = events.commandEvents();
    // The sixteen events less busy, terminate, presence check and ready.
    ASSERT_EQ(commands.size(), 12u);
    for (Event* event : commands)
        event->set();
    DeviceConnected = true;
    // Needs DeviceConnected set first. Without a mark really held, the later check that it was
    // cleared would prove nothing.
    ASSERT_TRUE(events.TrySetBusy());
    events.TerminateEvent->set();
    events.CheckDeviceConnectEvent->set();
    events.UsbReadyEvent->set();

    events.ResetEvents();

    for (Event* event : commands)
        EXPECT_FALSE(event->isSet()) << event->name().toStdString();
    EXPECT_FALSE(events.USBThreadBusyEvent->isSet());
    EXPECT_TRUE(events.TerminateEvent->isSet());
    EXPECT_TRUE(events.CheckDeviceConnectEvent->isSet());
    EXPECT_TRUE(events.UsbReadyEvent->isSet());
}

TEST_F(EventsTest, WaitAnyTakesTheFirstSetEventInTheGivenOrder) {
    Event* const order[] = {events.TerminateEvent, events.CheckDeviceConnectEvent,
                            events.ScreenRdEvent, events.CoefKuWrEvent};
    events.CoefKuWrEvent->set();
    // Set after CoefKuWrEvent but listed before it: index 2 wins over 3, so the place in the array
    // decides, not the time of setting. Just the returned event is taken, which leaves 3 for the
    // next call and -1 once none is set.
    events.ScreenRdEvent->set();
    EXPECT_EQ(events.waitAny(order, 0), 2);
    EXPECT_FALSE(events.ScreenRdEvent->isSet());
    EXPECT_TRUE(events.CoefKuWrEvent->isSet());
    EXPECT_EQ(events.waitAny(order, 0), 3);
    EXPECT_EQ(events.waitAny(order, 0), -1);

    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        events.CheckDeviceConnectEvent->set();
    });
    EXPECT_EQ(events.waitAny(order, 5000), 1);
    setter.join();
}

TEST_F(EventsTest, TwoSetsInOneProcessGetDifferentNumbers) {
    Events second;
    second.CreateMyEvents();
    // Expecting 0 also means that the sets of tests run earlier in this process have given their
    // numbers back.
    EXPECT_EQ(events.number(), 0);
    EXPECT_EQ(second.number(), 1);
    EXPECT_EQ(events.TerminateEvent->name(), QStringLiteral("TerminateEvent0"));
    EXPECT_EQ(second.UsbReadyEvent->name(), QStringLiteral("UsbReadyEvent1"));

    // Events of one set do not reach the other.
    second.UsbReadyEvent->set();
    EXPECT_FALSE(events.UsbReadyEvent->isSet());
}

TEST_F(EventsTest, ClosingGivesTheNumberBackAndForgetsTheEvents) {
    Events second;
    second.CreateMyEvents();
    ASSERT_EQ(second.number(), 1);

    events.CloseMyEvents();
    EXPECT_EQ(events.TerminateEvent, nullptr);
    EXPECT_EQ(events.UsbReadyEvent, nullptr);
    EXPECT_EQ(events.number(), -1);
    // The member is null after closing, hence 2 and not the time-out's 1.
    EXPECT_EQ(EventWait(events.UsbReadyEvent, 0), 2);
    DeviceConnected = true;
    // With DeviceConnected true, the refusal can only come from the closed set.
    EXPECT_FALSE(events.TrySetBusy());

    // Number 0 is free again; 1 is still held by the second set.
    Events third;
    third.CreateMyEvents();
    EXPECT_EQ(third.number(), 0);
    Events fourth;
    fourth.CreateMyEvents();
    // The third set now holds 0 and the second 1, so the lowest free number is 2.
    EXPECT_EQ(fourth.number(), 2);
}

} // namespace
