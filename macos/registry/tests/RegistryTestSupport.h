#pragma once
// A cloud link the tests answer by hand, and small builders of device-list replies.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "macos/registry/DeviceCloudLink.h"
#include "macos/registry/DevicesManager.h"
#include "platform/json/Json.h"

namespace registry_test {

// Holds every request until the test answers it.
class ScriptedCloud : public DeviceCloudLink {
  public:
    struct ListCall {
        ListDone done;
    };
    struct ConfigCall {
        std::string host;
        platform::Json data;
        SummaryDone done;
    };
    struct InfosCall {
        std::string host;
        platform::Json data;
        InfosDone done;
    };

    void fetchDeviceList(ListDone complete) override { lists.push_back({std::move(complete)}); }
    void fetchDevConfig(const std::string& host, platform::Json data,
                        SummaryDone complete) override {
        configs.push_back({host, std::move(data), std::move(complete)});
    }
    void fetchCamerasInfos(const std::string& host, platform::Json data,
                           InfosDone complete) override {
        infos.push_back({host, std::move(data), std::move(complete)});
    }

    // The ids of a request's "devices" entries under `key`, in order.
    static std::vector<std::string> ids(const platform::Json& data, const char* key);

    std::deque<ListCall> lists;
    std::deque<ConfigCall> configs;
    std::deque<InfosCall> infos;
};

// Parses JSON text into a record (the test fails on bad text).
template <class R>
R record(const std::string& text) {
    R out{};
    auto json = platform::parse(text);
    if (json) {
        from_json(*json, out);
    }
    return out;
}

// Completion recorder: "FetchDeviceList" or the id, with " !<code>" when an error came.
struct Reports {
    std::vector<std::string> seen;
    DevicesManager::Complete sink() {
        return [this](const std::string& text, std::optional<ErrorModel> error) {
            seen.push_back(error ? text + " !" + std::to_string(error->eCode.value_or(0)) : text);
        };
    }
};

}  // namespace registry_test
