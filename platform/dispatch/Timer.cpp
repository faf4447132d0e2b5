#include "platform/dispatch/Timer.h"

#include <algorithm>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Internal.h"

namespace platform::dispatch {

namespace {

// A repeating timer of interval zero would fire on every drain forever.
constexpr std::chrono::milliseconds kMinimumRepeat{1};

}  // namespace

Timer::Timer(std::chrono::milliseconds interval, bool repeats, std::function<void()> fn)
    : interval_(repeats ? std::max(interval, kMinimumRepeat)
                        : std::max(interval, std::chrono::milliseconds::zero())),
      repeats_(repeats),
      fn_(std::move(fn)) {}

std::shared_ptr<Timer> Timer::scheduled(std::chrono::milliseconds interval, bool repeats,
                                        std::function<void()> fn) {
    struct Made : Timer {
        Made(std::chrono::milliseconds i, bool r, std::function<void()> f)
            : Timer(i, r, std::move(f)) {}
    };
    std::shared_ptr<Timer> timer = std::make_shared<Made>(interval, repeats, std::move(fn));
    std::lock_guard lock(timer->mutex_);
    timer->scheduleLocked(Clock::monotonic() + timer->interval_);
    return timer;
}

void Timer::invalidate() {
    std::function<void()> released;
    {
        std::lock_guard lock(mutex_);
        valid_ = false;
        ++generation_;
        released = std::move(fn_);
        fn_ = nullptr;
    }
    // `released` is destroyed here, outside the lock: its captures may own other timers.
}

bool Timer::isValid() const {
    std::lock_guard lock(mutex_);
    return valid_;
}

std::chrono::steady_clock::time_point Timer::fireDate() const {
    std::lock_guard lock(mutex_);
    return fireDate_;
}

void Timer::setFireDate(std::chrono::steady_clock::time_point date) {
    std::lock_guard lock(mutex_);
    if (valid_) {
        scheduleLocked(date);
    }
}

void Timer::fireIn(std::chrono::milliseconds delay) {
    setFireDate(Clock::monotonic() + std::max(delay, std::chrono::milliseconds::zero()));
}

void Timer::scheduleLocked(std::chrono::steady_clock::time_point date) {
    fireDate_ = date;
    const auto generation = ++generation_;
    // The entry on the main queue owns the timer, so a scheduled timer lives without its
    // creator; an entry made stale by a later schedule or by invalidate does nothing.
    detail::scheduleOnMain(
        date, [self = shared_from_this(), generation] { self->fireFromQueue(generation); });
}

void Timer::fireFromQueue(unsigned long generation) {
    std::function<void()> fn;
    {
        std::lock_guard lock(mutex_);
        if (!valid_ || generation != generation_) {
            return;
        }
        if (repeats_) {
            auto next = fireDate_ + interval_;
            const auto now = Clock::monotonic();
            if (next <= now) {
                // Skip the fire dates the main thread missed rather than firing in a burst.
                const auto missed = (now - next) / interval_ + 1;
                next += missed * interval_;
            }
            scheduleLocked(next);
            fn = fn_;
        } else {
            valid_ = false;
            fn = std::move(fn_);
            fn_ = nullptr;
        }
    }
    detail::runTask(fn, "a main-queue timer");
}

}  // namespace platform::dispatch
