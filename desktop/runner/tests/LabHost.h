// The client's side of the plugin table for the runner's lab cases and benchmarks, and the
// connection-state event they wait for.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/ui/nimbrel_desk.h"
#include "testbed/Patience.h"

namespace nimbrel::runner::testing {

using json = nlohmann::json;

// The client's side of the plugin table: replies by token and events in arrival order, from
// whatever thread the plugin uses.
class Host {
  public:
    Host() {
        host_.context = this;
        host_.reply = [](void* c, uint64_t token, const char* reply) {
            auto* self = static_cast<Host*>(c);
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->replies_[token] = json::parse(reply);
            self->changed_.notify_all();
        };
        host_.emit_event = [](void* c, const char* channel, const char* event) {
            auto* self = static_cast<Host*>(c);
            std::lock_guard<std::mutex> lock(self->mutex_);
            json e = json::parse(event);
            e["channel"] = channel;
            self->events_.push_back(std::move(e));
            self->changed_.notify_all();
        };
        host_.push_texture = [](void* c, int64_t texture, int32_t width, int32_t height,
                                int32_t stride, const uint8_t* rgba) {
            auto* self = static_cast<Host*>(c);
            std::lock_guard<std::mutex> lock(self->mutex_);
            if (width > 0 && height > 0 && stride >= width * 4 && rgba != nullptr) {
                ++self->frames_[texture];
            }
        };
    }
    const NimbrelDeskChannelHost* table() const { return &host_; }

    // The waits' bounds grow in the sanitizer trees (testbed/Patience.h).
    json waitReply(uint64_t token, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, testbed::patience(timeout),
                               [&] { return replies_.count(token) != 0; })) {
            return json{{"timeout", true}};
        }
        return replies_[token];
    }
    // The first event (from index `from` on) that `match` accepts, or null after the time-out.
    json waitEvent(const std::function<bool(const json&)>& match, std::chrono::milliseconds timeout,
                   size_t from = 0) {
        std::unique_lock<std::mutex> lock(mutex_);
        json found;
        changed_.wait_for(lock, testbed::patience(timeout), [&] {
            for (size_t i = from; i < events_.size(); ++i) {
                if (match(events_[i])) {
                    found = events_[i];
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    size_t eventCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_.size();
    }
    int framesOf(int64_t texture) {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_[texture];
    }

  private:
    NimbrelDeskChannelHost host_{};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<uint64_t, json> replies_;
    std::vector<json> events_;
    std::map<int64_t, int> frames_;
};

// The fake cloud's record of an always-on camera online in region "eu" (its "nimbrel-devices"
// control).
inline json alwaysOnCamera(const std::string& did, const std::string& name) {
    return {{"deviceId", did}, {"aliasName", name},   {"deviceType", 1},
            {"sdcName", "eu"}, {"onlineStatus", "2"}, {"deviceMode", "ZQ-C1"}};
}

inline std::function<bool(const json&)> state(const std::string& did, const std::string& value) {
    return [did, value](const json& e) {
        return e.value("channel", "") == "nimbrel_msg_callback" && e.value("pSN", "") == did &&
               e.value("nMsgType", 0) == 153 && e.value("pMsg", "") == value;
    };
}

}  // namespace nimbrel::runner::testing
