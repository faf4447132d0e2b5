#pragma once
// The detection, schedule, light, siren and feeder records that a camera's device record holds,
// with their rules (levels, presets, display texts, time windows, tracking targets).
//
// Every member of such an object that is not a declared field is carried as received in
// `carried` (and written back after the declared fields), so nothing the service sent is lost.
// Records are values: a copy is independent of its source, nested policies included.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

// Detection levels by name. Making one from a text is exact and case-sensitive.
enum class LevelEnum { Low, Normal, High, Custom };
std::string_view rawValue(LevelEnum level);
std::optional<LevelEnum> LevelEnumFromRawValue(std::string_view text);

// The same levels by number 0 to 3.
enum class MotionDetectLevel { Low = 0, Normal = 1, High = 2, Custom = 3 };
std::optional<MotionDetectLevel> MotionDetectLevelFromRawValue(std::int64_t raw);

// What switches a light or a siren on automatically. The first four raw values are the trigger
// names an automatic policy lists.
enum class AutoLightMode {
    AutoLightModeActionDetect,
    AutoLightModeNightMode,
    AutoLightModeTiming,
    AutoLightModeInfrared,
    AutoLightModeLightOff,
    AutoLightModeAutoSwitchNightVision,
};
std::string_view rawValue(AutoLightMode mode);
std::optional<AutoLightMode> AutoLightModeFromRawValue(std::string_view text);

// "HH:mm" of a time text such as "180000", "18:00:00" or "18:00": colons dropped, then the first
// two characters, ":" and the next two. None for a text shorter than five characters, or one
// that keeps fewer than four characters without its colons.
std::optional<std::string> hoursMinutesText(const std::optional<std::string>& time);

// One schedule entry (detection, recording and hibernation schedules).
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
    // Field by field, `weekDays` in order; no list differs from an empty one.
    bool isEqual(const Policy& other) const;
    bool operator==(const Policy& other) const { return isEqual(other); }
    // "HH:mm" of the window, "09:00" / "17:00" when the text gives none.
    std::string formatStartTime() const;
    std::string formatEndTime() const;
};

// Motion detection tuning.
struct MotionDetectConfig : ResultModel {
    std::int64_t pirDetectRange = 2;      // 1 near, 2 middle, 3 far
    std::int64_t pirLingerDuration = 10;  // stay time before an alarm
    std::int64_t retriggerInterval = 30;  // seconds of quiet before the next alarm
    std::int64_t susceptiveness = 3;      // 1 (lowest) to 5
    std::optional<std::string> level;
    platform::Json carried = platform::Json::object();

    // Low / Normal / High by detection range; Normal for any other range.
    LevelEnum levelEnum() const;
    MotionDetectConfig copy() const { return *this; }
    // The preset the values equal for the device's kind and capability, else Custom.
    MotionDetectLevel newCustomLevel(const std::string& deviceId) const;
    static MotionDetectConfig defaultPirConfig() { return {}; }
    std::string newDetectiveDistanceComment() const;
    // `ranges` is the device's "1:2.0,2:4.5,3:8.0" list; the distance of the current range.
    std::string detectionRangeComment(std::string_view ranges) const;
    std::string lengthComment() const;
    static std::array<std::string, 5> motionSensitivityLevels();
    std::string motionSensitivityComment(MotionDetectLevel level) const;
    std::string retriggerDurationComment() const;
};

// Motion or sound monitoring.
struct MonitorConfig : ResultModel {
    bool enable = false;
    std::optional<std::int64_t> susceptiveness;
    bool genAlarmThumb = false;
    std::optional<std::string> respondMediaType;
    std::optional<std::vector<Policy>> policies;
    platform::Json carried = platform::Json::object();

    // What an alarm records: local video for "2", a picture otherwise.
    std::string alarmMediaTypeString() const;
};

// Passive-infrared sensor settings.
struct PirConfig : ResultModel {
    std::optional<std::int64_t> lingerDuration;
    std::optional<std::int64_t> detectionRange;
    std::optional<std::string> level;
    platform::Json carried = platform::Json::object();

    // The level named by `level`; Normal when there is none or it names no level.
    LevelEnum levelEnum() const;
    PirConfig copy() const { return *this; }
    // The preset values of this record's level (the record itself is not changed).
    PirConfig defaultPirConfig() const;
    std::string detectionRangeComment(std::string_view ranges) const;
    std::string lengthComment() const;
};

// One area set of the picture's detection areas.
struct DetectionShare : ResultModel {
    std::optional<std::string> name;
    std::optional<std::int64_t> susceptiveness;
    bool fullViewport = true;
    std::optional<std::vector<std::string>> areas;
    std::optional<std::string> areaShowStyle;
    platform::Json carried = platform::Json::object();

    // The first four numbers of the first area; none where a number is missing or malformed.
    std::array<std::optional<std::int64_t>, 4> coordinateArea() const;
    bool liveShowDetectionArea() const { return areaShowStyle == "1"; }
};

struct DetectionsConfig : ResultModel {
    std::optional<DetectionShare> share;
    platform::Json carried = platform::Json::object();
};

// Detection-triggered clip recording.
struct ActionDetectConfig : ResultModel {
    std::optional<std::int64_t> clipEndMode;
    std::optional<std::int64_t> clipLength;
    bool enable = false;
    std::optional<std::string> expireAt;
    std::optional<std::int64_t> retriggerTime;
    std::optional<float> susceptiveness;
    bool backupToLocalStor = false;
    std::optional<std::int64_t> respondMode;
    std::optional<std::vector<Policy>> policies;
    platform::Json carried = platform::Json::object();
};

struct TamperGuardConfig : ResultModel {
    bool enable = false;
    platform::Json carried = platform::Json::object();
};

// Automatic tracking of a pan-tilt camera. An empty target list means every kind of target.
struct TrackConfig : ResultModel {
    std::optional<std::string> toggle;
    std::optional<std::string> stopPosType;  // "1" origin, "2" where tracking ends
    std::vector<std::string> targets;
    platform::Json carried = platform::Json::object();

    bool isActive() const { return toggle == "on"; }
    bool isStopAtOriPos() const { return stopPosType == "1"; }
    bool isStopAtCurPos() const { return stopPosType == "2"; }
    void setStopPosType(std::string type) { stopPosType = std::move(type); }
    // Appends the kinds not listed yet; an empty list clears the targets (every kind).
    void setTrackEvents(const std::vector<std::string>& events);
    // Removes the first occurrence of `event`.
    void removeTrackEvents(std::string_view event);
    bool isTrackAllEvents() const { return targets.empty(); }
    bool haveAutoTrackHumanoid() const { return has("humanoid"); }
    bool haveAutoTrackVehicle() const { return has("vehicle"); }
    bool haveAutoTrackPet() const { return has("pet"); }
    bool haveAutoTrackPackage() const { return has("package"); }
    bool haveAutoTrackFall() const { return has("fall"); }
    TrackConfig copy() const { return *this; }

  private:
    bool has(std::string_view kind) const;
};

// Recognition switches per target kind. `persistent` travels under the key "__persistent".
struct AlarmRekConfig : ResultModel {
    bool pnmHumanoid = false;
    bool pnmO1 = false;
    bool pnmPackage = false;
    bool pnmPet = false;
    bool pnmVehicle = false;
    bool pnmFall = false;
    bool rekHumanoid = false;
    bool rekPackage = false;
    bool rekPet = false;
    bool rekVehicle = false;
    bool rekFall = false;
    bool persistent = false;
    platform::Json carried = platform::Json::object();

    // Every switch but `persistent`, which the copy leaves off.
    AlarmRekConfig copy() const;
};

// The automatic trigger policy of a floodlight or a siren.
struct AutoPolicy : ResultModel {
    std::string enable = "0";  // "1" on
    std::string lightingDur = "60";
    std::vector<std::string> triggersOn{"action-detect"};
    platform::Json carried = platform::Json::object();

    AutoLightMode autoLightMode() const;
    AutoPolicy copy() const { return *this; }
};

// One daily time window of a floodlight.
struct TimePolicy : ResultModel {
    std::string no = "1";
    std::string enable = "0";
    std::string startTime = "180000";
    std::string endTime = "235959";
    std::string toggle = "on";
    std::vector<std::string> weekDays;
    platform::Json carried = platform::Json::object();

    static TimePolicy createDefault(std::string no);
    std::optional<std::string> formatStartTime() const { return hoursMinutesText(startTime); }
    std::optional<std::string> formatEndTime() const { return hoursMinutesText(endTime); }
    TimePolicy copy() const { return *this; }
};

struct FloodlightConfig : ResultModel {
    std::string toggle = "off";
    std::string switch_ = "off";  // the member "switch"
    std::string brightness = "50";
    std::optional<AutoPolicy> autoPolicy;
    std::optional<std::vector<TimePolicy>> timePolicies;
    platform::Json carried = platform::Json::object();

    // The window numbered "1" (else the first); the window numbered "2" (else the last).
    std::optional<TimePolicy> timePolice1() const;
    std::optional<TimePolicy> timePolice2() const;
    FloodlightConfig copy() const { return *this; }
};

struct SirenConfig : ResultModel {
    std::string toggle = "off";
    std::optional<AutoPolicy> autoPolicy;
    platform::Json carried = platform::Json::object();
};

struct SirenSoundDesModel : ResultModel {
    std::optional<std::string> name;
    std::optional<std::string> autype;
    std::optional<std::string> url;
    std::optional<std::string> memo;
    std::optional<std::string> rects;
    platform::Json carried = platform::Json::object();

    SirenSoundDesModel copy() const { return *this; }
};

struct SirenSoundsConfig : ResultModel {
    std::optional<std::string> curSndGroup;
    std::optional<std::string> curSndName;
    std::optional<std::vector<SirenSoundDesModel>> builtins;
    std::optional<std::vector<SirenSoundDesModel>> customs;
    platform::Json carried = platform::Json::object();

    SirenSoundsConfig copy() const { return *this; }
};

struct NightVisionConfig : ResultModel {
    std::optional<std::string> nightMode;
    std::optional<std::string> colorWhenOff;
    std::optional<std::string> ledMode;
    platform::Json carried = platform::Json::object();
};

// The first four numbers of a comma-separated area text such as "10,20,300,400": none where a
// piece is missing or is not a whole decimal integer (an optional sign, digits, no blanks).
std::array<std::optional<std::int64_t>, 4> areaCoordinates(const std::string& area);

// The privacy mask.
struct PrivateRegionConfig : ResultModel {
    // Stands for the mask when it names no region.
    static constexpr const char* defaultArea = "2500,2500,7500,7500";

    std::optional<std::string> coverMode;
    bool enable = false;
    std::optional<std::string> name;
    std::vector<std::string> areas;
    platform::Json carried = platform::Json::object();

    // `areas`, or the default region when it is empty (`areas` stays as it is).
    std::vector<std::string> selectAreas() const;
    std::array<std::optional<std::int64_t>, 4> coordinateArea() const {
        return areaCoordinates(selectAreas().front());
    }
};

// One feeding time of a pet feeder; every text is carried as given.
struct timingsModel : ResultModel {
    std::optional<std::string> no;
    std::optional<std::string> enable;
    std::optional<std::string> type;
    std::optional<std::string> startTime;
    std::optional<std::string> repeatWeeks;
    std::optional<std::string> onceTimestamp;
    std::optional<std::string> feedQuantity;
    std::optional<std::string> feedUnit;
};

// A feeder's schedule.
struct feedTimingConfig : ResultModel {
    std::optional<std::vector<timingsModel>> timings;
    platform::Json carried = platform::Json::object();
};

// A feeder's state.
struct feedConfig : ResultModel {
    std::optional<std::string> feedRemain;
    std::optional<std::string> lastUpdate;
    platform::Json carried = platform::Json::object();
};

// One entry of a feeder's feed log.
struct feedLogModel : ResultModel {
    std::optional<std::string> did;
    std::optional<std::string> cdate;
    std::optional<std::string> ctime;
    std::optional<std::string> cts;
    std::optional<std::string> pts;
    std::optional<std::string> ats;
    std::optional<std::string> feedQuantity;
    std::optional<std::string> trigger;
    std::optional<std::string> feedRemain;
    std::optional<std::string> feedUnit;
    std::optional<std::string> performTs;
    std::optional<std::string> performTz;
    std::optional<std::string> performResult;
    std::optional<std::string> expireViewAt;
    std::optional<std::string> expireDelAt;
};

// The reply of the event service's feed-log request.
struct feedLogsModel : ResultModel {
    std::optional<std::vector<feedLogModel>> feedLogs;
    std::optional<std::string> ctime;
};

#define ZQ_SETTINGS_RECORD_IO_DECL(Type)              \
    void from_json(const platform::Json& j, Type& r); \
    void to_json(platform::Json& j, const Type& r);

ZQ_SETTINGS_RECORD_IO_DECL(Policy)
ZQ_SETTINGS_RECORD_IO_DECL(MotionDetectConfig)
ZQ_SETTINGS_RECORD_IO_DECL(MonitorConfig)
ZQ_SETTINGS_RECORD_IO_DECL(PirConfig)
ZQ_SETTINGS_RECORD_IO_DECL(DetectionShare)
ZQ_SETTINGS_RECORD_IO_DECL(DetectionsConfig)
ZQ_SETTINGS_RECORD_IO_DECL(ActionDetectConfig)
ZQ_SETTINGS_RECORD_IO_DECL(TamperGuardConfig)
ZQ_SETTINGS_RECORD_IO_DECL(TrackConfig)
ZQ_SETTINGS_RECORD_IO_DECL(AlarmRekConfig)
ZQ_SETTINGS_RECORD_IO_DECL(AutoPolicy)
ZQ_SETTINGS_RECORD_IO_DECL(TimePolicy)
ZQ_SETTINGS_RECORD_IO_DECL(FloodlightConfig)
ZQ_SETTINGS_RECORD_IO_DECL(SirenConfig)
ZQ_SETTINGS_RECORD_IO_DECL(SirenSoundDesModel)
ZQ_SETTINGS_RECORD_IO_DECL(SirenSoundsConfig)
ZQ_SETTINGS_RECORD_IO_DECL(NightVisionConfig)
ZQ_SETTINGS_RECORD_IO_DECL(PrivateRegionConfig)
ZQ_SETTINGS_RECORD_IO_DECL(timingsModel)
ZQ_SETTINGS_RECORD_IO_DECL(feedTimingConfig)
ZQ_SETTINGS_RECORD_IO_DECL(feedConfig)
ZQ_SETTINGS_RECORD_IO_DECL(feedLogModel)
ZQ_SETTINGS_RECORD_IO_DECL(feedLogsModel)

#undef ZQ_SETTINGS_RECORD_IO_DECL
