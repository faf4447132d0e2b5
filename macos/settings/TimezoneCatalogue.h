#pragma once
// The service's time-zone catalogue: zones and districts with display names in ten languages,
// read from the start-up portal's "v1/timezones" reply (whose entries the request road hands
// over as they came), and its archive.
//
// The archive is a JSON file written atomically. It keeps what the catalogue's keyed archive
// keeps: the version, each zone's five zone fields (not its display names) and every field of
// each district; an unset field is written as null. Reading it back trusts nothing: a member of
// the wrong kind, a list with an element that is no record of the list's class, or an unknown
// class leaves that field unset, and nothing else in the file is read.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "macos/net/SDCPortalNetManager.h"
#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

// The display names of a zone or district, by language ("jp" is Japanese).
struct TimezoneDisplayNames : ResultModel {
    std::optional<std::string> en;
    std::optional<std::string> zh;
    std::optional<std::string> fr;
    std::optional<std::string> de;
    std::optional<std::string> es;
    std::optional<std::string> pt;
    std::optional<std::string> jp;
    std::optional<std::string> it;
    std::optional<std::string> ko;
    std::optional<std::string> tr;
};

struct TimezoneModel : TimezoneDisplayNames {
    std::optional<std::string> tzGmt;
    std::optional<std::string> tzName;
    std::optional<std::string> tzString;
    std::optional<std::string> tzUtc;
    std::optional<std::string> tzValue;  // whole minutes east of UTC, as text
};

struct TZDistrictModel : TimezoneDisplayNames {
    std::optional<std::string> tzName;
    std::optional<std::string> tzUtc;
};

// The typed catalogue (the request road's TimezoneListModel carries the raw entries).
struct TimezoneCatalogue : ResultModel {
    std::optional<std::string> version;
    std::optional<std::vector<TimezoneModel>> timeZones;
    std::optional<std::vector<TZDistrictModel>> tzDistricts;

    // An absent list stays unset; an empty one stays empty.
    static TimezoneCatalogue from(const TimezoneListModel& reply);

    platform::Json encodeArchive() const;
    // None when `archive` is not a catalogue archive at all.
    static std::optional<TimezoneCatalogue> decodeArchive(const platform::Json& archive);

    // Temporary file beside `path`, then renamed over it. False when it could not be written.
    bool writeArchive(const std::filesystem::path& path) const;
    // None when the file is missing, unreadable or no catalogue archive.
    static std::optional<TimezoneCatalogue> readArchive(const std::filesystem::path& path);
};

void from_json(const platform::Json& j, TimezoneModel& r);
void to_json(platform::Json& j, const TimezoneModel& r);
void from_json(const platform::Json& j, TZDistrictModel& r);
void to_json(platform::Json& j, const TZDistrictModel& r);
void from_json(const platform::Json& j, TimezoneCatalogue& r);
