/*
 * Answers questions about an alarm from its record and maps the alarm replies to and from JSON.
 * Picture and clip lookups share one search over tagged entries, and the alarm kind and time fall
 * back to a default when their source value is missing or unusable. The field lists at the end
 * drive the JSON functions.
 */
#include "macos/alerts/AlarmModel.h"

#include "macos/support/DateExtensions.h"

// The values are not combinable flags: 3 gives none, not motion with a visitor call.
std::optional<AlarmType> AlarmTypeFromRawValue(std::int64_t raw) {
    switch (raw) {
        case 1:
            return AlarmType::motion;
        case 2:
            return AlarmType::visitorCall;
        case 4:
            return AlarmType::tamper;
        default:
            return std::nullopt;
    }
}

namespace {

// The first entry whose tag is one of `tags`; nullptr when there is none.
const AlarmSummaryModel* firstTagged(const std::optional<std::vector<AlarmSummaryModel>>& list,
                                     std::initializer_list<std::string_view> tags) {
    if (!list) {
        return nullptr;
    }
    for (const AlarmSummaryModel& entry : *list) {
        if (!entry.tags) {
            continue;
        }
        // The list's order decides, not the order of the tags: with an "original" entry before a
        // "thumbnail" one, both cover lookups pick the original. The result points into the list
        // and is valid only as long as that list is unchanged.
        for (std::string_view tag : tags) {
            if (*entry.tags == tag) {
                return &entry;
            }
        }
    }
    return nullptr;
}

}  // namespace

bool AlarmModel::alarmHaveRead() const {
    // `haveRead` counts only while `ats` is "0"; setting it then turns the alarm read without
    // touching `ats`.
    return ats == "0" ? haveRead : true;
}

std::optional<std::string> AlarmModel::coverImage() const {
    const AlarmSummaryModel* entry = firstTagged(images, {"thumbnail", "original"});
    // The search ends at the first tagged entry, so one without a `url` gives none even if a later
    // picture has one.
    return entry ? entry->url : std::nullopt;
}

int AlarmModel::alarmType(std::optional<DeviceModeType> deviceType) const {
    if (!did || !deviceType ||
        (*deviceType != DeviceModeType::batteryDoorbell &&
         *deviceType != DeviceModeType::stationDoorbell)) {
        return static_cast<int>(AlarmType::motion);
    }
    // A doorbell alarm without a trigger counts as 1, and an unknown trigger such as 3 also ends
    // as motion, while 2 stays a visitor call.
    auto kind = AlarmTypeFromRawValue(triggerSource.value_or(1));
    return static_cast<int>(kind.value_or(AlarmType::motion));
}

std::optional<std::string> AlarmModel::videoUrl() const {
    const AlarmSummaryModel* entry = firstTagged(avs, {"video"});
    return entry ? entry->url : std::nullopt;
}

std::string AlarmModel::alertTime(std::string_view formatter) const {
    if (!ctime) {
        return {};
    }
    auto seconds = toTimeStamp(*ctime, "yyyyMMddHHmmss");
    if (!seconds) {
        return {};
    }
    return toDate(*seconds, formatter).value_or("");
}

std::string coverImageUrl(const std::optional<std::vector<AlarmSummaryModel>>& images) {
    const AlarmSummaryModel* entry = firstTagged(images, {"original", "thumbnail"});
    return entry && entry->url ? *entry->url : std::string();
}

#define SUMMARY_FIELDS(X) \
    X(tags)               \
    X(url)
#define COGNITIVE_FIELDS(X) \
    X(value)                \
    X(confidence)           \
    X(type)
// A new field of the struct must be named here too, or the JSON functions pass it over.
#define ALARM_FIELDS(X) \
    X(did)              \
    X(ats)              \
    X(ctime)            \
    X(avs)              \
    X(cognitives)       \
    X(cdate)            \
    X(cts)              \
    X(duration)         \
    X(images)           \
    X(tsStart)          \
    X(tsEnd)            \
    X(groupId)          \
    X(haveRead)         \
    X(triggerSource)

ZQ_RECORD_IO(AlarmSummaryModel, SUMMARY_FIELDS)
ZQ_RECORD_IO(cognitivesModel, COGNITIVE_FIELDS)
ZQ_RECORD_IO(AlarmModel, ALARM_FIELDS)
void from_json(const platform::Json& j, AlarmsModel& r) {
    ZQ_RECORD_READ(alarms)
}
void from_json(const platform::Json& j, AlarmListModel& r) {
    ZQ_RECORD_READ(alarms)
    ZQ_RECORD_READ(cts)
    ZQ_RECORD_READ(ctime)
}
void from_json(const platform::Json& j, AlarmsCalendarModel& r) {
    ZQ_RECORD_READ(cdates)
}
