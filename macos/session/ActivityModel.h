/*
 * Plain records for one activity, its pictures and its title style, with free functions that take
 * them to and from JSON and keyed archives. Each field declared here is optional, so an absent
 * value stays distinct from an empty text.
 */
#pragma once
// Promotional activities of the start-up reply, shown as banners.

#include <cstdint>
#include <optional>
#include <string>

#include "macos/support/ResultModel.h"

struct AdvUrlsModel : ResultModel {
    std::optional<std::string> large;
    std::optional<std::string> medial;  // the service spells the key this way
    std::optional<std::string> small;
};

struct TitleStyleModel : ResultModel {
    std::optional<std::string> color;
};

// Holds the two records above by value, so they must be defined before it.
struct ActivityModel : ResultModel {
    std::optional<std::string> title;
    std::optional<AdvUrlsModel> iosAdvUrls;
    std::optional<TitleStyleModel> titleStyle;
    std::optional<std::string> clickUrl;
    std::optional<std::string> clickUrlTitle;
    std::optional<std::string> startDate;
    std::optional<std::string> endDate;
    std::optional<std::string> publishTime;
    // The one number here: the timestamps below are texts and need converting before any
    // arithmetic with it.
    std::optional<std::int64_t> durationSec;
    std::optional<std::string> startTimestamp;
    std::optional<std::string> endTimestamp;
};

void from_json(const platform::Json& j, AdvUrlsModel& r);
void to_json(platform::Json& j, const AdvUrlsModel& r);
void from_json(const platform::Json& j, TitleStyleModel& r);
void to_json(platform::Json& j, const TitleStyleModel& r);
void from_json(const platform::Json& j, ActivityModel& r);
void to_json(platform::Json& j, const ActivityModel& r);

// The archive form names its class, and decodeArchive returns false when that name differs.
platform::Json encodeArchive(const AdvUrlsModel& r);
bool decodeArchive(const platform::Json& a, AdvUrlsModel& r);
platform::Json encodeArchive(const TitleStyleModel& r);
bool decodeArchive(const platform::Json& a, TitleStyleModel& r);
platform::Json encodeArchive(const ActivityModel& r);
bool decodeArchive(const platform::Json& a, ActivityModel& r);
