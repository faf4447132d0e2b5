#pragma once
// What the alert screens ask of the camera data facade: a camera's name, time zone, kind and
// plan, its alarm calendar and a day's alarms, the account's alarm survey and the account's
// order list. The facade implements it (`FacadeAlertsData`) and the program's main installs it;
// until then a stand-in answers as for cameras nobody knows and fails every request.
//
// Every completion runs exactly once, on the main queue, never inside the call. A failure
// reaches the caller as its text, the empty text when the failure carried none.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "macos/alerts/AlarmModel.h"
#include "macos/support/ErrorModel.h"

struct OrdersModel;  // the store layer's order list; the alert screens only hold it

class AlertsDataLink {
  public:
    using CalendarDone =
        std::function<void(std::optional<std::vector<std::string>>, std::optional<std::string>)>;
    using AlarmListDone =
        std::function<void(std::optional<AlarmListModel>, std::optional<std::string>)>;
    using AlertsDone =
        std::function<void(std::optional<std::vector<AlarmModel>>, std::optional<std::string>)>;
    using OrdersDone =
        std::function<void(std::shared_ptr<const OrdersModel>, std::optional<ErrorModel>)>;

    virtual ~AlertsDataLink() = default;

    // The camera's alias name; "" when it has none.
    virtual std::string getCameraName(const std::string& deviceId) = 0;
    // Minutes east of UTC as text; "480" when the camera or its value is missing.
    virtual std::string getCameraTzvalue(const std::string& deviceId) = 0;
    // The device kind as one digit; "1" when unknown.
    virtual std::string cameraType(const std::string& deviceId) = 0;
    // The camera's protection plan is in force.
    virtual bool CameraPlanIsVaild(const std::string& deviceId) = 0;

    virtual void getAlarmsCalendar(const std::string& deviceId, CalendarDone complete) = 0;
    virtual void getAlarmList(const std::string& deviceId, const std::string& cdate,
                              std::int64_t limit, std::int64_t isToday, std::int64_t isTodayFirst,
                              std::int64_t ctime, AlarmListDone complete) = 0;
    // The latest alarms of the account's cameras, newest first (by `cts` as text).
    virtual void loadAlerts(AlertsDone complete) = 0;
    virtual void fetchOrderList_ex(bool refresh, const std::string& masterUid,
                                   std::int64_t supportDevType, std::vector<std::string> status,
                                   OrdersDone complete) = 0;
};

std::shared_ptr<AlertsDataLink> alertsDataLink();
// nullptr goes back to the stand-in.
void installAlertsDataLink(std::shared_ptr<AlertsDataLink> link);
