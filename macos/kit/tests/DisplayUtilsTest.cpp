// Display texts with the zone (America/New_York) and locale (en_US) pinned; the strings table
// is the program's own file.
#include <gtest/gtest.h>

#include <QSizeF>
#include <filesystem>
#include <fstream>
#include <memory>

#include "KitTestEnv.h"
#include "macos/kit/CameraDataLink.h"
#include "macos/kit/DisplayUtils.h"
#include "macos/support/AppVariable.h"
#include "macos/support/CameraUtils.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/json/Json.h"

namespace {

using Date = std::chrono::system_clock::time_point;

Date utc(long long seconds) {
    return Date(std::chrono::seconds(seconds));
}

// Most display functions take their zone, names and texts from shared state: the current camera,
// the camera data link and the strings table. This fixture installs them with "CAM" as the current
// camera, and a test then adds camera values or moves the clock before it calls the static
// functions. CAM starts without a zone value, so camera times are in GMT+8 until a test sets one.
class DisplayUtilsTest : public TempHomeTest {
  protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        facade_ = std::make_shared<CameraDataStandIn>();
        installCameraDataLink(facade_);
        AppVariable::sharedInstance().setCurrentCameraId(std::string("CAM"));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no text is checked
        // against a table that did not load. TearDown still runs.
        ASSERT_TRUE(loadEnglishStringsTable());
    }
    void TearDown() override {
        installCameraDataLink(nullptr);
        AppVariable::sharedInstance().setCurrentCameraId(std::nullopt);
        // The strings table outlives the fixture, so it is emptied to keep later tests from
        // depending on it.
        setLocalizedStringsTable({});
        TempHomeTest::TearDown();
    }
    // Shared with the installed link, so values set through this pointer are seen by the display
    // functions during the test.
    std::shared_ptr<CameraDataStandIn> facade_;
};

// Numbers are matched as text, so "02" is not "2" and gives an empty name. Number "1" takes the
// name stored for the current camera, and "10" and "11" share one name.
TEST_F(DisplayUtilsTest, QualityNames) {
    facade_->setResolutionName("CAM", "1", "720P");
    struct Case {
        const char* number;
        const char* text;
    } cases[] = {
        {"1", "720P"},  // the camera's own name wins
        {"2", "HD"},   {"5", "Full HD"}, {"6", "2K"}, {"7", "2.5K"}, {"8", "5MP"},
        {"10", "4K"},  {"11", "4K"},     {"3", ""},   {"02", ""},    {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayUtils::resolutionDisplayNameWithQualityNum(c.number), c.text) << c.number;
    }
}

TEST_F(DisplayUtilsTest, StringsTableHoldsEveryKeyTheKitShows) {
    for (const char* number : {"1", "2", "5", "6"}) {
        const std::string key = DisplayUtils::qualityKey(number);
        // A lookup without an entry returns the key itself, as "no_such_key" shows below, so a
        // text that differs from its key proves that the entry exists.
        EXPECT_NE(CameraUtils::localizedString(key), key) << key;
    }
    for (std::uint64_t type = 1; type <= 12; ++type) {
        // A leftover "add_" would mean that a raw key reached the screen instead of its text.
        const std::string text = DisplayUtils::nameWithDeviceCustomType(type);
        EXPECT_EQ(text.find("add_"), std::string::npos) << type;
    }
    // Types 6 and 99 show the name of type 1, and type 7 shows that of type 3. An unknown type
    // therefore still has a name.
    EXPECT_EQ(DisplayUtils::nameWithDeviceCustomType(6), DisplayUtils::nameWithDeviceCustomType(1));
    EXPECT_EQ(DisplayUtils::nameWithDeviceCustomType(99),
              DisplayUtils::nameWithDeviceCustomType(1));
    EXPECT_EQ(DisplayUtils::nameWithDeviceCustomType(7), DisplayUtils::nameWithDeviceCustomType(3));
    EXPECT_EQ(DisplayUtils::localizedStringKey("no_such_key"), "no_such_key");
}

TEST_F(DisplayUtilsTest, TimeStampsInTheCameraZone) {
    // The extra 400 ms tell the functions apart: the seconds text leaves them out, the
    // milliseconds text ends in 400, and the 24-hour result further down keeps them as .4.
    kitClock().setWall(utc(1709665629) + std::chrono::milliseconds(400));
    EXPECT_EQ(DisplayUtils::currentTimeStamp(), "1709665629");
    EXPECT_EQ(DisplayUtils::getMilliStamp(), "1709665629400");
    // 2024-03-05 14:07:09 in GMT+8 is 06:07:09 UTC.
    EXPECT_EQ(DisplayUtils::timeStampWithTimeStr("20240305140709"), "1709618829");
    // Unreadable text gives zero, as "0" or as the number 0, so a caller cannot tell it from the
    // epoch itself.
    EXPECT_EQ(DisplayUtils::timeStampWithTimeStr("garbage"), "0");
    EXPECT_DOUBLE_EQ(DisplayUtils::timeIntervalWithDateString("20240305140709"), 1709618829);
    EXPECT_DOUBLE_EQ(DisplayUtils::timeIntervalMsWithDateString("20240305140709"), 1709618829000.0);
    EXPECT_DOUBLE_EQ(DisplayUtils::timeIntervalWithDateString("2024"), 0);
    facade_->setTzValue("CAM", "-300");
    // The same digits now mean 14:07:09 in GMT-5, which is 13 hours later than in GMT+8:
    // 1709618829 + 46800 = 1709665629.
    EXPECT_EQ(DisplayUtils::timeStampWithTimeStr("20240305140709"), "1709665629");
    EXPECT_DOUBLE_EQ(DisplayUtils::timestampFor24HoursAgo(), 1709665629.4 - 86400);
}

// The result is the next moment at which the camera's clock shows the given time. 15:00 is still
// ahead of 14:07:09 and stays today, while 08:30 has passed and moves to the next day, at 00:30
// UTC on March 6.
TEST_F(DisplayUtilsTest, NextFeedTime) {
    // Now: 2024-03-05 14:07:09 in GMT+8.
    kitClock().setWall(utc(1709618829));
    EXPECT_EQ(DisplayUtils::feedTimeStampWithMins("15:00"), "1709622000");  // later today
    EXPECT_EQ(DisplayUtils::feedTimeStampWithMins("08:30"), "1709685000");  // tomorrow
    // The clock is set to the full minute to test the boundary: a time equal to now counts as
    // today and is not moved on by a day.
    kitClock().setWall(utc(1709618820));                                    // 14:07:00
    EXPECT_EQ(DisplayUtils::feedTimeStampWithMins("14:07"), "1709618820");  // now: today
}

// The chosen instant falls on January 2 in GMT+8 but on January 1 in New York and UTC, so each
// expected date or hour reveals which zone a function uses.
TEST_F(DisplayUtilsTest, DateTexts) {
    kitClock().setWall(utc(1704139200));  // 2024-01-01 20:00 UTC, 15:00 in New York
    EXPECT_EQ(DisplayUtils::currentDateString(), "20240102");  // GMT+8
    EXPECT_EQ(DisplayUtils::currentDateStringWithsep(), "2024-01-02");
    EXPECT_EQ(DisplayUtils::dateStringWithTimeInterval(1704139200), "20240102");
    // This one uses the local zone, whereas FeedDateStringWithTimeInterval below shows the same
    // instant in the camera's zone as 04:00.
    EXPECT_EQ(DisplayUtils::CurrentFeedTime(), "15:00");
    EXPECT_EQ(DisplayUtils::FeedDateStringWithTimeInterval(1704139200), "04:00");
    facade_->setTzValue("D2", "60");
    // The zone comes from the camera passed in, not from the current one: D2 is 60 minutes ahead,
    // so 20:00 UTC becomes 21:00.
    EXPECT_EQ(DisplayUtils::dateDetailStringWithTimeInterval(1704139200, "D2"), "20240101210000");
    EXPECT_EQ(DisplayUtils::dateDetailStringWithTimeInterval(1704139200, "D2", "HH:mm"), "21:00");
    EXPECT_EQ(DisplayUtils::timeStringWithSeconds(0, -90), "1969-12-31 22:30");
    EXPECT_EQ(DisplayUtils::GMTDateFormatter().stringFromDate(utc(0)), "1970-01-01 00:00:00");
    // Counted from January 2, the day in GMT+8, so two days back is December 31.
    EXPECT_EQ(DisplayUtils::dateStrBeforeCurrentDateDay(2), "2023-12-31");
    // Counted from January 1, the day in New York, so a single day back already reaches December
    // 31. The two similar names do not share a starting day.
    EXPECT_EQ(DisplayUtils::dateStringBeforeCurrentDateDay(1), "20231231");

    setLanguage("de");  // always the English short months
    EXPECT_EQ(DisplayUtils::getTimeDesc("20230305"), "Mar.05.2023");
    EXPECT_EQ(DisplayUtils::getTimeDesc("2023-3-5"), "Mar.5.2023");
    // The text without a day takes six digits or a dashed year and month, and "202305" splits into
    // 2023 and 05.
    EXPECT_EQ(DisplayUtils::getTimeDescNoDay("202305"), "May.2023");
    EXPECT_EQ(DisplayUtils::getTimeDescNoDay("2023-12"), "Dec.2023");
    EXPECT_EQ(DisplayUtils::calendarSelectedStr("20230305"), "2023-03-05");
    // A date that already has its dashes comes back unchanged.
    EXPECT_EQ(DisplayUtils::calendarSelectedStr("2023-03-05"), "2023-03-05");
}

// Seconds and milliseconds for the same instant must give the same text. It is in the local zone
// although a current camera is set, since GMT+8 would show 03:07 on March 6. The word "null"
// counts as no value, just like an empty or absent text.
TEST_F(DisplayUtilsTest, StoredNumbersAsTimes) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> out;
    } cases[] = {
        {"1709665629", "2024-03-05 14:07"},     // seconds (New York)
        {"1709665629000", "2024-03-05 14:07"},  // milliseconds
        {"null", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayUtils::timeWithTimeIntervalString(c.text, "yyyy-MM-dd HH:mm"), c.out)
            << c.text.value_or("(none)");
    }
}

TEST_F(DisplayUtilsTest, DayCountsAndComparisons) {
    kitClock().setWall(utc(1709665629));  // 2024-03-05 14:07 New York
    EXPECT_EQ(DisplayUtils::daysToNowDays("20240301"), 4);
    EXPECT_EQ(DisplayUtils::daysToNowDays(), 2140);  // from 2018-04-26
    // Whole months are counted: January 31 to March 5 contains one, although the month numbers
    // differ by two.
    EXPECT_EQ(DisplayUtils::MonthBetweenTwoDate("2024-01-31", "2024-03-05"), 1);
    EXPECT_EQ(DisplayUtils::MonthBetweenTwoDate("2023-03-05", "2024-03-05"), 12);
    // The sign is the reverse of strcmp: 1 means that the second date is the later one.
    EXPECT_EQ(DisplayUtils::compareDate("20240101", "20240102"), 1);
    EXPECT_EQ(DisplayUtils::compareDate("20240102", "20240102"), 0);
    EXPECT_EQ(DisplayUtils::compareDate("20240103", "20240102"), -1);
    // 2024-03-05 (Tuesday) 06:07 UTC: Tuesday in GMT+8 too; 23:30 UTC is already Wednesday there.
    EXPECT_EQ(DisplayUtils::weekDayOfDate(utc(1709618829)), 3);
    EXPECT_EQ(DisplayUtils::weekStrWith(utc(1709681400)), "Wed");
    EXPECT_EQ(DisplayUtils::weekStrWitHWeekDay(1), "Sun");
    EXPECT_EQ(DisplayUtils::weekStrWitHWeekDay(8), "");
    const auto before = DisplayUtils::dateBeforeCurrentDateDay(3, -300);
    // With a fixed offset there is no clock change to cross, so three days are exactly 72 hours.
    EXPECT_EQ(before, utc(1709665629) - std::chrono::hours(72));
    EXPECT_EQ(DisplayUtils::dateFor24HoursAgo(), utc(1709665629) - std::chrono::hours(24));
}

// Day "1" is Monday and "7" is Sunday, so on a Sunday the week's Monday lies six days back, not
// one day ahead. The clock is set to a Sunday because a count that starts on Sunday would go wrong
// there.
TEST_F(DisplayUtilsTest, WeekdayTimesCountFromMonday) {
    // Sunday 2024-03-10 12:00 in GMT+8: the week began on Monday 2024-03-04.
    kitClock().setWall(utc(1710043200));
    testing::internal::CaptureStdout();
    const auto times = DisplayUtils::timestampsForDays({"1", "7"}, "0830");
    const std::string log = testing::internal::GetCapturedStdout();
    // Monday 08:30 GMT+8 = 00:30 UTC on 2024-03-04; Sunday 08:30 = 2024-03-10 00:30 UTC.
    EXPECT_EQ(times, (std::vector<std::string>{"1709512200", "1710030600"}));
    // The log counts from 0, so day "1" appears as Day 0 and day "7" as Day 6.
    EXPECT_NE(log.find("Day 0: 1709512200"), std::string::npos);
    EXPECT_NE(log.find("Day 6: 1710030600"), std::string::npos);
    // Wednesday 2024-03-06: same week.
    kitClock().setWall(utc(1709690000));
    // Monday 08:30 has already passed by Wednesday, yet it is not moved to the next week. This
    // differs from feedTimeStampWithMins, which moves on to the next day.
    EXPECT_EQ(DisplayUtils::timestampsForDays({"1"}, "0830"),
              (std::vector<std::string>{"1709512200"}));
}

// As in the calendar helper, the language has to be exactly "en", so "en-US" keeps the 24-hour
// text.
TEST_F(DisplayUtilsTest, TwelveHourFormFollowsTheFirstLanguage) {
    setLanguage("en");
    EXPECT_EQ(DisplayUtils::timeStrWith12Format("13:05"), "01:05 pm");
    setLanguage("en-US");
    EXPECT_EQ(DisplayUtils::timeStrWith12Format("13:05"), "13:05");
    EXPECT_EQ(DisplayUtils::is12HourFormat(), DisplayUtils::is12HourFormatBackUp());
}

// These conversions need no home folder, camera or strings table, so they run without the fixture.
TEST(DisplayTextTest, HexadecimalAndLengths) {
    // Each byte takes two digits with the leading zero kept: the line feed is 0a and "A" is 41.
    EXPECT_EQ(DisplayUtils::hexStringFromString("\nA"), "0a41");
    // The explicit length keeps the zero byte. Built from the literal alone, the string would end
    // before its first byte.
    EXPECT_EQ(DisplayUtils::convertDataToHexStr(std::string("\x00\xff", 2)), "00ff");
    EXPECT_EQ(DisplayUtils::convertDataToHexStr(""), "");
    // The decoded text ends at a zero byte, so "4800" gives "H". Bytes that are not valid UTF-8,
    // such as ff, give an empty text.
    struct Case {
        const char* hex;
        const char* text;
    } cases[] = {
        {"48656c6c6f", "Hello"}, {"48656c6c6f7", "Hello"},  // trailing digit ignored
        {"4800", "H"},           {"", ""},
        {"e4bda0", "你"},        {"ff", ""},  // no UTF-8 text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayUtils::stringFromHexString(c.hex), c.text) << c.hex;
    }
    // An ASCII character counts 1 and another UTF-16 unit counts 2, so the sum here is 1 + 1 + 2 =
    // 4.
    EXPECT_EQ(DisplayUtils::asciiLengthOfString("ab你"), 4u);
    EXPECT_EQ(DisplayUtils::asciiLengthOfString("😀"), 4u);  // two UTF-16 units
    EXPECT_TRUE(DisplayUtils::StringStartWith("PT100", "PT"));
    EXPECT_FALSE(DisplayUtils::StringStartWith("PT100", "P"));
    EXPECT_FALSE(DisplayUtils::StringStartWith("PT100", "PT1"));
    EXPECT_FALSE(DisplayUtils::StringStartWith("P", "P"));
}

TEST(DisplayTextTest, ModelsAndResources) {
    struct Case {
        const char* id;
        const char* name;
    } cases[] = {
        {"iPhone12,5", "iPhone 11 Pro Max"},
        {"iPad8,6", "iPad Pro 3"},
        {"iPad99,1", "iPad"},
        {"iPod9,1", "iPod 7"},
        {"x86_64", "iPhone Simulator (x86_64)"},
        {"i386", "iPhone Simulator (i386)"},
        {"aarch64", "unknown"},
    };
    // An identifier without its own entry can still get a family name: "iPad99,1" becomes "iPad".
    // "aarch64" fits no family and gives "unknown".
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayUtils::deviceModelForPlatform(c.id), c.name) << c.id;
    }
    // The real machine answers here, so the test can require no more than a non-empty text.
    EXPECT_FALSE(DisplayUtils::machinePlatform().empty());
    EXPECT_EQ(DisplayUtils::CustomTypeWithProductName("doorbell-2"), 11u);
    EXPECT_EQ(DisplayUtils::CustomTypeWithProductName("pt-x"), 1u);
    // An unrecognised product name gives type 2.
    EXPECT_EQ(DisplayUtils::CustomTypeWithProductName("zz"), 2u);

    EXPECT_EQ(DisplayUtils::sdResourceUrlWithCameraID("CAM1", 20240305, 3), "CAM1-20240305-3");
    EXPECT_TRUE(DisplayUtils::isSDTypeUrl("CAM1-20240305-3"));
    // The camera id may itself contain dashes, so the date and the number are the last two parts
    // and the rest is the id. The id must not be empty, and the date must be digits.
    EXPECT_TRUE(DisplayUtils::isSDTypeUrl("a-b-1-2"));
    EXPECT_FALSE(DisplayUtils::isSDTypeUrl("CAM1-2024x-3"));
    EXPECT_FALSE(DisplayUtils::isSDTypeUrl("-1-2"));
    EXPECT_EQ(DisplayUtils::requestParamWithResourceUrl("CAM1-20240305-3"),
              (std::vector<std::string>{"CAM1", "20240305", "3"}));
    // The two numbers are separated by "*". Another separator or a third part gives a size of 0 by
    // 0, not the -1 by -1 of a default QSizeF.
    EXPECT_EQ(DisplayUtils::interpolationSizeWithValue("1920*1080"), QSizeF(1920, 1080));
    EXPECT_EQ(DisplayUtils::interpolationSizeWithValue("1920x1080"), QSizeF(0, 0));
    EXPECT_EQ(DisplayUtils::interpolationSizeWithValue("1*2*3"), QSizeF(0, 0));
}

TEST_F(DisplayUtilsTest, DualScreenMimeAndHosts) {
    DisplayUtils::updatecameraIsOpenDualScreen("D9", true);
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("dualscreen:D9"), "yes");
    EXPECT_FALSE(DisplayUtils::cameraIsOpenDualScreen("D9"));
    // A second object reads the same file from disk, which shows that the update was written out
    // and not just held in memory.
    platform::UserDefaults other(home_ / "defaults.json");  // written out
    EXPECT_EQ(other.stringForKey("dualscreen:D9"), "yes");

    EXPECT_EQ(DisplayUtils::mimeTypeForFileAtPath((home_ / "none.png").string()), std::nullopt);
    // The content is not a real PNG, so "image/png" can come only from the extension. An unknown
    // extension gives the general binary type, while a missing file gives nullopt.
    std::ofstream(home_ / "a.png") << "x";
    std::ofstream(home_ / "b.unknownext") << "x";
    EXPECT_EQ(DisplayUtils::mimeTypeForFileAtPath((home_ / "a.png").string()), "image/png");
    EXPECT_EQ(DisplayUtils::mimeTypeForFileAtPath((home_ / "b.unknownext").string()),
              "application/octet-stream");

    // "localhost" comes from the hosts file: nothing leaves the machine.
    const auto local = DisplayUtils::localDNS("localhost");
    // The resolver may list other addresses as well, in any order, so the test searches for this
    // one.
    EXPECT_NE(std::find(local.begin(), local.end(), "127.0.0.1"), local.end());
    // The result is the whole locale name with its language, not just the country part.
    EXPECT_EQ(DisplayUtils::currentCountry(), "en_US");
}

}  // namespace
