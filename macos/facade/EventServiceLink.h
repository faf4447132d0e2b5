#pragma once
// What the facade needs of the device event service and the event portal (alarm surveys,
// calendars, day lists, deletions). The program installs the real clients (NetEventService);
// until then a stand-in answers every request with -1 "camera info error" on the main queue and
// sends nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "macos/alerts/AlarmModel.h"
#include "macos/support/ErrorModel.h"
#include "macos/support/SuccessResultModel.h"
#include "platform/json/Json.h"

template <class R>
using EventDone = std::function<void(std::optional<R>, std::optional<ErrorModel>)>;

class EventServiceLink {
  public:
    virtual ~EventServiceLink() = default;
    // At the device's own event service.
    virtual void fetchAlarmsSurvey(const std::string& deviceId, const platform::Json& body,
                                   EventDone<AlarmsModel> complete) = 0;
    // At the event portal.
    virtual void fetchPortalAlarmsSurvey(const platform::Json& body,
                                         EventDone<AlarmsModel> complete) = 0;
    virtual void fetchAlarmsCalendar(const std::string& deviceId, const std::string& tzValue,
                                     const std::string& accessKey,
                                     EventDone<AlarmsCalendarModel> complete) = 0;
    virtual void fetchAlarmList(const std::string& deviceId, const std::string& accessKey,
                                const std::string& tzValue, std::int64_t today,
                                std::int64_t todayFirst, std::int64_t ctime,
                                const std::string& cdate, std::int64_t limit,
                                EventDone<AlarmListModel> complete) = 0;
    virtual void deleteAlarmsMessage(const std::string& deviceId, const std::string& accessKey,
                                     const std::string& cdate, const std::vector<std::string>& ctss,
                                     const std::string& devTzName,
                                     EventDone<SuccessResultModel> complete) = 0;
};

std::shared_ptr<EventServiceLink> eventServiceLink();
void installEventServiceLink(std::shared_ptr<EventServiceLink> link);
