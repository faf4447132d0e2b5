/*
 * Turns calls on the camera's own services into DeviceOperation values, each holding the device
 * id, path, data and, where needed, a body form or host, and sends them with the caller's
 * completion. The type given to send names the reply record; without one the completion gets only
 * an error. The two fetches take a list of ids but make a single request, addressed through the
 * first id. The address methods forward to the shared lookup functions.
 */
#include "macos/settings/DeviceNetManager.h"

#include <utility>

#include "macos/account/DeviceRecords.h"
#include "macos/registry/DevicesManager.h"
#include "macos/settings/DeviceAddresses.h"
#include "macos/settings/DeviceOperation.h"

namespace {

// The answer to a fetch given no ids, one turn later on the main queue.
void completeEmpty(DeviceNetManager::Completion<CamerasModel> complete) {
    platform::dispatch::mainQueue().async(
        [complete = std::move(complete)] { complete(std::nullopt, std::nullopt); });
}

}  // namespace

DeviceNetManager& DeviceNetManager::sharedInstance() {
    // Constructed once, even if several threads make the first call together, and kept until the
    // process ends.
    static DeviceNetManager* const instance = new DeviceNetManager();
    return *instance;
}

// ---- addresses

std::optional<std::string> DeviceNetManager::deviceGatewayUrl(const std::string& deviceId) const {
    return deviceGatewayAddress(deviceId);
}

std::optional<std::string> DeviceNetManager::deviceAppKeepAliveUrl(
    const std::string& deviceId) const {
    return deviceKeepAliveAddress(deviceId);
}

std::optional<std::string> DeviceNetManager::blackListDeleteDeviceGatewayUrl(
    const std::string& deviceId) const {
    // Answered from the account's orders, so it does not depend on the registry holding a summary
    // record for the device.
    return ordersGatewayAddress(deviceId);
}

// ---- device records

void DeviceNetManager::fetchCamerasInfos(const std::vector<std::string>& deviceIds,
                                         const DeviceTypesDic& deviceTypesDic,
                                         const std::vector<std::string>& scopes,
                                         Completion<CamerasModel> complete) const {
    // Has to precede the use of deviceIds.front() further down, which needs at least one id.
    if (deviceIds.empty()) {
        completeEmpty(std::move(complete));
        return;
    }
    const auto registry = DevicesManager::sharedInstance();
    platform::Json devices = platform::Json::array();
    for (const std::string& id : deviceIds) {
        const auto aggregate = registry->cameraInfomation(id);
        std::optional<DeviceModeType> type;
        // A type from the caller wins over the registry's, which is consulted only for ids missing
        // from the map.
        if (const auto given = deviceTypesDic.find(id); given != deviceTypesDic.end()) {
            type = given->second;
        } else {
            type = aggregate->deviceType();
        }
        // With no type from either source the id is left out of the request without an error, so
        // the reply may cover fewer devices than were asked for.
        if (!type) {
            continue;
        }
        const auto link = aggregate->conDevice();
        // "dtype" is the type's number written as text. A device without a link record counts as
        // not shared, and the same scopes go to every device.
        devices.push_back({{"did", id},
                           {"dtype", std::to_string(static_cast<int>(*type))},
                           {"scopes", scopes},
                           {"isShare", link && link->isShareDevice()}});
    }
    // The first id supplies the address even if it was skipped above: for A without a type and B
    // with one, the body lists only B but goes to A's gateway.
    DeviceOperation{.deviceId = deviceIds.front(),
                    .path = "v1/fetch-infos",
                    .data = {{"devices", std::move(devices)}},
                    .form = BodyForm::plain}
        .send<CamerasModel>(std::move(complete));
}

void DeviceNetManager::fetchDevicesInfos(const std::vector<std::string>& deviceIds,
                                         platform::Json params,
                                         Completion<CamerasModel> complete) const {
    if (deviceIds.empty()) {
        completeEmpty(std::move(complete));
        return;
    }
    // The ids serve only to find the address and are not merged into the body, so params must
    // already name the devices wanted. Ids after the first have no effect here.
    DeviceOperation{.deviceId = deviceIds.front(),
                    .path = "v1/fetch-infos",
                    .data = std::move(params),
                    .form = BodyForm::bare}
        .send<CamerasModel>(std::move(complete));
}

// ---- live stream, wake-up, resources

void DeviceNetManager::getSecToken(const std::string& deviceId, const std::string& reqType,
                                   const std::string& quality,
                                   Completion<LiveSecToken> complete) const {
    // With no host or form named, the operation takes the DeviceOperation defaults.
    DeviceOperation{.deviceId = deviceId,
                    .path = "v1/live-sec-token",
                    .data = {{"reqType", reqType}, {"quality", quality}}}
        .send<LiveSecToken>(std::move(complete));
}

void DeviceNetManager::BatterySingleWakeUp(const std::string& deviceId,
                                           const std::string& deviceMode,
                                           const std::string& vendorCode,
                                           Completion<SuccessResultModel> complete) const {
    // The host must be named here, because the default would not lead to the keep-alive service.
    DeviceOperation{
        .deviceId = deviceId,
        .path = "v1/wakeup",
        .data = {{"deviceId", deviceId}, {"deviceMode", deviceMode}, {"vendorCode", vendorCode}},
        .host = DeviceHost::keepAlive}
        .send<SuccessResultModel>(std::move(complete));
}

void DeviceNetManager::BatterySingleWakeUp(const std::string& deviceId,
                                           Completion<SuccessResultModel> complete) const {
    // The short form sends the id alone; mode and vendor code are left out, not sent as empty
    // texts.
    DeviceOperation{.deviceId = deviceId,
                    .path = "v1/wakeup",
                    .data = {{"deviceId", deviceId}},
                    .host = DeviceHost::keepAlive}
        .send<SuccessResultModel>(std::move(complete));
}

void DeviceNetManager::getUploadToken(const std::string& deviceId, const std::string& resourceType,
                                      Completion<RscUploadTokenModel> complete) const {
    DeviceOperation{
        .deviceId = deviceId, .path = "v1/upload-token", .data = {{"resourceType", resourceType}}}
        .send<RscUploadTokenModel>(std::move(complete));
}

void DeviceNetManager::uploadNotify(const std::string& deviceId, const std::string& resourceType,
                                    const std::string& resourceId, const std::string& fileName,
                                    const std::string& viewAngle, const std::string& context,
                                    const std::string& storageMode,
                                    ErrorCompletion complete) const {
    // The body lists "storageMode" third, while the argument comes last. All the values are
    // strings, so swapped arguments compile without complaint; check the order at each call.
    DeviceOperation{.deviceId = deviceId,
                    .path = "v1/upload-notify",
                    .data = {{"resourceType", resourceType},
                             {"resourceId", resourceId},
                             {"storageMode", storageMode},
                             {"fileName", fileName},
                             {"viewAngle", viewAngle},
                             {"context", context}}}
        .send(std::move(complete));
}

void DeviceNetManager::getDownloadToken(const std::string& deviceId, const std::string& storageMode,
                                        Completion<OBSUploadToken> complete) const {
    // The only operation in this group with a fallback host, so a download can still be arranged
    // for a device whose own record names no gateway but whose order does.
    DeviceOperation{.deviceId = deviceId,
                    .path = "v1/download-token",
                    .data = {{"deviceId", deviceId}, {"storageMode", storageMode}},
                    .host = DeviceHost::gatewayOrOrders}
        .send<OBSUploadToken>(std::move(complete));
}
