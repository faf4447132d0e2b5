#pragma once
// What the end-to-end cases share: a child process (a test server, the simulated camera) whose
// output lines a thread collects all along, so it never blocks on a full pipe.

#include <signal.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "platform/dispatch/Dispatch.h"

namespace livetest {

// A child whose output a thread reads all along, so it never blocks on a full pipe.
class Logged {
  public:
    explicit Logged(const std::vector<std::string>& argv) : child_(argv) {
        thread_ = std::thread([this] {
            while (!stop_) {
                std::string line = child_.readLine(100);
                if (!line.empty()) {
                    std::lock_guard g(m_);
                    lines_.push_back(line);
                }
            }
        });
    }
    ~Logged() {
        ::kill(child_.pid(), SIGKILL);
        stop_ = true;
        thread_.join();
    }
    std::vector<std::string> lines(const std::string& prefix = {}) {
        std::lock_guard g(m_);
        std::vector<std::string> out;
        for (const auto& l : lines_) {
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        }
        return out;
    }
    bool waitLine(const std::string& prefix, std::chrono::milliseconds timeout, size_t count = 1) {
        return platform::dispatch::runUntil([&] { return lines(prefix).size() >= count; }, timeout);
    }

  private:
    p2ptest::Child child_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::vector<std::string> lines_;
};

}  // namespace livetest
