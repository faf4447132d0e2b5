#pragma once
// Work queues of the program.
//
// - The main queue runs tasks one at a time, in the order they were posted, on the main thread.
//   In programs the Qt event loop drains it (platform/ui installs the pump); in tests and tools
//   `runUntil` or `drainMainQueue` do. Its delayed tasks and timers follow `platform::Clock`.
// - Global queues run tasks concurrently on a shared pool of threads that grows when every
//   thread is busy (so a task that blocks never starves the others). Higher priorities are taken
//   from the pool first.
// - Serial queues run their tasks one at a time, in order, on pool threads.
//
// An exception thrown by a task is caught and logged to standard error; it never ends a thread.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::dispatch {

class Queue : public std::enable_shared_from_this<Queue> {
  public:
    virtual ~Queue() = default;

    // Runs `fn` later on this queue; returns at once. Safe from any thread.
    virtual void async(std::function<void()> fn) = 0;
    // Runs `fn` on this queue and waits for it to finish. On a serial queue it runs after every
    // task posted before it; called from a task of the same queue it runs at once instead of
    // deadlocking. On the main queue it must not be called from the main thread (it runs at once
    // there). An exception thrown by `fn` is passed on to the caller.
    virtual void sync(std::function<void()> fn) = 0;
    virtual const std::string& label() const = 0;
};

Queue& mainQueue();
// True on the thread that owns the main queue: the process's first thread.
bool isMainThread();

enum class Priority { High, Default, Low, Background };
Queue& globalQueue(Priority priority = Priority::Default);

std::shared_ptr<Queue> makeSerialQueue(std::string label);

// Runs `fn` on `queue` once `delay` has passed on the monotonic clock of `platform::Clock`.
// A serial queue is kept alive until then.
void after(std::chrono::milliseconds delay, Queue& queue, std::function<void()> fn);

// Drains the main queue (and its due timers) on the calling thread until `done()` holds or
// `timeout` of real time has passed; returns `done()`.
bool runUntil(std::function<bool()> done, std::chrono::milliseconds timeout);
// Runs the main-queue tasks queued and the timers due at the time of the call (tasks that
// those post wait for the next call); returns how many ran.
size_t drainMainQueue();

// For event-loop integration (platform/ui): `waker` is called from any thread whenever the main
// queue gets a task or a timer, or the clock jumps; it must only schedule a drain, never run one.
// An empty function removes it.
void setMainQueueWaker(std::function<void()> waker);
// Whether tasks are waiting, and how long (on the current clock) until the next timer is due.
bool mainQueueHasReadyTasks();
std::optional<std::chrono::steady_clock::duration> mainQueueNextTimerIn();

}  // namespace platform::dispatch
