/*
 * Maps an activity record and its two nested records to and from two JSON forms: a plain one
 * through from_json and to_json, and an archive form tagged with a class name. Shared field lists
 * drive the reading, writing, archiving and unarchiving of the larger records, so a member added
 * to a list takes part in all four. The archive decoders test the class name before they touch the
 * target, so a mismatch returns false and leaves the record as it was.
 */
#include "macos/net/ActivityModel.h"

#include "macos/support/Archive.h"

#define ZQ_ADV_FIELDS(X) X(large) X(medial) X(small)
// The fields are split into two lists because the nested records between them need putRecord and
// getRecord in the archive form, which the field macros do not call.
#define ZQ_ACTIVITY_HEAD(X) X(title)
#define ZQ_ACTIVITY_TAIL(X) \
    X(clickUrl)             \
    X(clickUrlTitle)        \
    X(startDate) X(endDate) X(publishTime) X(durationSec) X(startTimestamp) X(endTimestamp)
// The member name itself becomes the key, so renaming a member in a list changes the stored and
// transmitted key too: large is kept under "large". The using function must name its variables r
// and j, or r and a.
#define ZQ_READ_STMT(field) platform::read(j, #field, r.field);
#define ZQ_WRITE_STMT(field) platform::write(j, #field, r.field);
#define ZQ_PUT_STMT(field) archive::put(a, #field, r.field);
#define ZQ_GET_STMT(field) archive::get(a, #field, r.field);

void from_json(const platform::Json& j, AdvUrlsModel& r) {
    ZQ_ADV_FIELDS(ZQ_READ_STMT)
}

void to_json(platform::Json& j, const AdvUrlsModel& r) {
    ZQ_ADV_FIELDS(ZQ_WRITE_STMT)
}

void from_json(const platform::Json& j, TitleStyleModel& r) {
    platform::read(j, "color", r.color);
}

void to_json(platform::Json& j, const TitleStyleModel& r) {
    platform::write(j, "color", r.color);
}

void from_json(const platform::Json& j, ActivityModel& r) {
    ZQ_ACTIVITY_HEAD(ZQ_READ_STMT)
    platform::read(j, "iosAdvUrls", r.iosAdvUrls);
    platform::read(j, "titleStyle", r.titleStyle);
    ZQ_ACTIVITY_TAIL(ZQ_READ_STMT)
}

void to_json(platform::Json& j, const ActivityModel& r) {
    ZQ_ACTIVITY_HEAD(ZQ_WRITE_STMT)
    platform::write(j, "iosAdvUrls", r.iosAdvUrls);
    platform::write(j, "titleStyle", r.titleStyle);
    ZQ_ACTIVITY_TAIL(ZQ_WRITE_STMT)
}

platform::Json encodeArchive(const AdvUrlsModel& r) {
    platform::Json a = archive::begin("AdvUrlsModel");
    ZQ_ADV_FIELDS(ZQ_PUT_STMT)
    return a;
}

bool decodeArchive(const platform::Json& a, AdvUrlsModel& r) {
    if (!archive::isClass(a, "AdvUrlsModel")) {
        return false;
    }
    ZQ_ADV_FIELDS(ZQ_GET_STMT)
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
    return true;
}

platform::Json encodeArchive(const ActivityModel& r) {
    platform::Json a = archive::begin("ActivityModel");
    ZQ_ACTIVITY_HEAD(ZQ_PUT_STMT)
    archive::putRecord(a, "iosAdvUrls", r.iosAdvUrls);
    archive::putRecord(a, "titleStyle", r.titleStyle);
    ZQ_ACTIVITY_TAIL(ZQ_PUT_STMT)
    return a;
}

bool decodeArchive(const platform::Json& a, ActivityModel& r) {
    if (!archive::isClass(a, "ActivityModel")) {
        return false;
    }
    ZQ_ACTIVITY_HEAD(ZQ_GET_STMT)
    archive::getRecord(a, "iosAdvUrls", r.iosAdvUrls);
    archive::getRecord(a, "titleStyle", r.titleStyle);
    ZQ_ACTIVITY_TAIL(ZQ_GET_STMT)
    return true;
}
