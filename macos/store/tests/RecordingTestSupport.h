#pragma once
// Devices for the recording client's tests: a registry of the test's own whose aggregates are
// filled by hand (service addresses, device record, the account's link, general data).

#include <memory>
#include <optional>
#include <string>

#include "macos/registry/DevicesManager.h"
#include "platform/json/Json.h"

namespace storetest {

struct DeviceSetup {
    // `hasSummary`: the device has a service-address record, with `cloudStorUrl` (absent
    // inside when none). `record`: the device record as JSON ({"base": ..., "timeConfig": ...}),
    // null for none. `shared`: another account shares the camera.
    DeviceSetup(std::string id, int kind, bool hasSummary = false,
                std::optional<std::string> cloudStorUrl = std::nullopt,
                platform::Json record = nullptr, bool shared = false)
        : id(std::move(id)),
          kind(kind),
          hasSummary(hasSummary),
          cloudStorUrl(std::move(cloudStorUrl)),
          record(std::move(record)),
          shared(shared) {}

    std::string id;
    int kind;
    bool hasSummary;
    std::optional<std::string> cloudStorUrl;
    platform::Json record;
    bool shared;
};

inline void addDevice(DevicesManager& registry, const DeviceSetup& d) {
    auto aggregate = registry.cameraInfomation(d.id);
    ConDeviceModel link;
    link.deviceId = d.id;
    link.deviceType = static_cast<DeviceModeType>(d.kind);
    link.conType = d.shared ? "1" : "0";
    aggregate->setConDevice(std::make_shared<const ConDeviceModel>(link));
    if (d.hasSummary) {
        CameraSummaryModel summary;
        summary.deviceId = d.id;
        summary.cloudStorUrl = d.cloudStorUrl;
        aggregate->setSummary(std::make_shared<const CameraSummaryModel>(summary));
    }
    if (!d.record.is_null()) {
        CameraModel camera;
        from_json(d.record, camera);
        aggregate->setCamera(std::make_shared<const CameraModel>(camera));
    }
    auto ids = registry.devicesArray();
    ids.push_back(d.id);
    registry.setDevicesArray(ids);
}

// A base station listing its slaves in its general data.
inline void addStation(DevicesManager& registry, const std::string& id,
                       const std::vector<std::string>& slaves, std::optional<std::string> localIp) {
    DeviceSetup station{id, 8};
    if (localIp) {
        station.record = {{"networkConfig", {{"localIp", *localIp}}}};
    }
    addDevice(registry, station);
    DevGeneralModel general;
    general.deviceId = id;
    general.deviceType = DeviceModeType::Gateway;
    general.slaves = slaves;
    registry.cameraInfomation(id)->setDevGeneral(std::make_shared<const DevGeneralModel>(general));
}

}  // namespace storetest
