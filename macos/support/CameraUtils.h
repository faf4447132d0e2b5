#pragma once
// Localised text lookup and class-level helpers about cameras: the emptiness test of server
// texts, device-kind tests through the device registry, country-code padding, the preferred
// language and byte-size texts. No state of their own.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "macos/support/DevicesManagerLink.h"
#include "macos/support/ProductKinds.h"

// The text for `key` in the application's strings table; the key itself when there is none.
std::string CameraLocalizedString(std::string_view key);
std::string CommonCameraLocalizedString(std::string_view key);
// The localised format of `key` with its one "%@" replaced by `argument` (never read as a format
// itself); a format without "%@" gets the argument after a space.
std::string CameraLocalizedFormat(std::string_view key, std::string_view argument);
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

    // ---- product kinds (the table of ProductKinds.h)
    // The kind of a model code; an absent or unknown code counts as the default model.
    static ProductNameType deviceModeToProdName(const std::optional<std::string>& deviceMode);
    static std::string deviceModeToProdNameString(const std::optional<std::string>& deviceMode);
    // Not empty (isEmptyStr) and naming a product kind.
    static bool isValidProdName(const std::optional<std::string>& name);
    // The kind the text names, the table's first kind when it names none.
    static ProductNameType stringToProdNameType(std::string_view name);
    // The first two kinds of the table.
    static bool supportOldQuorvaneApp(ProductNameType kind);
    static DeviceModeType deviceModeType(ProductNameType kind);
    static bool deviceSupportTrialCloud(ProductNameType kind);
    // False for the kinds of device kinds 3, 4 and 5.
    static bool supportSoftApConfiguration(ProductNameType kind);

    // ---- pairing tips by product kind (localised texts)
    static std::string batteryPowerOn(ProductNameType kind);
    static std::string batteryPowerOnTips(ProductNameType kind);
    // Only the battery doorbell has one.
    static std::optional<std::string> startSuitBattery(ProductNameType kind);
    static std::string deviceTypeName(ProductNameType kind);
    static std::string confirmPowerOn(ProductNameType kind);
    static std::string confirmPowerOnDetail(ProductNameType kind);
    static std::string checkFlashIndicatorExplain(ProductNameType kind);
    static std::string checkFlashPowerOn(ProductNameType kind);
    static std::string checkWireLEDIndicatorExplain(ProductNameType kind);
    static std::pair<std::string, std::string> enterPairModeIndicatorExplain(ProductNameType kind);
    static std::string gatewayEnterPair(ProductNameType kind);
    static std::string qxNotFlashExplain(ProductNameType kind);
    static std::string qrScanHeardTips(ProductNameType kind);
    static std::string qrNotHeardOrNotSee(ProductNameType kind);
    static std::string qrNotHeardOrNotSeeTitle(ProductNameType kind);
    static std::string powerAndCheckLEDFlash(ProductNameType kind);
    static std::string notFlashTips1(ProductNameType kind);
};
