/*
 * Keeps the process-wide table of localized strings and answers questions about devices, the
 * network and product kinds, many of them as text from that table. Questions by device id ask
 * devicesManager() for the kind. Questions by product kind go through productKindRow, and the
 * pairing group found there picks the string key for the pairing screens. Strings are looked up at
 * the time of the call, so text fetched before a table is installed shows the bare keys.
 */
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

// Lookups share this lock; replacing the table takes it exclusively.
std::shared_mutex g_stringsMutex;
// The transparent comparison lets find take a string_view without building a string.
std::map<std::string, std::string, std::less<>> g_strings;

// Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10. A two-byte
// letter such as "é" therefore counts once.
std::size_t characterCount(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) {
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return n;
}

}  // namespace

// A key without an entry comes back as its own text, so a missing translation is visible and not
// an error. The result is copied while the lock is held, so it outlives a table change.
std::string CameraLocalizedString(std::string_view key) {
    std::shared_lock guard(g_stringsMutex);
    const auto it = g_strings.find(key);
    return it == g_strings.end() ? std::string(key) : it->second;
}

std::string CommonCameraLocalizedString(std::string_view key) {
    return CameraLocalizedString(key);
}

// Replaces the table instead of merging: keys that are only in the old one are gone afterwards.
void setLocalizedStringsTable(std::map<std::string, std::string, std::less<>> table) {
    std::unique_lock guard(g_stringsMutex);
    g_strings = std::move(table);
}

// The file is read and parsed before the lock is taken, so lookups aren't held up by it. If it
// can't be opened or isn't a JSON object, the current table stays in force. An empty object is
// valid and empties the table.
bool loadLocalizedStringsTable(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const auto json = platform::parse(text.str(), nullptr, platform::ownFileBounds());
    if (!json || !json->is_object()) {
        return false;
    }
    std::map<std::string, std::string, std::less<>> table;
    for (auto it = json->begin(); it != json->end(); ++it) {
        // Members that aren't text are skipped without failing the load.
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

// An absent kind counts as not battery powered, and so does a kind that isn't listed in the
// switch.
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

// Battery kinds give 3; others, including a device the manager reports no kind for, give 1.
std::int64_t CameraUtils::getSupportDevType(const std::string& deviceId) {
    return isBatteryType(deviceId) ? BatterySupportDevType : IPCSupportDevType;
}

// Falls back to ipc, so the caller can't tell an unknown device from a real ipc one.
DeviceModeType CameraUtils::getDeviceModeType(const std::string& deviceId) {
    return devicesManager()->deviceType(deviceId).value_or(DeviceModeType::ipc);
}

// Narrower than isBatteryType: the two station kinds are left out. An unknown device has no kind,
// compares unequal to both and gives false.
bool CameraUtils::settingNeedWakeUp(const std::string& deviceId) {
    const auto kind = devicesManager()->deviceType(deviceId);
    return kind == DeviceModeType::battery || kind == DeviceModeType::batteryDoorbell;
}

// A device without a known kind gets the camera wording, since an empty optional equals neither
// doorbell kind nor gateway.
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

// Pads with leading zeros to four characters: "86" becomes "0086" and an empty code "0000". Longer
// codes pass through unchanged.
std::string CameraUtils::getCountryCode(std::string_view code) {
    const std::size_t n = characterCount(code);
    // This return also protects the subtraction below, which is unsigned and would wrap for more
    // than four characters.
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
    // The status is read once, so both comparisons judge the same moment.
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

// Formats a byte count with two decimals and a unit: "1536" is divided once and gives "1.50 KB".
// Input that yields no number counts as 0.
std::string CameraUtils::conver(std::string_view value) {
    static const std::vector<std::string> units = {"B", "KB", "MB", "GB", "TB", "PB"};
    double size = toDouble(value).value_or(0.0);
    long long unit = 0;
    // The comparison is strict, so exactly 1024 stays "1024.00 B", and 1048576 stops at "1024.00
    // KB".
    while (size > 1024) {
        size /= 1024;
        ++unit;
    }
    // Negative values aren't scaled down, so the buffer has to hold a full-length double, which
    // can run to over 300 digits.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.2f", size);
    return std::string(buffer) + " " + elementAt(units, unit).value_or("MB");
}

// Puts the argument in place of the first "%@"; further placeholders stay as they are. Without
// one, the argument is appended after a space, so even a missing translation still shows it.
std::string CameraLocalizedFormat(std::string_view key, std::string_view argument) {
    std::string format = CameraLocalizedString(key);
    const std::size_t at = format.find("%@");
    if (at == std::string::npos) {
        return format + " " + std::string(argument);
    }
    return format.replace(at, 2, argument);
}

// ---- product kinds

namespace {

PairingGroup groupOf(ProductNameType kind) {
    return productKindRow(kind).group;
}

bool isDoorbell(PairingGroup group) {
    return group == PairingGroup::wiredDoorbell || group == PairingGroup::batteryDoorbell;
}

// Mains-powered cameras answer the pairing code with a voice prompt; the others with their
// indicator.
bool answersWithVoice(ProductNameType kind) {
    const PairingGroup group = groupOf(kind);
    return group == PairingGroup::indoor || group == PairingGroup::outdoor;
}

// Shared by qxNotFlashExplain and notFlashTips1, which deal with their special battery groups
// before calling it. Groups without a case get the general wording.
std::string notFlashingText(PairingGroup group) {
    switch (group) {
        case PairingGroup::outdoor:
            return CameraLocalizedString("add_not_flashing_tips_1_w");
        case PairingGroup::station:
            return CameraLocalizedString("add_not_flashing_tips_1_w_single");
        default:
            return CameraLocalizedString("add_not_flashing_tips_1");
    }
}

}  // namespace

// An absent or unlisted model is treated as the default model.
ProductNameType CameraUtils::deviceModeToProdName(const std::optional<std::string>& deviceMode) {
    if (deviceMode) {
        if (auto kind = productNameTypeFromModel(*deviceMode)) {
            return *kind;
        }
    }
    // Dereferenced without a test, so kDefaultDeviceModel must stay a model that
    // productNameTypeFromModel knows.
    return *productNameTypeFromModel(kDefaultDeviceModel);
}

std::string CameraUtils::deviceModeToProdNameString(const std::optional<std::string>& deviceMode) {
    return ProductNameString(deviceModeToProdName(deviceMode));
}

bool CameraUtils::isValidProdName(const std::optional<std::string>& name) {
    // The emptiness test has to come first: it is true for an absent name, which keeps the
    // dereference from being reached.
    return !isEmptyStr(name) && productNameTypeFromString(*name).has_value();
}

// An unmatched name yields the first row's kind, so the order of the table matters. Use
// isValidProdName beforehand to tell a real match from this fallback.
ProductNameType CameraUtils::stringToProdNameType(std::string_view name) {
    return productNameTypeFromString(name).value_or(productKindTable().front().kind);
}

bool CameraUtils::supportOldQuorvaneApp(ProductNameType kind) {
    // Depends on the numeric order of the enumerators: inserting or reordering kinds near the
    // start changes the answer.
    return static_cast<int>(kind) < 2;
}

DeviceModeType CameraUtils::deviceModeType(ProductNameType kind) {
    return productKindRow(kind).deviceKind;
}

bool CameraUtils::deviceSupportTrialCloud(ProductNameType) {
    return false;
}

// Not the opposite of isBatteryType: stationDoorbell counts as a battery kind there but is
// accepted here.
bool CameraUtils::supportSoftApConfiguration(ProductNameType kind) {
    const DeviceModeType device = deviceModeType(kind);
    return device != DeviceModeType::stationBattery && device != DeviceModeType::battery &&
           device != DeviceModeType::batteryDoorbell;
}

// Heading for the power-on step. Outdoor and station kinds share a text here, whereas
// batteryPowerOnTips gives those two the general one.
std::string CameraUtils::batteryPowerOn(ProductNameType kind) {
    const PairingGroup group = groupOf(kind);
    if (group == PairingGroup::singleBattery) {
        return CameraLocalizedString("add_single_battery_power");
    }
    if (group == PairingGroup::outdoor || group == PairingGroup::station) {
        return CameraLocalizedString("add_check_flash_other_tips");
    }
    if (isDoorbell(group)) {
        return CameraLocalizedString("add_start_doorbell");
    }
    return CameraLocalizedString("add_check_flash_tips");
}

std::string CameraUtils::batteryPowerOnTips(ProductNameType kind) {
    const PairingGroup group = groupOf(kind);
    if (group == PairingGroup::singleBattery) {
        return CameraLocalizedString("add_single_battery_power_tips");
    }
    if (isDoorbell(group)) {
        return CameraLocalizedString("add_start_doorbell_detial_tips");
    }
    return CameraLocalizedString("add_confirm_power_tips");
}

// Only battery doorbells have this extra step; an absent result tells the caller there is no text
// to show, and wired doorbells get none either.
std::optional<std::string> CameraUtils::startSuitBattery(ProductNameType kind) {
    if (groupOf(kind) == PairingGroup::batteryDoorbell) {
        return CameraLocalizedString("add_start_doorbell");
    }
    return std::nullopt;
}

// Unlike the overload taking a device id, this one has no gateway wording, so a gateway is called
// a camera.
std::string CameraUtils::deviceTypeName(ProductNameType kind) {
    return CameraLocalizedString(isDoorbell(groupOf(kind)) ? "common_doorbell" : "Common_camera");
}

std::string CameraUtils::confirmPowerOn(ProductNameType kind) {
    return CameraLocalizedFormat("add_confirm_camera_power_on", deviceTypeName(kind));
}

// For a wired doorbell this builds the same sentence as confirmPowerOn; battery doorbells and the
// remaining groups have fixed texts without a device name.
std::string CameraUtils::confirmPowerOnDetail(ProductNameType kind) {
    switch (groupOf(kind)) {
        case PairingGroup::wiredDoorbell:
            return CameraLocalizedFormat("add_confirm_camera_power_on",
                                         CameraLocalizedString("common_doorbell"));
        case PairingGroup::batteryDoorbell:
            return CameraLocalizedString("add_confirm_doorbell_power_tips");
        default:
            return CameraLocalizedString("add_confirm_camera_power_on_detail");
    }
}

// Station kinds fall under the default here, although checkFlashPowerOn groups them with the
// outdoor ones.
std::string CameraUtils::checkFlashIndicatorExplain(ProductNameType kind) {
    switch (groupOf(kind)) {
        case PairingGroup::gateway:
            return CameraLocalizedString("add_check_flash_tips");
        case PairingGroup::singleBattery:
            return CameraLocalizedString("add_single_battery_pair");
        case PairingGroup::outdoor:
            return CameraLocalizedString("add_check_flash_other_tips");
        default:
            return CameraLocalizedString("add_check_flash_w_single_tips");
    }
}

std::string CameraUtils::checkFlashPowerOn(ProductNameType kind) {
    switch (groupOf(kind)) {
        case PairingGroup::singleBattery:
            return CameraLocalizedString("add_single_battery_pair_tips");
        case PairingGroup::outdoor:
        case PairingGroup::station:
            return CameraLocalizedString("add_press_until_led_flash");
        default:
            return CameraLocalizedString("add_confirm_power_tips");
    }
}

// Only indoor and station kinds differ; the default covers outdoor, battery, doorbell and gateway
// groups alike.
std::string CameraUtils::checkWireLEDIndicatorExplain(ProductNameType kind) {
    switch (groupOf(kind)) {
        case PairingGroup::indoor:
            return CameraLocalizedString("add_check_led_flashing");
        case PairingGroup::station:
            return CameraLocalizedString("add_check_flash_w_single_tips");
        default:
            return CameraLocalizedString("add_check_flash_other_tips");
    }
}

// The first text is the instruction and the second the indicator description, which is the same
// for all kinds. Every group except indoor and outdoor is told to press long.
std::pair<std::string, std::string> CameraUtils::enterPairModeIndicatorExplain(
    ProductNameType kind) {
    const PairingGroup group = groupOf(kind);
    const bool longPress = group != PairingGroup::indoor && group != PairingGroup::outdoor;
    return {CameraLocalizedString(longPress ? "add_long_press_tips" : "add_check_flash_other_tips"),
            CameraLocalizedString("add_red_blue_LEDs")};
}

std::string CameraUtils::gatewayEnterPair(ProductNameType kind) {
    return CameraLocalizedString(groupOf(kind) == PairingGroup::gateway ? "add_check_gateway_LED"
                                                                        : "add_gateway_enter_pair");
}

// Single batteries and battery doorbells get two paragraphs, the first naming the device; the
// others get one shared text.
std::string CameraUtils::qxNotFlashExplain(ProductNameType kind) {
    const PairingGroup group = groupOf(kind);
    if (group == PairingGroup::singleBattery || group == PairingGroup::batteryDoorbell) {
        const char* device =
            group == PairingGroup::singleBattery ? "add_device_battery" : "common_doorbell";
        return CameraLocalizedFormat("add_battery_flashing_1", CameraLocalizedString(device)) +
               "\n\n" + CameraLocalizedString("add_battery_flashing_2");
    }
    return notFlashingText(group);
}

// This and the two functions below rest on answersWithVoice, so the question, its negative answer
// and the help title agree on hearing or seeing for a given kind.
std::string CameraUtils::qrScanHeardTips(ProductNameType kind) {
    return CameraLocalizedString(answersWithVoice(kind) ? "add_voice_heard"
                                                        : "add_see_indicator_green_tips");
}

std::string CameraUtils::qrNotHeardOrNotSee(ProductNameType kind) {
    return CameraLocalizedString(answersWithVoice(kind) ? "add_not_heard" : "add_not_seen");
}

std::string CameraUtils::qrNotHeardOrNotSeeTitle(ProductNameType kind) {
    return CameraLocalizedString(answersWithVoice(kind) ? "add_not_heard_title"
                                                        : "add_not_seen_title");
}

// Gateway and station kinds have their own wording; other groups share the last one.
std::string CameraUtils::powerAndCheckLEDFlash(ProductNameType kind) {
    switch (groupOf(kind)) {
        case PairingGroup::gateway:
            return CameraLocalizedString("add_gateway_power_confirm");
        case PairingGroup::station:
            return CameraLocalizedString("add_w_single_power_confirm");
        default:
            return CameraLocalizedString("add_w_power_confirm");
    }
}

// Single batteries get their own text with "1." put in front. Battery doorbells aren't singled out
// here as in qxNotFlashExplain and receive the general wording.
std::string CameraUtils::notFlashTips1(ProductNameType kind) {
    const PairingGroup group = groupOf(kind);
    if (group == PairingGroup::singleBattery) {
        return "1." + CameraLocalizedString("add_single_battery_not_pair");
    }
    return notFlashingText(group);
}
