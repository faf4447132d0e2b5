/*
 * Turns the start-up record into an update decision by comparing two calendar dates: the release's
 * and the one inside this program's version text. setModel drives it: it replaces the record,
 * clears both flags, picks the macOS entry, sets the flags anew and posts the notification last,
 * so observers read a finished decision. Dates that cannot be read become 0, and the comparison
 * relies on that.
 */
#include "macos/app/StartupManager.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <ctime>

#include "macos/support/AppConstants.h"
#include "platform/foundation/NotificationCenter.h"

StartupManager& StartupManager::shareInstance() {
    static StartupManager* instance = new StartupManager();
    return *instance;
}

std::string StartupManager::appVersion() const {
    return versionOverride_ ? *versionOverride_ : std::string(kAppVersion);
}

double StartupManager::timeIntervalWithDateString(const std::optional<std::string>& text) {
    if (!text || text->size() != 8 ||
        !std::all_of(text->begin(), text->end(), [](unsigned char c) { return std::isdigit(c); })) {
        return 0;
    }
    const int year = std::stoi(text->substr(0, 4));
    const int month = std::stoi(text->substr(4, 2));
    const int day = std::stoi(text->substr(6, 2));
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month test stands first because it guards the index into kDays. The table allows
    // February 29 days; the leap-year test below then refuses 20230229 and keeps 20240229.
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) {
        return 0;
    }
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap) {
        return 0;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = -1;  // the local zone decides whether that midnight is summer time
    const std::time_t t = std::mktime(&tm);
    return t == static_cast<std::time_t>(-1) ? 0 : static_cast<double>(t);
}

std::optional<AppModel> StartupManager::currentOsModel() const {
    if (!model_ || !model_->appVersion || !model_->appVersion->apps) {
        return std::nullopt;
    }
    for (const auto& app : *model_->appVersion->apps) {
        if (app.os && *app.os == "macos") {
            return app;
        }
    }
    return std::nullopt;
}

namespace {

// A whole number of days as the service writes it; 0 when absent or not a number.
std::int64_t integerValue(const std::optional<std::string>& text) {
    if (!text) {
        return 0;
    }
    std::string_view s = *text;
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
        s.remove_prefix(1);
    }
    // std::from_chars takes a minus sign but no plus. It stops at the first character that is no
    // digit, so "30 days" gives 30; a number too large for 64 bits gives 0.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() ? value : 0;
}

}  // namespace

void StartupManager::setModel(const std::optional<StartUpModel>& model) {
    model_ = model;
    isNeedUpdate_ = false;
    isForceUpdate_ = false;
    latestWanIp_ = model && model->appConfig ? model->appConfig->wanIp : std::nullopt;

    const auto entry = currentOsModel();
    const std::string version = appVersion();
    // A version too short to hold its six date characters counts like a missing one: no
    // decision can be made from it.
    if (entry && version.size() >= 10) {
        const double releaseTime = timeIntervalWithDateString(entry->releaseDate);
        // Characters 4 to 9 are the date when major and minor have one digit each: "1.2.240115"
        // gives "240115", hence "20240115".
        const double buildTime = timeIntervalWithDateString("20" + version.substr(4, 6));
        // An unreadable release date is 0 and so never counts as newer; equal dates are no update
        // either.
        if (releaseTime > buildTime) {
            isNeedUpdate_ = true;
            updateUrl_ = entry->url.value_or("");
            const std::string priority = entry->priority.value_or("");
            if (priority == "9") {
                isForceUpdate_ = true;
            } else if (priority == "4") {
                const auto& must = entry->mustUpgradeVersions;
                if (std::find(must.begin(), must.end(), version) != must.end()) {
                    isForceUpdate_ = true;
                } else {
                    const std::int64_t days = integerValue(entry->mustUpgradeBeforeDays);
                    // Absent days count as 0, which forces any newer release. With 30 days the
                    // limit is 2592000 seconds: a build of 20240101 may skip a release of
                    // 20240131, exactly 30 days on, but not one of 20240201.
                    const std::int64_t limit = days * 24 * 3600;
                    isForceUpdate_ = releaseTime - buildTime > static_cast<double>(limit);
                }
            }
        }
    }
    platform::NotificationCenter::defaultCenter().post(kNeedUpdateNotificationName);
}
