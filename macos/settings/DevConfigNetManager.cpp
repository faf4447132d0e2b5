/*
 * Builds the bodies of the configuration and capability requests and hands each, with its
 * completion, to the shared NetManager. Where a request must reach one device's own configuration
 * service, devSdcUrl first picks the host from the registry and the request is made with that
 * host. The list form of wipeData and getCapability use request types that are given no host here.
 */
#include "macos/settings/DevConfigNetManager.h"

#include <utility>

#include "macos/net/NetAPI.h"
#include "macos/net/NetManager.h"
#include "macos/net/NetRequest.h"
#include "macos/registry/DevicesManager.h"
#include "platform/dispatch/Dispatch.h"

DevConfigNetManager& DevConfigNetManager::sharedInstance() {
    // Deliberately never deleted, so a call made while the program is exiting still finds a live
    // object.
    static DevConfigNetManager* const instance = new DevConfigNetManager();
    return *instance;
}

std::string DevConfigNetManager::devSdcUrl(const std::string& deviceId) const {
    // Two things can be absent, the general record or its address, and both fall through to the
    // portal.
    if (const auto general = DevicesManager::sharedInstance()->devGeneralInfo(deviceId)) {
        if (auto url = general->sdcUrl()) {
            return *url;
        }
    }
    return NetAPI::shared().sdcPortalUrl();
}

void DevConfigNetManager::fetchDevConfig(
    const std::vector<std::string>& deviceIds,
    const std::map<std::string, DeviceModeType>& deviceTypesDic,
    Completion<CamerasSummaryModel> complete) const {
    // This must return before deviceIds.front() below, which is undefined on an empty list. The
    // answer is posted, not called here, so the caller has returned from this method first when it
    // runs on the main queue.
    if (deviceIds.empty()) {
        platform::dispatch::mainQueue().async(
            [complete = std::move(complete)] { complete(std::nullopt, std::nullopt); });
        return;
    }
    platform::Json devices = platform::Json::array();
    for (const std::string& id : deviceIds) {
        // An id without a type is skipped, yet the host still comes from the full list: for ids A
        // and B with a type for B alone, the body names B and the request goes to A's service.
        if (const auto type = deviceTypesDic.find(id); type != deviceTypesDic.end()) {
            devices.push_back(
                {{"deviceId", id}, {"deviceType", std::to_string(static_cast<int>(type->second))}});
        }
    }
    NetManager::shared().send(DynamicUrlNetRequest<CamerasSummaryModel>(
                                  devSdcUrl(deviceIds.front()), "v1/dev-config",
                                  basicParams(platform::Json{{"devices", std::move(devices)}})),
                              std::move(complete));
}

void DevConfigNetManager::wipeData(const std::vector<std::string>& deviceIds,
                                   ErrorCompletion complete) const {
    NetManager::shared().send(SDCNetRequest<ResultModel>(
                                  "v1/wipe-data", basicParams(platform::Json{{"dids", deviceIds}})),
                              std::move(complete));
}

void DevConfigNetManager::wipeData(const std::string& deviceId, ErrorCompletion complete) const {
    // The single id is wrapped in a one-element list so that "dids" is an array in both overloads.
    NetManager::shared().send(
        DynamicUrlNetRequest<ResultModel>(
            devSdcUrl(deviceId), "v1/wipe-data",
            basicParams(platform::Json{{"dids", std::vector<std::string>{deviceId}}})),
        std::move(complete));
}

CapNetManager& CapNetManager::shared() {
    static CapNetManager* const instance = new CapNetManager();
    return *instance;
}

void CapNetManager::getCapability(const std::optional<std::string>& deviceId,
                                  const std::optional<std::string>& deviceMode,
                                  Completion<CapabilityModel> complete) const {
    // Starting from an object makes the data {} when neither argument is given; an absent one
    // leaves no key, not a null.
    platform::Json data = platform::Json::object();
    if (deviceId) {
        data["deviceId"] = *deviceId;
    }
    if (deviceMode) {
        data["deviceMode"] = *deviceMode;
    }
    NetManager::shared().send(
        CapNetRequest<CapabilityModel>("v1/capability", basicParams(std::move(data))),
        std::move(complete));
}
