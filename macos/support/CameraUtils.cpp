#include "macos/support/CameraUtils.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <vector>

#include "macos/support/AppConstants.h"
#include "macos/support/NumberExtensions.h"
#include "macos/support/TextExtensions.h"
#include "platform/foundation/Locale.h"
#include "platform/http/Reachability.h"
#include "platform/json/Json.h"

namespace {

std::shared_mutex g_stringsMutex;
std::map<std::string, std::string, std::less<>> g_strings;

std::size_t characterCount(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) {
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return n;
}

}  // namespace

std::string CameraLocalizedString(std::string_view key) {
    std::shared_lock guard(g_stringsMutex);
    const auto it = g_strings.find(key);
    return it == g_strings.end() ? std::string(key) : it->second;
}

std::string CommonCameraLocalizedString(std::string_view key) {
    return CameraLocalizedString(key);
}

void setLocalizedStringsTable(std::map<std::string, std::string, std::less<>> table) {
    std::unique_lock guard(g_stringsMutex);
    g_strings = std::move(table);
}

bool loadLocalizedStringsTable(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const auto json = platform::parse(text.str());
    if (!json || !json->is_object()) {
        return false;
    }
    std::map<std::string, std::string, std::less<>> table;
    for (auto it = json->begin(); it != json->end(); ++it) {
        if (it.value().is_string()) {
            table.emplace(it.key(), it.value().get<std::string>());
        }
    }
    setLocalizedStringsTable(std::move(table));
    return true;
}

std::string CameraUtils::localizedString(std::string_view key) {
    return CameraLocalizedString(key);
}

std::string CameraUtils::CommonlocalizedString(std::string_view key) {
    return CommonCameraLocalizedString(key);
}

bool CameraUtils::isEmptyStr(const std::optional<std::string>& s) {
    return !s || isEmptyStr(*s);
}

bool CameraUtils::isBatteryType(std::optional<DeviceModeType> kind) {
    if (!kind) {
        return false;
    }
    switch (*kind) {
        case DeviceModeType::stationBattery:
        case DeviceModeType::battery:
        case DeviceModeType::batteryDoorbell:
        case DeviceModeType::stationDoorbell:
            return true;
        default:
            return false;
    }
}

bool CameraUtils::isBatteryType(const std::string& deviceId) {
    return isBatteryType(devicesManager()->deviceType(deviceId));
}

std::int64_t CameraUtils::getSupportDevType(const std::string& deviceId) {
    return isBatteryType(deviceId) ? BatterySupportDevType : IPCSupportDevType;
}

DeviceModeType CameraUtils::getDeviceModeType(const std::string& deviceId) {
    return devicesManager()->deviceType(deviceId).value_or(DeviceModeType::ipc);
}

bool CameraUtils::settingNeedWakeUp(const std::string& deviceId) {
    const auto kind = devicesManager()->deviceType(deviceId);
    return kind == DeviceModeType::battery || kind == DeviceModeType::batteryDoorbell;
}

std::string CameraUtils::deviceTypeName(const std::string& deviceId) {
    const auto kind = devicesManager()->deviceType(deviceId);
    if (kind == DeviceModeType::batteryDoorbell || kind == DeviceModeType::stationDoorbell) {
        return CameraLocalizedString("common_doorbell");
    }
    if (kind == DeviceModeType::gateway) {
        return CameraLocalizedString("add_device_gateway");
    }
    return CameraLocalizedString("Common_camera");
}

std::string CameraUtils::getCountryCode(std::string_view code) {
    const std::size_t n = characterCount(code);
    if (n >= 4) {
        return std::string(code);
    }
    return std::string(4 - n, '0') + std::string(code);
}

std::string CameraUtils::currentLanguage() {
    const std::vector<std::string> languages = platform::preferredLanguages();
    // The system always names one; this only guards a machine without any language setting.
    return languages.empty() ? std::string("en-US") : languages.front();
}

bool CameraUtils::isNetworkConnect() {
    const auto status = platform::Reachability::currentStatus();
    return status == platform::ReachabilityStatus::ReachableViaWWAN ||
           status == platform::ReachabilityStatus::ReachableViaWiFi;
}

bool CameraUtils::isReachableOnWWAN() {
    return platform::Reachability::currentStatus() ==
           platform::ReachabilityStatus::ReachableViaWWAN;
}

bool CameraUtils::isReachableOnEthernetOrWiFi() {
    return platform::Reachability::currentStatus() ==
           platform::ReachabilityStatus::ReachableViaWiFi;
}

std::string CameraUtils::conver(std::string_view value) {
    static const std::vector<std::string> units = {"B", "KB", "MB", "GB", "TB", "PB"};
    double size = toDouble(value).value_or(0.0);
    long long unit = 0;
    while (size > 1024) {
        size /= 1024;
        ++unit;
    }
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.2f", size);
    return std::string(buffer) + " " + elementAt(units, unit).value_or("MB");
}
