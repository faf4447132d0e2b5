#include "macos/device/SettingsRecords.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "macos/device/RecordIO.h"

namespace {

// Keeps every member of `j` that is not a declared field.
void readCarried(const platform::Json& j, platform::Json& carried,
                 std::initializer_list<std::string_view> declared) {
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

// clang-format off
#define ZQ_POLICY_FIELDS(X) \
    X(no) X(enable) X(format) X(quality) X(startTime) X(endTime) X(weekDays)
// clang-format on
ZQ_RECORD_IO(Policy, ZQ_POLICY_FIELDS)

// clang-format off
#define ZQ_MOTION_DETECT_FIELDS(X) \
    X(pirDetectRange) X(pirLingerDuration) X(retriggerInterval) X(susceptiveness) X(level)
// clang-format on

void from_json(const platform::Json& j, MotionDetectConfig& r) {
    ZQ_MOTION_DETECT_FIELDS(ZQ_RECORD_READ)
    readCarried(
        j, r.carried,
        {"pirDetectRange", "pirLingerDuration", "retriggerInterval", "susceptiveness", "level"});
}

void to_json(platform::Json& j, const MotionDetectConfig& r) {
    ZQ_MOTION_DETECT_FIELDS(ZQ_RECORD_WRITE)
    writeCarried(j, r.carried);
}

void from_json(const platform::Json& j, ActionDetectConfig& r) {
    platform::read(j, "enable", r.enable);
    readCarried(j, r.carried, {"enable"});
}

void to_json(platform::Json& j, const ActionDetectConfig& r) {
    platform::write(j, "enable", r.enable);
    writeCarried(j, r.carried);
}

#define ZQ_CARRIED_IO(Type)                            \
    void from_json(const platform::Json& j, Type& r) { \
        readCarried(j, r.carried, {});                 \
    }                                                  \
    void to_json(platform::Json& j, const Type& r) {   \
        writeCarried(j, r.carried);                    \
    }

ZQ_CARRIED_IO(MonitorConfig)
ZQ_CARRIED_IO(DetectionsConfig)
ZQ_CARRIED_IO(PirConfig)
ZQ_CARRIED_IO(FloodlightConfig)
ZQ_CARRIED_IO(SirenConfig)
ZQ_CARRIED_IO(SirenSoundsConfig)
ZQ_CARRIED_IO(feedTimingConfig)
ZQ_CARRIED_IO(feedConfig)
ZQ_CARRIED_IO(PrivateRegionConfig)
ZQ_CARRIED_IO(NightVisionConfig)
ZQ_CARRIED_IO(TrackConfig)
ZQ_CARRIED_IO(AlarmRekConfig)
ZQ_CARRIED_IO(TamperGuardConfig)
