// The device-alerts pane's controller: one device's alerts of one day, the days that have
// alerts, the filter by alert kind, and edit mode with the download and deletion of alerts.
//
// Alerts are shared records: the day list and the shown (filtered) list hold the same ones, so
// an alert's `selected` mark belongs to the alert and survives a change of filter.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "desktop/core/AlarmRecords.h"
#include "desktop/core/Observable.h"
#include "desktop/ui/Controllers.h"
#include "desktop/ui/ObservableList.h"

namespace nimbrel {

class AlertLiveController : public Controller {
  public:
    using AlarmPtr = std::shared_ptr<Alarms>;

    AlertLiveController(std::string deviceId, std::string day);

    const std::string deviceId;
    Observable<bool> loading{false};
    Observable<bool> edit{false};
    ObservableList<AlarmPtr> alertList;
    ObservableList<AlarmPtr> showList;
    Observable<int> playIndex{-1};
    Observable<std::string> selectDay;
    Observable<std::vector<std::string>> recordDays;
    Observable<bool> calendarOpen{false};
    Observable<std::string> sortType{""};
    std::shared_ptr<bool> life = std::make_shared<bool>(true);

    void onInit() override;
    void onClose() override;

    void initAlertList(const std::string& day);
    void initAlertDate();
    void tonggleChangeDatePop();
    // `date` is "yyyyMMdd".
    void changeDate(const std::string& date);
    void changeSort(const std::string& type);
    void uodateSortAlertList();
    std::vector<std::string> getSortTypes() const;
    // Whether the filter menu shows for this device.
    bool isFilterShown() const;

    void toggleEdit();
    void cancelSelect();
    void select(int index);
    void selectAll();
    void downloadAlert();
    void downloadAlertWhere(int index);
    void deleteAlert();
    void deleteAlertWhere(int index);

    // The day whose alerts the lists hold (the selected day once its reply has arrived).
    const std::string& shownDay() const { return shownDay_; }
    // Whether `alarm` passes the filter `type`.
    static bool keeps(const std::string& type, const Alarms& alarm);

  private:
    void removeAlerts(const std::vector<std::string>& ctss);
    std::string shownDay_;
    int dayWatch_ = 0;
    // Set while the selected day is put back after a failed request: no new fetch.
    bool restoringDay_ = false;
};

}  // namespace nimbrel
