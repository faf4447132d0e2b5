#pragma once
// Localised text lookup and class-level helpers about cameras: the emptiness test of server
// texts, device-kind tests through the device registry, country-code padding, the preferred
// language and byte-size texts. No state of their own.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "macos/support/DevicesManagerLink.h"

// The text for `key` in the application's strings table; the key itself when there is none.
std::string CameraLocalizedString(std::string_view key);
std::string CommonCameraLocalizedString(std::string_view key);
// Replaces the strings table (the program loads its resource at start; tests give their own).
void setLocalizedStringsTable(std::map<std::string, std::string, std::less<>> table);
// Loads a strings table from a JSON object of key to text; false when the file is no such object.
bool loadLocalizedStringsTable(const std::string& path);

class CameraUtils {
  public:
    CameraUtils() = delete;

    static constexpr int NavigationHeight = 44;
    static constexpr int StatusBarHeight = 20;
    static constexpr bool isIPhoneX = false;
    static constexpr int IphoneXBottom = 0;

    static std::string localizedString(std::string_view key);
    static std::string CommonlocalizedString(std::string_view key);

    // True when absent, "" or exactly "null" (lower case); blanks count as content.
    static bool isEmptyStr(const std::optional<std::string>& s);
    static bool isEmptyStr(const std::string& s) { return s.empty() || s == "null"; }
    static bool isEmptyStr(const char* s) { return !s || isEmptyStr(std::string(s)); }

    // Kinds 3, 4, 5 and 6 run on battery.
    static bool isBatteryType(std::optional<DeviceModeType> kind);
    static bool isBatteryType(DeviceModeType kind) { return isBatteryType(std::optional(kind)); }
    static bool isBatteryType(const std::string& deviceId);
    // BatterySupportDevType for a battery device, else IPCSupportDevType.
    static std::int64_t getSupportDevType(const std::string& deviceId);
    // The reported kind, or 1 when the registry reports none.
    static DeviceModeType getDeviceModeType(const std::string& deviceId);
    // Kinds 4 and 5 are woken before use.
    static bool settingNeedWakeUp(const std::string& deviceId);
    static std::string deviceTypeName(const std::string& deviceId);

    // Pads a telephone country code with leading zeros to four characters.
    static std::string getCountryCode(std::string_view code);
    // The first of the user's preferred languages, as a tag such as en-US.
    static std::string currentLanguage();
    // Network reachability read once from a fresh look at the interfaces; false when it cannot
    // be told.
    static bool isNetworkConnect();
    static bool isReachableOnWWAN();
    static bool isReachableOnEthernetOrWiFi();

    // A byte count as text with two decimals and a unit: "1.50 KB".
    static std::string conver(std::string_view value);
};
