#pragma once
// Seconds countdowns on the main queue. `CountDownManager` is the one shared countdown (the live
// view's); `CountDownInstance` is one per owner (each quad tile). Both report the seconds left
// once a second through `processBlock` and call `completionBlock` one second after the report
// of 1. Their 1.0 s `XTimer` is made once and only paused and resumed, so a start lands on the
// running rhythm: the first report comes 0 to 1 s after `beginCountDown`.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "macos/kit/XTimer.h"

class CountDownCore : public std::enable_shared_from_this<CountDownCore> {
  public:
    using ProcessBlock = std::function<void(std::int64_t secondsLeft)>;
    using CompletionBlock = std::function<void()>;

    // A released countdown ends its loop: nothing else would ever call it again.
    virtual ~CountDownCore();

    // Makes the paused 1.0 s timer; called once by the factories.
    void initO();
    // Replaces both callbacks, sets the length and resumes the timer; the ticks counted so far
    // are kept, so a new start without `cancel` continues from them.
    void beginCountDown(std::int64_t seconds, ProcessBlock process, CompletionBlock completion);
    // One tick of the countdown.
    void TimerSelector();

    const ProcessBlock& processBlock() const { return processBlock_; }
    void setProcessBlock(ProcessBlock block) { processBlock_ = std::move(block); }
    const CompletionBlock& completionBlock() const { return completionBlock_; }
    void setCompletionBlock(CompletionBlock block) { completionBlock_ = std::move(block); }
    std::int64_t allCount() const { return allCount_; }
    void setAllCount(std::int64_t count) { allCount_ = count; }
    std::int64_t currentCount() const { return currentCount_; }
    void setCurrentCount(std::int64_t count) { currentCount_ = count; }
    const std::shared_ptr<XTimer>& timer() const { return timer_; }
    void setTimer(std::shared_ptr<XTimer> timer) { timer_ = std::move(timer); }

  protected:
    CountDownCore() = default;
    // Pauses the timer and clears both counts; the callbacks stay.
    void cancelCountDown();

  private:
    ProcessBlock processBlock_;
    CompletionBlock completionBlock_;
    std::int64_t allCount_ = 0;
    std::int64_t currentCount_ = 0;
    std::shared_ptr<XTimer> timer_;
};

class CountDownManager : public CountDownCore {
  public:
    static CountDownManager& sharedManager();
    // Cancels the shared countdown.
    static void cancel();

  private:
    CountDownManager() = default;
};

class CountDownInstance : public CountDownCore {
  public:
    static std::shared_ptr<CountDownInstance> init();
    void cancel() { cancelCountDown(); }

  private:
    CountDownInstance() = default;
};
