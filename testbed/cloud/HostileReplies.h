#pragma once

// Replies an attacker could send, for tests of the clients that read them, and what such a
// reply costs the process that reads it.

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dispatch/Dispatch.h"

namespace testbed {

// {"status":"ok","result":{"<member>":[{},{},...]}} of `size` bytes at most: a list of a few
// million empty objects in a reply under the clients' size cap.
inline std::string listOfEmptyObjects(const std::string& member, std::size_t size) {
    const std::string head = R"({"status":"ok","result":{")" + member + R"(":[{})";
    const std::string tail = "]}}";
    std::string body;
    body.reserve(size);
    body += head;
    while (body.size() + 3 + tail.size() <= size) {
        body += ",{}";
    }
    return body + tail;
}

// {"status":"ok","result":{"<member>":[<element>,<element>,...]}} of `size` bytes at most.
inline std::string listOf(const std::string& member, const std::string& element, std::size_t size) {
    const std::string head = R"({"status":"ok","result":{")" + member + R"(":[)" + element;
    const std::string tail = "]}}";
    std::string body;
    body.reserve(size);
    body += head;
    while (body.size() + 1 + element.size() + tail.size() <= size) {
        body += "," + element;
    }
    return body + tail;
}

// A list of objects of `members` members each ({"k0":0,"k1":0,...}), `size` bytes at most.
inline std::string listOfWideObjects(const std::string& member, std::size_t members,
                                     std::size_t size) {
    std::string object = "{";
    for (std::size_t i = 0; i < members; ++i) {
        object += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":0";
    }
    return listOf(member, object + "}", size);
}

// A list of lists nested `depth` deep ([[[...]]]), `size` bytes at most.
inline std::string listOfDeepLists(const std::string& member, std::size_t depth, std::size_t size) {
    return listOf(member, std::string(depth, '[') + std::string(depth, ']'), size);
}

// The peak resident size of this process so far, in KiB.
inline long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The longest time anything held the main queue while it lives: a task on the main queue every
// `tick` notes the time, and the longest gap between two of them, less the tick, is the longest
// stall. Whoever drains the main queue meanwhile (runUntil) gives the ticks their turns.
class MainQueueStallMeter {
  public:
    explicit MainQueueStallMeter(std::chrono::milliseconds tick = std::chrono::milliseconds(2))
        : state_(std::make_shared<State>()) {
        state_->tick = tick;
        state_->last = std::chrono::steady_clock::now();
        schedule(state_);
    }
    ~MainQueueStallMeter() { state_->stopped = true; }
    MainQueueStallMeter(const MainQueueStallMeter&) = delete;
    MainQueueStallMeter& operator=(const MainQueueStallMeter&) = delete;

    std::chrono::milliseconds longest() const {
        std::lock_guard lock(state_->mutex);
        return std::chrono::duration_cast<std::chrono::milliseconds>(state_->longest);
    }

  private:
    struct State {
        std::mutex mutex;
        std::atomic<bool> stopped{false};
        std::chrono::milliseconds tick{};
        std::chrono::steady_clock::time_point last;
        std::chrono::steady_clock::duration longest{};
    };

    static void schedule(const std::shared_ptr<State>& state) {
        platform::dispatch::after(state->tick, platform::dispatch::mainQueue(), [state] {
            if (state->stopped) {
                return;
            }
            const auto now = std::chrono::steady_clock::now();
            {
                std::lock_guard lock(state->mutex);
                const auto held = now - state->last - state->tick;
                state->longest = std::max(state->longest, held);
                state->last = now;
            }
            schedule(state);
        });
    }

    std::shared_ptr<State> state_;
};

}  // namespace testbed
