/*
 * Decodes segment lists and recording calendars, and turns a deletion's time values into JSON.
 * Both reply records read their list strictly, so a wrongly typed list throws; segment fields use
 * the plain read, whose result is ignored.
 */
#include "macos/store/RecordingRecords.h"

#include "macos/store/StoreJson.h"

#define SEGMENT_FIELDS(X) \
    X(intraPicture)       \
    X(m3u8Url)            \
    X(intraPicture2)      \
    X(m3u8Url2)           \
    X(fps)                \
    X(encryptMode)        \
    X(sessionKey)         \
    X(tsStart)            \
    X(tsEnd)              \
    X(expireViewAt)       \
    X(groupId)            \
    X(recordType)

platform::Json recordingNumberJson(const std::optional<RecordingNumber>& value) {
    if (!value) {
        return nullptr;
    }
    // Keeps the stored type: integer 5 stays an integer, 5.0 a real number.
    return std::visit([](auto number) { return platform::Json(number); }, *value);
}

void from_json(const platform::Json& j, CloudStorageModel& r) {
    SEGMENT_FIELDS(ZQ_STORE_READ)
}
void from_json(const platform::Json& j, CloudStorageGroupModel& r) {
    ZQ_STORE_READ_LIST(groups)
}
void from_json(const platform::Json& j, GroupCalendarModel& r) {
    ZQ_STORE_READ_LIST(cdates)
}
