/*
 * Sends event requests for a single camera. Each public operation builds a JSON object and hands
 * it to the private post template with a path and a flag telling whether the camera's kind may
 * alter that path. There the object is wrapped by basicParams, the camera's address is looked up,
 * and the request goes to NetManager or is refused on the main queue. AlarmTypeOf stands apart
 * from the requests and classifies an alarm with the kind held by the same registry.
 */
#include "macos/alerts/EMCNetManager.h"

#include "macos/net/NetRequest.h"
#include "macos/registry/DevicesManager.h"
#include "macos/support/UrlExtensions.h"
#include "platform/dispatch/Dispatch.h"

namespace {

constexpr const char* AlarmsCalendarApi = "v1/alarms-calendar";
constexpr const char* FeedLogsApi = "v1/feedlogs-list";
constexpr const char* AlarmsListApi = "v1/alarms-list";
constexpr const char* RemoveShareRelApi = "v1/remove-share-rel";
constexpr const char* AlarmsRemoveApi = "v1/alarms-remove";
constexpr const char* AlarmsSurveyApi = "v1/alarms-survey";

}  // namespace

EMCNetManager& EMCNetManager::shared() {
    static EMCNetManager instance;
    return instance;
}

std::optional<std::string> EMCNetManager::deviceEmcUrl(const std::string& deviceId) const {
    auto registry = DevicesManager::sharedInstance();
    // The result is dropped on purpose: the call registers an empty aggregate for an id the
    // registry did not know, which the clients' tests check with "zz".
    registry->cameraInfomation(deviceId);
    auto summary = registry->cameraSummary(deviceId);
    // The order of the tests matters: the record and then its optional address are checked before
    // the address is dereferenced.
    if (!summary || !summary->emcUrl || !isHttpsUrl(*summary->emcUrl)) {
        return std::nullopt;
    }
    return summary->emcUrl;
}

template <class R>
void EMCNetManager::post(const std::string& deviceId, std::string path, platform::Json data,
                         bool adapt, Completion<R> complete) const {
    platform::Json body = basicParams(std::move(data));
    auto host = deviceEmcUrl(deviceId);
    if (!host) {
        // Queued even though the refusal is already known, so the caller sees one order in both
        // outcomes: the operation returns first, the completion runs later. The completion is
        // moved into the closure because this frame is gone by then.
        platform::dispatch::mainQueue().async(
            [complete = std::move(complete), error = noSuchDeviceError()] {
                complete(std::nullopt, error);
            });
        return;
    }
    // For a camera of kind 5 "v1/alarms-calendar" becomes "v1/5/alarms-calendar". This comes after
    // the address check, so a refused camera never reaches the adapter.
    if (adapt) {
        path = apiAdapter(deviceId, path);
    }
    EMCNetRequest<R> request(*host, std::move(path), std::move(body));
    NetManager::shared().send(std::move(request), std::move(complete));
}

void EMCNetManager::fetchAlarmsCalendar(const std::string& deviceId, const std::string& tzValue,
                                        const std::string& accessKey,
                                        Completion<AlarmsCalendarModel> complete) const {
    platform::Json data = {{"tzValue", tzValue}, {"deviceId", deviceId}, {"accessKey", accessKey}};
    post(deviceId, AlarmsCalendarApi, std::move(data), true, std::move(complete));
}

void EMCNetManager::fetchFeedLogs(const std::string& deviceId, const std::string& ctime,
                                  Completion<feedLogsModel> complete) const {
    platform::Json data = {{"ctime", ctime}, {"deviceId", deviceId}};
    post(deviceId, FeedLogsApi, std::move(data), true, std::move(complete));
}

void EMCNetManager::fetchAlarmList(const std::string& deviceId, const std::string& accessKey,
                                   const std::string& tzValue, std::int64_t today,
                                   std::int64_t todayFirst, std::int64_t ctime,
                                   const std::string& cdate, std::int64_t limit,
                                   Completion<AlarmListModel> complete) const {
    // The four integers go out as JSON numbers, so ctime is 20230304000000 here, while
    // fetchFeedLogs sends its ctime as text.
    platform::Json data = {{"deviceId", deviceId},     {"accessKey", accessKey},
                           {"tzValue", tzValue},       {"cdate", cdate},
                           {"limit", limit},           {"today", today},
                           {"todayFirst", todayFirst}, {"ctime", ctime}};
    post(deviceId, AlarmsListApi, std::move(data), true, std::move(complete));
}

void EMCNetManager::removeShareRel(const std::string& deviceId, const std::string& slaveUid,
                                   Completion<SuccessResultModel> complete) const {
    platform::Json data = {{"deviceId", deviceId}, {"slaveUid", slaveUid}};
    post(deviceId, RemoveShareRelApi, std::move(data), false, std::move(complete));
}

void EMCNetManager::deleteAlarmsMessage(const std::string& deviceId, const std::string& accessKey,
                                        const std::string& cdate,
                                        const std::vector<std::string>& ctss,
                                        const std::string& devTzName,
                                        Completion<SuccessResultModel> complete) const {
    // The explicit conversion makes ctss a JSON array, and an empty vector still sends "ctss": []
    // instead of leaving the member out.
    platform::Json data = {{"deviceId", deviceId},
                           {"accessKey", accessKey},
                           {"cdate", cdate},
                           {"ctss", platform::Json(ctss)},
                           {"devTzName", devTzName}};
    post(deviceId, AlarmsRemoveApi, std::move(data), true, std::move(complete));
}

void EMCNetManager::fetchAlarmsSurvey(const std::string& deviceId, platform::Json params,
                                      Completion<AlarmsModel> complete) const {
    post(deviceId, AlarmsSurveyApi, std::move(params), true, std::move(complete));
}

int AlarmTypeOf(const AlarmModel& alarm) {
    // An alarm without a did is classified without asking the registry, so no aggregate is created
    // for it.
    if (!alarm.did) {
        return alarm.alarmType(std::nullopt);
    }
    return alarm.alarmType(
        DevicesManager::sharedInstance()->cameraInfomation(*alarm.did)->deviceType());
}
