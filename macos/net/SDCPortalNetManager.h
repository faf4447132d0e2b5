#pragma once
// Client of the start-up portal: the start-up data (service addresses, app releases, banners,
// model capabilities, configuration-service regions), fetched again after a sign-in and when the
// network comes back, and the time-zone catalogue.

#include <functional>
#include <optional>
#include <string>

#include "macos/net/BaseNetManager.h"
#include "macos/session/StartUpModel.h"
#include "macos/support/ErrorModel.h"
#include "macos/support/ResultModel.h"

// The reply of "v1/timezones". The catalogue's own entries belong to the settings service; here
// they travel as they came.
struct TimezoneListModel : ResultModel {
    std::optional<std::string> version;
    std::optional<platform::Json> timeZones;
    std::optional<platform::Json> tzDistricts;
};
void from_json(const platform::Json& j, TimezoneListModel& r);

class SDCPortalNetManager : public BaseNetManager {
  public:
    static SDCPortalNetManager& sharedInstance();

    // On a record: its addresses go to the endpoint table, then the record becomes the app-wide
    // state's start-up record. The completion runs on the main queue.
    void appStartUp(
        std::function<void(std::optional<StartUpModel>, std::optional<ErrorModel>)> complete);
    void fetchTimezones(
        const std::string& version,
        std::function<void(std::optional<TimezoneListModel>, std::optional<ErrorModel>)> complete);
};
