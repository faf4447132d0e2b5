// The cloud addresses of the client: the two portal bases of the edition, the absolute URLs
// built on them, and the relative path of every operation (appended to a base without "/").
#pragma once

#include <string>

namespace nimbrel {

struct Url {
    static std::string baseUacPortal();
    static std::string baseSdcPortal();
    static std::string accountNodeQuery();  // baseUacPortal + "/api/v1/account-node-query"
    static std::string appStartUp();        // baseSdcPortal + "/api/v1/app-startup"

    static constexpr const char* outerChallenge = "/v3/outer-challenge";
    static constexpr const char* signIn = "/v1/signin";
    static constexpr const char* signOut = "/v3/signout";
    static constexpr const char* deviceList = "/v3/device-list";
    static constexpr const char* devConfig = "/v1/dev-config";
    static constexpr const char* fetchInfos = "/v1/fetch-infos";
    static constexpr const char* snapshot = "/v1/snapshot";
    static constexpr const char* wakeup = "/v1/wakeup";
    static constexpr const char* alarmsSurvey = "/v1/alarms-survey";
    static constexpr const char* alarmsList = "/v1/alarms-list";
    static constexpr const char* alarmsCalendar = "/v1/alarms-calendar";
    static constexpr const char* alarmsRemove = "/v1/alarms-remove";
};

}  // namespace nimbrel
