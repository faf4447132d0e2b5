/*
 * Declares a stateless EventServiceLink whose callers need not know the network clients, since
 * those are named in the source file alone. Completions are taken by value so that they can be
 * moved onward.
 */
#pragma once
// The device event-service client and the event-portal client (macos/alerts) behind the
// facade's service link.

#include "macos/facade/EventServiceLink.h"

class NetEventService : public EventServiceLink {
  public:
    void fetchAlarmsSurvey(const std::string& deviceId, const platform::Json& body,
                           EventDone<AlarmsModel> complete) override;
    void fetchPortalAlarmsSurvey(const platform::Json& body,
                                 EventDone<AlarmsModel> complete) override;
    // Takes tzValue before accessKey, while fetchAlarmList takes them the other way round; both
    // are strings, so a mix-up compiles.
    void fetchAlarmsCalendar(const std::string& deviceId, const std::string& tzValue,
                             const std::string& accessKey,
                             EventDone<AlarmsCalendarModel> complete) override;
    void fetchAlarmList(const std::string& deviceId, const std::string& accessKey,
                        const std::string& tzValue, std::int64_t today, std::int64_t todayFirst,
                        std::int64_t ctime, const std::string& cdate, std::int64_t limit,
                        EventDone<AlarmListModel> complete) override;
    // cdate and devTzName are both plain strings on either side of the ctss list, so check their
    // positions when adding a call.
    void deleteAlarmsMessage(const std::string& deviceId, const std::string& accessKey,
                             const std::string& cdate, const std::vector<std::string>& ctss,
                             const std::string& devTzName,
                             EventDone<SuccessResultModel> complete) override;
};
