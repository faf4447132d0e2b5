// The repeating timer and the countdowns, on the program's virtual clock.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "KitTestEnv.h"
#include "macos/kit/CountDownManager.h"
#include "macos/kit/XTimer.h"

namespace {

using namespace std::chrono_literals;

// A target that records the virtual times (ms since the test began) of its calls.
struct Recorder {
    // Times count from the moment the recorder is made, so tests create it right before the timer.
    std::chrono::steady_clock::time_point start = kitClock().monotonicNow();
    std::vector<long> calls;
    std::vector<std::any> infos;
    void fire(const std::any& info) {
        calls.push_back(static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(kitClock().monotonicNow() - start)
                .count()));
        infos.push_back(info);
    }
};

class XTimerTest : public ::testing::Test {
  protected:
    // The virtual clock is shared by the whole program, so work left by an earlier test is drained
    // before a new timer starts.
    void SetUp() override { drainAll(); }
};

TEST_F(XTimerTest, RepeatingTimerCallsEveryIntervalWithItsArgument) {
    auto target = std::make_shared<Recorder>();
    auto timer =
        XTimer::scheduledTimerWithTimeInterval(0.7, target, &Recorder::fire, std::any(42), true);
    // Ticks fall at 700, 1400 and 2100 ms; the next, at 2800, lies beyond the 2200 ms advanced.
    advance(2200ms);
    EXPECT_EQ(target->calls, (std::vector<long>{700, 1400, 2100}));
    ASSERT_FALSE(target->infos.empty());
    EXPECT_EQ(std::any_cast<int>(target->infos[0]), 42);
    timer->invalidate();
    // An invalidated timer ends at its next tick, so the clock is moved past one more interval to
    // keep the loop out of the next test.
    advance(1000ms);
}

// Stopping mutes the ticks without moving them. The restart comes at 1000 ms and the next call at
// 1400, the second multiple of 700, and not at 1700, a full interval after the restart.
TEST_F(XTimerTest, StopAndRestartKeepTheRhythm) {
    auto target = std::make_shared<Recorder>();
    auto timer = XTimer::scheduledTimerWithTimeInterval(0.7, target, &Recorder::fire, {}, true);
    advance(200ms);
    timer->stop();
    advance(800ms);  // the tick at 0.7 s calls nothing
    EXPECT_TRUE(target->calls.empty());
    timer->reStart();
    advance(500ms);
    EXPECT_EQ(target->calls, (std::vector<long>{1400}));
    timer->invalidate();
    advance(1000ms);
}

// After the call at 500 ms the timer is invalidated at 600. The tick already waiting for 1000
// still calls the target, and then the loop ends.
TEST_F(XTimerTest, InvalidateLetsThePendingTickCallOnceMore) {
    auto target = std::make_shared<Recorder>();
    std::weak_ptr<XTimer> weak;
    {
        auto timer = XTimer::scheduledTimerWithTimeInterval(0.5, target, &Recorder::fire, {}, true);
        weak = timer;
        advance(600ms);
        timer->invalidate();
    }
    advance(3000ms);
    EXPECT_EQ(target->calls, (std::vector<long>{500, 1000}));
    // The loop has ended, so nothing keeps the timer any more.
    EXPECT_TRUE(weak.expired());
}

TEST_F(XTimerTest, InvalidateWhileStoppedCallsNothingMore) {
    auto target = std::make_shared<Recorder>();
    auto timer = XTimer::scheduledTimerWithTimeInterval(0.5, target, &Recorder::fire, {}, true);
    advance(600ms);
    timer->stop();
    // The timer is stopped first, so the tick pending at 1000 ms finds it muted and the last call
    // seen after a plain invalidate does not come.
    timer->invalidate();
    advance(2000ms);
    EXPECT_EQ(target->calls, (std::vector<long>{500}));
}

TEST_F(XTimerTest, ReleasedTargetIsNotCalledAndTheLoopRunsOn) {
    auto target = std::make_shared<Recorder>();
    // The counter lives apart from the target, so it can still be read once the target is gone.
    auto calls = std::make_shared<int>(0);
    std::weak_ptr<XTimer> weak;
    {
        auto timer = XTimer::scheduledTimerWithTimeInterval(
            0.5, std::weak_ptr<void>(target),
            [calls](const std::shared_ptr<void>&, const std::any&) { ++*calls; }, {}, true);
        weak = timer;
    }
    advance(600ms);
    EXPECT_EQ(*calls, 1);
    // This drops the last owner. The timer holds the target weakly, so later ticks find nothing to
    // call, but they go on.
    target.reset();
    advance(2000ms);
    EXPECT_EQ(*calls, 1);
    // The timer is held by its own loop, without owner or target.
    auto timer = weak.lock();
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->atarget(), nullptr);
    // No owner is left to end the loop, so it is invalidated through the locked pointer; otherwise
    // it would tick on into later tests.
    timer->invalidate();
    advance(1000ms);
}

// A one-shot timer owns its target, unlike a repeating one: the recorder outlives the test's own
// reference until the call at 1500 ms.
TEST_F(XTimerTest, OneShotFiresOnceAndKeepsItsTarget) {
    auto target = std::make_shared<Recorder>();
    // The raw pointer allows a look at the calls without adding an owner, which would hide whether
    // the timer keeps the target alive.
    auto* raw = target.get();
    auto timer = XTimer::scheduledTimerWithTimeInterval(1.5, target, &Recorder::fire,
                                                        std::string("x"), false);
    std::weak_ptr<Recorder> weakTarget = target;
    target.reset();
    timer->stop();  // does not touch a one-shot timer
    EXPECT_FALSE(weakTarget.expired());
    advance(1400ms);
    EXPECT_TRUE(raw->calls.empty());
    // A strong reference is taken before the shot, since the timer need not hold the target after
    // it and the result has to be read then.
    auto keep = weakTarget.lock();
    advance(2000ms);
    ASSERT_TRUE(keep);
    EXPECT_EQ(keep->calls, (std::vector<long>{1500}));
}

// --- countdowns

struct CountLog {
    std::vector<std::pair<long, std::int64_t>> reports;  // (ms, seconds left)
    std::vector<long> completions;
    std::chrono::steady_clock::time_point start = kitClock().monotonicNow();
    long now() const {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(kitClock().monotonicNow() - start)
                .count());
    }
    CountDownCore::ProcessBlock process() {
        // Both callbacks keep a bare pointer to this log, so the log has to outlive any tick that
        // can still call them.
        return [this](std::int64_t left) { reports.emplace_back(now(), left); };
    }
    CountDownCore::CompletionBlock completion() {
        return [this] { completions.push_back(now()); };
    }
};

// Each test gets a countdown of its own; cancelling and draining afterwards keeps its ticks out of
// the next test.
class CountDownTest : public ::testing::Test {
  protected:
    void SetUp() override {
        drainAll();
        countdown_ = CountDownInstance::init();
    }
    void TearDown() override {
        countdown_->cancel();
        drainAll();
    }
    std::shared_ptr<CountDownInstance> countdown_;
};

// The log starts 300 ms after the countdown was created, so the tick at 1000 ms is 700 on its
// scale. The reports say 3, 2 and 1; zero is never reported, and the next tick completes instead.
TEST_F(CountDownTest, ReportsEachSecondThenCompletesOneSecondAfterTheLast) {
    advance(300ms);  // the rhythm started at creation: ticks at 1.0 s, 2.0 s, ...
    CountLog log;
    // Cancelling first sets the count to zero, so the new countdown starts at its full length.
    countdown_->cancel();
    countdown_->beginCountDown(3, log.process(), log.completion());
    advance(6000ms);
    EXPECT_EQ(log.reports,
              (std::vector<std::pair<long, std::int64_t>>{{700, 3}, {1700, 2}, {2700, 1}}));
    EXPECT_EQ(log.completions, (std::vector<long>{3700}));
    EXPECT_FALSE(countdown_->timer()->yesOrNo());  // paused again
    EXPECT_EQ(countdown_->currentCount(), 0);
    // Completion clears the count but leaves the total at 3, whereas cancel sets both to zero.
    EXPECT_EQ(countdown_->allCount(), 3);
}

TEST_F(CountDownTest, CancelStopsReportsAndCompletion) {
    CountLog log;
    countdown_->beginCountDown(5, log.process(), log.completion());
    advance(2000ms);
    ASSERT_EQ(log.reports.size(), 2u);
    countdown_->cancel();
    advance(8000ms);
    EXPECT_EQ(log.reports.size(), 2u);
    EXPECT_TRUE(log.completions.empty());
    EXPECT_EQ(countdown_->currentCount(), 0);
    EXPECT_EQ(countdown_->allCount(), 0);
}

// Twenty ticks report 60 down to 41 and leave the count at 20. A new start replaces the total and
// the callbacks but not the count, so the next report is 600 - 20 = 580.
TEST_F(CountDownTest, NewStartWithoutCancelContinuesTheCount) {
    CountLog log;
    countdown_->beginCountDown(60, log.process(), log.completion());
    advance(20000ms);
    ASSERT_EQ(log.reports.size(), 20u);
    EXPECT_EQ(log.reports.back().second, 41);
    CountLog second;
    countdown_->beginCountDown(600, second.process(), second.completion());
    advance(1000ms);
    ASSERT_EQ(second.reports.size(), 1u);
    EXPECT_EQ(second.reports[0].second, 580);
    EXPECT_EQ(log.reports.size(), 20u);  // the old callbacks were replaced
}

// Even with nothing to count, completion waits for a tick and is not called from within
// beginCountDown.
TEST_F(CountDownTest, ZeroSecondsCompletesAtTheFirstTick) {
    CountLog log;
    countdown_->beginCountDown(0, log.process(), log.completion());
    advance(1000ms);
    EXPECT_TRUE(log.reports.empty());
    EXPECT_EQ(log.completions.size(), 1u);
}

// Without a completion callback the end is not acted on: the count stays at 2 and the timer is not
// paused, though four more ticks pass.
TEST_F(CountDownTest, WithoutCompletionTheCountdownIdlesAtTheEnd) {
    CountLog log;
    countdown_->beginCountDown(2, log.process(), nullptr);
    advance(6000ms);
    EXPECT_EQ(log.reports.size(), 2u);
    EXPECT_EQ(countdown_->currentCount(), 2);
    EXPECT_TRUE(countdown_->timer()->yesOrNo());  // still resumed, ticking to no effect
}

TEST_F(CountDownTest, SharedCountdownIsCancelledByTheClassOperation) {
    CountLog log;
    CountDownManager::sharedManager().beginCountDown(10, log.process(), log.completion());
    advance(3000ms);
    EXPECT_EQ(log.reports.size(), 3u);
    // The class operation acts on the one shared countdown, which outlives this test; without it,
    // later ticks would call into a log that is gone.
    CountDownManager::cancel();
    advance(3000ms);
    EXPECT_EQ(log.reports.size(), 3u);
    EXPECT_EQ(CountDownManager::sharedManager().currentCount(), 0);
    EXPECT_EQ(&CountDownManager::sharedManager(), &CountDownManager::sharedManager());
}

}  // namespace
