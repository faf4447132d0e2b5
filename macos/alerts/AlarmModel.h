#pragma once
// The alarm replies of a camera's event service and of the event portal: one alarm with its
// pictures, clips and recognition results, the survey and day-list replies, the calendar reply
// and the alarm kind. Plain records: JSON keys are the field names and every field is absent
// until the reply sets it (`haveRead` starts false). The derived answers read only the record;
// the alarm kind needs the device's kind, which the caller looks up (see AlarmTypeOf in
// EMCNetManager.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macos/support/DevicesManagerLink.h"
#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

enum class AlarmType : int {
    motion = 1,       // also the answer whenever no other kind can be told
    visitorCall = 2,  // doorbell
    tamper = 4,
};
// 1, 2 and 4; none for any other integer.
std::optional<AlarmType> AlarmTypeFromRawValue(std::int64_t raw);

// One picture ("thumbnail", "original") or clip ("video") of an alarm.
struct AlarmSummaryModel : ResultModel {
    std::optional<std::string> tags;
    std::optional<std::string> url;
};

struct cognitivesModel : ResultModel {
    std::optional<std::string> value;
    std::optional<std::int64_t> confidence;
    std::optional<std::string> type;
};

struct AlarmModel : ResultModel {
    std::optional<std::string> did;
    std::optional<std::string> ats;
    std::optional<std::string> ctime;  // "yyyyMMddHHmmss"
    std::optional<std::vector<AlarmSummaryModel>> avs;
    std::optional<std::vector<cognitivesModel>> cognitives;
    std::optional<std::string> cdate;  // "yyyyMMdd"
    std::optional<std::string> cts;
    std::optional<std::string> duration;
    std::optional<std::vector<AlarmSummaryModel>> images;
    std::optional<std::string> tsStart;
    std::optional<std::string> tsEnd;
    std::optional<std::string> groupId;
    bool haveRead = false;
    std::optional<std::int64_t> triggerSource;

    // "0" in `ats` marks an unread alarm; every other value (or none) counts as read.
    bool alarmHaveRead() const;
    // The `url` of the first picture tagged exactly "thumbnail" or "original" (which may itself
    // be absent); none without such a picture.
    std::optional<std::string> coverImage() const;
    // The raw kind, given the device's kind: only kinds 5 and 6 tell visitor calls and tamper
    // alarms apart; everything else is a motion alarm.
    int alarmType(std::optional<DeviceModeType> deviceType) const;
    // The `url` of the first entry of `avs` tagged exactly "video".
    std::optional<std::string> videoUrl() const;
    // `ctime` rewritten with a date pattern (machine time zone and locale); "" when it is absent
    // or no "yyyyMMddHHmmss" moment.
    std::string alertTime(std::string_view formatter) const;
};

struct AlarmsModel : ResultModel {
    std::optional<std::vector<AlarmModel>> alarms;
};

struct AlarmListModel : ResultModel {
    std::optional<std::vector<AlarmModel>> alarms;
    std::optional<std::string> cts;
    std::optional<std::string> ctime;
};

struct AlarmsCalendarModel : ResultModel {
    std::optional<std::vector<std::string>> cdates;
};

// The cover picture of an image list by the one rule every alert screen uses: the `url` of the
// first entry tagged "original" or "thumbnail"; "" when there is none (or it has no address).
std::string coverImageUrl(const std::optional<std::vector<AlarmSummaryModel>>& images);

void from_json(const platform::Json& j, AlarmSummaryModel& r);
void to_json(platform::Json& j, const AlarmSummaryModel& r);
void from_json(const platform::Json& j, cognitivesModel& r);
void to_json(platform::Json& j, const cognitivesModel& r);
void from_json(const platform::Json& j, AlarmModel& r);
void to_json(platform::Json& j, const AlarmModel& r);
void from_json(const platform::Json& j, AlarmsModel& r);
void from_json(const platform::Json& j, AlarmListModel& r);
void from_json(const platform::Json& j, AlarmsCalendarModel& r);
