#include "platform/dispatch/Dispatch.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <queue>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Internal.h"

namespace platform::dispatch {

using Task = std::function<void()>;
using SteadyTime = std::chrono::steady_clock::time_point;

namespace detail {

void runTask(const Task& fn, const char* where) noexcept {
    try {
        if (fn) {
            fn();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dispatch: a task on %s threw: %s\n", where, e.what());
    } catch (...) {
        std::fprintf(stderr, "dispatch: a task on %s threw a non-standard exception\n", where);
    }
}

}  // namespace detail

namespace {

// The queue whose task the current thread is running (serial and global queues).
thread_local const Queue* tlsCurrentQueue = nullptr;

class CurrentQueueScope {
  public:
    explicit CurrentQueueScope(const Queue* queue) : previous_(tlsCurrentQueue) {
        tlsCurrentQueue = queue;
    }
    ~CurrentQueueScope() { tlsCurrentQueue = previous_; }

  private:
    const Queue* previous_;
};

// Runs `fn` through `post` and blocks until it finished, passing on what it throws.
void postAndWait(const std::function<void(Task)>& post, Task fn) {
    std::mutex mutex;
    std::condition_variable cv;
    bool finished = false;
    std::exception_ptr error;
    post([&] {
        try {
            fn();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(mutex);
        finished = true;
        cv.notify_one();
    });
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return finished; });
    if (error) {
        std::rethrow_exception(error);
    }
}

// ---------------------------------------------------------------------------------------------
// Thread pool behind the global and serial queues.

class Pool {
  public:
    static constexpr size_t kMaxThreads = 128;

    void submit(Priority priority, Task task) {
        std::lock_guard lock(mutex_);
        queues_[static_cast<size_t>(priority)].push_back(std::move(task));
        ++queued_;
        // Grow when every idle thread already has a task waiting for it: a task that blocks
        // (a sync call, a socket) must never hold back the ones behind it.
        if (queued_ > idle_ && threads_ < kMaxThreads) {
            ++threads_;
            std::thread([this] { work(); }).detach();
        } else {
            cv_.notify_one();
        }
    }

  private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            cv_.wait(lock, [this] { return queued_ > 0; });
            --idle_;
            Task task;
            for (auto& queue : queues_) {
                if (!queue.empty()) {
                    task = std::move(queue.front());
                    queue.pop_front();
                    break;
                }
            }
            --queued_;
            lock.unlock();
            detail::runTask(task, "a global queue");
            task = nullptr;  // release captures before sleeping
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::array<std::deque<Task>, 4> queues_;
    size_t queued_ = 0;
    size_t idle_ = 0;
    size_t threads_ = 0;
};

Pool& pool() {
    static detail::Immortal<Pool> instance;
    return instance.get();
}

class GlobalQueue final : public Queue {
  public:
    GlobalQueue(Priority priority, std::string label)
        : priority_(priority), label_(std::move(label)) {}

    void async(Task fn) override {
        pool().submit(priority_, [this, fn = std::move(fn)] {
            CurrentQueueScope scope(this);
            fn();
        });
    }

    // A concurrent queue has no order to wait for, so the task runs on the caller's thread.
    void sync(Task fn) override {
        CurrentQueueScope scope(this);
        fn();
    }

    const std::string& label() const override { return label_; }

  private:
    const Priority priority_;
    const std::string label_;
};

// ---------------------------------------------------------------------------------------------

class SerialQueue final : public Queue {
  public:
    explicit SerialQueue(std::string label) : label_(std::move(label)) {}

    void async(Task fn) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(fn));
        if (!scheduled_) {
            scheduled_ = true;
            scheduleDrain();
        }
    }

    void sync(Task fn) override {
        if (tlsCurrentQueue == this) {
            fn();  // already inside this queue: waiting for ourselves would never end
            return;
        }
        postAndWait([this](Task t) { async(std::move(t)); }, std::move(fn));
    }

    const std::string& label() const override { return label_; }

  private:
    // Caller holds mutex_. The drain job keeps the queue alive until its tasks are done.
    void scheduleDrain() {
        auto self = std::static_pointer_cast<SerialQueue>(shared_from_this());
        pool().submit(Priority::Default, [self] { self->drain(); });
    }

    void drain() {
        CurrentQueueScope scope(this);
        // A bounded batch, then back to the end of the pool's line, so a busy serial queue
        // does not keep a thread to itself.
        for (int i = 0; i < 64; ++i) {
            Task task;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) {
                    scheduled_ = false;
                    return;
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            detail::runTask(task, label_.c_str());
        }
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) {
            scheduled_ = false;
        } else {
            scheduleDrain();
        }
    }

    const std::string label_;
    std::mutex mutex_;
    std::deque<Task> tasks_;
    bool scheduled_ = false;
};

// ---------------------------------------------------------------------------------------------

struct TimedTask {
    SteadyTime deadline;
    unsigned long long sequence;
    Task fn;
};

struct LaterFirst {
    bool operator()(const TimedTask& a, const TimedTask& b) const {
        if (a.deadline != b.deadline) {
            return a.deadline > b.deadline;
        }
        return a.sequence > b.sequence;
    }
};

using TimedHeap = std::priority_queue<TimedTask, std::vector<TimedTask>, LaterFirst>;

class MainQueue final : public Queue {
  public:
    void async(Task fn) override {
        {
            std::lock_guard lock(mutex_);
            ready_.push_back(std::move(fn));
            ++changes_;
        }
        cv_.notify_all();
        wake();
    }

    void sync(Task fn) override {
        if (isMainThread()) {
            fn();  // waiting for the main thread from the main thread would never end
            return;
        }
        postAndWait([this](Task t) { async(std::move(t)); }, std::move(fn));
    }

    const std::string& label() const override { return label_; }

    void schedule(SteadyTime deadline, Task fn) {
        {
            std::lock_guard lock(mutex_);
            timers_.push(TimedTask{deadline, nextSequence_++, std::move(fn)});
            ++changes_;
        }
        cv_.notify_all();
        wake();
    }

    void clockChanged() {
        {
            std::lock_guard lock(mutex_);
            ++changes_;
        }
        cv_.notify_all();
        wake();
    }

    size_t drainOnce() {
        size_t count;
        {
            std::lock_guard lock(mutex_);
            moveDueTimersLocked();
            count = ready_.size();
        }
        size_t ran = 0;
        for (; ran < count; ++ran) {
            Task task;
            {
                std::lock_guard lock(mutex_);
                if (ready_.empty()) {
                    break;  // a nested drain took them
                }
                task = std::move(ready_.front());
                ready_.pop_front();
            }
            detail::runTask(task, "the main queue");
        }
        return ran;
    }

    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        // A predicate may watch state that other threads change without posting to this
        // queue, so waits are sliced and the predicate is asked again after each slice.
        constexpr auto kSlice = std::chrono::milliseconds(10);
        for (;;) {
            if (done()) {
                return true;
            }
            drainOnce();
            if (done()) {
                return true;
            }
            std::unique_lock lock(mutex_);
            const auto realNow = std::chrono::steady_clock::now();
            if (realNow >= end) {
                lock.unlock();
                return done();
            }
            auto wait = std::min<std::chrono::steady_clock::duration>(end - realNow, kSlice);
            if (!ready_.empty()) {
                continue;
            }
            if (!timers_.empty()) {
                auto untilDue = timers_.top().deadline - Clock::monotonic();
                if (untilDue <= untilDue.zero()) {
                    continue;
                }
                wait = std::min(wait, untilDue);
            }
            const auto seen = changes_;
            cv_.wait_for(lock, wait, [&] { return changes_ != seen; });
        }
    }

    void setWaker(Task waker) {
        std::lock_guard lock(mutex_);
        waker_ = waker ? std::make_shared<Task>(std::move(waker)) : nullptr;
    }

    bool hasReadyTasks() {
        std::lock_guard lock(mutex_);
        if (!ready_.empty()) {
            return true;
        }
        return !timers_.empty() && timers_.top().deadline <= Clock::monotonic();
    }

    std::optional<std::chrono::steady_clock::duration> nextTimerIn() {
        std::lock_guard lock(mutex_);
        if (timers_.empty()) {
            return std::nullopt;
        }
        return std::max(timers_.top().deadline - Clock::monotonic(),
                        std::chrono::steady_clock::duration::zero());
    }

  private:
    // Due timers join the end of the line in deadline order: they were posted when they fell
    // due, after what was already waiting.
    void moveDueTimersLocked() {
        if (timers_.empty()) {
            return;
        }
        const auto now = Clock::monotonic();
        while (!timers_.empty() && timers_.top().deadline <= now) {
            // priority_queue::top is const; the function is moved out by a const_cast that is
            // safe because the element is popped right after.
            ready_.push_back(std::move(const_cast<TimedTask&>(timers_.top()).fn));
            timers_.pop();
        }
    }

    void wake() {
        std::shared_ptr<Task> waker;
        {
            std::lock_guard lock(mutex_);
            waker = waker_;
        }
        if (waker) {
            (*waker)();
        }
    }

    const std::string label_ = "main";
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Task> ready_;
    TimedHeap timers_;
    unsigned long long nextSequence_ = 0;
    unsigned long long changes_ = 0;
    std::shared_ptr<Task> waker_;
};

MainQueue& theMainQueue() {
    static detail::Immortal<MainQueue> instance;
    return instance.get();
}

// ---------------------------------------------------------------------------------------------
// `after` on queues other than the main one: one thread sleeps until the earliest deadline on
// the current clock and then posts the task to its queue.

class DelayThread {
  public:
    void schedule(SteadyTime deadline, Task fn) {
        {
            std::lock_guard lock(mutex_);
            heap_.push(TimedTask{deadline, nextSequence_++, std::move(fn)});
            ++changes_;
            if (!started_) {
                started_ = true;
                std::thread([this] { work(); }).detach();
            }
        }
        cv_.notify_all();
    }

    void clockChanged() {
        {
            std::lock_guard lock(mutex_);
            ++changes_;
        }
        cv_.notify_all();
    }

  private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (heap_.empty()) {
                const auto seen = changes_;
                cv_.wait(lock, [&] { return changes_ != seen; });
                continue;
            }
            const auto untilDue = heap_.top().deadline - Clock::monotonic();
            if (untilDue > untilDue.zero()) {
                // With a manual clock the real wait is only a bound; advancing the clock
                // wakes this thread through clockChanged.
                const auto seen = changes_;
                cv_.wait_for(lock, untilDue, [&] { return changes_ != seen; });
                continue;
            }
            Task task = std::move(const_cast<TimedTask&>(heap_.top()).fn);
            heap_.pop();
            lock.unlock();
            detail::runTask(task, "the delayed-task thread");
            task = nullptr;
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    TimedHeap heap_;
    unsigned long long nextSequence_ = 0;
    unsigned long long changes_ = 0;
    bool started_ = false;
};

DelayThread& delayThread() {
    static detail::Immortal<DelayThread> instance;
    return instance.get();
}

SteadyTime deadlineAfter(std::chrono::milliseconds delay) {
    return Clock::monotonic() + std::max(delay, std::chrono::milliseconds::zero());
}

}  // namespace

namespace detail {

void scheduleOnMain(SteadyTime deadline, Task fn) {
    theMainQueue().schedule(deadline, std::move(fn));
}

void clockChanged() {
    theMainQueue().clockChanged();
    delayThread().clockChanged();
}

}  // namespace detail

Queue& mainQueue() {
    return theMainQueue();
}

bool isMainThread() {
    return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
}

Queue& globalQueue(Priority priority) {
    static detail::Immortal<std::array<GlobalQueue, 4>> queues(std::array<GlobalQueue, 4>{
        GlobalQueue(Priority::High, "global.high"),
        GlobalQueue(Priority::Default, "global.default"),
        GlobalQueue(Priority::Low, "global.low"),
        GlobalQueue(Priority::Background, "global.background"),
    });
    const auto index = static_cast<size_t>(priority);
    return queues.get()[index < 4 ? index : 1];
}

std::shared_ptr<Queue> makeSerialQueue(std::string label) {
    return std::make_shared<SerialQueue>(std::move(label));
}

void after(std::chrono::milliseconds delay, Queue& queue, Task fn) {
    const auto deadline = deadlineAfter(delay);
    if (&queue == &theMainQueue()) {
        detail::scheduleOnMain(deadline, std::move(fn));
        return;
    }
    // Hold a queue that is shared-owned (a serial queue) until the task is handed to it;
    // the global queues live for the whole process.
    std::shared_ptr<Queue> keep = queue.weak_from_this().lock();
    delayThread().schedule(
        deadline, [&queue, keep, fn = std::move(fn)]() mutable { queue.async(std::move(fn)); });
}

bool runUntil(std::function<bool()> done, std::chrono::milliseconds timeout) {
    if (!done) {
        done = [] { return false; };
    }
    return theMainQueue().runUntil(done, timeout);
}

size_t drainMainQueue() {
    return theMainQueue().drainOnce();
}

void setMainQueueWaker(std::function<void()> waker) {
    theMainQueue().setWaker(std::move(waker));
}

bool mainQueueHasReadyTasks() {
    return theMainQueue().hasReadyTasks();
}

std::optional<std::chrono::steady_clock::duration> mainQueueNextTimerIn() {
    return theMainQueue().nextTimerIn();
}

}  // namespace platform::dispatch
