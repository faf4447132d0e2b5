#pragma once
// A camera's identity and live state as the service reports it (the `base` object of its device
// record), and its online state as a `CameraStatus`.

#include <cstdint>
#include <optional>
#include <string>

#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

// The online state; values travel as their raw integers.
enum class CameraStatus : int {
    offline = 1,
    online = 2,
    upgrading = 4,
    cameraOff = 8,  // switched off (hibernating)
};

// The status of exactly 1, 2, 4 or 8; none for any other number.
std::optional<CameraStatus> CameraStatusFromRawValue(std::int64_t raw);
inline int rawValue(CameraStatus status) {
    return static_cast<int>(status);
}

struct BaseSetting : ResultModel {
    std::optional<std::string> whiteBalance;
    std::optional<std::string> freqValue;
    std::optional<std::string> nightMode;
    std::string lightMode = "0";
    std::optional<std::string> orientationValue;
    std::optional<std::string> aliasName;
    std::optional<std::string> deviceId;
    std::optional<std::string> deviceMode;
    std::optional<std::string> endpoint;
    std::optional<std::string> fwVersion;
    std::optional<std::string> newFwVersion;
    std::optional<std::string> onlineModified;
    std::int64_t onlineStatus = 1;
    std::optional<std::string> remoteAddr;
    std::optional<std::string> tunnelSyncTime;
    std::optional<std::string> vendorCode;
    std::optional<std::string> snapshotTs;
    std::optional<std::string> snapshotUrl;
    // Credential: held in memory only, never logged or shown.
    std::optional<std::string> accessKey;
    std::optional<std::int64_t> batteryCapacity;
    std::optional<std::int64_t> wifiSignal;
    std::optional<std::string> batteryCapacityTs;
    std::optional<std::string> channelId;
    std::optional<std::int64_t> chargeStatus;
    std::optional<std::string> chargeStatusTs;
    std::optional<std::string> wifiSignalTs;
    std::optional<std::string> lastPingTime;
    std::optional<std::string> masterUid;
    std::optional<std::string> continent;
    std::optional<std::string> connReadyTime;
    std::optional<std::string> country;
    std::optional<std::int64_t> deviceType;
    std::optional<std::string> bizRestricted;
    std::optional<std::string> aclid;
    std::optional<std::string> prodName;

    // The online state, with the SIM-card rules of a camera that the registry says carries a SIM
    // card: a placeholder access key or an unauthorised card make it offline. Read afresh on
    // every call (it asks the device registry).
    CameraStatus status() const;
    bool isUnauthorizedSim() const;
    bool setAlarmNeedRestartDevice() const;
    bool isCharging() const;
};

void from_json(const platform::Json& j, BaseSetting& r);
void to_json(platform::Json& j, const BaseSetting& r);
