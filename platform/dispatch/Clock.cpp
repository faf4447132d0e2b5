/*
 * Keeps one process-wide clock slot and answers time reads from it, falling back to the real
 * clocks while the slot is null. Replacing the clock or moving a manual one ends in
 * `dispatch::detail::clockChanged`, so sleeping schedulers recompute their waits. Locks nest in
 * one order: scheduler mutex, slot mutex, then the manual clock's own.
 */
#include "platform/dispatch/Clock.h"

#include "platform/dispatch/Internal.h"

namespace platform {

namespace {

std::mutex& currentMutex() {
    static std::mutex mutex;
    return mutex;
}

Clock*& currentSlot() {
    static Clock* clock = nullptr;
    return clock;
}

}  // namespace

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

Clock& Clock::current() {
    std::lock_guard lock(currentMutex());
    Clock* clock = currentSlot();
    return clock ? *clock : system();
}

void Clock::setCurrent(Clock* clock) {
    {
        std::lock_guard lock(currentMutex());
        currentSlot() = clock;
    }
    // Called after the slot lock is released: schedulers read `Clock::monotonic()` while holding
    // their own mutex, so notifying under the lock could deadlock.
    dispatch::detail::clockChanged();
}

std::chrono::system_clock::time_point Clock::wall() {
    std::lock_guard lock(currentMutex());
    Clock* clock = currentSlot();
    return clock ? clock->wallNow() : std::chrono::system_clock::now();
}

std::chrono::steady_clock::time_point Clock::monotonic() {
    std::lock_guard lock(currentMutex());
    Clock* clock = currentSlot();
    // The reading is taken under the slot lock, so `setCurrent` cannot return while the old clock
    // is still being read.
    return clock ? clock->monotonicNow() : std::chrono::steady_clock::now();
}

void Clock::notifyChanged() {
    dispatch::detail::clockChanged();
}

std::chrono::system_clock::time_point SystemClock::wallNow() const {
    return std::chrono::system_clock::now();
}

std::chrono::steady_clock::time_point SystemClock::monotonicNow() const {
    return std::chrono::steady_clock::now();
}

ManualClock::ManualClock() : ManualClock(std::chrono::system_clock::now()) {}

ManualClock::ManualClock(std::chrono::system_clock::time_point wallStart)
    : wall_(wallStart), monotonic_(std::chrono::steady_clock::now()) {}

std::chrono::system_clock::time_point ManualClock::wallNow() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

std::chrono::steady_clock::time_point ManualClock::monotonicNow() const {
    std::lock_guard lock(mutex_);
    return monotonic_;
}

void ManualClock::advance(std::chrono::steady_clock::duration by) {
    // A negative step counts as zero: `advance(-5ms)` moves neither reading but still notifies.
    if (by < by.zero()) {
        by = by.zero();  // monotonic time never runs backwards
    }
    {
        std::lock_guard lock(mutex_);
        monotonic_ += by;
        wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
    }
    notifyChanged();
}

void ManualClock::setWall(std::chrono::system_clock::time_point wall) {
    {
        std::lock_guard lock(mutex_);
        wall_ = wall;
    }
    // Monotonic deadlines are unaffected; woken schedulers find the same time left.
    notifyChanged();
}

ScopedClock::ScopedClock(Clock& clock) {
    {
        std::lock_guard lock(currentMutex());
        previous_ = currentSlot();
    }
    Clock::setCurrent(&clock);
}

ScopedClock::~ScopedClock() {
    // A null `previous_` brings back the system clock; nested scopes must end in reverse order.
    Clock::setCurrent(previous_);
}

}  // namespace platform
