// The settings operations of DeviceNetManager: detection, lights and siren, picture and light,
// network and access. Each builds its `data` and hands it to the one operation builder.

#include <cstdint>
#include <utility>

#include "macos/registry/DevicesManager.h"
#include "macos/settings/DeviceNetManager.h"
#include "macos/settings/DeviceOperation.h"
#include "platform/crypto/Crypto.h"

namespace {

// One numbered window of the move-monitor body. The flag and times go out as the text they came
// in, unchecked, and respondMode is the same "0" for each window.
platform::Json scheduleWindow(const char* no, const std::string& enable,
                              const std::string& startTime, const std::string& endTime,
                              const std::vector<std::string>& weekDays) {
    return {{"no", no},           {"enable", enable},
            {"respondMode", "0"}, {"startTime", startTime},
            {"endTime", endTime}, {"weekDays", weekDays}};
}

// A decimal integer text as a number; 0 for any other text.
std::int64_t integerOrZero(const std::string& text) {
    long long value = 0;
    // value is used only when the parse succeeds, so whatever a failed parse leaves in it cannot
    // leak out: "12" gives 12, "on" gives 0.
    return platform::detail::parseSigned(text, value) ? value : 0;
}

// Leaves host and form at the defaults of DeviceOperation, so the operations of this file go to
// the device's own gateway, without the fallback to the orders, and carry the device id in the
// meta part. An operation that needs another host or body form cannot use this helper as it is.
DeviceOperation gateway(const std::string& deviceId, const char* path, platform::Json data) {
    return DeviceOperation{.deviceId = deviceId, .path = path, .data = std::move(data)};
}

}  // namespace

// Shared by the floodlight and the siren requests, so a key changed here changes both bodies.
platform::Json autoPolicyBody(const AutoPolicy& policy) {
    return {{"enable", policy.enable},
            {"lightingDur", policy.lightingDur},
            {"triggersOn", policy.triggersOn}};
}

// Unlike scheduleWindow, the window takes its number from the policy itself and carries a toggle
// in place of respondMode.
platform::Json timePolicyBody(const TimePolicy& policy) {
    return {{"no", policy.no},           {"enable", policy.enable}, {"startTime", policy.startTime},
            {"endTime", policy.endTime}, {"toggle", policy.toggle}, {"weekDays", policy.weekDays}};
}

// ---- detection

void DeviceNetManager::setMoveMonitorSetting(
    const std::string& deviceId, const std::string& enable, const std::string& susceptiveness,
    const std::string& genAlarmThumb, const std::string& wholeDayEnable,
    const std::string& wholeStartTime, const std::string& wholeEndTime,
    const std::vector<std::string>& wholeWeekDays, const std::string& enable1,
    const std::string& startTime1, const std::string& endTime1,
    const std::vector<std::string>& weekDays1, const std::string& enable2,
    const std::string& startTime2, const std::string& endTime2,
    const std::vector<std::string>& weekDays2, ErrorCompletion complete) const {
    platform::Json policies = platform::Json::array();
    // The three windows are sent on each call, a disabled one too: its enable text marks it, not
    // its absence. The numbers are fixed by position, "1" for the whole window, then "2" and "3"
    // for the other two, so swapping the pushes without the numbers changes only the array order.
    policies.push_back(
        scheduleWindow("1", wholeDayEnable, wholeStartTime, wholeEndTime, wholeWeekDays));
    policies.push_back(scheduleWindow("2", enable1, startTime1, endTime1, weekDays1));
    policies.push_back(scheduleWindow("3", enable2, startTime2, endTime2, weekDays2));
    // genAlarmThumb arrives as text but leaves as a number, so "1" is sent as 1 and a text that is
    // no integer as 0. enable and susceptiveness stay text.
    gateway(deviceId, "v1/move-monitor-config",
            {{"enable", enable},
             {"genAlarmThumb", integerOrZero(genAlarmThumb)},
             {"susceptiveness", susceptiveness},
             {"policies", std::move(policies)}})
        .send(std::move(complete));
}

void DeviceNetManager::actionDetectConfig(const std::string& deviceId, platform::Json params,
                                          Completion<ActionDetectModel> complete) const {
    // Params of another kind, such as null or an array, are replaced by an empty object and the
    // request still goes out, so the service gets an object under "data" whatever the caller
    // passed.
    if (!params.is_object()) {
        params = platform::Json::object();
    }
    gateway(deviceId, "v1/action-detect-config", std::move(params))
        .send<ActionDetectModel>(std::move(complete));
}

void DeviceNetManager::pirConfig(const std::string& deviceId, const std::string& level,
                                 std::int64_t lingerDuration, std::int64_t detectionRange,
                                 Completion<SuccessResultModel> complete) const {
    // The duration and the range go as JSON numbers and the level as text, as the caller gave
    // them; no range is checked here.
    gateway(
        deviceId, "v1/pir-config",
        {{"lingerDuration", lingerDuration}, {"detectionRange", detectionRange}, {"level", level}})
        .send<SuccessResultModel>(std::move(complete));
}

void DeviceNetManager::detectionsConfig(const std::string& deviceId, std::int64_t susceptiveness,
                                        const std::string& fullViewport,
                                        const std::optional<std::vector<std::string>>& areas,
                                        Completion<SuccessResultModel> complete) const {
    platform::Json data = {{"susceptiveness", susceptiveness}, {"fullViewport", fullViewport}};
    // No areas and an empty list are different requests: without a value the key is left out,
    // while an empty vector sends "areas" as an empty array.
    if (areas) {
        data["areas"] = *areas;
    }
    gateway(deviceId, "v1/detections-config", std::move(data))
        .send<SuccessResultModel>(std::move(complete));
}

// ---- lights and siren

void DeviceNetManager::whiteLightConfig(const std::string& deviceId, std::int64_t lightMode,
                                        Completion<SuccessResultModel> complete) const {
    gateway(deviceId, "v1/white-light-config", {{"lightMode", lightMode}})
        .send<SuccessResultModel>(std::move(complete));
}

void DeviceNetManager::floodlightControl(const std::string& deviceId, bool isOn,
                                         const std::string& brightness,
                                         Completion<SuccessResultModel> complete) const {
    // The flag becomes the text "on" or "off", and the brightness goes along in both cases: false
    // with "40" sends toggle "off" and brightness "40".
    gateway(deviceId, "v1/floodlight-control",
            {{"toggle", isOn ? "on" : "off"}, {"brightness", brightness}})
        .send<SuccessResultModel>(std::move(complete));
}

void DeviceNetManager::floodlightConfig(const std::string& deviceId, const std::string& toggle,
                                        const std::string& brightness,
                                        const std::optional<AutoPolicy>& autoPolicy,
                                        const std::optional<std::vector<TimePolicy>>& timePolices,
                                        Completion<SuccessResultModel> complete) const {
    platform::Json data = {{"toggle", toggle}, {"brightness", brightness}};
    // Each optional part is added only when the caller gave it, so a call with neither sends just
    // the toggle and the brightness.
    if (autoPolicy) {
        data["autoPolicy"] = autoPolicyBody(*autoPolicy);
    }
    if (timePolices) {
        // Started as an array so that a given but empty list is sent as an empty array and not as
        // null. The windows keep the caller's order.
        platform::Json windows = platform::Json::array();
        for (const TimePolicy& policy : *timePolices) {
            windows.push_back(timePolicyBody(policy));
        }
        data["timePolicies"] = std::move(windows);
    }
    gateway(deviceId, "v1/floodlight-config", std::move(data))
        .send<SuccessResultModel>(std::move(complete));
}

void DeviceNetManager::sirenControl(const std::string& deviceId, bool isOn,
                                    Completion<SuccessResultModel> complete) const {
    // Sends the toggle alone and leaves the held camera record as it is, unlike sirenAutoControl,
    // which writes its confirmed change back.
    gateway(deviceId, "v1/siren-control", {{"toggle", isOn ? "on" : "off"}})
        .send<SuccessResultModel>(std::move(complete));
}

void DeviceNetManager::sirenAutoControl(const std::string& deviceId, const std::string& isOn,
                                        Completion<SuccessResultModel> complete) const {
    const auto aggregate = DevicesManager::sharedInstance()->cameraInfomation(deviceId);
    const auto camera = aggregate->camera();
    // A copy: the held record changes only after the service has confirmed the change.
    std::optional<SirenConfig> siren;
    if (camera && camera->sirenConfig) {
        siren = *camera->sirenConfig;
    }
    // The held toggle is sent back with the policy, so changing the automatic mode repeats the
    // siren's known state; "off" stands in when no siren record is held.
    platform::Json data = {{"toggle", siren ? siren->toggle : std::string("off")}};
    if (siren && siren->autoPolicy) {
        // Only enable changes; the duration and the triggers are repeated from the held policy.
        // With toggle "on" and a policy whose enable is "0", a call with "1" sends toggle "on" and
        // the same policy with enable "1".
        AutoPolicy policy = *siren->autoPolicy;
        policy.enable = isOn;
        data["autoPolicy"] = autoPolicyBody(policy);
    }
    // Wraps the caller's completion to update the record first. It keeps the aggregate and not the
    // camera read above, because that camera may be outdated by the time the answer comes.
    auto confirmed = [aggregate, isOn, complete = std::move(complete)](
                         std::optional<SuccessResultModel> record,
                         std::optional<ErrorModel> error) {
        if (!error) {
            // Written into the record held now (a fetch may have replaced it meanwhile).
            const auto held = aggregate->camera();
            // Checked again because the record held now may lack the siren part or its policy even
            // if the earlier one had them. Then nothing is written, but the caller is still
            // answered.
            if (held && held->sirenConfig && held->sirenConfig->autoPolicy) {
                // The siren part and the camera are both copied, and setCamera puts the new camera
                // in place, so code still holding the earlier camera does not see its siren part
                // swapped. Starting from the camera held now keeps whatever a fetch changed in its
                // other fields.
                auto nextSiren = std::make_shared<SirenConfig>(*held->sirenConfig);
                nextSiren->autoPolicy->enable = isOn;
                auto next = std::make_shared<CameraModel>(*held);
                next->sirenConfig = std::move(nextSiren);
                aggregate->setCamera(std::move(next));
            }
        }
        // Comes after the update, and runs on an error too, with the record left as it was.
        complete(std::move(record), std::move(error));
    };
    gateway(deviceId, "v1/siren-config", std::move(data))
        .send<SuccessResultModel>(std::move(confirmed));
}

// ---- picture and light

void DeviceNetManager::nightVisionSetting(const std::string& deviceId, const std::string& nightMode,
                                          ErrorCompletion complete) const {
    // Without a record type, send() is the overload that passes on the error alone, so no reply
    // record reaches the caller.
    gateway(deviceId, "v1/night-vision-config", {{"nightMode", nightMode}})
        .send(std::move(complete));
}

void DeviceNetManager::lightingFreqConfig(const std::string& deviceId, std::int64_t freqValue,
                                          Completion<LightingFreqModel> complete) const {
    gateway(deviceId, "v1/lighting-freq-config", {{"freqValue", freqValue}})
        .send<LightingFreqModel>(std::move(complete));
}

void DeviceNetManager::indicatorLightConfig(const std::string& deviceId, const std::string& enable,
                                            Completion<SuccessResultModel> complete) const {
    gateway(deviceId, "v1/indicator-light-config", {{"enable", enable}})
        .send<SuccessResultModel>(std::move(complete));
}

// ---- network and access

void DeviceNetManager::onvifConfig(const std::string& deviceId, const std::string& enable,
                                   const std::string& port, const std::string& verify,
                                   ErrorCompletion complete) const {
    // Sends the same three keys as rtspConfig, the port as text in both, but reports only the
    // error where rtspConfig also hands over a reply record.
    gateway(deviceId, "v1/onvif-config", {{"enable", enable}, {"port", port}, {"verify", verify}})
        .send(std::move(complete));
}

void DeviceNetManager::localAccountConfig(const std::string& deviceId, const std::string& username,
                                          const std::string& password,
                                          ErrorCompletion complete) const {
    // The device id stands in the data here as well as in the meta part that the device form adds.
    // Only the password is encoded, and "_encode" names the encoding, so the two must change
    // together: "abc" goes out as "YWJj" beside "base64".
    gateway(deviceId, "v1/local-account-config",
            {{"deviceId", deviceId},
             {"username", username},
             {"password", platform::base64Encode(password)},
             {"_encode", "base64"}})
        .send(std::move(complete));
}

void DeviceNetManager::wlanOlineSet(const std::string& deviceId, const std::string& ssid,
                                    const std::string& password,
                                    Completion<SuccessResultModel> complete) const {
    gateway(deviceId, "v1/wlan-online-set", {{"ssid", ssid}, {"password", password}})
        .send<SuccessResultModel>(std::move(complete));
}

void DeviceNetManager::wlanOnlineResult(const std::string& deviceId, const std::string& ssid,
                                        Completion<WlanOnlineResultModel> complete) const {
    // One call sends one request, with no repeat here. The reply's result is a raw code;
    // onlineSetResult() on the record turns it into the enum, with NotDefine for a missing or
    // unlisted code.
    gateway(deviceId, "v1/wlan-online-result", {{"ssid", ssid}})
        .send<WlanOnlineResultModel>(std::move(complete));
}

void DeviceNetManager::pelcoConfig(const std::string& deviceId, const std::string& protocolStr,
                                   const std::string& baudRate,
                                   Completion<SuccessResultModel> complete) const {
    gateway(deviceId, "v1/pelco-config", {{"protocol", protocolStr}, {"baudRate", baudRate}})
        .send<SuccessResultModel>(std::move(complete));
}

void DeviceNetManager::rtspConfig(const std::string& deviceId, const std::string& enable,
                                  const std::string& port, const std::string& verify,
                                  Completion<SuccessResultModel> complete) const {
    gateway(deviceId, "v1/rtsp-config", {{"enable", enable}, {"port", port}, {"verify", verify}})
        .send<SuccessResultModel>(std::move(complete));
}
