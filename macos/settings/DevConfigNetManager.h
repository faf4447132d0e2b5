#pragma once
// The device configuration service's operations ("v1/dev-config", "v1/wipe-data") and the
// capability service's ("v1/capability"). The configuration-service manager's body builder
// lives with the request road (SDCNetManager); its operations live here, where the registry's
// records are at hand. Neither manager keeps state; every completion runs once on the main
// queue.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "macos/device/CapabilityModel.h"
#include "macos/net/BaseNetManager.h"
#include "macos/registry/ServiceAddressRecords.h"
#include "macos/support/DevicesManagerLink.h"
#include "macos/support/ErrorModel.h"

class DevConfigNetManager : public SDCNetManager {
  public:
    template <class R>
    using Completion = std::function<void(std::optional<R>, std::optional<ErrorModel>)>;
    using ErrorCompletion = std::function<void(std::optional<ErrorModel>)>;

    static DevConfigNetManager& sharedInstance();

    // The service addresses of the ids with a type in `deviceTypesDic`, asked of the first id's
    // configuration service. An empty list completes with (none, none).
    void fetchDevConfig(const std::vector<std::string>& deviceIds,
                        const std::map<std::string, DeviceModeType>& deviceTypesDic,
                        Completion<CamerasSummaryModel> complete) const;
    // To the endpoint table's configuration service.
    void wipeData(const std::vector<std::string>& deviceIds, ErrorCompletion complete) const;
    // To the device's own configuration service.
    void wipeData(const std::string& deviceId, ErrorCompletion complete) const;

    // The device's configuration service: the start-up data's entry named by its general
    // record, else the endpoint table's portal.
    std::string devSdcUrl(const std::string& deviceId) const;

  private:
    DevConfigNetManager() = default;
};

class CapNetManager : public BaseNetManager {
  public:
    template <class R>
    using Completion = std::function<void(std::optional<R>, std::optional<ErrorModel>)>;

    static CapNetManager& shared();

    // Names the device and the model only when given.
    void getCapability(const std::optional<std::string>& deviceId,
                       const std::optional<std::string>& deviceMode,
                       Completion<CapabilityModel> complete) const;

  private:
    CapNetManager() = default;
};
