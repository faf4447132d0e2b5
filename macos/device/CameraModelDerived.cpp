// The device record's rules that combine its configuration objects with the device kind that the
// device registry holds for the camera.

#include "macos/device/CameraModel.h"
#include "macos/device/DeviceLookup.h"
#include "macos/device/RecordIO.h"
#include "macos/support/CameraUtils.h"
#include "macos/support/DevicesManagerLink.h"

namespace {

// The kind the registry names for the camera (its lookup adds an empty entry for an unknown id).
std::optional<DeviceModeType> deviceTypeOf(const std::string& deviceId) {
    return devicesManager()->deviceType(deviceId);
}

// Each bound belongs to the better grade: a value equal to weakFrom is weak, and one equal to
// goodFrom is good.
std::string signalText(std::int64_t weakFrom, std::int64_t goodFrom, std::int64_t value) {
    if (value < weakFrom) {
        return CameraLocalizedString("add_wifi_signal_poor");
    }
    if (value < goodFrom) {
        return CameraLocalizedString("add_wifi_signal_weak");
    }
    return CameraLocalizedString("add_wifi_signal_good");
}

}  // namespace

bool CameraModel::isCloudEnable() const {
    bool enabled = cloudStorConfig && cloudStorConfig->enable.value_or(false);
    const std::string id = base ? base->deviceId.value_or("") : std::string();
    // For a battery camera without lowPowerStorage, the action-detection switch replaces the
    // cloud-storage answer instead of being combined with it. A missing capability record counts
    // as having no lowPowerStorage.
    if (CameraUtils::isBatteryType(id) && !(capability && capability->lowPowerStorage)) {
        enabled = actionDetectConfig && actionDetectConfig->enable;
    }
    return enabled;
}

std::optional<std::int64_t> CameraModel::batteryCapacity() const {
    // Without an id there is no kind to look up and the result is 0, whereas a known camera with
    // no reading gives an empty value.
    if (!base || !base->deviceId) {
        return 0;
    }
    // A stationDoorbell reports its charge in batteryConfig; the other kinds use the base record.
    if (deviceTypeOf(*base->deviceId) == DeviceModeType::stationDoorbell) {
        return batteryConfig ? batteryConfig->quantity : std::nullopt;
    }
    return base->batteryCapacity;
}

std::string CameraModel::homeBatteryChargingAnimationName() const {
    const std::optional<std::int64_t> level = batteryCapacity();
    // An unknown level counts as not full, so it gets the same animation as 99.
    return level && *level >= 100 ? "charging_full_list" : "charging_list";
}

std::string CameraModel::settingBatteryChargingAnimationName() const {
    const std::optional<std::int64_t> level = batteryCapacity();
    return level && *level >= 100 ? "charging_full_settings" : "charging_list";
}

std::int64_t CameraModel::wifiSignalStrength() const {
    // -1 stands for no reading. It lies below the lowest bound, so the text made from it is the
    // poor one.
    std::int64_t strength = networkConfig ? networkConfig->wifiSignal.value_or(-1) : -1;
    // Battery cameras use the base record's reading even when networkConfig has one; if the base
    // value is missing, the result is -1 with no fallback to networkConfig.
    if (base && base->deviceId && CameraUtils::isBatteryType(deviceTypeOf(*base->deviceId))) {
        strength = base->wifiSignal.value_or(-1);
    }
    return strength;
}

std::optional<std::string> CameraModel::wifiSignalStrengthString() const {
    // Up to 24 is poor, 25 to 50 is weak, and 51 or more is good.
    return signalText(25, 51, wifiSignalStrength());
}

std::optional<std::string> CameraModel::cellularSignalStrengthString() const {
    const std::optional<std::int64_t> level =
        networkConfig ? networkConfig->cellularSignal : std::nullopt;
    if (!level) {
        return CameraLocalizedString("add_wifi_signal_poor");
    }
    // Cellular levels use a much smaller scale than Wi-Fi: 1 is poor, 2 is weak, and 3 or more is
    // good.
    return signalText(2, 3, *level);
}

std::optional<std::string> CameraModel::settingHeaderNetworkString() const {
    // Offline and switched-off states win over the network text. A record without base skips this
    // step and goes by its link type.
    if (base) {
        const CameraStatus status = base->status();
        if (status == CameraStatus::offline) {
            return CameraLocalizedString("home_offline");
        }
        if (status == CameraStatus::cameraOff) {
            return CameraLocalizedString("set_privacy_camera_off");
        }
    }
    const std::optional<std::string> link =
        networkConfig ? networkConfig->netLinkType : std::nullopt;
    if (CameraUtils::isEmptyStr(link)) {
        return std::nullopt;
    }
    // Upper-casing lets "wifi" and "WIFI" match the same branch.
    const std::string upper = device_io::upperCased(*link);
    const auto withRssi = [](const std::optional<std::string>& text, std::int64_t rssi) {
        std::string line = text.value_or("");
        // Only a negative reading is appended: -67 adds " -67dBm", while the 0 passed for a
        // missing reading adds nothing.
        if (rssi < 0) {
            line += " " + std::to_string(rssi) + "dBm";
        }
        return line;
    };
    if (upper == "CELLULAR") {
        // networkConfig is not null here, because a link type could only have come from it.
        return withRssi(cellularSignalStrengthString(), networkConfig->cellularRssi.value_or(0));
    }
    if (upper == "WIFI") {
        return withRssi(wifiSignalStrengthString(), networkConfig->wifiRssi.value_or(0));
    }
    return CameraLocalizedString("set_wire");
}

// Reads the registry's record for the id, not the caller's own. BaseSetting::status() calls this,
// so it must not call status() in turn, or the two would recurse without end; isUnauthorizedSim()
// only compares a field.
HeldSimState heldSimState(const std::string& deviceId) {
    const std::shared_ptr<const CameraModel> held = deviceLookup()->cameraInfo(deviceId);
    HeldSimState state;
    if (held && held->capability && held->capability->supportSims()) {
        state.takesSims = true;
        state.unauthorized = held->base && held->base->isUnauthorizedSim();
    }
    return state;
}
