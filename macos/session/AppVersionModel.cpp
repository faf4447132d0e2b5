/*
 * Reads the published releases from JSON and decides whether the running build must, may or need
 * not be upgraded. The decision picks one release entry, compares its release day with the build
 * day held in the version text, and then goes by the entry's priority. Missing or unreadable dates
 * end in no upgrade.
 */
#include "macos/session/AppVersionModel.h"

#include <algorithm>

#include "macos/support/DateExtensions.h"
#include "macos/support/NumberExtensions.h"
#include "platform/foundation/UserDefaults.h"

#define ZQ_APP_FIELDS(X) \
    X(os)                \
    X(osVers)            \
    X(url)               \
    X(urlType)           \
    X(versionName)       \
    X(versionValue) X(priority) X(mustUpgradeVersions) X(mustUpgradeBeforeDays) X(releaseDate)

namespace {

// A yyyyMMdd text read in the local time zone, as whole seconds.
std::optional<std::int64_t> dayStamp(const std::string& text) {
    const auto stamp = toTimeStamp(text, "yyyyMMdd");
    return stamp ? toInt(*stamp) : std::nullopt;
}

}  // namespace

std::optional<AppModel> AppVersionModel::getCurAppRule() const {
    if (!apps) {
        return std::nullopt;
    }
    for (const AppModel& app : *apps) {
        // An entry without an os never equals "ios", so it is passed over like one for another
        // platform.
        if (app.os == "ios" &&
            std::find(app.osVers.begin(), app.osVers.end(), 11) != app.osVers.end()) {
            return app;
        }
    }
    return std::nullopt;
}

std::optional<std::string> AppVersionModel::address() const {
    const auto current = getCurAppRule();
    return current ? current->url : std::nullopt;
}

ForceRule AppVersionModel::upgradeRule(std::string_view appVersion) const {
    const auto current = getCurAppRule();
    if (!current || !current->releaseDate) {
        return ForceRule::None;
    }
    const auto releaseTime = dayStamp(*current->releaseDate);
    if (!releaseTime) {
        return ForceRule::None;
    }
    const auto dot = appVersion.find_last_of('.');
    const std::string_view last =
        dot == std::string_view::npos ? appVersion : appVersion.substr(dot + 1);
    // Guards the subtraction below, which would wrap around for a component shorter than two
    // characters.
    if (last.size() < 2) {
        return ForceRule::None;
    }
    // For "1.0.24031501" the last component is "24031501"; without its final two characters it is
    // "240315", and the text read as a day is "20240315".
    const auto buildTime = dayStamp("20" + std::string(last.substr(0, last.size() - 2)));
    // A build made on the release day or later is current, whatever the priority says.
    if (!buildTime || *buildTime >= *releaseTime) {
        return ForceRule::None;
    }
    if (current->priority == "9") {
        return ForceRule::Must;
    }
    // Only "4" goes on to the finer checks below; an absent priority also ends here.
    if (current->priority != "4") {
        return ForceRule::None;
    }
    const auto& listed = current->mustUpgradeVersions;
    if (std::find(listed.begin(), listed.end(), appVersion) != listed.end()) {
        return ForceRule::Must;
    }
    std::optional<std::int64_t> days;
    if (current->mustUpgradeBeforeDays) {
        days = toInt(*current->mustUpgradeBeforeDays);
    }
    // The day count is 90 when the entry gives none that can be read, which makes 90 * 86400 =
    // 7776000 seconds. The 128-bit type keeps a huge day count from overflowing in the product.
    const __int128 grace = static_cast<__int128>(days.value_or(90)) * 86400;
    // The upgrade is forced when the build is older than the release by more than the grace time;
    // a gap of exactly 90 days is still optional.
    if (grace < static_cast<__int128>(*releaseTime) - *buildTime) {
        return ForceRule::Must;
    }
    if (!current->versionName) {
        return ForceRule::Optional;
    }
    // A true flag stored under the version's name silences the optional offer. The forced cases
    // have returned by now, so the flag can't suppress them.
    return platform::UserDefaults::standard().boolForKey(*current->versionName)
               ? ForceRule::None
               : ForceRule::Optional;
}

void from_json(const platform::Json& j, AppModel& r) {
    ZQ_APP_FIELDS(ZQ_RECORD_READ)
}

void to_json(platform::Json& j, const AppModel& r) {
    ZQ_APP_FIELDS(ZQ_RECORD_WRITE)
}

void from_json(const platform::Json& j, AppVersionModel& r) {
    platform::read(j, "appName", r.appName);
    platform::read(j, "appVendorCode", r.appVendorCode);
    platform::read(j, "apps", r.apps);
}

void to_json(platform::Json& j, const AppVersionModel& r) {
    platform::write(j, "appName", r.appName);
    platform::write(j, "appVendorCode", r.appVendorCode);
    platform::write(j, "apps", r.apps);
}
