/*
 * Builds the JSON bodies of the cloud requests and the identity and locale values inside them.
 * Both basicParams overloads start from the same metaParams, so a member added there reaches every
 * envelope; the device overload only adds the device id. The values come from user defaults, the
 * host, the clock and the language settings at the moment of the call, so two bodies built in
 * succession may differ.
 */
#include "macos/net/BaseNetManager.h"

#include <time.h>

#include <chrono>

#include "macos/net/MacUUIDLink.h"
#include "macos/session/AppUtils.h"
#include "macos/support/AppConstants.h"
#include "macos/support/CameraUtils.h"
#include "macos/support/DevicesManagerLink.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Host.h"
#include "platform/foundation/UserDefaults.h"

std::string BaseNetManager::modelName() const {
    return "mac";
}

std::string BaseNetManager::agentName() const {
    return platform::hostName("Mac");
}

std::string BaseNetManager::agentToken() const {
    // The stored value counts only when it is a non-empty string; a value of another type is
    // passed over like a missing one.
    const auto stored = platform::UserDefaults::standard().object(kMacUUIDKey);
    if (stored && stored->is_string() && !stored->get_ref<const std::string&>().empty()) {
        return stored->get<std::string>();
    }
    return MacUUIDLink::uuidForDevice();
}

std::string BaseNetManager::origin() const {
    return "mac_device";
}

std::string BaseNetManager::localeParam() const {
    const std::string tag = CameraUtils::currentLanguage();
    // rfind with position 0 is a prefix test, so a longer tag matches too: "vi-VN" gives "vi",
    // while "en-US" passes through unchanged with its hyphen.
    if (tag.rfind("zh-HK", 0) == 0) {
        return "zh_HK";
    }
    if (tag.rfind("vi", 0) == 0) {
        return "vi";
    }
    return tag;
}

platform::Json BaseNetManager::metaParams() const {
    platform::Json meta = platform::Json::object();
    meta["locale"] = localeParam();
    // Seconds become minutes: an offset of 19800 gives 330, and -18000 gives -300.
    meta["localtz"] = defaultTimezone() / 60;  // truncated toward zero
    meta["appVendorCode"] = std::string(AppUtils::appVendorCode);
    meta["appCountryCode"] = AppUtils::appCountryCode();
    meta["appName"] = std::string(AppName);
    meta["osName"] = "ios";
    meta["appVersion"] = std::string(kAppVersion);
    meta["agentName"] = agentName();
    return meta;
}

platform::Json BaseNetManager::basicParams(std::optional<platform::Json> data) const {
    platform::Json body = platform::Json::object();
    body["meta"] = metaParams();
    // Data that is missing or not a JSON object, such as an array, is replaced by {}, so "data" is
    // an object in every body.
    body["data"] = data && data->is_object() ? std::move(*data) : platform::Json::object();
    return body;
}

std::string BaseNetManager::apiAdapter(const std::string& deviceId, const std::string& path) const {
    const auto kind = devicesManager()->deviceType(deviceId);
    // An unknown device has no kind, which differs from both values, so its path comes back
    // unchanged and the dereference below is reached only with a kind present.
    if (kind != DeviceModeType::batteryDoorbell && kind != DeviceModeType::stationDoorbell) {
        return path;
    }
    const std::string replacement = "/" + std::to_string(static_cast<int>(*kind)) + "/";
    std::string out;
    for (char c : path) {
        // Every slash is replaced, a leading one included: for kind 5, "a/b" becomes "a/5/b" and
        // "/a/b" becomes "/5/a/5/b".
        if (c == '/') {
            out += replacement;
        } else {
            out += c;
        }
    }
    return out;
}

platform::Json BaseNetManager::basicParams(const std::string& deviceId,
                                           std::optional<platform::Json> dataDic) const {
    platform::Json body = platform::Json::object();
    platform::Json meta = metaParams();
    meta["deviceId"] = deviceId;
    body["meta"] = std::move(meta);
    body["data"] = dataDic && dataDic->is_object() ? std::move(*dataDic) : platform::Json::object();
    return body;
}

long BaseNetManager::defaultTimezone() const {
    const time_t now = std::chrono::system_clock::to_time_t(platform::Clock::wall());
    struct tm local {};
    // A failed conversion reports offset 0, the same as UTC.
    if (!localtime_r(&now, &local)) {
        return 0;
    }
    return local.tm_gmtoff;
}

ErrorModel BaseNetManager::noSuchDeviceError() const {
    return ErrorModel(-1, std::string("camera info error"));
}

SDCNetManager& SDCNetManager::sharedInstance() {
    static SDCNetManager instance;
    return instance;
}
