/*
 * Finds device records in the session's lists and resets the session's static members. The lists
 * that hold records by value share one search template, while the device information list holds
 * shared pointers and has its own loop. The full reset starts with the account reset and then
 * clears the rest.
 */
#include "desktop/core/AppSession.h"

namespace nimbrel {

namespace {

// The pointer aims into the list's own storage, so replacing, growing or clearing that list ends
// its life; use it at once.
template <class R>
const R* findIn(const std::optional<std::vector<R>>& list, const std::string& deviceId) {
    if (!list) {
        return nullptr;
    }
    for (const R& record : *list) {
        if (record.deviceId && *record.deviceId == deviceId) {
            return &record;
        }
    }
    return nullptr;
}

}  // namespace

const ConDevices* AppSession::findConDevice(const std::string& deviceId) {
    return findIn(conDevices, deviceId);
}

const DevGenerals* AppSession::findDevGeneral(const std::string& deviceId) {
    return findIn(devGenerals, deviceId);
}

const DeviceConfig* AppSession::findDeviceConfig(const std::string& deviceId) {
    return findIn(deviceConfigs, deviceId);
}

std::shared_ptr<DeviceInfo> AppSession::findDeviceInfo(const std::string& deviceId) {
    if (!deviceInfos) {
        return nullptr;
    }
    // Empty pointers and records without an id are passed over.
    for (const auto& record : *deviceInfos) {
        if (record && record->deviceId && *record->deviceId == deviceId) {
            return record;
        }
    }
    return nullptr;
}

void AppSession::clearAccount() {
    userName.clear();
    regions.reset();
    signInBean.reset();
    conDevices.reset();
    devGenerals.reset();
    deviceConfigs.reset();
    deviceInfos.reset();
}

void AppSession::resetAll() {
    clearAccount();
    agentName.clear();
    agentToken.clear();
    emcPortalUrl.reset();
    agreementUrl.reset();
    privacyUrl.reset();
    uacNodeUrl.reset();
}

}  // namespace nimbrel
