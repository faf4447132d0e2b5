#include "macos/kit/XTimer.h"

#include <chrono>

#include "platform/dispatch/Dispatch.h"

namespace {

// The interval as the main queue takes it; fractions of a millisecond are dropped.
std::chrono::milliseconds delayOf(double seconds) {
    if (!(seconds > 0)) {
        return std::chrono::milliseconds::zero();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(seconds));
}

}  // namespace

std::shared_ptr<XTimer> XTimer::scheduledTimerWithTimeInterval(double ti,
                                                               std::weak_ptr<void> target,
                                                               Selector selector, std::any userInfo,
                                                               bool repeats) {
    auto timer = std::make_shared<XTimer>();
    timer->ti_ = ti;
    timer->atarget_ = std::move(target);
    timer->aSelector_ = std::move(selector);
    timer->userInfo_ = std::move(userInfo);
    if (repeats) {
        timer->repeatSelector();
    } else {
        // A one-shot timer keeps its target and argument until it has fired; pausing or
        // invalidating the timer does not touch it.
        auto strongTarget = timer->atarget_.lock();
        platform::dispatch::after(
            delayOf(ti), platform::dispatch::mainQueue(),
            [strongTarget, selector = timer->aSelector_, info = timer->userInfo()] {
                platform::dispatch::mainQueue().async([strongTarget, selector, info] {
                    if (strongTarget && selector) {
                        selector(strongTarget, info);
                    }
                });
            });
    }
    return timer;
}

void XTimer::repeatSelector() {
    // The pending tick keeps the timer alive, so a running loop needs no owner.
    platform::dispatch::after(delayOf(ti_), platform::dispatch::mainQueue(),
                              [self = shared_from_this()] { self->tick(); });
}

void XTimer::tick() {
    if (yesOrNo_) {
        callTarget();
    }
    if (isValid_) {
        repeatSelector();
    }
}

void XTimer::callTarget() {
    auto target = atarget_.lock();
    if (!target || !aSelector_) {
        return;
    }
    platform::dispatch::mainQueue().async([target = std::move(target), selector = aSelector_,
                                           info = userInfo()] { selector(target, info); });
}

std::any XTimer::userInfo() const {
    std::lock_guard guard(userInfoMutex_);
    return userInfo_;
}

void XTimer::setUserInfo(std::any info) {
    std::lock_guard guard(userInfoMutex_);
    userInfo_ = std::move(info);
}
