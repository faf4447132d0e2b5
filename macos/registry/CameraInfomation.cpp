/*
 * Works out answers from an aggregate's records. Each reader takes one snapshot and uses only
 * that, so a record replaced meanwhile cannot change the answer halfway.
 */
#include "macos/registry/CameraInfomation.h"

std::optional<DeviceState> DeviceStateFromRawValue(long long raw) {
    if (raw < 0 || raw > 2) {
        return std::nullopt;
    }
    return static_cast<DeviceState>(raw);
}

std::shared_ptr<const UserInviteModel> CameraInfomation::userInviteOrMake(
    const std::string& deviceId) {
    // The check and the creation share one lock, so threads asking together get the same record. A
    // record already held is returned unchanged, whatever `deviceId` says.
    std::lock_guard guard(mutex_);
    if (!userInvite_) {
        auto made = std::make_shared<UserInviteModel>();
        made->deviceId = deviceId;
        userInvite_ = std::move(made);
    }
    return userInvite_;
}

std::optional<DeviceModeType> CameraInfomation::deviceType() const {
    const auto link = conDevice();
    if (!link) {
        return std::nullopt;
    }
    return link->curDeviceType();
}

bool CameraInfomation::isInListTop() const {
    return pinnerNumber() != -1;
}

std::optional<std::string> CameraInfomation::devAliasName() const {
    const auto link = conDevice();
    return link ? link->aliasName : std::nullopt;
}

bool CameraInfomation::aisIspLocking() const {
    const auto general = devGeneral();
    return general && general->ispLocking == "1";
}
