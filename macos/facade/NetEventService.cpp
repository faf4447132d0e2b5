/*
 * Forwards event-service calls to the process-wide network clients. The calls that carry a device
 * id go to EMCNetManager, and the portal survey, which has just a request body, goes to
 * EmcPortalNetManager. No state is kept here, and arguments and replies are not inspected, so the
 * client chosen and the argument order are all that these methods decide.
 */
#include "macos/facade/NetEventService.h"

#include <utility>

#include "macos/alerts/EMCNetManager.h"
#include "macos/alerts/EmcPortalNetManager.h"

void NetEventService::fetchAlarmsSurvey(const std::string& id, const platform::Json& body,
                                        EventDone<AlarmsModel> c) {
    EMCNetManager::shared().fetchAlarmsSurvey(id, body, std::move(c));
}

void NetEventService::fetchPortalAlarmsSurvey(const platform::Json& body,
                                              EventDone<AlarmsModel> c) {
    // This client's method has the same name as the per-device one, so the singleton picked here
    // is what sends the survey to the portal.
    EmcPortalNetManager::shared().fetchAlarmsSurvey(body, std::move(c));
}

void NetEventService::fetchAlarmsCalendar(const std::string& id, const std::string& tzValue,
                                          const std::string& accessKey,
                                          EventDone<AlarmsCalendarModel> c) {
    EMCNetManager::shared().fetchAlarmsCalendar(id, tzValue, accessKey, std::move(c));
}

void NetEventService::fetchAlarmList(const std::string& id, const std::string& accessKey,
                                     const std::string& tzValue, std::int64_t today,
                                     std::int64_t todayFirst, std::int64_t ctime,
                                     const std::string& cdate, std::int64_t limit,
                                     EventDone<AlarmListModel> c) {
    // The integers around cdate share one type, so swapping two of them would still compile.
    EMCNetManager::shared().fetchAlarmList(id, accessKey, tzValue, today, todayFirst, ctime, cdate,
                                           limit, std::move(c));
}

void NetEventService::deleteAlarmsMessage(const std::string& id, const std::string& accessKey,
                                          const std::string& cdate,
                                          const std::vector<std::string>& ctss,
                                          const std::string& devTzName,
                                          EventDone<SuccessResultModel> c) {
    EMCNetManager::shared().deleteAlarmsMessage(id, accessKey, cdate, ctss, devTzName,
                                                std::move(c));
}
