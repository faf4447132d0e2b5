// The alerts tab's controller: the survey of the devices that recorded alerts (the latest
// alert of each), the selected entry, and the survey request with its cancel token. Changing
// the selected entry discards the device-alerts pane of the one before.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "desktop/core/AlarmRecords.h"
#include "desktop/core/DioManager.h"
#include "desktop/core/Observable.h"
#include "desktop/ui/Controllers.h"
#include "desktop/ui/ObservableList.h"
#include "desktop/ui/TabStatus.h"

namespace nimbrel {

class CameraController;

class AlertController : public Controller, public TabStatusMixin {
  public:
    ObservableList<Alarms> alarmList;
    Observable<int> selectIndex{-1};
    Observable<bool> loading{true};
    // The text of the last survey's failure (a failure is shown as one, not as an empty
    // survey); empty after a survey that arrived. A cancelled request changes nothing.
    Observable<std::string> surveyFailure;
    std::shared_ptr<CancelToken> cancelToken;
    // Gone with the controller: views bound to it check this before they unwatch.
    std::shared_ptr<bool> life = std::make_shared<bool>(true);

    void onInit() override;
    void onClose() override;

    void initAlertSurver();
    // Leaving the tab: the survey request stops and the clip player is released.
    void reset() override;
    // Coming back to the tab: the survey is asked for again.
    void onEnter() override;

    // The selected entry, or nothing.
    const Alarms* selected() const;
    // The name a row shows: the device's alias, else its id.
    static std::string deviceName(const std::optional<std::string>& did);
    // Runs `apply` with the home frame's full-screen flag now and at every change while
    // `owner` lives (nothing without a home frame; its controller may close first).
    static void followFullScreen(QObject* owner, std::function<void(bool)> apply);

  private:
    // The survey names the event services of the account's device list: while the camera tab
    // still fetches that list, the survey waits (its progress shows) and is asked once the
    // list is in or has failed. True while it waits.
    bool waitForDeviceList();
    void stopWaitingForDeviceList();

    int selectWatch_ = 0;
    CameraController* listSource_ = nullptr;
    int listWatch_ = 0;
};

}  // namespace nimbrel
