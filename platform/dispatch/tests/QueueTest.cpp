/*
 * Exercises the main queue, serial queues, the global queues and runUntil from the thread that
 * runs the tests, which the assertions expect to be the main thread. Tasks are posted here or from
 * producer threads; the test then pumps the main queue with drainMainQueue or runUntil, or waits
 * on a serial queue by sending a sync behind the earlier tasks. Recorder carries results across
 * threads, and expectFifoPerProducer decodes them from values built as producer * perProducer +
 * index. Tasks capture locals by reference, so a test has to see them finish before it returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/dispatch/Dispatch.h"

using namespace platform::dispatch;
using namespace std::chrono_literals;

namespace {

// Collects values from any thread.
class Recorder {
  public:
    void add(int v) {
        std::lock_guard lock(mutex_);
        values_.push_back(v);
    }
    // Returns a copy made under the lock, so the caller can walk it without holding the mutex.
    std::vector<int> values() {
        std::lock_guard lock(mutex_);
        return values_;
    }
    // Suits a polled condition better than values(), since no vector is copied.
    size_t size() {
        std::lock_guard lock(mutex_);
        return values_.size();
    }

  private:
    std::mutex mutex_;
    std::vector<int> values_;
};

// Per producer, the values must appear in increasing order.
void expectFifoPerProducer(const std::vector<int>& values, int producers, int perProducer) {
    // A fatal assertion leaves only this helper, not the calling test.
    ASSERT_EQ(values.size(), size_t(producers * perProducer));
    // Starting at -1 makes index 0 the first value accepted from each producer.
    std::vector<int> last(producers, -1);
    for (int v : values) {
        // With perProducer 500, the value 1003 decodes to producer 2, index 3.
        int producer = v / perProducer, index = v % perProducer;
        // Asking for exactly last + 1 catches gaps and duplicates as well as swaps. The order
        // between different producers is left free.
        EXPECT_EQ(index, last[producer] + 1) << "producer " << producer;
        last[producer] = index;
    }
}

}  // namespace

TEST(MainQueue, RunsTasksInPostOrderFromManyThreads) {
    constexpr int kProducers = 4, kEach = 500;
    Recorder recorder;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                // The value is computed when the task is created, because p and i have moved on or
                // are gone by the time it runs.
                mainQueue().async([&recorder, v = p * kEach + i] {
                    EXPECT_TRUE(isMainThread());
                    recorder.add(v);
                });
            }
        });
    }
    // The main thread runs no tasks while it waits here, so this would hang if async waited for
    // its task.
    for (auto& t : producers) {
        t.join();
    }
    // The tasks run inside this call, on this thread, until 4 * 500 = 2000 values are in.
    ASSERT_TRUE(runUntil([&] { return recorder.size() == kProducers * kEach; }, 30s));
    expectFifoPerProducer(recorder.values(), kProducers, kEach);
}

// Two tasks are queued when the first drain starts, and the third is posted during it. That drain
// therefore returns 2 and leaves the third to the next one, so a task that posts again cannot keep
// a single drain going.
TEST(MainQueue, DrainRunsOnlyWhatWasQueuedAtTheCall) {
    std::vector<int> order;
    mainQueue().async([&] {
        order.push_back(1);
        mainQueue().async([&] { order.push_back(3); });
    });
    mainQueue().async([&] { order.push_back(2); });
    EXPECT_EQ(drainMainQueue(), 2u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(drainMainQueue(), 1u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(drainMainQueue(), 0u);
}

TEST(MainQueue, SyncFromAnotherThreadRunsOnTheMainThread) {
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        mainQueue().sync([&] { ranOnMain = isMainThread(); });
        returned = true;
    });
    // The worker is blocked in sync until this thread runs its task, so pumping must come before
    // join; the other way round would deadlock.
    EXPECT_TRUE(runUntil([&] { return returned.load(); }, 30s));
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(isMainThread());
}

TEST(MainQueue, AThrowingTaskDoesNotStopTheQueue) {
    bool after = false;
    // The exception must not leave runUntil, and the task queued behind it must still run.
    mainQueue().async([] { throw std::runtime_error("boom"); });
    mainQueue().async([&] { after = true; });
    EXPECT_TRUE(runUntil([&] { return after; }, 10s));
}

TEST(RunUntil, TimesOutCleanlyAndReturnsFalse) {
    const auto start = std::chrono::steady_clock::now();
    // The condition never holds, so only the timeout can end this call.
    EXPECT_FALSE(runUntil([] { return false; }, 150ms));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 150ms);
    EXPECT_LT(took, 20s);  // generous: the machine may be loaded
    // The queue still works afterwards.
    bool ran = false;
    mainQueue().async([&] { ran = true; });
    EXPECT_TRUE(runUntil([&] { return ran; }, 10s));
}

TEST(RunUntil, ReturnsAsSoonAsAPostFromAnotherThreadSatisfiesIt) {
    // A plain bool is enough: the task that sets it and the condition that reads it both run on
    // the main thread.
    bool done = false;
    std::thread poster([&] {
        std::this_thread::sleep_for(50ms);
        mainQueue().async([&] { done = true; });
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(runUntil([&] { return done; }, 60s));
    // A limit well below the 60 s timeout tells an early return from a timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    poster.join();
}

// Nothing is posted here, so runUntil has to look at the condition again without a new task to
// prompt it.
TEST(RunUntil, SeesStateChangedByOtherThreadsWithoutAPost) {
    std::atomic<bool> flag{false};
    std::thread setter([&] {
        std::this_thread::sleep_for(30ms);
        flag = true;
    });
    EXPECT_TRUE(runUntil([&] { return flag.load(); }, 30s));
    setter.join();
}

TEST(SerialQueue, RunsTasksInPostOrder) {
    auto queue = makeSerialQueue("test.fifo");
    EXPECT_EQ(queue->label(), "test.fifo");
    constexpr int kProducers = 4, kEach = 500;
    Recorder recorder;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                queue->async([&recorder, v = p * kEach + i] { recorder.add(v); });
            }
        });
    }
    // All posts must be in before the sync below, or it would wait for only part of them.
    for (auto& t : producers) {
        t.join();
    }
    queue->sync([] {});  // everything posted before has run
    expectFifoPerProducer(recorder.values(), kProducers, kEach);
}

TEST(SerialQueue, NeverRunsTwoTasksAtOnce) {
    auto queue = makeSerialQueue("test.exclusive");
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> ran{0};
    int unguarded = 0;  // ThreadSanitizer reports a race here if tasks overlap
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p) {
        producers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                queue->async([&] {
                    // fetch_add returns the old value, so anything but 0 means another task is
                    // between this line and the fetch_sub.
                    if (inside.fetch_add(1) != 0) {
                        ++overlaps;
                    }
                    ++unguarded;
                    // Giving up the processor while inside makes an overlap more likely to show.
                    std::this_thread::yield();
                    inside.fetch_sub(1);
                    ++ran;
                });
            }
        });
    }
    for (auto& t : producers) {
        t.join();
    }
    queue->sync([] {});
    EXPECT_EQ(ran.load(), 800);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(unguarded, 800);
}

TEST(SerialQueue, SyncWaitsForEarlierTasksAndPassesOnExceptions) {
    auto queue = makeSerialQueue("test.sync");
    std::vector<int> order;  // touched only on the queue, read after sync
    // The short sleeps keep a backlog, so the sync is likely to be called while earlier tasks are
    // still waiting.
    for (int i = 0; i < 50; ++i) {
        queue->async([&order, i] {
            std::this_thread::sleep_for(100us);
            order.push_back(i);
        });
    }
    int seen = -1;
    queue->sync([&] { seen = static_cast<int>(order.size()); });
    EXPECT_EQ(seen, 50);

    // The exception thrown in the task reaches the caller of sync, and the queue must accept
    // another sync afterwards.
    EXPECT_THROW(queue->sync([] { throw std::runtime_error("inside"); }), std::runtime_error);
    bool still = false;
    queue->sync([&] { still = true; });
    EXPECT_TRUE(still);
}

TEST(SerialQueue, SyncFromInsideTheSameQueueRunsAtOnce) {
    auto queue = makeSerialQueue("test.reentrant");
    bool inner = false;
    // If the inner task were queued instead, it would wait for the outer one, which is itself
    // waiting for the inner: a deadlock.
    queue->sync([&] { queue->sync([&] { inner = true; }); });
    EXPECT_TRUE(inner);
}

TEST(SerialQueue, PendingTasksRunAfterTheLastReferenceIsDropped) {
    std::atomic<bool> ran{false};
    std::mutex gateMutex;
    std::condition_variable gateCv;
    bool open = false;
    {
        auto queue = makeSerialQueue("test.orphan");
        // This task holds the queue at the gate, so the next one is still pending when the only
        // local pointer to the queue goes away.
        queue->async([&] {
            std::unique_lock lock(gateMutex);
            gateCv.wait(lock, [&] { return open; });
        });
        queue->async([&] { ran = true; });
    }
    {
        // Setting the flag under the mutex keeps the waiting task from missing the change between
        // its check and its sleep.
        std::lock_guard lock(gateMutex);
        open = true;
    }
    gateCv.notify_all();
    EXPECT_TRUE(runUntil([&] { return ran.load(); }, 30s));
}

TEST(GlobalQueue, BlockedTasksDoNotStarveOthers) {
    // More mutually waiting tasks than cores: only a pool that grows finishes this.
    const int n = static_cast<int>(std::thread::hardware_concurrency()) + 4;
    std::mutex mutex;
    std::condition_variable cv;
    int arrived = 0;
    std::atomic<int> finished{0};
    for (int i = 0; i < n; ++i) {
        // No task can finish until all n have started, so all must be running at the same time.
        // With 8 hardware threads n is 12, split between two priorities.
        globalQueue(i % 2 ? Priority::Low : Priority::High).async([&] {
            std::unique_lock lock(mutex);
            ++arrived;
            cv.notify_all();
            cv.wait(lock, [&] { return arrived == n; });
            ++finished;
        });
    }
    EXPECT_TRUE(runUntil([&] { return finished.load() == n; }, 60s));
}

TEST(GlobalQueue, LabelsAndSyncRunOnTheCaller) {
    EXPECT_EQ(globalQueue().label(), "global.default");
    EXPECT_EQ(globalQueue(Priority::Background).label(), "global.background");
    EXPECT_NE(&globalQueue(Priority::High), &globalQueue(Priority::Low));
    const auto caller = std::this_thread::get_id();
    std::thread::id ranOn;
    // A sync on a global queue runs the task on the calling thread, unlike the main queue's sync.
    globalQueue(Priority::Low).sync([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, caller);
}

TEST(GlobalQueue, TasksRunOffTheMainThread) {
    std::atomic<int> offMain{0};
    for (int i = 0; i < 20; ++i) {
        // Only runs off the main thread are counted, so a single task on the main thread would
        // leave the count below 20 and time out.
        globalQueue(Priority::Background).async([&] {
            if (!isMainThread()) {
                ++offMain;
            }
        });
    }
    EXPECT_TRUE(runUntil([&] { return offMain.load() == 20; }, 30s));
}
