/*
 * Answers the alert screens' and the settings service's questions by forwarding them to the camera
 * data facade and the shared app state. Each alerts call picks its facade through one helper, then
 * passes the arguments on and moves the callback along, so the reply goes from the facade to the
 * caller with no step in between. The gateway lookup bypasses the facade and reads the cloud
 * orders held at that moment, so its answer depends on an own-order fetch having stored them.
 */
#include "macos/facade/FacadeLinks.h"

#include "macos/store/OrderRecords.h"
#include "macos/support/AppVariable.h"

FacadeAlertsData::FacadeAlertsData(std::shared_ptr<PlayViewDataManager> facade)
    : facade_(std::move(facade)) {}

// Returns a shared_ptr by value, so the facade stays alive until the forwarded call returns.
std::shared_ptr<PlayViewDataManager> FacadeAlertsData::facade() const {
    return facade_ ? facade_ : PlayViewDataManager::sharedInstance();
}

// A missing name becomes the empty string, so callers can't tell an unknown camera from an unnamed
// one.
std::string FacadeAlertsData::getCameraName(const std::string& deviceId) {
    return facade()->getCameraName(deviceId).value_or("");
}

std::string FacadeAlertsData::getCameraTzvalue(const std::string& deviceId) {
    return facade()->getCameraTzvalue(deviceId);
}

std::string FacadeAlertsData::cameraType(const std::string& deviceId) {
    return facade()->cameraType(deviceId);
}

bool FacadeAlertsData::CameraPlanIsVaild(const std::string& deviceId) {
    return facade()->CameraPlanIsVaild(deviceId);
}

void FacadeAlertsData::getAlarmsCalendar(const std::string& deviceId, CalendarDone complete) {
    facade()->getAlarmsCalendar(deviceId, std::move(complete));
}

void FacadeAlertsData::getAlarmList(const std::string& deviceId, const std::string& cdate,
                                    std::int64_t limit, std::int64_t isToday,
                                    std::int64_t isTodayFirst, std::int64_t ctime,
                                    AlarmListDone complete) {
    facade()->getAlarmList(deviceId, cdate, limit, isToday, isTodayFirst, ctime,
                           std::move(complete));
}

void FacadeAlertsData::loadAlerts(AlertsDone complete) {
    facade()->loadAlertsWithComplete(std::move(complete));
}

void FacadeAlertsData::fetchOrderList_ex(bool refresh, const std::string& masterUid,
                                         std::int64_t supportDevType,
                                         std::vector<std::string> status, OrdersDone complete) {
    facade()->fetchOrderList_exWithRefresh(refresh, masterUid, supportDevType, status,
                                           std::move(complete));
}

std::optional<std::string> FacadeOrdersGateway::blackListDeviceAppGatewayUrl(
    const std::string& deviceId) {
    // The local shared_ptr keeps this list alive during the lookup, even if a fetch replaces it.
    // No stored list gives nullopt.
    auto orders = AppVariable::sharedInstance().cloudOrdersModel();
    return orders ? orders->blackListDeviceAppGatewayUrl(deviceId) : std::nullopt;
}
