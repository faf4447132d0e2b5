// Time stamps, date texts in a camera's zone, weekday and month arithmetic and the date
// formatters of the display helpers.
// Before any Qt header: Qt defines "emit" as a macro, which the log header uses as a name.
#include "macos/support/DLog.h"
//
#include "macos/kit/DisplayUtils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "macos/kit/CalenderUtil.h"
#include "macos/kit/CameraDataLink.h"
#include "macos/support/CameraUtils.h"
#include "macos/support/DateExtensions.h"
#include "macos/support/TextExtensions.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

namespace {

using Date = DisplayUtils::Date;

// Seconds since the epoch with their fraction; the stamps below are built on this value.
double secondsOf(Date date) {
    return std::chrono::duration<double>(date.time_since_epoch()).count();
}

Date dateOf(double seconds) {
    // The explicit cast is needed because a floating-point duration doesn't convert to the clock's
    // integer ticks by itself; what is smaller than a tick is cut off.
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)));
}

// Rounds to the nearest whole number rather than cutting: 1.6 gives "2". Callers that want the
// fraction cut must floor first, as getMilliStamp does.
std::string noDecimals(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
}

// Zones are kept in minutes while ZQDateFormatter is given seconds here: 480 becomes 28800.
int offsetSeconds(std::int64_t minutes) {
    return static_cast<int>(minutes * 60);
}

const std::array<const char*, 12> kEnglishShortMonths = {
    "Jan.", "Feb.", "Mar.", "Apr.", "May.", "Jun.", "Jul.", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};

std::string englishMonth(std::string_view month) {
    const std::int64_t n = platform::integerValue(month);
    // "03" reads as 3 and picks index 2, "Mar.". Anything outside 1 to 12 gives "", which the
    // callers take as a sign of an invalid date. The dot belongs to the name.
    return n >= 1 && n <= 12 ? kEnglishShortMonths[static_cast<size_t>(n - 1)] : "";
}

}  // namespace

// --- time stamps

std::string DisplayUtils::getMilliStamp() {
    // floor keeps the stamp from running ahead of the clock: 123.9 ms would otherwise be printed
    // as 124.
    return noDecimals(std::floor(secondsOf(platform::Clock::wall()) * 1000));
}

std::string DisplayUtils::currentTimeStamp() {
    return noDecimals(secondsOf(platform::Clock::wall()));
}

std::string DisplayUtils::timeStampWithTimeStr(std::string_view text) {
    // The text is read as local time of the selected camera. One that doesn't parse gives "0", so
    // callers can always read the result as a number.
    const auto date =
        DateFormatterWithOffset(cameraOffsetMinutes(), "yyyyMMddHHmmss").dateFromString(text);
    return date ? noDecimals(secondsOf(*date)) : std::string("0");
}

std::string DisplayUtils::feedTimeStampWithMins(std::string_view time) {
    // Dropping the colons turns "08:30" into "0830", which fits between the date and the seconds
    // of the 14-digit form.
    std::string digits;
    for (char c : time) {
        if (c != ':') {
            digits += c;
        }
    }
    // Today is the camera's day, not the system's, and must use the same offset as
    // timeStampWithTimeStr, or the moment could land on the wrong date.
    const std::string today = DateFormatterWithOffset(cameraOffsetMinutes(), "yyyyMMdd")
                                  .stringFromDate(platform::Clock::wall());
    // On 5 March 2024, "08:30" becomes "20240305083000" before it is parsed.
    const std::string t = timeStampWithTimeStr(today + digits + "00");
    const std::string n = currentTimeStamp();
    const double tValue = std::strtod(t.c_str(), nullptr);
    const double nValue = std::strtod(n.c_str(), nullptr);
    // Gives the next time this clock time comes round: a moment equal to now still counts as
    // today, and one already past moves on by 86400 seconds, a full day. At 09:00, "08:30"
    // therefore means tomorrow.
    return tValue >= nValue ? t : noDecimals(tValue + 86400);
}

double DisplayUtils::timeIntervalWithDateString(std::string_view text) {
    // Same pattern and zone as timeStampWithTimeStr, but with the locale fixed to "en_US" and a
    // number as result; 0 stands for a text that doesn't parse.
    const ZQDateFormatter formatter("yyyyMMddHHmmss", offsetSeconds(cameraOffsetMinutes()),
                                    "en_US");
    const auto date = formatter.dateFromString(text);
    return date ? secondsOf(*date) : 0;
}

double DisplayUtils::timeIntervalMsWithDateString(std::string_view text) {
    return timeIntervalWithDateString(text) * 1000;
}

double DisplayUtils::timestampFor24HoursAgo() {
    return secondsOf(platform::Clock::wall()) - 86400;
}

std::vector<std::string> DisplayUtils::timestampsForDays(const std::vector<std::string>& days,
                                                         std::string_view hourAndMinute) {
    const int zone = offsetSeconds(cameraOffsetMinutes());
    const Date now = platform::Clock::wall();
    const int weekday = ZQDateFormatter::weekday(now, zone);
    // Weekday 1 is Sunday, and the week here starts on Monday. Sunday goes back 6 days, Monday (2)
    // goes back 0 and Saturday (7) goes back 5.
    const int back = weekday == 1 ? 6 : weekday - 2;
    // Midnight of this week's Monday in the camera's zone; the loop moves it on by one day at a
    // time.
    Date base = ZQDateFormatter::startOfDay(ZQDateFormatter::addDays(now, -back, zone), zone);
    // Expects "HHmm" with no separator: "0830" gives 8 and 30.
    const std::int64_t hour = platform::integerValue(hourAndMinute.substr(0, 2));
    // The size test must come first, since substr throws when its start lies beyond the end. A
    // text with hours only means minute 0.
    const std::int64_t minute =
        hourAndMinute.size() > 2 ? platform::integerValue(hourAndMinute.substr(2, 2)) : 0;
    std::vector<std::string> out;
    for (int day = 1; day <= 7; ++day) {
        // For "0830" this adds 8 * 3600 + 30 * 60 = 30600 seconds to the day's midnight.
        const double moment = secondsOf(base) + static_cast<double>(hour * 3600 + minute * 60);
        // Days are the texts "1" (Monday) to "7" (Sunday). The result follows the week's order,
        // not that of the input; repeated days give one stamp and unknown texts none. Days of this
        // week that have already passed are included.
        if (std::find(days.begin(), days.end(), std::to_string(day)) != days.end()) {
            out.push_back(noDecimals(moment));
            char line[64];
            // The log counts days from 0, so Monday shows as "Day 0".
            std::snprintf(line, sizeof line, "Day %d: %.0f", day - 1, moment);
            DLog(std::string(line));
        }
        // Must run for unselected days too, or the later ones would get the wrong date.
        base = ZQDateFormatter::addDays(base, 1, zone);
    }
    return out;
}

// --- date texts

std::string DisplayUtils::currentDateString() {
    return DateFormatterWithOffset(cameraOffsetMinutes(), "yyyyMMdd")
        .stringFromDate(platform::Clock::wall());
}

std::string DisplayUtils::dateStringWithDate(Date date) {
    return CalenderUtil::dateStringWithDate(date);
}

std::string DisplayUtils::currentDateStringWithsep() {
    return DateFormatterWithOffset(cameraOffsetMinutes(), "yyyy-MM-dd")
        .stringFromDate(platform::Clock::wall());
}

std::string DisplayUtils::dateStringWithTimeInterval(double seconds) {
    return DateFormatterWithOffset(cameraOffsetMinutes(), "yyyyMMdd")
        .stringFromDate(dateOf(seconds));
}

std::string DisplayUtils::CurrentFeedTime() {
    // No offset is passed here, so the formatter's default zone applies;
    // FeedDateStringWithTimeInterval uses the camera's.
    return ZQDateFormatter("HH:mm").stringFromDate(platform::Clock::wall());
}

std::string DisplayUtils::FeedDateStringWithTimeInterval(double seconds) {
    return DateFormatterWithOffset(cameraOffsetMinutes(), "HH:mm").stringFromDate(dateOf(seconds));
}

std::string DisplayUtils::dateDetailStringWithTimeInterval(double seconds,
                                                           const std::string& deviceId) {
    // The default is the 14-digit form that timeStampWithTimeStr also reads, though this text is
    // in the given device's zone and that one reads in the selected camera's.
    return dateDetailStringWithTimeInterval(seconds, deviceId, "yyyyMMddHHmmss");
}

std::string DisplayUtils::dateDetailStringWithTimeInterval(double seconds,
                                                           const std::string& deviceId,
                                                           std::string_view format) {
    return DateFormatterWithOffset(deviceOffsetMinutes(deviceId), format)
        .stringFromDate(dateOf(seconds));
}

std::string DisplayUtils::timeStringWithSeconds(double seconds, std::int64_t tzValue) {
    // tzValue is an offset in minutes, like the others passed to DateFormatterWithOffset.
    return DateFormatterWithOffset(tzValue, "yyyy-MM-dd HH:mm").stringFromDate(dateOf(seconds));
}

std::string DisplayUtils::getTimeDesc(std::string_view day) {
    std::string year, month, dayPart;
    // Accepts "2024-03-05" and "20240305"; both give "Mar.05.2024". A dash anywhere selects the
    // first form.
    if (day.find('-') != std::string_view::npos) {
        const auto parts = platform::split(day, '-');
        if (parts.size() < 3) {
            return {};
        }
        year = parts[0];
        month = parts[1];
        dayPart = parts[2];
    } else {
        // Guards the substr calls below. Characters after the eighth are ignored, so a 14-digit
        // stamp works as well.
        if (day.size() < 8) {
            return {};
        }
        year = day.substr(0, 4);
        month = day.substr(4, 2);
        dayPart = day.substr(6, 2);
    }
    const std::string name = englishMonth(month);
    // Only the month is checked; day and year are copied as they stand.
    return name.empty() ? std::string() : name + dayPart + "." + year;
}

std::string DisplayUtils::getTimeDescNoDay(std::string_view text) {
    std::string year, month;
    if (text.find('-') != std::string_view::npos) {
        const auto parts = platform::split(text, '-');
        if (parts.size() < 2) {
            return {};
        }
        year = parts[0];
        month = parts[1];
    } else {
        // Six digits are enough, as the day isn't used: "202403" gives "Mar.2024", and so does
        // "20240305".
        if (text.size() < 6) {
            return {};
        }
        year = text.substr(0, 4);
        month = text.substr(4, 2);
    }
    const std::string name = englishMonth(month);
    return name.empty() ? std::string() : name + year;
}

std::string DisplayUtils::calendarSelectedStr(std::string_view text) {
    // Only the length decides: "20240305" becomes "2024-03-05", and a text of any other length,
    // such as one already holding dashes, comes back unchanged.
    if (text.size() != 8) {
        return std::string(text);
    }
    return std::string(text.substr(0, 4)) + "-" + std::string(text.substr(4, 2)) + "-" +
           std::string(text.substr(6, 2));
}

std::string DisplayUtils::dateStrBeforeCurrentDateDay(std::int64_t days) {
    const int zone = offsetSeconds(cameraOffsetMinutes());
    // The same zone is used for stepping and for printing, so the day counted is the day shown. A
    // positive count goes back and a negative one forward.
    return ZQDateFormatter("yyyy-MM-dd", zone)
        .stringFromDate(
            ZQDateFormatter::addDays(platform::Clock::wall(), static_cast<int>(-days), zone));
}

std::string DisplayUtils::dateStringBeforeCurrentDateDay(std::int64_t days) {
    return ZQDateFormatter("yyyyMMdd").stringFromDate(dateBeforeCurrentDateDay(days));
}

std::optional<std::string> DisplayUtils::timeWithTimeIntervalString(
    const std::optional<std::string>& text, std::string_view format) {
    if (CameraUtils::isEmptyStr(text)) {
        return std::nullopt;
    }
    const std::int64_t value = platform::integerValue(*text);
    double seconds = static_cast<double>(value);
    // A count of 10 digits means seconds; any other length is taken as milliseconds. "1700000000"
    // is used as it is, and "1700000000000" is divided down to the same moment.
    if (std::to_string(value).size() != 10) {
        seconds /= 1000;  // a millisecond stamp
    }
    return ZQDateFormatter(format).stringFromDate(dateOf(seconds));
}

// --- dates, counts and weekdays

Date DisplayUtils::dateBeforeCurrentDateDay(std::int64_t days) {
    return CalenderUtil::dateBeforeCurrentDateDay(days);
}

Date DisplayUtils::dateBeforeCurrentDateDay(std::int64_t days, std::int64_t offsetMinutes) {
    // The sign is turned because addDays counts forward. The offset decides where the calendar
    // days begin and end.
    return ZQDateFormatter::addDays(platform::Clock::wall(), static_cast<int>(-days),
                                    offsetSeconds(offsetMinutes));
}

Date DisplayUtils::dateFor24HoursAgo() {
    // Exactly 24 elapsed hours, with no zone involved, unlike the calendar steps of
    // dateBeforeCurrentDateDay.
    return platform::Clock::wall() - std::chrono::hours(24);
}

std::int64_t DisplayUtils::daysToNowDays() {
    // Counts from a fixed start day; the overload below takes the start as "yyyyMMdd" instead.
    const auto start = ZQDateFormatter("yyyy-MM-dd").dateFromString("2018-04-26");
    return start ? ZQDateFormatter::daysBetween(*start, platform::Clock::wall()) : 0;
}

std::int64_t DisplayUtils::daysToNowDays(std::string_view day) {
    const auto start = ZQDateFormatter("yyyyMMdd").dateFromString(day);
    // A day that doesn't parse gives 0, the same answer as for today.
    return start ? ZQDateFormatter::daysBetween(*start, platform::Clock::wall()) : 0;
}

std::int64_t DisplayUtils::MonthBetweenTwoDate(std::string_view start, std::string_view end) {
    const ZQDateFormatter formatter("yyyy-MM-dd");
    const auto a = formatter.dateFromString(start);
    const auto b = formatter.dateFromString(end);
    // Both dates must parse, else the answer is 0, which can also mean that no month lies between
    // them.
    return a && b ? ZQDateFormatter::monthsBetween(*a, *b) : 0;
}

std::int32_t DisplayUtils::compareDate(std::string_view first, std::string_view second) {
    const ZQDateFormatter formatter("yyyyMMdd");
    const auto a = formatter.dateFromString(first);
    const auto b = formatter.dateFromString(second);
    // Equal dates and unreadable ones both answer 0, so 0 alone doesn't prove the dates are equal.
    if (!a || !b || *a == *b) {
        return 0;
    }
    // The sign says which way the second date lies: "20240101" against "20240102" gives 1. It is
    // the reverse of the usual comparison, so take care when sorting with it.
    return *a < *b ? 1 : -1;
}

std::int64_t DisplayUtils::weekDayOfDate(Date date) {
    // Counts 1 for Sunday to 7 for Saturday, as weekStrWitHWeekDay expects. The camera's offset
    // matters near midnight, when the system may already be on another day.
    return ZQDateFormatter::weekday(date, offsetSeconds(cameraOffsetMinutes()));
}

std::string DisplayUtils::weekStrWitHWeekDay(std::int64_t weekday) {
    static const std::array<const char*, 7> names = {"Sun",  "Mon", "Tues", "Wed",
                                                     "Thur", "Fri", "Sat"};
    // The range check guards the array index; anything outside 1 to 7 gives "".
    return weekday >= 1 && weekday <= 7 ? names[static_cast<size_t>(weekday - 1)] : "";
}

std::string DisplayUtils::weekStrWith(Date date) {
    return weekStrWitHWeekDay(weekDayOfDate(date));
}

// --- formatters and 12-hour form

ZQDateFormatter DisplayUtils::DateFormatterWithOffset(std::int64_t offsetMinutes,
                                                      std::string_view format) {
    return CalenderUtil::DateFormatterWithOffset(offsetMinutes, format);
}

ZQDateFormatter DisplayUtils::GMTDateFormatter() {
    return DateFormatterWithOffset(0, "yyyy-MM-dd HH:mm:ss");
}

bool DisplayUtils::is12HourFormatBackUp() {
    return CalenderUtil::is12HourFormatBackUp();
}

bool DisplayUtils::is12HourFormat() {
    return is12HourFormatBackUp();
}

std::string DisplayUtils::timeStrWith12Format(std::string_view time) {
    // Language and clock setting are asked for at each call, so a change in either takes effect
    // with the next text.
    return CalenderUtil::timeStrWith12Format(time, CameraUtils::currentLanguage(),
                                             is12HourFormat());
}

// --- zones

std::int64_t DisplayUtils::cameraOffsetMinutes() {
    return CalenderUtil::selectedCameraOffsetMinutes();
}

std::int64_t DisplayUtils::deviceOffsetMinutes(const std::string& deviceId) {
    std::string tz = cameraDataLink()->getCameraTzvalue(deviceId);
    // Only an empty value falls back to 480 minutes (UTC+8); a stored "0" is kept and means UTC.
    return platform::integerValue(tz.empty() ? std::string("480") : tz);
}
