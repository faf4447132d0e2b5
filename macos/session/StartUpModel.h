#pragma once
// The start-up reply ("v1/app-startup"): server addresses, app releases, banners, capability
// flags per device model and the configuration-service regions. One record per run lives in the
// app-wide state; each start-up fetch replaces it whole.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "macos/session/ActivityModel.h"
#include "macos/session/AppVersionModel.h"
#include "macos/session/ModeCapabilityModel.h"
#include "macos/session/ServerUrlsModel.h"
#include "macos/support/ResultModel.h"

// One configuration-service region.
struct MultiSdcModel : ResultModel {
    std::optional<std::string> appUrl;
    std::optional<bool> defaultOpt;
    std::optional<std::string> devUrl;
    std::optional<std::string> name;
    std::optional<std::string> portalMgrUrl;
    std::optional<bool> serverOpt;
    std::optional<std::vector<std::string>> regionOpts;
};

struct StartUpModel : ResultModel {
    std::optional<ServerUrlsModel> appConfig;
    std::optional<AppVersionModel> appVersion;
    std::optional<std::vector<ActivityModel>> appActivity;
    std::optional<std::vector<ModeCapabilityModel>> modeCapabilities;
    std::optional<std::vector<MultiSdcModel>> multiSdc;

    // The first region with `serverOpt`, else the first with `defaultOpt`.
    std::optional<MultiSdcModel> curMultiSdc() const;
    // The `onvif` flag of the first entry for the model (an absent model matches an entry
    // without one).
    bool supportOnvif(const std::optional<std::string>& deviceMode) const;
    bool isChina() const;
    // Getters of the first banner; absent (duration 3) when there is none.
    std::optional<std::string> navTitle() const;
    std::optional<std::string> clickedUrl() const;
    std::optional<std::string> startTimeStamp() const;
    std::optional<std::string> endTimeStamp() const;
    std::int64_t duration() const;
    std::optional<std::string> imageUrl() const;
    // The mall address for the signed-in account's region, or the "O1" entry.
    std::optional<std::string> getMallUrl() const;
    // The same for a region given directly.
    std::optional<std::string> mallUrlForRegion(const std::optional<std::string>& region) const;
};

void from_json(const platform::Json& j, MultiSdcModel& r);
void to_json(platform::Json& j, const MultiSdcModel& r);
void from_json(const platform::Json& j, StartUpModel& r);
void to_json(platform::Json& j, const StartUpModel& r);

// The archive form keeps the banner list only.
platform::Json encodeArchive(const StartUpModel& r);
bool decodeArchive(const platform::Json& a, StartUpModel& r);
