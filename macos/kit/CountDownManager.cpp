/*
 * Runs a countdown from a repeating one-second timer: a tick either reports the seconds left and
 * is counted or, when the count has reached the length, pauses the timer and completes. The
 * factories call initO after the shared pointer exists, because weak_from_this is empty before
 * that.
 */
#include "macos/kit/CountDownManager.h"

#include <mutex>

CountDownCore::~CountDownCore() {
    if (timer_) {
        timer_->stop();
        timer_->invalidate();
    }
}

void CountDownCore::initO() {
    currentCount_ = 0;
    // The timer gets only a weak reference to the countdown, so this argument does not keep it
    // alive.
    timer_ = XTimer::scheduledTimerWithTimeInterval(
        1.0, std::weak_ptr<void>(weak_from_this()),
        [](const std::shared_ptr<void>& target, const std::any&) {
            static_cast<CountDownCore*>(target.get())->TimerSelector();
        },
        {}, true);
    timer_->stop();
}

void CountDownCore::beginCountDown(std::int64_t seconds, ProcessBlock process,
                                   CompletionBlock completion) {
    processBlock_ = std::move(process);
    completionBlock_ = std::move(completion);
    allCount_ = seconds;
    if (timer_) {
        timer_->reStart();
    }
}

void CountDownCore::TimerSelector() {
    // With a length of 3, three ticks report 3, 2 and 1 and the fourth completes; with 0 the first
    // tick completes.
    if (currentCount_ < allCount_) {
        if (processBlock_) {
            // A copy: the callback may start a new countdown and replace itself.
            auto process = processBlock_;
            process(allCount_ - currentCount_);
        }
        ++currentCount_;
    } else if (completionBlock_) {
        // Paused before the callback, so that a countdown begun inside it is not stopped again.
        if (timer_) {
            timer_->stop();
        }
        auto completion = completionBlock_;
        completion();
        // Cleared after the callback: beginCountDown keeps the old count, and a countdown begun
        // inside the callback must start from its full length.
        currentCount_ = 0;
    }
}

void CountDownCore::cancelCountDown() {
    if (timer_) {
        timer_->stop();
    }
    currentCount_ = 0;
    allCount_ = 0;
}

CountDownManager& CountDownManager::sharedManager() {
    static std::once_flag once;
    static std::shared_ptr<CountDownManager> shared;
    std::call_once(once, [] {
        shared = std::shared_ptr<CountDownManager>(new CountDownManager());
        shared->initO();
    });
    return *shared;
}

void CountDownManager::cancel() {
    sharedManager().cancelCountDown();
}

std::shared_ptr<CountDownInstance> CountDownInstance::init() {
    auto instance = std::shared_ptr<CountDownInstance>(new CountDownInstance());
    instance->initO();
    return instance;
}
