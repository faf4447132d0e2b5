#pragma once
// The lower layers' questions answered by the camera data facade: the alert screens' data
// (`AlertsDataLink`) and the settings service's gateway of the loaded cloud orders
// (`OrdersGatewayLink`). The program's main installs both.

#include <memory>
#include <optional>
#include <string>

#include "macos/alerts/AlertsDataLink.h"
#include "macos/facade/PlayViewDataManager.h"
#include "macos/settings/OrdersGatewayLink.h"

class FacadeAlertsData : public AlertsDataLink {
  public:
    // nullptr reads the process's facade at every call.
    explicit FacadeAlertsData(std::shared_ptr<PlayViewDataManager> facade = nullptr);

    std::string getCameraName(const std::string& deviceId) override;
    std::string getCameraTzvalue(const std::string& deviceId) override;
    std::string cameraType(const std::string& deviceId) override;
    bool CameraPlanIsVaild(const std::string& deviceId) override;
    void getAlarmsCalendar(const std::string& deviceId, CalendarDone complete) override;
    void getAlarmList(const std::string& deviceId, const std::string& cdate, std::int64_t limit,
                      std::int64_t isToday, std::int64_t isTodayFirst, std::int64_t ctime,
                      AlarmListDone complete) override;
    void loadAlerts(AlertsDone complete) override;
    void fetchOrderList_ex(bool refresh, const std::string& masterUid, std::int64_t supportDevType,
                           std::vector<std::string> status, OrdersDone complete) override;

  private:
    std::shared_ptr<PlayViewDataManager> facade() const;
    std::shared_ptr<PlayViewDataManager> facade_;
};

// The account's own order list as the facade keeps it (`AppVariable`'s `cloudOrdersModel`,
// replaced whole by every fetch of the own orders).
class FacadeOrdersGateway : public OrdersGatewayLink {
  public:
    std::optional<std::string> blackListDeviceAppGatewayUrl(const std::string& deviceId) override;
};
