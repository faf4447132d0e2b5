/*
 * Checks the date helpers, which take dates as eight digits and times as fourteen and give back
 * display texts, a shifted time text or yes/no answers. The cases sit on edges: month and year
 * ends, leap days, and the second on either side of a day boundary. Moments are passed in as UTC
 * time points, so nearly all results are independent of the day the tests run.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "desktop/ui/date_util.h"

namespace nimbrel::date_util {
namespace {

using namespace std::chrono;

sys_seconds utc(int y, unsigned m, unsigned d, int h = 0, int min = 0, int s = 0) {
    return sys_days(year(y) / month(m) / day(d)) + hours(h) + minutes(min) + seconds(s);
}

TEST(DateUtil, FormatsTheServicesCompactTexts) {
    EXPECT_EQ(formatCtime(std::string("20240305140709")), "Mar.05.2024 14:07");
    EXPECT_EQ(formatCtimeMonthDayTime(std::string("20240305140709")), "Mar.05 14:07");
    EXPECT_EQ(formatCdate("20240305"), "Mar.05.2024");
    EXPECT_EQ(formatCtime(std::string("20241231235959")), "Dec.31.2024 23:59");
}

// The offset is added to the month and the old day kept, so an overlong day spills over. From
// 20240105, -13 gives month -12, which is December 2022; from 20230131, +1 gives 31 February,
// which is 3 March.
TEST(DateUtil, YearMonthCarriesMonthOverflowBothWays) {
    struct Case {
        const char* cdate;
        int offset;
        const char* expected;
    } cases[] = {
        {"20240305", 0, "Mar.2024"},   {"20240305", -1, "Feb.2024"},
        {"20240105", -1, "Dec.2023"},  {"20241205", 1, "Jan.2025"},
        {"20240105", -13, "Dec.2022"}, {"20240131", 1, "Mar.2024"},  // 31 Feb is 2 Mar
        {"20230131", 1, "Mar.2023"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatCdateYearMonth(c.cdate, c.offset), c.expected)
            << c.cdate << " " << c.offset;
    }
}

TEST(DateUtil, SevenDayStripHeaderLooksSixDaysBack) {
    EXPECT_TRUE(isSameMonthWithin5Days("20240307"));   // 1 March
    EXPECT_FALSE(isSameMonthWithin5Days("20240306"));  // 29 February
    EXPECT_FALSE(isSameMonthWithin5Days("20240101"));  // 26 December
}

TEST(DateUtil, TomorrowIsMidnightOfTheNextDayAsATimeText) {
    EXPECT_EQ(getTomorrowMillisecond("20231231"), "20240101000000");
    EXPECT_EQ(getTomorrowMillisecond("20240228"), "20240229000000");
    EXPECT_EQ(getTomorrowMillisecond("20230228"), "20230301000000");
}

TEST(DateUtil, SameDayAndTodayCountWholeDaysFromMidnightUtc) {
    const std::string day = "20240305";
    EXPECT_TRUE(isSameDay(day, utc(2024, 3, 5, 0, 0, 0)));
    EXPECT_TRUE(isSameDay(day, utc(2024, 3, 5, 23, 59, 59)));
    // The difference is cut towards zero: -23:59:59 is 0 days, while the full 24 hours two lines
    // below make -1.
    EXPECT_TRUE(isSameDay(day, utc(2024, 3, 4, 0, 0, 1)));  // less than 24 h before
    EXPECT_FALSE(isSameDay(day, utc(2024, 3, 6, 0, 0, 0)));
    EXPECT_FALSE(isSameDay(day, utc(2024, 3, 4, 0, 0, 0)));

    EXPECT_TRUE(isToday(day, utc(2024, 3, 5, 12)));
    // One day and 23:59:59 still counts as 1; at two whole days the answer turns to false.
    EXPECT_TRUE(isToday(day, utc(2024, 3, 6, 23, 59, 59)));  // one whole day
    EXPECT_FALSE(isToday(day, utc(2024, 3, 7, 0, 0, 0)));
    EXPECT_TRUE(isToday(day, utc(2024, 2, 1)));  // a date in the future counts too
}

TEST(DateUtil, TextsOfTheWrongLengthGiveTheFallBackUnread) {
    for (const std::string bad : {"", "2024030", "202403051", "20240305140", "x"}) {
        EXPECT_EQ(formatCtime(bad), std::nullopt) << bad;
        EXPECT_EQ(formatCtimeMonthDayTime(bad), std::nullopt) << bad;
        EXPECT_EQ(formatCdate(bad), std::nullopt) << bad;
        EXPECT_EQ(formatCdateYearMonth(bad, 3), std::nullopt) << bad;
        // Unreadable text gives a different fall-back per helper: true here and for isSameDay,
        // false for isToday, nullopt for the formatters.
        EXPECT_TRUE(isSameMonthWithin5Days(bad)) << bad;
        EXPECT_TRUE(isSameDay(bad, utc(2000, 1, 1))) << bad;
        EXPECT_FALSE(isToday(bad)) << bad;
        EXPECT_EQ(getTomorrowMillisecond(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(formatCtime(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace nimbrel::date_util
