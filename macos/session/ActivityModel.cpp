/*
 * Carries activities and their nested picture and title-style records between memory, JSON and
 * keyed archives. The field lists are macros that take another macro as argument, so one list
 * drives reading, writing, archiving and restoring alike. ActivityModel hands its two nested
 * records on, which brings the functions of the smaller records into play.
 */
#include "macos/session/ActivityModel.h"

#include "macos/support/Archive.h"

#define ZQ_ADV_FIELDS(X) X(large) X(medial) X(small)
#define ZQ_ACTIVITY_HEAD(X) X(title)
// The list is cut into head and tail because the two nested records stand between them and, in the
// archive, go through putRecord and getRecord instead of the plain field macros. A new plain field
// belongs in one of these lists; a new nested record needs a line in all four ActivityModel
// functions.
#define ZQ_ACTIVITY_TAIL(X) \
    X(clickUrl)             \
    X(clickUrlTitle)        \
    X(startDate) X(endDate) X(publishTime) X(durationSec) X(startTimestamp) X(endTimestamp)

void from_json(const platform::Json& j, AdvUrlsModel& r) {
    ZQ_ADV_FIELDS(ZQ_RECORD_READ)
}

void to_json(platform::Json& j, const AdvUrlsModel& r) {
    ZQ_ADV_FIELDS(ZQ_RECORD_WRITE)
}

void from_json(const platform::Json& j, TitleStyleModel& r) {
    platform::read(j, "color", r.color);
}

void to_json(platform::Json& j, const TitleStyleModel& r) {
    platform::write(j, "color", r.color);
}

void from_json(const platform::Json& j, ActivityModel& r) {
    ZQ_ACTIVITY_HEAD(ZQ_RECORD_READ)
    platform::read(j, "iosAdvUrls", r.iosAdvUrls);
    platform::read(j, "titleStyle", r.titleStyle);
    ZQ_ACTIVITY_TAIL(ZQ_RECORD_READ)
}

void to_json(platform::Json& j, const ActivityModel& r) {
    ZQ_ACTIVITY_HEAD(ZQ_RECORD_WRITE)
    platform::write(j, "iosAdvUrls", r.iosAdvUrls);
    platform::write(j, "titleStyle", r.titleStyle);
    ZQ_ACTIVITY_TAIL(ZQ_RECORD_WRITE)
}

platform::Json encodeArchive(const AdvUrlsModel& r) {
    platform::Json a = archive::begin("AdvUrlsModel");
    ZQ_ADV_FIELDS(ZQ_ARCHIVE_PUT)
    return a;
}

bool decodeArchive(const platform::Json& a, AdvUrlsModel& r) {
    // The class name is checked first, so an archive of another class leaves the record untouched.
    if (!archive::isClass(a, "AdvUrlsModel")) {
        return false;
    }
    ZQ_ADV_FIELDS(ZQ_ARCHIVE_GET)
    return true;
}

platform::Json encodeArchive(const TitleStyleModel& r) {
    platform::Json a = archive::begin("TitleStyleModel");
    archive::put(a, "color", r.color);
    return a;
}

bool decodeArchive(const platform::Json& a, TitleStyleModel& r) {
    if (!archive::isClass(a, "TitleStyleModel")) {
        return false;
    }
    archive::get(a, "color", r.color);
    // True says that the class name matched, not that a color was found.
    return true;
}

platform::Json encodeArchive(const ActivityModel& r) {
    platform::Json a = archive::begin("ActivityModel");
    ZQ_ACTIVITY_HEAD(ZQ_ARCHIVE_PUT)
    archive::putRecord(a, "iosAdvUrls", r.iosAdvUrls);
    archive::putRecord(a, "titleStyle", r.titleStyle);
    ZQ_ACTIVITY_TAIL(ZQ_ARCHIVE_PUT)
    return a;
}

bool decodeArchive(const platform::Json& a, ActivityModel& r) {
    if (!archive::isClass(a, "ActivityModel")) {
        return false;
    }
    ZQ_ACTIVITY_HEAD(ZQ_ARCHIVE_GET)
    archive::getRecord(a, "iosAdvUrls", r.iosAdvUrls);
    archive::getRecord(a, "titleStyle", r.titleStyle);
    ZQ_ACTIVITY_TAIL(ZQ_ARCHIVE_GET)
    return true;
}
