#pragma once
// A thread inside a network namespace of its own, for tests that make and break interfaces or
// need a machine without network; the host's own interfaces are never touched.

#include <sched.h>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace httptest {

// A thread living in a network namespace of its own; threads it starts live there too.
class NamespaceThread {
  public:
    NamespaceThread() {
        std::promise<bool> ready;
        auto entered = ready.get_future();
        thread_ = std::thread([this, &ready] {
            ready.set_value(unshare(CLONE_NEWNET) == 0);
            loop();
        });
        ok_ = entered.get();
    }
    ~NamespaceThread() {
        {
            std::lock_guard lock(mutex_);
            tasks_.emplace_back([this] { stop_ = true; });
        }
        wake_.notify_one();
        thread_.join();
    }
    bool ok() const { return ok_; }

    // Runs fn on the namespace thread and waits for it.
    template <typename F>
    auto run(F fn) {
        std::packaged_task<decltype(fn())()> task(std::move(fn));
        auto result = task.get_future();
        {
            std::lock_guard lock(mutex_);
            tasks_.emplace_back([&task] { task(); });
        }
        wake_.notify_one();
        return result.get();
    }

  private:
    void loop() {
        while (!stop_) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    std::thread thread_;
    bool ok_ = false;
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
};

// Runs a shell command (on the calling thread's namespace); returns its status.
inline int sh(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

}  // namespace httptest
