#pragma once
// A timer on the main queue, fired by whatever drains it (the Qt event loop, `runUntil`,
// `drainMainQueue`). While scheduled and valid, the main queue keeps it alive, so a caller may
// drop its pointer; `invalidate` stops it for good and releases the function at once.
// Deadlines follow `platform::Clock`.
//
// A repeating timer keeps its rhythm: the next fire date is the previous one plus the interval,
// and fire dates missed while the main thread was busy are skipped, not caught up.
// `invalidate` called on the main thread guarantees the function never runs again; called on
// another thread, a firing already under way still completes.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace platform::dispatch {

class Timer : public std::enable_shared_from_this<Timer> {
  public:
    static std::shared_ptr<Timer> scheduled(std::chrono::milliseconds interval, bool repeats,
                                            std::function<void()> fn);

    void invalidate();
    bool isValid() const;

    bool repeats() const { return repeats_; }
    std::chrono::milliseconds interval() const { return interval_; }
    std::chrono::steady_clock::time_point fireDate() const;
    // Moves the next firing; a valid timer only.
    void setFireDate(std::chrono::steady_clock::time_point date);
    void fireIn(std::chrono::milliseconds delay);

  protected:
    Timer(std::chrono::milliseconds interval, bool repeats, std::function<void()> fn);

  private:
    void scheduleLocked(std::chrono::steady_clock::time_point date);
    void fireFromQueue(unsigned long generation);

    const std::chrono::milliseconds interval_;
    const bool repeats_;
    mutable std::mutex mutex_;
    std::function<void()> fn_;
    bool valid_ = true;
    unsigned long generation_ = 0;
    std::chrono::steady_clock::time_point fireDate_;
};

}  // namespace platform::dispatch

namespace platform {
using dispatch::Timer;
}
