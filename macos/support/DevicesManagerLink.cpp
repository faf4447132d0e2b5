#include "macos/support/DevicesManagerLink.h"

namespace {
std::mutex g_mutex;
std::shared_ptr<DevicesManagerLink> g_installed;
}  // namespace

std::shared_ptr<DevicesManagerLink> devicesManager() {
    std::lock_guard guard(g_mutex);
    if (!g_installed) {
        g_installed = std::make_shared<DevicesManagerStandIn>();
    }
    return g_installed;
}

void installDevicesManager(std::shared_ptr<DevicesManagerLink> registry) {
    std::lock_guard guard(g_mutex);
    g_installed = std::move(registry);
}

std::optional<DeviceModeType> DevicesManagerStandIn::deviceType(const std::string& deviceId) {
    std::lock_guard guard(mutex_);
    // Like the registry, an unknown id gets an empty record of its own, which names no kind.
    return types_[deviceId];
}

void DevicesManagerStandIn::setSetNickname(bool value) {
    std::lock_guard guard(mutex_);
    setNickname_ = value;
}

void DevicesManagerStandIn::setHaveLoadDevicesListSuccess(bool value) {
    std::lock_guard guard(mutex_);
    haveLoadDevicesListSuccess_ = value;
}

void DevicesManagerStandIn::setDeviceType(const std::string& deviceId,
                                          std::optional<DeviceModeType> type) {
    std::lock_guard guard(mutex_);
    types_[deviceId] = type;
}

bool DevicesManagerStandIn::setNickname() const {
    std::lock_guard guard(mutex_);
    return setNickname_;
}

bool DevicesManagerStandIn::haveLoadDevicesListSuccess() const {
    std::lock_guard guard(mutex_);
    return haveLoadDevicesListSuccess_;
}
