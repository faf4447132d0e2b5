// Calendar texts per language, with the zone (America/New_York) and locale (en_US) pinned.
#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <memory>

#include "KitTestEnv.h"
#include "macos/kit/CalenderUtil.h"
#include "macos/kit/CameraDataLink.h"
#include "macos/support/AppVariable.h"

namespace {

using Date = std::chrono::system_clock::time_point;

// Seconds count from the Unix epoch, so utc(0) is 1970-01-01 00:00 UTC whatever zone the process
// is pinned to.
Date utc(long long seconds) {
    return Date(std::chrono::seconds(seconds));
}

class CalenderUtilTest : public TempHomeTest {
  protected:
    // The base class is set up first here and torn down last below, so the camera state exists
    // only while the base environment is in place.
    void SetUp() override {
        TempHomeTest::SetUp();
        facade_ = std::make_shared<CameraDataStandIn>();
        installCameraDataLink(facade_);
        // With no camera chosen, the zone lookup falls back to 480 minutes, which
        // FormattersInACameraZone relies on for its first check.
        AppVariable::sharedInstance().setCurrentCameraId(std::nullopt);
    }
    void TearDown() override {
        installCameraDataLink(nullptr);
        AppVariable::sharedInstance().setCurrentCameraId(std::nullopt);
        TempHomeTest::TearDown();
    }
    // Kept beside the installed link so that a test can still change camera values later, as
    // setTzValue does for C1.
    std::shared_ptr<CameraDataStandIn> facade_;
};

// A region suffix is not stripped in general: "de-DE" and "fr-CA" give English, while "zh-Hans"
// and "zh-TW" still give Chinese. Unknown and empty codes give English too.
TEST_F(CalenderUtilTest, LanguageSelectsTheTableWhole) {
    using T = CalenderUtil::Table;
    struct Case {
        const char* language;
        T table;
    } cases[] = {
        {"en", T::English},      {"de", T::German},     {"fr", T::French},
        {"it", T::Italian},      {"ja", T::Japanese},   {"zh", T::Chinese},
        {"zh-Hans", T::Chinese}, {"zh-TW", T::Chinese}, {"en-US", T::English},
        {"de-DE", T::English},   {"fr-CA", T::English}, {"pt", T::English},
        {"", T::English},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CalenderUtil::tableFor(c.language), c.table) << c.language;
    }
    setLanguage("zh-Hans");
    EXPECT_EQ(CalenderUtil::currentLanguage(), "zh-Hans");
    // Day numbers start at 1 with Sunday, in whichever table the language selects.
    EXPECT_EQ(CalenderUtil::daysWithNumber(1), "周日");
    setLanguage("de-DE");
    EXPECT_EQ(CalenderUtil::daysWithNumber(1), "Sun");
}

// The index is 0-based and serves both lists: 6 is July among the months and Saturday among the
// days. Trailing spaces belong to the data, since "März " is joined directly with "2023" to give
// "März 2023" in the day texts.
TEST_F(CalenderUtilTest, NameTablesPerLanguage) {
    struct Case {
        const char* language;
        int index;
        const char *month, *shortMonth, *day, *single;
    } cases[] = {
        {"en", 2, "March", "Mar.", "Tues", "T"},
        {"de", 2, "März", "März ", "Di.", "D"},
        {"fr", 6, "Juillet", "juillet ", "sam.", "S"},
        {"fr", 7, "Août", "âout ", "", ""},
        {"it", 9, "Ottombre", "Ott", "", ""},
        {"it", 4, "Maggio", "Mag", "Gio", "G"},
        {"ja", 0, "1月", "1", "日", "日"},
        {"zh", 11, "12月", "12", "", ""},
        {"zh", 1, "2月", "2", "周一", "一"},
        {"ja", 6, "7月", "7", "土", "土"},
    };
    for (const auto& c : cases) {
        const auto months = CalenderUtil::MonStringWithLanguage(c.language);
        const auto shorts = CalenderUtil::MonshortWithLanguage(c.language);
        // The sizes are asserted, not just expected, so a short list ends the test before the
        // index below reads past its end.
        ASSERT_EQ(months.size(), 12u);
        ASSERT_EQ(shorts.size(), 12u);
        EXPECT_EQ(months[c.index], c.month) << c.language;
        EXPECT_EQ(shorts[c.index], c.shortMonth) << c.language;
        // An empty day marks a row that checks months alone. Indexes such as 7, 9 and 11 are valid
        // months but lie beyond the seven days.
        if (*c.day) {
            const auto days = CalenderUtil::shortDayDesc(c.language);
            const auto singles = CalenderUtil::singleDayDesc(c.language);
            ASSERT_EQ(days.size(), 7u);
            EXPECT_EQ(days[c.index], c.day) << c.language;
            EXPECT_EQ(singles[c.index], c.single) << c.language;
        }
    }
}

TEST_F(CalenderUtilTest, NumberedNamesOfTheCurrentLanguage) {
    setLanguage("fr");
    EXPECT_EQ(CalenderUtil::monthWithNumber(2), "Février");
    EXPECT_EQ(CalenderUtil::daysWithNumber(7), "sam.");
    EXPECT_EQ(CalenderUtil::daysShortWithNumber(5), "J");
    // This list is 0-based, so January is entry 0, whereas monthWithNumber counts January as 1.
    EXPECT_EQ(CalenderUtil::currentMonList()[0], "jan.");
    EXPECT_EQ(CalenderUtil::daysListShort().size(), 7u);
    for (int n : {0, 1, 5, 13}) {
        EXPECT_EQ(CalenderUtil::monthShortWithNumber(n), "");
    }
    // Numbers outside 1 to 12 for months, or above 7 for days, give an empty text instead of
    // failing.
    EXPECT_EQ(CalenderUtil::monthWithNumber(0), "");
    EXPECT_EQ(CalenderUtil::monthWithNumber(13), "");
    EXPECT_EQ(CalenderUtil::daysWithNumber(8), "");
}

// Day digits are copied as written: "20230105" gives "05" but "2023-1-5" gives "5". The order of
// the parts and the separators depend on the language, so German joins "05.", "Jan." and "2023"
// into "05.Jan.2023".
TEST_F(CalenderUtilTest, DayTextsPerLanguage) {
    struct Case {
        const char* language;
        const char* day;
        const char *all, *monAndDay, *monAndYear;
    } cases[] = {
        {"en", "20230105", "Jan.05.2023", "Jan.05", "Jan.2023"},
        {"en", "2023-01-05", "Jan.05.2023", "Jan.05", "Jan.2023"},
        {"en", "2023-1-5", "Jan.5.2023", "Jan.5", "Jan.2023"},
        {"en-GB", "20230105", "Jan.05.2023", "Jan.05", "Jan.2023"},
        {"de", "20230105", "05.Jan.2023", "05.Jan.", "Jan.2023"},
        {"de", "20230301", "01.März 2023", "01.März ", "März 2023"},
        {"fr", "20230105", "05 jan.2023", "05 jan.", "jan.2023"},
        {"it", "20230105", "05 Gen 2023", "Gen05", "Gen2023"},
        {"ja", "20230105", "2023年1月05日", "1月05日", "2023年1月"},
        {"zh-Hant", "20231231", "2023年12月31日", "12月31日", "2023年12月"},
        // Texts the callers never make: no failure, no text.
        {"en", "2023", "", "", ""},
        {"en", "2023-13-01", "", "", ""},
        {"en", "2023-01", "", "", ""},
    };
    for (const auto& c : cases) {
        setLanguage(c.language);
        EXPECT_EQ(CalenderUtil::dateDescAll(c.day), c.all) << c.language << " " << c.day;
        EXPECT_EQ(CalenderUtil::dateDescMonAndDay(c.day), c.monAndDay) << c.language << c.day;
        // A full date is needed even for month and year: "2023-01" holds both and still gives an
        // empty text.
        EXPECT_EQ(CalenderUtil::dateMonAndYear(c.day), c.monAndYear) << c.language << c.day;
    }
}

TEST_F(CalenderUtilTest, AlertTimeKeepsTheDigitsAndDropsSeconds) {
    // The input is read as year, month, day, hour, minute and second, so 14:07:09 becomes 14:07.
    EXPECT_EQ(CalenderUtil::alertTime("20240305140709"), "2024-03-05 14:07");
    // A local time that the pinned zone skips (spring forward) still carries over.
    EXPECT_EQ(CalenderUtil::alertTime("20240310023015"), "2024-03-10 02:30");
    // Ten digits stop at the hour, which is too short for a result. Text without digits and a
    // month of 13 give nullopt as well.
    EXPECT_EQ(CalenderUtil::alertTime("2024030514"), std::nullopt);
    EXPECT_EQ(CalenderUtil::alertTime("garbage"), std::nullopt);
    EXPECT_EQ(CalenderUtil::alertTime("20241305140709"), std::nullopt);
}

// The step is a calendar day, not 24 hours. In New York 2024-11-03 lasts 25 hours, so midnight
// plus 24 hours would still fall on the 3rd. Dashed or empty input gives nullopt, unlike in the
// day texts above.
TEST_F(CalenderUtilTest, NextDayRollsOverMonthsYearsAndZoneChanges) {
    struct Case {
        const char* day;
        std::optional<std::string> next;
    } cases[] = {
        {"20231231", "20240101"}, {"20240228", "20240229"}, {"20230228", "20230301"},
        {"20240310", "20240311"}, {"20241103", "20241104"}, {"2024-03-10", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CalenderUtil::getNextDayDateString(c.day), c.next) << c.day;
    }
}

TEST_F(CalenderUtilTest, FormattersInACameraZone) {
    // Offsets are minutes east of GMT: 330 is 5 hours 30 minutes ahead, and -300 moves the epoch
    // back to 19:00 on the previous day.
    EXPECT_EQ(CalenderUtil::DateFormatterWithOffset(330, "yyyy-MM-dd HH:mm").stringFromDate(utc(0)),
              "1970-01-01 05:30");
    EXPECT_EQ(CalenderUtil::DateFormatterWithOffset(-300, "yyyyMMddHHmm").stringFromDate(utc(0)),
              "196912311900");
    // 2024-01-01 20:00 UTC: already the 2nd in GMT+8, still the 1st in GMT-5.
    const Date evening = utc(1704139200);
    EXPECT_EQ(CalenderUtil::dateStringWithDate(evening), "20240102");  // no camera: 480
    AppVariable::sharedInstance().setCurrentCameraId("C1");
    EXPECT_EQ(CalenderUtil::dateStringWithDate(evening), "20240102");  // camera without value
    // The camera's zone is stored as text in minutes. Now 20:00 UTC becomes 15:00 on the 1st,
    // where the default made it 04:00 on the 2nd.
    facade_->setTzValue("C1", "-300");
    EXPECT_EQ(CalenderUtil::dateStringWithDate(evening), "20240101");
}

TEST_F(CalenderUtilTest, DaysBeforeNowKeepTheTimeOfDay) {
    // 2024-03-11 12:00 in New York (EDT); one day back crosses the change to summer time.
    kitClock().setWall(utc(1710172800));
    const ZQDateFormatter local("yyyy-MM-dd HH:mm");
    EXPECT_EQ(local.stringFromDate(CalenderUtil::dateBeforeCurrentDateDay(1)), "2024-03-10 12:00");
    // Six days back lands in standard time, so the clock time is kept by counting calendar days.
    // Subtracting 144 hours would show 11:00.
    EXPECT_EQ(local.stringFromDate(CalenderUtil::dateBeforeCurrentDateDay(6)), "2024-03-05 12:00");
    EXPECT_EQ(local.stringFromDate(CalenderUtil::dateBeforeCurrentDateDay(0)), "2024-03-11 12:00");
}

// Hours above 12 lose 12, so 13:05 becomes 01:05 pm, while the midnight hour stays 00. Text that
// is not exactly two parts around one colon comes back unchanged.
TEST_F(CalenderUtilTest, TwelveHourForm) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"00:15", "00:15 am"}, {"09:05", "09:05 am"}, {"12:30", "12:30 pm"}, {"13:05", "01:05 pm"},
        {"23:59", "11:59 pm"}, {"0915", "0915"},      {"1:2:3", "1:2:3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CalenderUtil::timeStrWith12Format(c.in, "en", true), c.out) << c.in;
        // The language must be exactly "en". With "en-US", or with the 12-hour flag off, the time
        // passes through untouched.
        EXPECT_EQ(CalenderUtil::timeStrWith12Format(c.in, "en-US", true), c.in) << c.in;
        EXPECT_EQ(CalenderUtil::timeStrWith12Format(c.in, "en", false), c.in) << c.in;
    }
    // The pinned en_US locale shows a day-period marker; German does not.
    EXPECT_TRUE(CalenderUtil::is12HourFormatBackUp());
    setLanguage("en");
    EXPECT_EQ(CalenderUtil::timeStrWith12Format("13:05"), "01:05 pm");
    UErrorCode status = U_ZERO_ERROR;
    // The default ICU locale is shared by the whole process, so it is saved here and put back at
    // the end for the tests that follow.
    const icu::Locale saved = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("de_DE"), status);
    EXPECT_FALSE(CalenderUtil::is12HourFormatBackUp());
    // The language is still "en", so the German locale alone turns the 12-hour form off.
    EXPECT_EQ(CalenderUtil::timeStrWith12Format("13:05"), "13:05");
    icu::Locale::setDefault(saved, status);
}

}  // namespace
