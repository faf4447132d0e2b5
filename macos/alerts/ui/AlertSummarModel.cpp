/*
 * Flattens an alarm into a row for the alert list; alertTime stays empty when the alarm has no
 * ctime, and isSelected stays false.
 */
#include "macos/alerts/ui/AlertSummarModel.h"

#include "macos/kit/CalenderUtil.h"

AlertSummarModel AlertSummarModel::fromAlarm(const AlarmModel& alarm, std::string cameraName) {
    AlertSummarModel row;
    row.coverImageURL = coverImageUrl(alarm.images);
    if (alarm.ctime) {
        row.alertTime = CalenderUtil::alertTime(*alarm.ctime);
    }
    row.cameraName = std::move(cameraName);
    row.cameraID = alarm.did;
    row.latestAlertDate = alarm.cdate;
    return row;
}
