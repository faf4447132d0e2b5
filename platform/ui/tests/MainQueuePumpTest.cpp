/*
 * Checks that a MainQueuePump lets tasks and timers of the dispatch main queue run inside a Qt
 * event loop. Each test queues work, one piece of which quits the fixture's loop, and then blocks
 * in runLoop(). A true result means that the work ran before the time limit.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "QtApp.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Timer.h"
#include "platform/ui/MainQueuePump.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

class PumpTest : public ::testing::Test {
  protected:
    void SetUp() override { qtApp(); }

    // Runs a Qt event loop until `quit` is called or a generous real-time bound passes.
    // Returns false on time-out.
    bool runLoop(std::chrono::milliseconds bound = 30s) {
        bool timedOut = false;
        // The loop is also the timer's context object, so a time-out still pending when the
        // fixture goes is dropped with it.
        QTimer::singleShot(static_cast<int>(bound.count()), &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        loop.exec();
        return !timedOut;
    }

    QEventLoop loop;
};

}  // namespace

TEST_F(PumpTest, TaskPostedFromAnotherThreadRunsInsideTheQtLoop) {
    ui::MainQueuePump pump;
    bool insideLoop = false;
    bool onMain = false;
    std::thread poster([&] {
        dispatch::mainQueue().async([&] {
            // The loop level is above zero only while an event loop is executing on this thread.
            insideLoop = QThread::currentThread()->loopLevel() > 0;
            onMain = dispatch::isMainThread() && QThread::currentThread() == qtApp().thread();
            loop.quit();
        });
    });
    EXPECT_TRUE(runLoop());
    poster.join();
    EXPECT_TRUE(insideLoop);
    EXPECT_TRUE(onMain);
}

TEST_F(PumpTest, TasksQueuedBeforeThePumpExistedRunInOrder) {
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) {
        dispatch::mainQueue().async([&, i] { order.push_back(i); });
    }
    // Queued last, so in a first-in, first-out queue the loop cannot quit before all five numbers
    // are recorded.
    dispatch::mainQueue().async([&] { loop.quit(); });
    ui::MainQueuePump pump;
    EXPECT_TRUE(runLoop());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(PumpTest, MainQueueTimersFireInTheQtLoop) {
    ui::MainQueuePump pump;
    int repeats = 0;
    bool once = false;
    auto repeating = dispatch::Timer::scheduled(5ms, true, [&] {
        if (++repeats == 3) {
            loop.quit();
        }
    });
    dispatch::after(1ms, dispatch::mainQueue(), [&] { once = true; });
    EXPECT_TRUE(runLoop());
    // The callback refers to locals of this test, so the repeating timer is ended before they go.
    repeating->invalidate();
    EXPECT_EQ(repeats, 3);
    EXPECT_TRUE(once);
}

TEST_F(PumpTest, AVirtualClockJumpWakesTheLoop) {
    ManualClock clock;
    ScopedClock scoped(clock);
    ui::MainQueuePump pump;
    bool fired = false;
    // The hour is virtual: runLoop() gives up after 30 real seconds, so only the jump below can
    // make this fire in time.
    dispatch::after(1h, dispatch::mainQueue(), [&] {
        fired = true;
        loop.quit();
    });
    // A real Qt timer makes the jump from inside the running loop, after the pump has already had
    // to deal with a deadline an hour away.
    QTimer::singleShot(20, &loop, [&] { clock.advance(1h); });
    EXPECT_TRUE(runLoop());
    EXPECT_TRUE(fired);
}

TEST_F(PumpTest, ABusyQueueDoesNotStarveQtEvents) {
    ui::MainQueuePump pump;
    std::atomic<bool> stop{false};
    // Each run posts the next, so the main queue keeps getting work until stop is set.
    std::function<void()> spin = [&] {
        if (!stop) {
            dispatch::mainQueue().async(spin);
        }
    };
    dispatch::mainQueue().async(spin);
    bool qtTimerRan = false;
    QTimer::singleShot(20, &loop, [&] {
        qtTimerRan = true;
        stop = true;
        loop.quit();
    });
    EXPECT_TRUE(runLoop());
    EXPECT_TRUE(qtTimerRan);
    // That task refers to spin and stop, so it must run before they go out of scope; with stop set
    // it posts nothing more.
    dispatch::drainMainQueue();  // the last re-post
}
