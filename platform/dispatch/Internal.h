#pragma once
// Shared between the sources of platform/dispatch only.

#include <chrono>
#include <functional>

namespace platform::dispatch::detail {

// Queues `fn` on the main queue once the current clock reaches `deadline`.
void scheduleOnMain(std::chrono::steady_clock::time_point deadline, std::function<void()> fn);
// The current clock was replaced or jumped: every scheduler looks at its deadlines again.
void clockChanged();

// Runs a task, logging (never passing on) what it throws.
void runTask(const std::function<void()>& fn, const char* where) noexcept;

// Storage for objects that live until the process ends and are never destroyed, so that
// threads still running at exit never meet a destroyed queue.
template <typename T>
class Immortal {
  public:
    template <typename... Args>
    explicit Immortal(Args&&... args) {
        new (storage_) T(std::forward<Args>(args)...);
    }
    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

  private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace platform::dispatch::detail
