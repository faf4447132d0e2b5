// The operations of DeviceNetManager on recording and storage, the camera as a whole, picture,
// PTZ and privacy, hibernation, the pet feeder and the device's time.

#include <array>
#include <utility>

#include "macos/settings/DeviceNetManager.h"
#include "macos/settings/DeviceOperation.h"

namespace {

// Prepares an operation with the host and body form left at the DeviceOperation defaults; one that
// needs another form, such as the renames, must build the struct itself. Nothing goes out until
// send is called on the result. The default data is an empty object, used by commands that take no
// parameters.
DeviceOperation gateway(const std::string& deviceId, const char* path,
                        platform::Json data = platform::Json::object()) {
    return DeviceOperation{.deviceId = deviceId, .path = path, .data = std::move(data)};
}

// Every value is text, the window number and the enable flag included, and is passed on unchecked.
platform::Json cloudWindow(const char* no, const std::string& enable, const std::string& startTime,
                           const std::string& endTime, const std::vector<std::string>& weekDays) {
    return {{"no", no},
            {"enable", enable},
            {"startTime", startTime},
            {"endTime", endTime},
            {"weekDays", weekDays}};
}

// "respondMode" is fixed here, so callers of localStorageSetting cannot choose it, and changing it
// changes all three windows.
platform::Json localWindow(const char* no, const std::string& enable, const std::string& startTime,
                           const std::string& endTime, const std::vector<std::string>& weekDays,
                           const std::string& format) {
    return {{"no", no},           {"enable", enable},
            {"respondMode", "0"}, {"startTime", startTime},
            {"endTime", endTime}, {"weekDays", weekDays},
            {"format", format}};
}

}  // namespace

// Each field falls back by itself, not the entry as a whole. With no = 2 and an entry that holds
// only startTime "220000", the window runs from "220000" to the default "170000" on the default
// day "1". A null entry gives the defaults throughout with enable "0". The values are copied, so
// the entry need only live for the call.
platform::Json hibernateWindowBody(int no, const Policy* entry) {
    struct Defaults {
        const char* start;
        const char* end;
        std::vector<std::string> days;
    };
    // Indexed by window number minus one: the first default covers the whole day on all seven
    // days, the other two 09:00 to 17:00 on day "1" alone.
    static const std::array<Defaults, 3> defaults{{
        {"000000", "235959", {"1", "2", "3", "4", "5", "6", "7"}},
        {"090000", "170000", {"1"}},
        {"090000", "170000", {"1"}},
    }};
    // Numbers outside 1 to 3 throw std::out_of_range instead of reading past the table: 4 gives
    // index 3, and 0 gives -1, which becomes a huge size_t.
    const Defaults& d = defaults.at(static_cast<size_t>(no - 1));
    return {{"no", std::to_string(no)},
            {"enable", entry && entry->enable ? "1" : "0"},
            {"startTime", entry && entry->startTime ? *entry->startTime : d.start},
            {"endTime", entry && entry->endTime ? *entry->endTime : d.end},
            {"weekDays", entry && entry->weekDays ? *entry->weekDays : d.days}};
}

// ---- recording and storage

void DeviceNetManager::localStorageSetting(
    const std::string& deviceId, const std::string& enable, const std::string& nasPath,
    const std::string& playUrlRoot, const std::string& quality, const std::string& storageType,
    const std::string& triggerMode, const std::string& writeMode, const std::string& wholeDayEnable,
    const std::string& wholeStartTime, const std::string& wholeEndTime,
    const std::vector<std::string>& wholeWeekDays, const std::string& wholeFormat,
    const std::string& enable1, const std::string& startTime1, const std::string& endTime1,
    const std::vector<std::string>& weekDays1, const std::string& format1,
    const std::string& enable2, const std::string& startTime2, const std::string& endTime2,
    const std::vector<std::string>& weekDays2, const std::string& format2,
    ErrorCompletion complete) const {
    platform::Json policies = platform::Json::array();
    policies.push_back(
        localWindow("1", wholeDayEnable, wholeStartTime, wholeEndTime, wholeWeekDays, wholeFormat));
    // The argument suffix is one behind the window number, because the whole-day window takes "1":
    // the arguments ending in 1 fill window "2" and those ending in 2 fill window "3".
    policies.push_back(localWindow("2", enable1, startTime1, endTime1, weekDays1, format1));
    policies.push_back(localWindow("3", enable2, startTime2, endTime2, weekDays2, format2));
    // The outer "enable" and the windows' own flags are independent arguments; none is derived
    // from another, so the caller must keep them consistent.
    gateway(deviceId, "v1/local-stor-config",
            {{"enable", enable},
             {"nasPath", nasPath},
             {"playUrlRoot", playUrlRoot},
             {"quality", quality},
             {"storageType", storageType},
             {"triggerMode", triggerMode},
             {"writeMode", writeMode},
             {"policies", std::move(policies)}})
        .send(std::move(complete));
}

void DeviceNetManager::cloudStorageSetting(
    const std::string& deviceId, const std::string& enable, const std::string& wholeDayEnable,
    const std::string& wholeStartTime, const std::string& wholeEndTime,
    const std::vector<std::string>& wholeWeekDays, const std::string& enable1,
    const std::string& startTime1, const std::string& endTime1,
    const std::vector<std::string>& weekDays1, const std::string& enable2,
    const std::string& startTime2, const std::string& endTime2,
    const std::vector<std::string>& weekDays2, const std::string& expireAt,
    ErrorCompletion complete) const {
    platform::Json policies = platform::Json::array();
    policies.push_back(
        cloudWindow("1", wholeDayEnable, wholeStartTime, wholeEndTime, wholeWeekDays));
    // The suffixes are shifted here as in localStorageSetting: startTime1 belongs to window "2",
    // startTime2 to window "3".
    policies.push_back(cloudWindow("2", enable1, startTime1, endTime1, weekDays1));
    policies.push_back(cloudWindow("3", enable2, startTime2, endTime2, weekDays2));
    // "expireAt" is given once beside the policies, not in each window.
    gateway(deviceId, "v1/cloud-stor-config",
            {{"enable", enable}, {"expireAt", expireAt}, {"policies", std::move(policies)}})
        .send(std::move(complete));
}

void DeviceNetManager::setCameraSnapshot(const std::string& deviceId,
                                         ErrorCompletion complete) const {
    // This body repeats the id in its data, unlike the commands below that send an empty object.
    gateway(deviceId, "v1/snapshot", {{"deviceId", deviceId}}).send(std::move(complete));
}

void DeviceNetManager::syncCloudStorPlan(const std::string& deviceId, platform::Json params,
                                         ErrorCompletion complete) const {
    // Anything but an object, such as null or the array [1, 2], is dropped and replaced by {}; the
    // request still goes out, and the caller is not told of the replacement.
    if (!params.is_object()) {
        params = platform::Json::object();
    }
    gateway(deviceId, "v1/cloud-stor-plan", std::move(params)).send(std::move(complete));
}

void DeviceNetManager::formatTfCard(const std::string& deviceId, ErrorCompletion complete) const {
    // The helper's default supplies {} as the data, so the id given to the operation is what
    // selects the camera.
    gateway(deviceId, "v1/tfcard-format").send(std::move(complete));
}

void DeviceNetManager::unmountTfCard(const std::string& deviceId, const std::string& label,
                                     ErrorCompletion complete) const {
    gateway(deviceId, "v1/tfcard-unmount", {{"label", label}}).send(std::move(complete));
}

void DeviceNetManager::snapshotResourceReauth(const std::string& deviceId,
                                              const std::string& snapshotUrl,
                                              const std::string& resourceType,
                                              const std::string& storageMode,
                                              Completion<SnapshotUrlReauthModel> complete) const {
    // The id's key is "did" here, not "deviceId" as in the snapshot and rename bodies. The type
    // given to send is the reply record and has to match the one the completion takes.
    gateway(deviceId, "v1/resource-reauth",
            {{"did", deviceId},
             {"url", snapshotUrl},
             {"resourceType", resourceType},
             {"storageMode", storageMode}})
        .send<SnapshotUrlReauthModel>(std::move(complete));
}

// ---- the camera as a whole

void DeviceNetManager::setAliasName(const std::string& deviceId, const std::string& aliasName,
                                    ErrorCompletion complete) const {
    // Built directly because gateway() cannot set the body form. The id appears twice on purpose:
    // the field selects the device whose address is used, while the copy in the data names the
    // device to the service. Designated initializers must keep the order in which the struct
    // declares its fields.
    DeviceOperation{.deviceId = deviceId,
                    .path = "v1/alias-name",
                    .data = {{"aliasName", aliasName}, {"deviceId", deviceId}},
                    .form = BodyForm::plain}
        .send(std::move(complete));
}

void DeviceNetManager::setLabelConfigName(const std::string& deviceId, const std::string& aliasName,
                                          ErrorCompletion complete) const {
    // The key is "alias" here but "aliasName" in setAliasName, although both methods call the
    // argument aliasName; the two bodies are not interchangeable.
    DeviceOperation{.deviceId = deviceId,
                    .path = "v1/label-config",
                    .data = {{"alias", aliasName}, {"deviceId", deviceId}},
                    .form = BodyForm::plain}
        .send(std::move(complete));
}

void DeviceNetManager::removeCamera(const std::string& deviceId, ErrorCompletion complete) const {
    // This only sends the request: the registry's record of the camera is not touched here, so
    // dropping it after success is up to the caller.
    gateway(deviceId, "v1/remove").send(std::move(complete));
}

void DeviceNetManager::restartCamera(const std::string& deviceId, ErrorCompletion complete) const {
    gateway(deviceId, "v1/restart").send(std::move(complete));
}

void DeviceNetManager::resetCamera(const std::string& deviceId, ErrorCompletion complete) const {
    // Differs from restartCamera in the path alone, and neither asks for confirmation; that has to
    // happen before the call.
    gateway(deviceId, "v1/reset").send(std::move(complete));
}

void DeviceNetManager::firmwareUpgrade(const std::string& deviceId, const std::string& version,
                                       Completion<FwVersionUpgradeModel> complete) const {
    // The version is the caller's choice and is not compared here with what the camera runs.
    gateway(deviceId, "v1/upgrade-confirm", {{"version", version}})
        .send<FwVersionUpgradeModel>(std::move(complete));
}

void DeviceNetManager::subsetPairingMode(const std::string& deviceId,
                                         ErrorCompletion complete) const {
    gateway(deviceId, "v1/sub-pairing-mode").send(std::move(complete));
}

// ---- picture, PTZ and privacy

void DeviceNetManager::orientationSetting(const std::string& deviceId,
                                          const std::string& orientationValue,
                                          ErrorCompletion complete) const {
    gateway(deviceId, "v1/orientation-config", {{"orientationValue", orientationValue}})
        .send(std::move(complete));
}

void DeviceNetManager::microphoneSetting(const std::string& deviceId, const std::string& micEnable,
                                         const std::string& speakerVolume,
                                         ErrorCompletion complete) const {
    // Both values travel in every request, so a caller that changes only the volume must also pass
    // the current microphone setting.
    gateway(deviceId, "v1/audio-config",
            {{"micEnable", micEnable}, {"speakerVolume", speakerVolume}})
        .send(std::move(complete));
}

void DeviceNetManager::ptzControl(const std::string& deviceId, const std::string& action,
                                  ErrorCompletion complete) const {
    // One call sends one action and nothing after it; a follow-up action takes another call.
    gateway(deviceId, "v1/ptz-control", {{"action", action}}).send(std::move(complete));
}

void DeviceNetManager::viewAngleConfig(const std::string& deviceId, const std::string& viewAngle,
                                       const std::string& name, ErrorCompletion complete) const {
    gateway(deviceId, "v1/view-angle-config", {{"viewAngle", viewAngle}, {"name", name}})
        .send(std::move(complete));
}

void DeviceNetManager::viewAngleRemove(const std::string& deviceId,
                                       const std::vector<std::string>& viewAngles,
                                       ErrorCompletion complete) const {
    // Removal takes a list under the plural key, so even a single angle goes as an array, for
    // example ["a"], whereas viewAngleTurn sends one text under "viewAngle".
    gateway(deviceId, "v1/view-angle-removal", {{"viewAngles", viewAngles}})
        .send(std::move(complete));
}

void DeviceNetManager::viewAngleTurn(const std::string& deviceId, const std::string& viewAngle,
                                     ErrorCompletion complete) const {
    gateway(deviceId, "v1/view-angle-turn", {{"viewAngle", viewAngle}}).send(std::move(complete));
}

void DeviceNetManager::privateRegionConfig(const std::string& deviceId, const std::string& enable,
                                           const std::optional<std::vector<std::string>>& areas,
                                           Completion<SuccessResultModel> complete) const {
    platform::Json data = {{"enable", enable}};
    // None and empty stay distinct: none gives only "enable", while an empty list is sent as
    // "areas": [].
    if (areas) {
        data["areas"] = *areas;
    }
    gateway(deviceId, "v1/private-region-config", std::move(data))
        .send<SuccessResultModel>(std::move(complete));
}

// ---- hibernation

void DeviceNetManager::hibernateConfig(const std::string& deviceId, const std::string& enable,
                                       Completion<SuccessResultModel> complete) const {
    // Carries the switch alone; the schedule and its separate switch go through
    // autoHibernateConfig.
    gateway(deviceId, "v1/hibernate-config", {{"enable", enable}})
        .send<SuccessResultModel>(std::move(complete));
}

void DeviceNetManager::autoHibernateConfig(const std::string& deviceId, const std::string& enable,
                                           const std::optional<std::vector<Policy>>& timePolices,
                                           Completion<SuccessResultModel> complete) const {
    platform::Json windows = platform::Json::array();
    // The count is fixed at three whatever the caller passes. With two entries, number 3 looks at
    // index 2, which is not below the size 2, so it gets a null entry and goes out as the disabled
    // default window. A fourth entry is never read, and no list at all gives three disabled
    // defaults.
    for (int no = 1; no <= 3; ++no) {
        const size_t at = static_cast<size_t>(no - 1);
        // Points into the caller's list and is used only within this pass, so no entry is copied
        // before its body is built.
        const Policy* entry =
            timePolices && at < timePolices->size() ? &(*timePolices)[at] : nullptr;
        windows.push_back(hibernateWindowBody(no, entry));
    }
    // The key is "timePolicies", spelled differently from the argument. The outer "enable" is sent
    // as given, even when all three windows are disabled.
    gateway(deviceId, "v1/auto-hibernate-config",
            {{"enable", enable}, {"timePolicies", std::move(windows)}})
        .send<SuccessResultModel>(std::move(complete));
}

// ---- pet feeder

void DeviceNetManager::FeedTimingConfig(const std::string& deviceId,
                                        const std::vector<timingsModel>& timings,
                                        Completion<SuccessResultModel> complete) const {
    // Starting from an array makes an empty list go out as [], not null.
    platform::Json list = platform::Json::array();
    for (const timingsModel& timing : timings) {
        platform::Json object = platform::Json::object();
        // The record's own writer decides the keys, so a change to what a timing sends belongs
        // there.
        to_json(object, timing);
        list.push_back(std::move(object));
    }
    gateway(deviceId, "v1/feed-timing-config", {{"timings", std::move(list)}})
        .send<SuccessResultModel>(std::move(complete));
}

void DeviceNetManager::FeedManuallyCtrl(const std::string& deviceId,
                                        const std::string& feedQuantity,
                                        Completion<SuccessResultModel> complete) const {
    // The quantity is text and is forwarded without a range check.
    gateway(deviceId, "v1/feed-manual-ctrl", {{"feedQuantity", feedQuantity}})
        .send<SuccessResultModel>(std::move(complete));
}

// ---- time

void DeviceNetManager::setTimezone(const std::string& deviceId, const std::string& tzName,
                                   const std::string& tzValue, const std::string& autoAdjust,
                                   const std::optional<std::string>& tzDistrict,
                                   Completion<TimeConfigModel> complete) const {
    // The three required values form the base; the district is added afterwards, since a brace
    // list has no way to leave out a key.
    platform::Json data = {{"tzName", tzName}, {"tzValue", tzValue}, {"autoAdjust", autoAdjust}};
    if (tzDistrict) {
        data["tzDistrict"] = *tzDistrict;
    }
    gateway(deviceId, "v1/time-config", std::move(data)).send<TimeConfigModel>(std::move(complete));
}
