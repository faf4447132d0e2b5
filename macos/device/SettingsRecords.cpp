/*
 * Converts settings records to and from JSON and answers questions about them, such as which light
 * mode or time window applies. Field-list macros drive the conversion in both directions. Reading
 * fills the declared members first and then sets the remaining ones aside in carried; writing puts
 * out the declared members first, and the carried ones fill only keys that are still free.
 * Enumeration texts live in two tables, which autoLightMode also uses to recognize triggers.
 */
#include "macos/device/SettingsRecords.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "macos/device/RecordIO.h"

namespace {

// Keeps every member of `j` that is not a declared field.
void readCarried(const platform::Json& j, platform::Json& carried,
                 std::initializer_list<std::string_view> declared) {
    // Anything but an object has no members to keep. Otherwise members are added to what carried
    // already holds: an equal key is overwritten, other keys stay.
    if (!j.is_object()) {
        return;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (std::find(declared.begin(), declared.end(), it.key()) == declared.end()) {
            carried[it.key()] = it.value();
        }
    }
}

void writeCarried(platform::Json& j, const platform::Json& carried) {
    if (!carried.is_object()) {
        return;
    }
    // A j that nothing was written to is still null; it becomes an object first, so a record with
    // no values is written as {} and not as null.
    if (j.is_null()) {
        j = platform::Json::object();
    }
    for (auto it = carried.begin(); it != carried.end(); ++it) {
        if (!j.contains(it.key())) {
            j[it.key()] = it.value();
        }
    }
}

}  // namespace

// ---- enumerations

namespace {
// rawValue indexes this table by the enumerator's number and the reverse lookup casts the index
// back, so the order must follow LevelEnum.
constexpr std::array<std::string_view, 4> kLevelNames{"Low", "Normal", "High", "Custom"};
// The same order rule holds for AutoLightMode. The first four texts are also compared with
// AutoPolicy's triggersOn, so changing one changes which triggers are recognized.
constexpr std::array<std::string_view, 6> kLightModeNames{
    "action-detect", "night-mode", "timing",
    "infrared",      "lightOff",   "AutoLightModeAutoSwitchNightVision"};
}  // namespace

std::string_view rawValue(LevelEnum level) {
    return kLevelNames[static_cast<size_t>(level)];
}

std::optional<LevelEnum> LevelEnumFromRawValue(std::string_view text) {
    for (size_t i = 0; i < kLevelNames.size(); ++i) {
        if (kLevelNames[i] == text) {
            return static_cast<LevelEnum>(i);
        }
    }
    return std::nullopt;
}

std::optional<MotionDetectLevel> MotionDetectLevelFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw > 3) {
        return std::nullopt;
    }
    return static_cast<MotionDetectLevel>(raw);
}

std::string_view rawValue(AutoLightMode mode) {
    return kLightModeNames[static_cast<size_t>(mode)];
}

std::optional<AutoLightMode> AutoLightModeFromRawValue(std::string_view text) {
    for (size_t i = 0; i < kLightModeNames.size(); ++i) {
        if (kLightModeNames[i] == text) {
            return static_cast<AutoLightMode>(i);
        }
    }
    return std::nullopt;
}

std::optional<std::string> hoursMinutesText(const std::optional<std::string>& time) {
    // The length is tested with the colons still in, so "1800" gives none although it has four
    // digits, while "18:00" passes.
    if (!time || time->size() < 5) {
        return std::nullopt;
    }
    std::string digits;
    for (char c : *time) {
        if (c != ':') {
            digits.push_back(c);
        }
    }
    if (digits.size() < 4) {
        return std::nullopt;
    }
    return digits.substr(0, 2) + ":" + digits.substr(2, 2);
}

// ---- Policy

bool Policy::isEqual(const Policy& other) const {
    // Absent optionals equal each other but not an empty text. operator== relies on this list, so
    // a field added to Policy must be added here to count.
    return no == other.no && enable == other.enable && format == other.format &&
           quality == other.quality && startTime == other.startTime && endTime == other.endTime &&
           weekDays == other.weekDays;
}

std::string Policy::formatStartTime() const {
    return hoursMinutesText(startTime).value_or("09:00");
}

std::string Policy::formatEndTime() const {
    return hoursMinutesText(endTime).value_or("17:00");
}

// ---- tracking, recognition, policies

void TrackConfig::setTrackEvents(const std::vector<std::string>& events) {
    if (events.empty()) {
        targets.clear();
        return;
    }
    // has looks at the growing list, so repeats inside events are dropped too: targets {"pet"}
    // with events {"pet", "fall", "fall"} become {"pet", "fall"}. Targets not named in events
    // stay.
    for (const std::string& event : events) {
        if (!has(event)) {
            targets.push_back(event);
        }
    }
}

void TrackConfig::removeTrackEvents(std::string_view event) {
    // An event that is not listed changes nothing. Removing the last target leaves an empty list,
    // which isTrackAllEvents reads as every kind.
    auto it = std::find(targets.begin(), targets.end(), event);
    if (it != targets.end()) {
        targets.erase(it);
    }
}

bool TrackConfig::has(std::string_view kind) const {
    return std::find(targets.begin(), targets.end(), kind) != targets.end();
}

AlarmRekConfig AlarmRekConfig::copy() const {
    AlarmRekConfig out = *this;
    out.persistent = false;
    return out;
}

AutoLightMode AutoPolicy::autoLightMode() const {
    // Only the exact text "0" means off; any other text goes on to the triggers.
    if (enable == "0") {
        return AutoLightMode::AutoLightModeLightOff;
    }
    // The fixed order of the modes decides, not the order of the list.
    for (AutoLightMode mode :
         {AutoLightMode::AutoLightModeActionDetect, AutoLightMode::AutoLightModeNightMode,
          AutoLightMode::AutoLightModeTiming, AutoLightMode::AutoLightModeInfrared}) {
        // A list {"timing", "night-mode"} gives night mode, since that is tried before timing.
        if (std::find(triggersOn.begin(), triggersOn.end(), rawValue(mode)) != triggersOn.end()) {
            return mode;
        }
    }
    return AutoLightMode::AutoLightModeActionDetect;
}

TimePolicy TimePolicy::createDefault(std::string no) {
    TimePolicy policy;
    policy.no = std::move(no);
    return policy;
}

namespace {
// Finds a window by number and returns a copy, so changing the result does not change the list.
// Without a match the fallback takes one end of the list: a single entry numbered "3" is returned
// for both "1" and "2".
std::optional<TimePolicy> window(const std::optional<std::vector<TimePolicy>>& list,
                                 std::string_view no, bool lastAsFallback) {
    if (!list || list->empty()) {
        return std::nullopt;
    }
    for (const TimePolicy& policy : *list) {
        if (policy.no == no) {
            return policy;
        }
    }
    return lastAsFallback ? list->back() : list->front();
}
}  // namespace

std::optional<TimePolicy> FloodlightConfig::timePolice1() const {
    return window(timePolicies, "1", false);
}

std::optional<TimePolicy> FloodlightConfig::timePolice2() const {
    return window(timePolicies, "2", true);
}

// ---- JSON

#define ZQ_FIELD_NAME(field) #field,

// from_json/to_json of a record with declared fields and carried members.
#define ZQ_SETTINGS_RECORD_IO(Type, FIELDS)                 \
    void from_json(const platform::Json& j, Type& r) {      \
        FIELDS(ZQ_DEVICE_READ)                              \
        readCarried(j, r.carried, {FIELDS(ZQ_FIELD_NAME)}); \
    }                                                       \
    void to_json(platform::Json& j, const Type& r) {        \
        FIELDS(ZQ_DEVICE_WRITE)                             \
        writeCarried(j, r.carried);                         \
    }

// clang-format off
#define ZQ_POLICY_FIELDS(X) \
    X(no) X(enable) X(format) X(quality) X(startTime) X(endTime) X(weekDays)
// A name in such a list serves as the member to read, the member to write and the key kept out of
// carried. A field left out would keep its default, and its JSON member would land in carried.
#define ZQ_MOTION_DETECT_FIELDS(X) \
    X(pirDetectRange) X(pirLingerDuration) X(retriggerInterval) X(susceptiveness) X(level)
#define ZQ_MONITOR_FIELDS(X) \
    X(enable) X(susceptiveness) X(genAlarmThumb) X(respondMediaType) X(policies)
#define ZQ_PIR_FIELDS(X) X(lingerDuration) X(detectionRange) X(level)
#define ZQ_SHARE_FIELDS(X) \
    X(name) X(susceptiveness) X(fullViewport) X(areas) X(areaShowStyle)
#define ZQ_DETECTIONS_FIELDS(X) X(share)
#define ZQ_ACTION_DETECT_FIELDS(X) \
    X(clipEndMode) X(clipLength) X(enable) X(expireAt) X(retriggerTime) X(susceptiveness) \
    X(backupToLocalStor) X(respondMode) X(policies)
#define ZQ_TAMPER_FIELDS(X) X(enable)
#define ZQ_TRACK_FIELDS(X) X(toggle) X(stopPosType) X(targets)
// AutoPolicy has its own carried, so unknown members inside a floodlight's or siren's policy are
// kept there and not in the parent's.
#define ZQ_AUTO_POLICY_FIELDS(X) X(enable) X(lightingDur) X(triggersOn)
#define ZQ_TIME_POLICY_FIELDS(X) \
    X(no) X(enable) X(startTime) X(endTime) X(toggle) X(weekDays)
#define ZQ_SIREN_FIELDS(X) X(toggle) X(autoPolicy)
#define ZQ_SOUND_FIELDS(X) X(name) X(autype) X(url) X(memo) X(rects)
#define ZQ_SOUNDS_FIELDS(X) X(curSndGroup) X(curSndName) X(builtins) X(customs)
#define ZQ_NIGHT_VISION_FIELDS(X) X(nightMode) X(colorWhenOff) X(ledMode)
#define ZQ_REK_FIELDS(X) \
    X(pnmHumanoid) X(pnmO1) X(pnmPackage) X(pnmPet) X(pnmVehicle) X(pnmFall) \
    X(rekHumanoid) X(rekPackage) X(rekPet) X(rekVehicle) X(rekFall)
// clang-format on

ZQ_DEVICE_RECORD_IO(Policy, ZQ_POLICY_FIELDS)
ZQ_SETTINGS_RECORD_IO(MotionDetectConfig, ZQ_MOTION_DETECT_FIELDS)
ZQ_SETTINGS_RECORD_IO(MonitorConfig, ZQ_MONITOR_FIELDS)
ZQ_SETTINGS_RECORD_IO(PirConfig, ZQ_PIR_FIELDS)
ZQ_SETTINGS_RECORD_IO(DetectionShare, ZQ_SHARE_FIELDS)
ZQ_SETTINGS_RECORD_IO(DetectionsConfig, ZQ_DETECTIONS_FIELDS)
ZQ_SETTINGS_RECORD_IO(ActionDetectConfig, ZQ_ACTION_DETECT_FIELDS)
ZQ_SETTINGS_RECORD_IO(TamperGuardConfig, ZQ_TAMPER_FIELDS)
ZQ_SETTINGS_RECORD_IO(TrackConfig, ZQ_TRACK_FIELDS)
ZQ_SETTINGS_RECORD_IO(AutoPolicy, ZQ_AUTO_POLICY_FIELDS)
ZQ_SETTINGS_RECORD_IO(TimePolicy, ZQ_TIME_POLICY_FIELDS)
ZQ_SETTINGS_RECORD_IO(SirenConfig, ZQ_SIREN_FIELDS)
ZQ_SETTINGS_RECORD_IO(SirenSoundDesModel, ZQ_SOUND_FIELDS)
ZQ_SETTINGS_RECORD_IO(SirenSoundsConfig, ZQ_SOUNDS_FIELDS)
ZQ_SETTINGS_RECORD_IO(NightVisionConfig, ZQ_NIGHT_VISION_FIELDS)

// Two members whose JSON names are no C++ names: "switch" and "__persistent".
void from_json(const platform::Json& j, FloodlightConfig& r) {
    device_io::read(j, "toggle", r.toggle);
    device_io::read(j, "switch", r.switch_);
    device_io::read(j, "brightness", r.brightness);
    device_io::read(j, "autoPolicy", r.autoPolicy);
    device_io::read(j, "timePolicies", r.timePolicies);
    // These are JSON keys, not member names: "switch", not "switch_". A key read above but missing
    // here would be stored twice, in its field and in carried.
    readCarried(j, r.carried, {"toggle", "switch", "brightness", "autoPolicy", "timePolicies"});
}

void to_json(platform::Json& j, const FloodlightConfig& r) {
    device_io::write(j, "toggle", r.toggle);
    device_io::write(j, "switch", r.switch_);
    device_io::write(j, "brightness", r.brightness);
    device_io::write(j, "autoPolicy", r.autoPolicy);
    device_io::write(j, "timePolicies", r.timePolicies);
    writeCarried(j, r.carried);
}

void from_json(const platform::Json& j, AlarmRekConfig& r) {
    ZQ_REK_FIELDS(ZQ_DEVICE_READ)
    device_io::read(j, "__persistent", r.persistent);
    // ZQ_FIELD_NAME ends each name with a comma, so the last key can follow the expansion
    // directly.
    readCarried(j, r.carried, {ZQ_REK_FIELDS(ZQ_FIELD_NAME) "__persistent"});
}

void to_json(platform::Json& j, const AlarmRekConfig& r) {
    ZQ_REK_FIELDS(ZQ_DEVICE_WRITE)
    device_io::write(j, "__persistent", r.persistent);
    writeCarried(j, r.carried);
}

// clang-format off
#define ZQ_PRIVATE_REGION_FIELDS(X) X(coverMode) X(enable) X(name) X(areas)
// timingsModel declares no carried member and so uses ZQ_DEVICE_RECORD_IO; ZQ_SETTINGS_RECORD_IO
// needs r.carried.
#define ZQ_TIMINGS_FIELDS(X) \
    X(no) X(enable) X(type) X(startTime) X(repeatWeeks) X(onceTimestamp) X(feedQuantity) \
    X(feedUnit)
#define ZQ_FEED_TIMING_FIELDS(X) X(timings)
#define ZQ_FEED_FIELDS(X) X(feedRemain) X(lastUpdate)
#define ZQ_FEED_LOG_FIELDS(X) \
    X(did) X(cdate) X(ctime) X(cts) X(pts) X(ats) X(feedQuantity) X(trigger) X(feedRemain) \
    X(feedUnit) X(performTs) X(performTz) X(performResult) X(expireViewAt) X(expireDelAt)
#define ZQ_FEED_LOGS_FIELDS(X) X(feedLogs) X(ctime)
// clang-format on

ZQ_SETTINGS_RECORD_IO(PrivateRegionConfig, ZQ_PRIVATE_REGION_FIELDS)
ZQ_SETTINGS_RECORD_IO(feedTimingConfig, ZQ_FEED_TIMING_FIELDS)
ZQ_SETTINGS_RECORD_IO(feedConfig, ZQ_FEED_FIELDS)
ZQ_DEVICE_RECORD_IO(timingsModel, ZQ_TIMINGS_FIELDS)
ZQ_DEVICE_RECORD_IO(feedLogModel, ZQ_FEED_LOG_FIELDS)
ZQ_DEVICE_RECORD_IO(feedLogsModel, ZQ_FEED_LOGS_FIELDS)

std::vector<std::string> PrivateRegionConfig::selectAreas() const {
    // The result is never empty, which is what lets coordinateArea call front() on it. With no
    // areas it reads 2500, 2500, 7500, 7500 from the default.
    return areas.empty() ? std::vector<std::string>{defaultArea} : areas;
}
