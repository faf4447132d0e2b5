// A test peer of the private test networks (rendezvous servers, simulated camera) whose output
// lines are kept as they arrive.
#pragma once

#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "testbed/Patience.h"

namespace nimbrel::runner::testing {

class LabPeer {
  public:
    explicit LabPeer(const std::vector<std::string>& argv) : child_(argv) {}
    ~LabPeer() { stop(); }
    void stop() {
        if (!stopped_) {
            ::kill(child_.pid(), SIGKILL);
            stopped_ = true;
        }
    }
    // The lines so far that start with `prefix`.
    std::vector<std::string> lines(const std::string& prefix) {
        for (std::string line; !(line = child_.readLine(0)).empty();)
            lines_.push_back(line);
        std::vector<std::string> out;
        for (const auto& l : lines_) {
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        }
        return out;
    }
    // Waits for the line; the bound grows in the sanitizer trees (testbed/Patience.h).
    bool waitLine(const std::string& prefix, std::chrono::milliseconds timeout, size_t count = 1) {
        const auto end = std::chrono::steady_clock::now() + testbed::patience(timeout);
        while (lines(prefix).size() < count) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

  private:
    p2ptest::Child child_;
    std::vector<std::string> lines_;
    bool stopped_ = false;
};

// How many of the test rendezvous servers recorded a login of `did` in their record file
// (testbed/p2p/rendezvous.py --record): a camera is known to all three once this is 3.
inline int loginsRecorded(const std::string& record, const std::string& did) {
    std::ifstream in(record);
    int found = 0;
    for (std::string line; std::getline(in, line);) {
        found += line.find("\"dev_lgn_crc\"") != std::string::npos &&
                 line.find("\"" + did + "\"") != std::string::npos;
    }
    return found;
}

}  // namespace nimbrel::runner::testing
