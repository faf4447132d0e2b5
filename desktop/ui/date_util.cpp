/*
 * Cuts the compact date texts at fixed positions and turns them into display texts or calendar
 * answers. The text's length is checked before a helper reads it, so the helpers index without
 * checks of their own. The display functions copy day, year and time digits straight from the text
 * and look up only the month's name. Where a date has to be moved or compared, it goes through
 * dateOf, which gives chrono's day count. No state is kept between calls.
 */
#include "desktop/ui/date_util.h"

#include <array>
#include <cstdio>

namespace nimbrel::date_util {

using namespace std::chrono;

namespace {

constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A character that is not a digit counts as 0, so "2a" reads as 20 and nothing is thrown. The
// caller keeps at + length within the text.
int number(const std::string& text, size_t at, size_t length) {
    int value = 0;
    for (size_t i = at; i < at + length; ++i) {
        const char c = text[i];
        value = value * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
    }
    return value;
}

// The month's name; a month out of 1..12 (never sent by the service) reads as "???".
std::string monthName(int month) {
    return month >= 1 && month <= 12 ? kMonths[static_cast<size_t>(month - 1)] : "???";
}

// Midnight UTC that starts the date, with month overflow carried into the year and day overflow
// into the following months.
sys_days dateOf(int year, int month, int day) {
    const int zeroBased = month - 1;
    // Rounds down, where plain division would round toward zero: month 0 gives zeroBased -1 and
    // carry -1, which is December of the year before; month 14 gives carry 1 and February.
    const int carry = zeroBased >= 0 ? zeroBased / 12 : -((11 - zeroBased) / 12);
    const year_month_day first{
        std::chrono::year(year + carry),
        std::chrono::month(static_cast<unsigned>(zeroBased - carry * 12 + 1)), std::chrono::day(1)};
    // The day is counted on from the 1st, so day 0 is the last day of the month before.
    return sys_days(first) + days(day - 1);
}

sys_days dateOf(const std::string& cdate) {
    return dateOf(number(cdate, 0, 4), number(cdate, 4, 2), number(cdate, 6, 2));
}

std::string twoDigits(unsigned value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02u", value);
    return buffer;
}

}  // namespace

std::optional<std::string> formatCtime(const std::optional<std::string>& ctime) {
    if (!ctime || ctime->size() != 14) {
        return std::nullopt;
    }
    const std::string& t = *ctime;
    return monthName(number(t, 4, 2)) + "." + t.substr(6, 2) + "." + t.substr(0, 4) + " " +
           t.substr(8, 2) + ":" + t.substr(10, 2);
}

std::optional<std::string> formatCtimeMonthDayTime(const std::optional<std::string>& ctime) {
    if (!ctime || ctime->size() != 14) {
        return std::nullopt;
    }
    const std::string& t = *ctime;
    return monthName(number(t, 4, 2)) + "." + t.substr(6, 2) + " " + t.substr(8, 2) + ":" +
           t.substr(10, 2);
}

std::optional<std::string> formatCdate(const std::string& cdate) {
    if (cdate.size() != 8) {
        return std::nullopt;
    }
    return monthName(number(cdate, 4, 2)) + "." + cdate.substr(6, 2) + "." + cdate.substr(0, 4);
}

std::optional<std::string> formatCdateYearMonth(const std::string& cdate, int offsetMonth) {
    if (cdate.size() != 8) {
        return std::nullopt;
    }
    // The day can move the month once more: "20240131" with offset 1 is 31 February, which lands
    // on 2 March and reads "Mar.2024".
    const year_month_day shifted{
        dateOf(number(cdate, 0, 4), number(cdate, 4, 2) + offsetMonth, number(cdate, 6, 2))};
    return monthName(static_cast<int>(static_cast<unsigned>(shifted.month()))) + "." +
           std::to_string(static_cast<int>(shifted.year()));
}

bool isSameMonthWithin5Days(const std::string& cdate) {
    if (cdate.size() != 8) {
        return true;
    }
    const sys_days date = dateOf(cdate);
    // Month numbers are enough, as six days cannot lead to the same month of another year.
    // "20240306" goes back to 29 February (false), "20240307" to 1 March (true).
    return year_month_day{date}.month() == year_month_day{date - days(6)}.month();
}

bool isSameDay(const std::string& cdate, system_clock::time_point time) {
    if (cdate.size() != 8) {
        return true;
    }
    const auto difference = duration_cast<microseconds>(time - dateOf(cdate));
    // The cast cuts toward zero: 23 hours on either side of midnight give 0, exactly 24 give 1.
    return duration_cast<days>(difference).count() == 0;
}

bool isToday(const std::string& cdate, system_clock::time_point now) {
    if (cdate.size() != 8) {
        return false;
    }
    const auto difference = duration_cast<microseconds>(now - dateOf(cdate));
    return duration_cast<days>(difference).count() <= 1;
}

bool isToday(const std::string& cdate) {
    return isToday(cdate, system_clock::now());
}

std::optional<std::string> getTomorrowMillisecond(const std::string& cdate) {
    if (cdate.size() != 8) {
        return std::nullopt;
    }
    // Adding to the day count crosses month and year ends: "20241231" gives "20250101000000".
    const year_month_day next{dateOf(cdate) + days(1)};
    return std::to_string(static_cast<int>(next.year())) +
           twoDigits(static_cast<unsigned>(next.month())) +
           twoDigits(static_cast<unsigned>(next.day())) + "000000";
}

}  // namespace nimbrel::date_util
