#pragma once
// The detection, schedule, light, siren and feeder records that a camera's device record holds.
// Their operations belong to the device settings service; this layer declares the fields the
// device record itself reads. Every other member of such an object is carried as received in
// `carried` (and written back after the declared fields), so nothing the service sent is lost
// while a field is not declared yet.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

// One schedule entry (recording schedules and the hibernation schedule).
struct Policy : ResultModel {
    std::optional<std::string> no;
    bool enable = false;
    std::optional<std::string> format;
    std::optional<std::string> quality;
    std::optional<std::string> startTime;
    std::optional<std::string> endTime;
    std::optional<std::vector<std::string>> weekDays;

    // An independent entry with the same values.
    Policy copy() const { return *this; }
};

// Motion and PIR detection settings. Level names are "Low", "Normal", "High" and "Custom".
struct MotionDetectConfig : ResultModel {
    std::int64_t pirDetectRange = 2;
    std::int64_t pirLingerDuration = 10;
    std::int64_t retriggerInterval = 30;
    std::int64_t susceptiveness = 3;
    std::optional<std::string> level;
    platform::Json carried = platform::Json::object();
};

// Motion-triggered clip recording.
struct ActionDetectConfig : ResultModel {
    bool enable = false;
    platform::Json carried = platform::Json::object();
};

#define ZQ_CARRIED_RECORD(Type)                            \
    struct Type : ResultModel {                            \
        platform::Json carried = platform::Json::object(); \
    };                                                     \
    void from_json(const platform::Json& j, Type& r);      \
    void to_json(platform::Json& j, const Type& r);

ZQ_CARRIED_RECORD(MonitorConfig)
ZQ_CARRIED_RECORD(DetectionsConfig)
ZQ_CARRIED_RECORD(PirConfig)
ZQ_CARRIED_RECORD(FloodlightConfig)
ZQ_CARRIED_RECORD(SirenConfig)
ZQ_CARRIED_RECORD(SirenSoundsConfig)
ZQ_CARRIED_RECORD(feedTimingConfig)
ZQ_CARRIED_RECORD(feedConfig)
ZQ_CARRIED_RECORD(PrivateRegionConfig)
ZQ_CARRIED_RECORD(NightVisionConfig)
ZQ_CARRIED_RECORD(TrackConfig)
ZQ_CARRIED_RECORD(AlarmRekConfig)
ZQ_CARRIED_RECORD(TamperGuardConfig)

#undef ZQ_CARRIED_RECORD

void from_json(const platform::Json& j, Policy& r);
void to_json(platform::Json& j, const Policy& r);
void from_json(const platform::Json& j, MotionDetectConfig& r);
void to_json(platform::Json& j, const MotionDetectConfig& r);
void from_json(const platform::Json& j, ActionDetectConfig& r);
void to_json(platform::Json& j, const ActionDetectConfig& r);
