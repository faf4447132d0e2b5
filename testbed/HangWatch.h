// A watch over a test that may hang: once the test has run for `bound` (scaled like every wait,
// testbed/Patience.h) it prints every thread's stack of this process to standard error (through
// gdb) and aborts. The test's runner would otherwise kill it at its own time-out and say nothing
// of where it stood. Give it a bound under the runner's time-out; it watches from its making to
// its end (as a fixture's member: from before SetUp to after TearDown).
#pragma once

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "testbed/Patience.h"

namespace testbed {

class HangWatch {
  public:
    explicit HangWatch(std::chrono::seconds bound)
        : thread_([this, bound] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (done_.wait_for(lock, patience(bound), [this] { return ended_; }))
                  return;
              std::fprintf(stderr, "HANG: the test is still running after %lld s; its threads:\n",
                           static_cast<long long>(patience(bound).count() / 1000));
              std::fflush(stderr);
              const std::string gdb = "gdb -p " + std::to_string(::getpid()) +
                                      " -batch -nx -ex 'set pagination off'"
                                      " -ex 'thread apply all bt' 1>&2 </dev/null";
              if (std::system("command -v gdb >/dev/null") != 0 || std::system(gdb.c_str()) != 0)
                  std::fprintf(stderr, "HANG: gdb could not show the threads\n");
              std::fflush(stderr);
              std::abort();
          }) {}
    ~HangWatch() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ended_ = true;
        }
        done_.notify_all();
        thread_.join();
    }
    HangWatch(const HangWatch&) = delete;
    HangWatch& operator=(const HangWatch&) = delete;

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool ended_ = false;
    std::thread thread_;  // last: starts once the members above exist
};

}  // namespace testbed
