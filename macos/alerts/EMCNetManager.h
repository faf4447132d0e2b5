#pragma once
// The client of a camera's own event service. Every operation posts one request to the camera's
// event-service address (taken from the registry on every call, never kept) under the path of
// the camera's kind ("v1/5/alarms-list" for kinds 5 and 6), with the body {"meta", "data"}.
//
// A camera without a usable address (unknown to the registry, no service-address record yet, or
// an address that is not an https URL) completes with -1 "camera info error" and nothing is
// sent. Every completion runs exactly once, on the main queue, never inside the call; a 1008
// reply ends the session and still completes with its error.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "macos/alerts/AlarmModel.h"
#include "macos/device/SettingsRecords.h"
#include "macos/net/BaseNetManager.h"
#include "macos/net/NetManager.h"
#include "macos/support/SuccessResultModel.h"

class EMCNetManager : public BaseNetManager {
  public:
    template <class R>
    using Completion = NetManager::Completion<R>;

    static EMCNetManager& shared();

    void fetchAlarmsCalendar(const std::string& deviceId, const std::string& tzValue,
                             const std::string& accessKey,
                             Completion<AlarmsCalendarModel> complete) const;
    void fetchFeedLogs(const std::string& deviceId, const std::string& ctime,
                       Completion<feedLogsModel> complete) const;
    void fetchAlarmList(const std::string& deviceId, const std::string& accessKey,
                        const std::string& tzValue, std::int64_t today, std::int64_t todayFirst,
                        std::int64_t ctime, const std::string& cdate, std::int64_t limit,
                        Completion<AlarmListModel> complete) const;
    // Never adapted to the camera's kind.
    void removeShareRel(const std::string& deviceId, const std::string& slaveUid,
                        Completion<SuccessResultModel> complete) const;
    void deleteAlarmsMessage(const std::string& deviceId, const std::string& accessKey,
                             const std::string& cdate, const std::vector<std::string>& ctss,
                             const std::string& devTzName,
                             Completion<SuccessResultModel> complete) const;
    // `params` goes out unchanged as the body's data.
    void fetchAlarmsSurvey(const std::string& deviceId, platform::Json params,
                           Completion<AlarmsModel> complete) const;

    // The camera's event-service address when it is an https URL.
    std::optional<std::string> deviceEmcUrl(const std::string& deviceId) const;

  private:
    template <class R>
    void post(const std::string& deviceId, std::string path, platform::Json data, bool adapt,
              Completion<R> complete) const;
};

// The alarm's raw kind with the device kind the registry gives its camera (an unknown id leaves
// an empty aggregate behind in the registry).
int AlarmTypeOf(const AlarmModel& alarm);
