/*
 * Checks clocks, delayed calls and timers, mostly on a ManualClock so that deadlines are reached
 * by advancing it instead of waiting. The VirtualTime fixture installs its clock for the length of
 * a test; step moves it and then drains the main queue, where due callbacks leave their marks in
 * local variables. Advancing alone is not enough for main-queue callbacks: a drain or runUntil has
 * to follow on the test's thread. The last two tests use the real clock, with generous time
 * limits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Timer.h"

using namespace platform;
using namespace platform::dispatch;
using namespace std::chrono_literals;

namespace {

// Main-queue scheduling on a clock that moves only when the test says so.
class VirtualTime : public ::testing::Test {
  protected:
    // The clock has to move first, so that the drain finds the timers that have just come due.
    void step(std::chrono::milliseconds by) {
        clock.advance(by);
        drainMainQueue();
    }

    // The order of these two members matters: the scope is destroyed first, while the clock it
    // refers to still exists.
    ManualClock clock;
    ScopedClock scoped{clock};
};

}  // namespace

TEST(ClockTest, ManualClockMovesOnlyWhenTold) {
    const auto start = std::chrono::sys_days{std::chrono::year{2024} / 3 / 1};
    ManualClock manual(start);
    ScopedClock scoped(manual);
    EXPECT_EQ(&Clock::current(), &manual);
    const auto mono = Clock::monotonic();
    EXPECT_EQ(Clock::wall(), start);
    manual.advance(1500ms);
    EXPECT_EQ(Clock::monotonic() - mono, 1500ms);
    EXPECT_EQ(Clock::wall(), start + 1500ms);
    manual.setWall(start - 24h);  // wall time may jump back; monotonic time never does
    EXPECT_EQ(Clock::wall(), start - 24h);
    EXPECT_EQ(Clock::monotonic() - mono, 1500ms);
    // A negative advance leaves monotonic time where it was.
    manual.advance(-5s);
    EXPECT_EQ(Clock::monotonic() - mono, 1500ms);
}

TEST(ClockTest, ScopedClocksNestAndRestore) {
    EXPECT_EQ(&Clock::current(), &Clock::system());
    {
        ManualClock outer, inner;
        ScopedClock a(outer);
        {
            ScopedClock b(inner);
            EXPECT_EQ(&Clock::current(), &inner);
        }
        // Ending the inner scope brings back the clock installed before it, not the system clock.
        EXPECT_EQ(&Clock::current(), &outer);
    }
    EXPECT_EQ(&Clock::current(), &Clock::system());
}

TEST_F(VirtualTime, AfterFiresInOrderOfDeadlineThenPostOrder) {
    std::vector<int> fired;
    after(30ms, mainQueue(), [&] { fired.push_back(30); });
    after(10ms, mainQueue(), [&] { fired.push_back(10); });
    after(20ms, mainQueue(), [&] { fired.push_back(20); });
    after(10ms, mainQueue(), [&] { fired.push_back(11); });  // same deadline: post order
    after(-5ms, mainQueue(), [&] { fired.push_back(0); });   // negative: as soon as possible
    drainMainQueue();
    EXPECT_EQ(fired, (std::vector<int>{0}));
    step(9ms);
    EXPECT_EQ(fired, (std::vector<int>{0}));
    // Reaching a deadline exactly counts as due: 9 ms + 1 ms = 10 ms fires both 10 ms entries.
    step(1ms);
    EXPECT_EQ(fired, (std::vector<int>{0, 10, 11}));
    step(100ms);  // both remaining are due at once: still in deadline order
    EXPECT_EQ(fired, (std::vector<int>{0, 10, 11, 20, 30}));
}

TEST_F(VirtualTime, DueTimersRunAfterTasksAlreadyQueued) {
    std::vector<int> order;
    after(5ms, mainQueue(), [&] { order.push_back(2); });
    // The timer is due before task 1 is even posted, yet it runs second, because due timers line
    // up behind tasks already in the queue.
    clock.advance(5ms);
    mainQueue().async([&] { order.push_back(1); });
    drainMainQueue();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(VirtualTime, OneShotTimerFiresOnceAndBecomesInvalid) {
    int fired = 0;
    auto timer = Timer::scheduled(100ms, false, [&] { ++fired; });
    EXPECT_TRUE(timer->isValid());
    EXPECT_FALSE(timer->repeats());
    step(99ms);
    EXPECT_EQ(fired, 0);
    step(1ms);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer->isValid());
    step(1000ms);
    EXPECT_EQ(fired, 1);
}

TEST_F(VirtualTime, RepeatingTimerKeepsItsRhythmAndSkipsMissedFires) {
    std::vector<std::chrono::steady_clock::duration> at;
    const auto start = Clock::monotonic();
    auto timer = Timer::scheduled(100ms, true, [&] { at.push_back(Clock::monotonic() - start); });
    for (int i = 0; i < 3; ++i) {
        step(100ms);
    }
    ASSERT_EQ(at.size(), 3u);
    EXPECT_EQ(at[2], 300ms);
    // The clock goes from 300 ms to 650 ms in one step, passing 400, 500 and 600, and the count
    // grows only from 3 to 4.
    step(350ms);  // the main thread was busy past three fire dates: one late fire, no burst
    EXPECT_EQ(at.size(), 4u);
    // A second drain at the same time shows that no missed fire was left in the queue.
    drainMainQueue();
    EXPECT_EQ(at.size(), 4u);
    step(50ms);  // next fire date is back on the 100 ms grid: 700 ms
    EXPECT_EQ(at.size(), 5u);
    EXPECT_EQ(at.back(), 700ms);
    // The callback refers to locals of this test, so the repeating timer is stopped before they go
    // out of scope.
    timer->invalidate();
}

TEST_F(VirtualTime, CancelledTimersNeverFire) {
    std::atomic<int> fired{0};
    // Cancelled long before the deadline.
    auto early = Timer::scheduled(50ms, false, [&] { ++fired; });
    early->invalidate();
    // A repeating timer that cancels itself on its second fire.
    int selfCount = 0;
    std::shared_ptr<Timer> self;
    // The function captures the pointer by reference, since it is assigned only after scheduled
    // returns. It fires at 10 ms and 20 ms, then stops itself.
    self = Timer::scheduled(10ms, true, [&] {
        if (++selfCount == 2) {
            self->invalidate();
        }
    });
    // Cancelled by a task that runs in the same drain, just before the timer would fire.
    auto sameTurn = Timer::scheduled(20ms, false, [&] { ++fired; });
    // The step from 10 ms to 20 ms makes both this task and the timer due in one drain. The
    // earlier deadline runs first, and its cancellation must still stop a timer that is already
    // due.
    after(19ms, mainQueue(), [&] { sameTurn->invalidate(); });
    // Cancelled from another thread before it is due.
    auto other = Timer::scheduled(30ms, true, [&] { ++fired; });
    // Joining at once makes sure the cancellation is done before the clock starts to move.
    std::thread([&] { other->invalidate(); }).join();

    for (int i = 0; i < 20; ++i) {
        step(10ms);
    }
    EXPECT_EQ(fired.load(), 0);
    EXPECT_EQ(selfCount, 2);
    for (auto* t : {&early, &self, &sameTurn, &other}) {
        EXPECT_FALSE((*t)->isValid());
    }
}

TEST_F(VirtualTime, InvalidateReleasesTheFunctionAtOnce) {
    auto token = std::make_shared<int>(7);
    std::weak_ptr<int> watch = token;
    auto timer = Timer::scheduled(10min, true, [token] {});
    // The copy inside the timer's function is now the only owner, so the weak pointer shows
    // whether that function still exists.
    token.reset();
    EXPECT_FALSE(watch.expired());
    // Neither the clock nor the queue moves after this, so the release has to happen within
    // invalidate itself.
    timer->invalidate();
    EXPECT_TRUE(watch.expired());
}

TEST_F(VirtualTime, AScheduledTimerLivesWithoutItsCreatorsPointer) {
    int fired = 0;
    // The returned pointer is a temporary that dies on this line, so something other than the
    // caller must keep the timer alive until it fires.
    std::weak_ptr<Timer> weak = Timer::scheduled(10ms, false, [&] { ++fired; });
    step(10ms);
    EXPECT_EQ(fired, 1);
    drainMainQueue();
    EXPECT_TRUE(weak.expired());  // released once it has fired
}

TEST_F(VirtualTime, FireDateCanBeMoved) {
    std::vector<int> fired;
    auto timer = Timer::scheduled(100ms, false, [&] { fired.push_back(1); });
    timer->fireIn(300ms);  // postponed: the original 100 ms entry must not fire
    step(200ms);
    EXPECT_TRUE(fired.empty());
    step(100ms);
    EXPECT_EQ(fired.size(), 1u);

    auto sooner = Timer::scheduled(1h, false, [&] { fired.push_back(2); });
    // This takes a point on the monotonic clock, where fireIn takes a delay. The move also works
    // towards an earlier time, from 1 h to 5 ms.
    sooner->setFireDate(Clock::monotonic() + 5ms);
    step(5ms);
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
}

TEST_F(VirtualTime, RunUntilSleepsUntilAVirtualDeadlineIsReached) {
    bool fired = false;
    after(10s, mainQueue(), [&] { fired = true; });
    // Only the clock is touched from this thread. The callback runs inside runUntil on the test's
    // thread, so the flag can be a plain bool.
    std::thread advancer([&] {
        std::this_thread::sleep_for(20ms);
        clock.advance(10s);
    });
    EXPECT_TRUE(runUntil([&] { return fired; }, 60s));
    advancer.join();
}

TEST_F(VirtualTime, AfterOnASerialQueueWaitsForTheVirtualClock) {
    auto queue = makeSerialQueue("test.after");
    std::atomic<int> fired{0};
    std::vector<int> order;
    std::mutex orderMutex;
    for (int d : {40, 10, 30, 20}) {
        // The delays are posted out of order, so the result shows sorting by deadline and not by
        // post order.
        after(std::chrono::milliseconds(d), *queue, [&, d] {
            std::lock_guard lock(orderMutex);
            order.push_back(d);
            // Counting after the push means that a count of 4 implies a complete vector.
            ++fired;
        });
    }
    std::this_thread::sleep_for(50ms);  // real time passes, virtual time does not
    EXPECT_EQ(fired.load(), 0);
    clock.advance(100ms);
    EXPECT_TRUE(runUntil([&] { return fired.load() == 4; }, 30s));
    std::lock_guard lock(orderMutex);
    EXPECT_EQ(order, (std::vector<int>{10, 20, 30, 40}));
}

TEST(AfterRealClock, FiresOnAGlobalQueueAndKeepsASerialQueueAlive) {
    std::atomic<bool> globalFired{false};
    std::atomic<bool> serialFired{false};
    // The flag stays false if the task runs on the main thread, which would show up as a timeout.
    after(20ms, globalQueue(), [&] { globalFired = !isMainThread(); });
    {
        auto queue = makeSerialQueue("test.dropped");
        // The local pointer is dropped right after this call, so the pending delay must keep the
        // queue alive.
        after(20ms, *queue, [&] { serialFired = true; });
    }
    bool mainFired = false;
    after(20ms, mainQueue(), [&] { mainFired = true; });
    EXPECT_TRUE(runUntil([&] { return globalFired && serialFired && mainFired; }, 30s));
}

TEST(TimerRealClock, RepeatingTimerFiresUnderRunUntil) {
    int fired = 0;
    auto timer = Timer::scheduled(5ms, true, [&] { ++fired; });
    EXPECT_TRUE(runUntil([&] { return fired >= 3; }, 30s));
    timer->invalidate();
    const int seen = fired;
    // The condition never holds, so this pumps the queue for 30 ms, six timer periods, to give a
    // stray fire time to appear.
    runUntil([] { return false; }, 30ms);
    EXPECT_EQ(fired, seen);
}
