/*
 * Sends the account-wide system-message and alarm requests. Each public method chooses a path and
 * a JSON object, and the private post template wraps the object with basicParams and gives the
 * request to NetManager. No camera id is involved, so unlike EMCNetManager there is no registry
 * lookup, no path adaptation and no local refusal.
 */
#include "macos/alerts/EmcPortalNetManager.h"

#include "macos/net/NetRequest.h"
#include "macos/session/AppUtils.h"

EmcPortalNetManager& EmcPortalNetManager::shared() {
    static EmcPortalNetManager instance;
    return instance;
}

template <class R>
void EmcPortalNetManager::post(const char* path, platform::Json data,
                               Completion<R> complete) const {
    EMCPortalNetRequest<R> request(path, basicParams(std::move(data)));
    NetManager::shared().send(std::move(request), std::move(complete));
}

void EmcPortalNetManager::fetchSystemMessageStatus(
    Completion<SystemMsgStatusModel> complete) const {
    post("v1/sysmsg-status", {{"appVendorCode", std::string(AppUtils::appVendorCode)}},
         std::move(complete));
}

void EmcPortalNetManager::fetchSystemMessageList(Completion<SystemMsgListModel> complete) const {
    post("v1/sysmsg-list", {{"appVendorCode", std::string(AppUtils::appVendorCode)}},
         std::move(complete));
}

void EmcPortalNetManager::fetchAlarmsSummary(Completion<AlarmsModel> complete) const {
    // An explicit empty object, so that the body's data is {} and not null.
    post("v1/alarms-summary", platform::Json::object(), std::move(complete));
}

void EmcPortalNetManager::fetchAlarmsSurvey(platform::Json params,
                                            Completion<AlarmsModel> complete) const {
    post("v1/alarms-survey", std::move(params), std::move(complete));
}

void EmcPortalNetManager::systemMessageGotone(const std::string& msgid,
                                              Completion<SysMsgGoModel> complete) const {
    // An empty msgid is sent like another one; the server's error, 40404 in the tests, then
    // reaches the completion.
    post("v1/sysmsg-gotone", {{"msgid", msgid}}, std::move(complete));
}
