/*
 * Checks the delivery and removal rules of NotificationCenter: post runs the handlers on the
 * calling thread, in the order they were added, and returns when they are done. Several tests
 * change the center from inside a handler, by removing, adding or posting. Two tests with threads
 * check that once removeObserver has returned, the handler is neither running nor called again.
 * Apart from the shared-instance check, each test has a center of its own, so no observers carry
 * over.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(NotificationCenter, DeliversNameObjectAndUserInfoToObserversOfThatNameInOrder) {
    NotificationCenter center;
    std::vector<std::string> calls;
    center.addObserver("camera.changed", [&](const Notification& note) {
        EXPECT_EQ(note.name, "camera.changed");
        EXPECT_EQ(std::any_cast<std::string>(note.object), "cam-1");
        EXPECT_EQ(std::any_cast<int>(note.userInfo.at("state")), 3);
        calls.push_back("first");
    });
    center.addObserver("other", [&](const Notification&) { calls.push_back("other"); });
    center.addObserver("camera.changed", [&](const Notification&) { calls.push_back("second"); });

    // The text is wrapped in std::string because std::any keeps the exact type. A bare literal
    // would be held as a const char pointer, and the any_cast in the first handler would throw.
    center.post("camera.changed", std::string("cam-1"), {{"state", 3}});
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));

    calls.clear();
    center.post("nobody.listens");
    EXPECT_TRUE(calls.empty());
}

TEST(NotificationCenter, HandlerRunsOnThePostingThreadBeforePostReturns) {
    NotificationCenter center;
    std::thread::id seen;
    center.addObserver("n", [&](const Notification&) { seen = std::this_thread::get_id(); });
    std::thread::id poster;
    std::thread worker([&] {
        poster = std::this_thread::get_id();
        center.post("n");
        EXPECT_EQ(seen, poster);  // already delivered when post returned
    });
    // join makes the worker's writes to seen and poster visible here, so plain variables are
    // enough.
    worker.join();
    EXPECT_EQ(seen, poster);
}

TEST(NotificationCenter, ObserverRemovingItselfWhilePostedIsCalledOnceAndNeverAgain) {
    NotificationCenter center;
    int calls = 0;
    // Declared before the handler, which captures it by reference and reads it only when posted,
    // after the assignment has filled it in.
    ObserverToken self;
    self = center.addObserver("n", [&](const Notification&) {
        ++calls;
        // This removal runs inside the delivery it ends. If it waited for running handlers on its
        // own thread too, it would wait for itself forever.
        center.removeObserver(self);
    });
    int others = 0;
    center.addObserver("n", [&](const Notification&) { ++others; });
    center.post("n");
    center.post("n");
    EXPECT_EQ(calls, 1);
    // The second observer gets both posts, so the first one's removal in mid-delivery must not
    // make post skip its neighbour.
    EXPECT_EQ(others, 2);
}

TEST(NotificationCenter, ObserverRemovedByAnEarlierHandlerOfTheSamePostIsSkipped) {
    NotificationCenter center;
    ObserverToken later;
    int laterCalls = 0;
    // later is still an invalid token at this point; the handler sees the real one because it
    // captures by reference.
    center.addObserver("n", [&](const Notification&) { center.removeObserver(later); });
    later = center.addObserver("n", [&](const Notification&) { ++laterCalls; });
    center.post("n");
    // Working through a list fixed at the start of post is not enough: each observer must still be
    // registered when its turn comes.
    EXPECT_EQ(laterCalls, 0);
}

TEST(NotificationCenter, ObserverAddedDuringAPostIsCalledFromTheNextPostOn) {
    NotificationCenter center;
    int added = 0;
    // Without this flag every post would add one more observer.
    bool once = false;
    center.addObserver("n", [&](const Notification&) {
        if (!once) {
            once = true;
            center.addObserver("n", [&](const Notification&) { ++added; });
        }
    });
    center.post("n");
    EXPECT_EQ(added, 0);
    center.post("n");
    EXPECT_EQ(added, 1);
}

TEST(NotificationCenter, HandlerMayPostAnotherNotification) {
    NotificationCenter center;
    std::vector<std::string> order;
    center.addObserver("outer", [&](const Notification&) {
        order.push_back("outer");
        // The inner post is delivered in full before this call returns, so post must be able to
        // enter itself on the same thread.
        center.post("inner");
        order.push_back("outer-done");
    });
    center.addObserver("inner", [&](const Notification&) { order.push_back("inner"); });
    center.post("outer");
    EXPECT_EQ(order, (std::vector<std::string>{"outer", "inner", "outer-done"}));
}

TEST(NotificationCenter, RemovingAnUnknownOrInvalidTokenIsHarmless) {
    NotificationCenter center;
    int calls = 0;
    auto token = center.addObserver("n", [&](const Notification&) { ++calls; });
    center.removeObserver(ObserverToken{});
    center.removeObserver(token);
    center.removeObserver(token);
    center.post("n");
    EXPECT_EQ(calls, 0);
}

// An owner that removes its observer may free what the handler uses at once:
// removal from another thread waits for a delivery that is still running.
TEST(NotificationCenter, RemovalFromAnotherThreadWaitsForARunningHandler) {
    NotificationCenter center;
    std::promise<void> entered;
    std::promise<void> release;
    auto releaseFuture = release.get_future().share();
    std::atomic<bool> handlerFinished{false};
    auto token = center.addObserver("n", [&](const Notification&) {
        entered.set_value();
        releaseFuture.wait();
        handlerFinished = true;
    });
    std::thread poster([&] { center.post("n"); });
    // Removal must start while the handler is inside. If it came first, it would have nothing to
    // wait for and the handler might never run.
    entered.get_future().wait();

    std::atomic<bool> removed{false};
    bool finishedWhenRemoved = false;
    std::thread remover([&] {
        center.removeObserver(token);
        finishedWhenRemoved = handlerFinished.load();
        removed = true;
    });
    // Gives a removal that does not wait the time to return and be noticed. A slow machine can
    // hide such an error but cannot make a correct center fail.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(removed.load()) << "removeObserver returned while the handler was running";
    // Must come before the joins, because the poster and the remover both wait for the handler to
    // end.
    release.set_value();
    remover.join();
    poster.join();
    EXPECT_TRUE(finishedWhenRemoved);
}

TEST(NotificationCenter, ConcurrentPostsAddsAndRemovalsNeverCallARemovedHandler) {
    NotificationCenter center;
    std::atomic<bool> stop{false};
    std::atomic<int> lateCalls{0};
    std::atomic<long> delivered{0};

    std::vector<std::thread> posters;
    for (int i = 0; i < 4; ++i) {
        posters.emplace_back([&] {
            while (!stop) {
                center.post("tick");
            }
        });
    }
    std::vector<std::thread> churners;
    for (int i = 0; i < 3; ++i) {
        churners.emplace_back([&] {
            for (int round = 0; round < 300; ++round) {
                // The handler shares ownership of the flag, so even a call that comes too late
                // finds it alive. It turns true only after removeObserver has returned, so a
                // handler that reads true was called after its removal.
                auto gone = std::make_shared<std::atomic<bool>>(false);
                auto token = center.addObserver("tick", [&, gone](const Notification&) {
                    if (*gone) {
                        ++lateCalls;
                    }
                    ++delivered;
                });
                std::this_thread::yield();
                center.removeObserver(token);
                *gone = true;
            }
        });
    }
    for (auto& t : churners) {
        t.join();
    }
    // Set only after the churners are done, so that posts compete with adds and removals to the
    // last round.
    stop = true;
    for (auto& t : posters) {
        t.join();
    }
    EXPECT_EQ(lateCalls.load(), 0);
}

TEST(NotificationCenter, DefaultCenterIsOneSharedInstance) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

}  // namespace
}  // namespace platform
