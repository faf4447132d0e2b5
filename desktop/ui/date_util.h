// Display texts and simple questions about the service's compact dates: a time text
// "yyyyMMddHHmmss" (14 digits) and a date text "yyyyMMdd" (8 digits). Calendar arithmetic is
// in UTC. A text of the wrong length gives the function's fall-back without being read.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace nimbrel::date_util {

// "Mar.05.2024 14:07".
std::optional<std::string> formatCtime(const std::optional<std::string>& ctime);
// "Mar.05 14:07".
std::optional<std::string> formatCtimeMonthDayTime(const std::optional<std::string>& ctime);
// "Mar.05.2024".
std::optional<std::string> formatCdate(const std::string& cdate);
// "Mar.2024" of the date moved by `offsetMonth` months (the calendar carries the overflow).
std::optional<std::string> formatCdateYearMonth(const std::string& cdate, int offsetMonth = 0);
// Whether the date and the date six days before fall in one month (true for a bad text).
bool isSameMonthWithin5Days(const std::string& cdate);
// Whether `time` lies less than 24 hours from midnight UTC of the date (true for a bad text).
bool isSameDay(const std::string& cdate, std::chrono::system_clock::time_point time);
// Whether now lies at most one whole day after midnight UTC of the date, the future included
// (false for a bad text).
bool isToday(const std::string& cdate);
bool isToday(const std::string& cdate, std::chrono::system_clock::time_point now);
// The time text of midnight that starts the following day: "yyyyMMdd000000".
std::optional<std::string> getTomorrowMillisecond(const std::string& cdate);

}  // namespace nimbrel::date_util
