#pragma once
// The program's notion of "now": wall time for display and stored dates, monotonic time for
// deadlines. Everything that schedules by time (main-queue `after`, `Timer`, the background
// timer of `after` on other queues) asks `Clock::current()`, so tests can install a
// `ManualClock` and move time forward by hand instead of sleeping.

#include <chrono>
#include <mutex>

namespace platform {

class Clock {
  public:
    virtual ~Clock() = default;

    virtual std::chrono::system_clock::time_point wallNow() const = 0;
    virtual std::chrono::steady_clock::time_point monotonicNow() const = 0;

    // The clock in use (the system clock unless a test installed another one).
    static Clock& current();
    // Installs `clock` (nullptr restores the system clock). The clock must stay alive while it
    // is installed; once this returns, no thread of platform/dispatch reads the old clock.
    static void setCurrent(Clock* clock);
    static Clock& system();

    // Reads of the current clock that are safe against a concurrent `setCurrent`.
    static std::chrono::system_clock::time_point wall();
    static std::chrono::steady_clock::time_point monotonic();

  protected:
    // A clock whose time jumps calls this so sleeping schedulers look again.
    static void notifyChanged();
};

class SystemClock final : public Clock {
  public:
    std::chrono::system_clock::time_point wallNow() const override;
    std::chrono::steady_clock::time_point monotonicNow() const override;
};

// A clock that only moves when told to. It starts at the real time of its creation (or at the
// given wall time); `advance` moves both readings, `setWall` only the wall reading.
class ManualClock final : public Clock {
  public:
    ManualClock();
    explicit ManualClock(std::chrono::system_clock::time_point wallStart);

    std::chrono::system_clock::time_point wallNow() const override;
    std::chrono::steady_clock::time_point monotonicNow() const override;

    void advance(std::chrono::steady_clock::duration by);
    void setWall(std::chrono::system_clock::time_point wall);

  private:
    mutable std::mutex mutex_;
    std::chrono::system_clock::time_point wall_;
    std::chrono::steady_clock::time_point monotonic_;
};

// Installs a clock for the lifetime of the object and restores the previous one after.
class ScopedClock {
  public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

  private:
    Clock* previous_;
};

}  // namespace platform
