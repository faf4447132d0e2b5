/*
 * Asks the start-up portal for the start-up data and the time zones. Both calls fill a JSON
 * object, pass it through basicParams(), address it to the portal and hand it to the shared
 * sender. appStartUp() also installs the reply before its caller sees it, while fetchTimezones()
 * hands the caller's completion straight to the sender.
 */
#include "macos/net/SDCPortalNetManager.h"

#include <memory>

#include "macos/net/NetAPI.h"
#include "macos/net/NetManager.h"
#include "macos/net/NetPaths.h"
#include "macos/net/NetRequest.h"
#include "macos/session/AppUtils.h"
#include "macos/support/AppVariable.h"

void from_json(const platform::Json& j, TimezoneListModel& r) {
    platform::read(j, "version", r.version);
    // A missing key, or a value that is not an array, leaves the field as it was instead of
    // failing the record.
    if (const auto it = j.find("timeZones"); it != j.end() && it->is_array()) {
        r.timeZones = *it;
    }
    if (const auto it = j.find("tzDistricts"); it != j.end() && it->is_array()) {
        r.tzDistricts = *it;
    }
}

SDCPortalNetManager& SDCPortalNetManager::sharedInstance() {
    static SDCPortalNetManager instance;
    return instance;
}

void SDCPortalNetManager::appStartUp(
    std::function<void(std::optional<StartUpModel>, std::optional<ErrorModel>)> complete) {
    platform::Json data = platform::Json::object();
    data["appVendorCode"] = std::string(AppUtils::appVendorCode);
    // The request carries its own copy of the portal address, so a later change of the table does
    // not reach it.
    DynamicUrlNetRequest<StartUpModel> request(NetAPI::shared().sdcPortalUrl(),
                                               std::string(AppStartupApi), basicParams(data));
    NetManager::shared().send(
        std::move(request), NetManager::Completion<StartUpModel>(
                                [complete = std::move(complete)](std::optional<StartUpModel> record,
                                                                 std::optional<ErrorModel> error) {
                                    // A failure leaves the endpoint table and the previous
                                    // start-up record untouched.
                                    if (record) {
                                        NetAPI::shared().setNetInfo(record->appConfig);
                                        // Stores a copy, because the record itself is moved to the
                                        // caller below.
                                        AppVariable::sharedInstance().setStartUpModel(
                                            std::make_shared<const StartUpModel>(*record));
                                    }
                                    // Runs last, so the caller can already send to the new
                                    // addresses from inside its completion.
                                    complete(std::move(record), std::move(error));
                                }));
}

void SDCPortalNetManager::fetchTimezones(
    const std::string& version,
    std::function<void(std::optional<TimezoneListModel>, std::optional<ErrorModel>)> complete) {
    platform::Json data = platform::Json::object();
    data["version"] = version;
    DynamicUrlNetRequest<TimezoneListModel> request(NetAPI::shared().sdcPortalUrl(),
                                                    std::string(TimezonesApi), basicParams(data));
    NetManager::shared().send(std::move(request),
                              NetManager::Completion<TimezoneListModel>(std::move(complete)));
}
