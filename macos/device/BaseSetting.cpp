/*
 * Maps the camera's base record to and from JSON and derives its online state. The status combines
 * this record's own fields with SIM facts from the record the device registry holds, fetched
 * through heldSimState.
 */
#include "macos/device/BaseSetting.h"

#include "macos/device/DeviceLookup.h"
#include "macos/device/RecordIO.h"

// clang-format off
#define ZQ_BASE_SETTING_FIELDS(X) \
    X(whiteBalance) X(freqValue) X(nightMode) X(lightMode) X(orientationValue) X(aliasName) \
    X(deviceId) X(deviceMode) X(endpoint) X(fwVersion) X(newFwVersion) X(onlineModified) \
    X(onlineStatus) X(remoteAddr) X(tunnelSyncTime) X(vendorCode) X(snapshotTs) X(snapshotUrl) \
    X(accessKey) X(batteryCapacity) X(wifiSignal) X(batteryCapacityTs) X(channelId) \
    X(chargeStatus) X(chargeStatusTs) X(wifiSignalTs) X(lastPingTime) X(masterUid) X(continent) \
    X(connReadyTime) X(country) X(deviceType) X(bizRestricted) X(aclid) X(prodName)
// clang-format on

ZQ_RECORD_IO(BaseSetting, ZQ_BASE_SETTING_FIELDS)

std::optional<CameraStatus> CameraStatusFromRawValue(std::int64_t raw) {
    switch (raw) {
        case 1:
        case 2:
        case 4:
        case 8:
            return static_cast<CameraStatus>(raw);
        default:
            return std::nullopt;
    }
}

// The SIM rules come first and can only turn the result to offline; a camera that takes no SIM
// skips them, whatever its access key.
CameraStatus BaseSetting::status() const {
    const HeldSimState sim = heldSimState(deviceId.value_or(""));
    if (sim.takesSims) {
        if (device_io::hasPrefix(accessKey.value_or(""), "nilAccessKey-")) {
            return CameraStatus::offline;
        }
        if (sim.unauthorized) {
            return CameraStatus::offline;
        }
    }
    // A number outside the four known states, such as 3, counts as offline.
    return CameraStatusFromRawValue(onlineStatus).value_or(CameraStatus::offline);
}

bool BaseSetting::isUnauthorizedSim() const {
    // An absent value compares unequal to the text, so a missing restriction means the card is not
    // unauthorised. The same holds for chargeStatus below.
    return bizRestricted == "unauthorized_iccid";
}

bool BaseSetting::setAlarmNeedRestartDevice() const {
    return fwVersion && device_io::hasPrefix(*fwVersion, "07.");
}

bool BaseSetting::isCharging() const {
    return chargeStatus == 1;
}
