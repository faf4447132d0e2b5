/*
 * Turns the raw lists of a time-zone reply into typed records, and carries those records to and
 * from a JSON archive. A reply is rebuilt as one JSON object and read through the field macros.
 * The archive goes through the key tables instead, which the encoder and the decoder both walk, so
 * what is written and what is read stay in step. Archived records carry a class name that decoding
 * checks before it reads their members. A write ends with a rename, so a reader of the path finds
 * the old archive or the new one.
 */
#include "macos/settings/TimezoneCatalogue.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>

#include "macos/device/RecordIO.h"

// clang-format off
#define ZQ_ZONE_NAMES(X) X(en) X(zh) X(fr) X(de) X(es) X(pt) X(jp) X(it) X(ko) X(tr)
// These lists drive the plain JSON form. A field added here is not archived until zoneKeys() or
// districtKeys() names it as well.
#define ZQ_ZONE_FIELDS(X) X(tzGmt) X(tzName) X(tzString) X(tzUtc) X(tzValue) ZQ_ZONE_NAMES(X)
#define ZQ_DISTRICT_FIELDS(X) X(tzName) X(tzUtc) ZQ_ZONE_NAMES(X)
#define ZQ_CATALOGUE_FIELDS(X) X(version) X(timeZones) X(tzDistricts)
// clang-format on

ZQ_RECORD_IO(TimezoneModel, ZQ_ZONE_FIELDS)
ZQ_RECORD_IO(TZDistrictModel, ZQ_DISTRICT_FIELDS)

void from_json(const platform::Json& j, TimezoneCatalogue& r) {
    ZQ_CATALOGUE_FIELDS(ZQ_RECORD_READ)
}

namespace {

constexpr std::string_view kClassKey = "$class";

// The keys each record's archive holds, in archive order.
#define ZQ_TEXT_KEY(field) {#field, &Record::field},
template <class Record>
using TextKeys = std::vector<std::pair<const char*, std::optional<std::string> Record::*>>;

// ZQ_TEXT_KEY expands to `&Record::field`, so a table function has to declare the local alias
// `Record` before it uses the macro.
const TextKeys<TimezoneModel>& zoneKeys() {
    using Record = TimezoneModel;
    static const TextKeys<TimezoneModel> keys{ZQ_TEXT_KEY(tzGmt) ZQ_TEXT_KEY(tzName) ZQ_TEXT_KEY(
        tzString) ZQ_TEXT_KEY(tzUtc) ZQ_TEXT_KEY(tzValue)};
    return keys;
}

// Note "ko" before "it", as the district archive has always written them.
const TextKeys<TZDistrictModel>& districtKeys() {
    using Record = TZDistrictModel;
    static const TextKeys<TZDistrictModel> keys{
        ZQ_TEXT_KEY(tzName) ZQ_TEXT_KEY(tzUtc) ZQ_TEXT_KEY(en) ZQ_TEXT_KEY(zh) ZQ_TEXT_KEY(fr)
            ZQ_TEXT_KEY(de) ZQ_TEXT_KEY(es) ZQ_TEXT_KEY(pt) ZQ_TEXT_KEY(jp) ZQ_TEXT_KEY(ko)
                ZQ_TEXT_KEY(it) ZQ_TEXT_KEY(tr)};
    return keys;
}
#undef ZQ_TEXT_KEY

// An unset text becomes null, and decodeText() turns null back into unset because it is no string.
platform::Json text(const std::optional<std::string>& value) {
    return value ? platform::Json(*value) : platform::Json(nullptr);
}

template <class Record>
platform::Json encodeRecord(const char* className, const Record& record,
                            const TextKeys<Record>& keys) {
    platform::Json out = {{kClassKey, className}};
    for (const auto& [key, field] : keys) {
        out[key] = text(record.*field);
    }
    return out;
}

template <class Record>
platform::Json encodeList(const char* className, const std::optional<std::vector<Record>>& list,
                          const TextKeys<Record>& keys) {
    // Unset is written as null and an empty list as [], which decodeList() reads back as unset and
    // empty, so the difference survives a round trip.
    if (!list) {
        return nullptr;
    }
    platform::Json out = platform::Json::array();
    for (const Record& record : *list) {
        out.push_back(encodeRecord(className, record, keys));
    }
    return out;
}

bool isClass(const platform::Json& value, std::string_view className) {
    if (!value.is_object()) {
        return false;
    }
    const auto it = value.find(kClassKey);
    return it != value.end() && it->is_string() && it->get<std::string>() == className;
}

// A string sets a text; anything else leaves it unset.
std::optional<std::string> decodeText(const platform::Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

template <class Record>
std::optional<std::vector<Record>> decodeList(const platform::Json& object, const char* key,
                                              std::string_view className,
                                              const TextKeys<Record>& keys) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array()) {
        return std::nullopt;
    }
    std::vector<Record> out;
    for (const platform::Json& element : *it) {
        // One wrong element drops the whole list, even records already decoded: a zone followed by
        // a district under "timeZones" gives unset, not a list of one.
        if (!isClass(element, className)) {
            return std::nullopt;  // not an array of this record type
        }
        Record record;
        for (const auto& [name, field] : keys) {
            // A member of the wrong kind costs the record that one field; the record itself stays
            // in the list.
            record.*field = decodeText(element, name);
        }
        out.push_back(std::move(record));
    }
    return out;
}

}  // namespace

TimezoneCatalogue TimezoneCatalogue::from(const TimezoneListModel& reply) {
    platform::Json result = {{"version", text(reply.version)}};
    if (reply.timeZones) {
        result["timeZones"] = *reply.timeZones;
    }
    if (reply.tzDistricts) {
        result["tzDistricts"] = *reply.tzDistricts;
    }
    TimezoneCatalogue catalogue;
    from_json(result, catalogue);
    return catalogue;
}

platform::Json TimezoneCatalogue::encodeArchive() const {
    return {{kClassKey, "TimezoneListModel"},
            {"version", text(version)},
            {"timeZones", encodeList("TimezoneModel", timeZones, zoneKeys())},
            {"tzDistricts", encodeList("TZDistrictModel", tzDistricts, districtKeys())}};
}

std::optional<TimezoneCatalogue> TimezoneCatalogue::decodeArchive(const platform::Json& archive) {
    if (!isClass(archive, "TimezoneListModel")) {
        return std::nullopt;
    }
    TimezoneCatalogue out;
    out.version = decodeText(archive, "version");
    out.timeZones = decodeList<TimezoneModel>(archive, "timeZones", "TimezoneModel", zoneKeys());
    out.tzDistricts =
        decodeList<TZDistrictModel>(archive, "tzDistricts", "TZDistrictModel", districtKeys());
    return out;
}

bool TimezoneCatalogue::writeArchive(const std::filesystem::path& path) const {
    const std::string bytes = platform::dump(encodeArchive());
    // mkstemp() overwrites the six X in place, so `temp` then holds the real name. Staying in the
    // directory of `path` keeps the rename within one file system.
    std::string temp = path.string() + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        // write() may take fewer bytes than asked: if 4096 of 5000 go out, the next turn sends 904
        // from offset 4096. An interrupted call is repeated with `done` unchanged.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero bytes written counts as a failure too; otherwise the loop could spin without
        // progress.
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    // The calls stand left of `&& ok` so that the descriptor is closed even after a failed write.
    // The rename has `ok` first, so an incomplete file does not replace the old archive.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
    }
    return ok;
}

std::optional<TimezoneCatalogue> TimezoneCatalogue::readArchive(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<platform::Json> archive =
        platform::parse(bytes, nullptr, platform::ownFileBounds());
    if (!archive) {
        return std::nullopt;
    }
    return decodeArchive(*archive);
}
