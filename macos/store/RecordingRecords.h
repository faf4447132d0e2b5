#pragma once
// Records of the cloud-recording service and of a camera's own memory-card recording service:
// the reply of a recording list (its segments), the reply of a recording calendar (the days with
// recordings), and the three records a caller fills to say what a deletion removes. JSON keys are
// the field names; every field is absent until the JSON (or the caller) sets it.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

// A time value of a deletion record, passed to the service as the caller gave it (an integer
// stays an integer, a real number a real number).
using RecordingNumber = std::variant<std::int64_t, double>;
platform::Json recordingNumberJson(const std::optional<RecordingNumber>& value);

// One recording segment. `sessionKey` is key material of the segment's media: it stays in this
// record and is never logged.
struct CloudStorageModel : ResultModel {
    std::optional<std::string> intraPicture;
    std::optional<std::string> m3u8Url;
    std::optional<std::string> intraPicture2;
    std::optional<std::string> m3u8Url2;
    std::optional<std::string> fps;
    std::optional<std::string> encryptMode;
    std::optional<std::string> sessionKey;
    std::optional<std::string> tsStart;
    std::optional<std::string> tsEnd;
    std::optional<std::string> expireViewAt;
    std::optional<std::string> groupId;
    std::optional<std::string> recordType;
};

// Reply of "v1/group-list" and "v1/group-list-ex" (cloud) and of the camera's "v1/group-list".
struct CloudStorageGroupModel : ResultModel {
    std::optional<std::vector<CloudStorageModel>> groups;
};

// Reply of "v1/group-calendar" and "v1/group-calendar-ex" (cloud) and of the camera's
// "v1/group-calendar".
struct GroupCalendarModel : ResultModel {
    std::optional<std::vector<std::string>> cdates;
};

// One end of the span a deletion removes. `delIndex` is the caller's own and never sent.
struct CloudStorageDeleModel {
    std::optional<std::string> groupId;
    std::optional<RecordingNumber> tsStart;
    std::optional<RecordingNumber> tsEnd;
    std::optional<RecordingNumber> delIndex;
};

// The day a deletion covers.
struct CloudStorageDeleRealDayModel {
    std::optional<RecordingNumber> dayStartTs;
    std::optional<RecordingNumber> dayEndTs;
};

// One recording of a battery camera's memory card (served by its base station).
struct BatteryCamDeleModel {
    std::optional<std::string> tsStart;
};

void from_json(const platform::Json& j, CloudStorageModel& r);
void from_json(const platform::Json& j, CloudStorageGroupModel& r);
void from_json(const platform::Json& j, GroupCalendarModel& r);
