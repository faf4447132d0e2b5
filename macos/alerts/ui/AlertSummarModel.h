#pragma once
// One row of the home window's alert list: the latest alarm's camera, time and cover, and
// whether the row is the chosen one.

#include <optional>
#include <string>

#include "macos/alerts/AlarmModel.h"

struct AlertSummarModel {
    bool isSelected = false;
    std::optional<std::string> cameraName;
    std::optional<std::string> alertTime;  // "yyyy-MM-dd HH:mm"
    std::optional<std::string> coverImageURL;
    std::optional<std::string> cameraID;
    std::optional<std::string> latestAlertDate;  // "yyyyMMdd"

    // The row of an alarm: its camera's name as the caller gives it, its time, cover and day.
    static AlertSummarModel fromAlarm(const AlarmModel& alarm, std::string cameraName);
};
