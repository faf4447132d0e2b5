#pragma once
// The app's published releases per platform ("appVersion" of the start-up reply) and the release
// rule offered with them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macos/support/AppConstants.h"
#include "macos/support/ResultModel.h"

struct AppModel : ResultModel {
    std::optional<std::string> os;
    std::vector<std::int64_t> osVers;
    std::optional<std::string> url;
    std::optional<std::string> urlType;
    std::optional<std::string> versionName;
    std::optional<std::string> versionValue;
    std::optional<std::string> priority;
    std::vector<std::string> mustUpgradeVersions;
    std::optional<std::string> mustUpgradeBeforeDays;
    std::optional<std::string> releaseDate;  // yyyyMMdd
};

enum class ForceRule { Must, Optional, None };

struct AppVersionModel : ResultModel {
    std::optional<std::string> appName;
    std::optional<std::string> appVendorCode;
    std::optional<std::vector<AppModel>> apps;

    // The first "ios" entry that serves system version 11.
    std::optional<AppModel> getCurAppRule() const;
    std::optional<std::string> address() const;
    // The verdict for an app whose version text is `appVersion`: its last dot-separated
    // component starts with the build date as yyMMdd followed by exactly two characters.
    ForceRule upgradeRule(std::string_view appVersion = kAppVersion) const;
};

void from_json(const platform::Json& j, AppModel& r);
void to_json(platform::Json& j, const AppModel& r);
void from_json(const platform::Json& j, AppVersionModel& r);
void to_json(platform::Json& j, const AppVersionModel& r);
