// The update policy against release lists: dates around the build date, the "9" and "4"
// priorities, must-upgrade versions and day limits, the first "macos" entry, and the
// notification after every decision. Local midnights in a zone with daylight-saving time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "macos/app/StartupManager.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

// The manager is one shared instance that outlives each test, so the fixture sets the version and
// address it starts from. It does not reset the update flags: a test has to call setModel before
// it reads them.
class UpdatePolicyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The zone has to be set before a date is converted, because the expected results depend
        // on local midnights and on Berlin's clock changes. tzset makes the C library take up the
        // new value.
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        // The observer captures this fixture, so TearDown must remove it with the kept token;
        // otherwise a later post would reach a destroyed object.
        token_ = platform::NotificationCenter::defaultCenter().addObserver(
            kNeedUpdateNotificationName, [this](const platform::Notification&) { ++posted_; });
        manager().setAppVersionForTesting(std::string("2.0.231015"));  // built 15 Oct 2023
        // An update address survives decisions that find no update, so one left by an earlier test
        // is cleared here.
        manager().setUpdateUrl("");
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(token_);
        manager().setAppVersionForTesting(std::nullopt);
    }

    static StartupManager& manager() { return StartupManager::shareInstance(); }

    // Builds one release entry. Leaving out the days gives an empty optional, which the cases keep
    // apart from the text "0".
    static AppModel release(std::string os, std::string date, std::string priority,
                            std::optional<std::string> days = std::nullopt,
                            std::vector<std::string> must = {}) {
        AppModel app;
        app.os = std::move(os);
        // The address is built from the date before the next line moves the date away; swapping
        // the two would leave the address without a dependable date.
        app.url = "https://apps.example.test/" + date;
        app.releaseDate = std::move(date);
        app.priority = std::move(priority);
        app.mustUpgradeBeforeDays = std::move(days);
        app.mustUpgradeVersions = std::move(must);
        return app;
    }
    // Wraps the entries in a start-up record. The optional appVersion has to be created before its
    // list can be filled, and appConfig stays unset unless a test adds it.
    static StartUpModel startup(std::vector<AppModel> apps) {
        StartUpModel model;
        model.appVersion.emplace();
        model.appVersion->apps = std::move(apps);
        return model;
    }

    int posted_ = 0;
    platform::ObserverToken token_;
};

// One row of the decision table: the release fields go in, and need and force are the flags
// expected after setModel.
struct Case {
    const char* name;
    const char* releaseDate;
    const char* priority;
    std::optional<std::string> days;
    std::vector<std::string> must;
    bool need;
    bool force;
};

TEST_F(UpdatePolicyTest, DecidesFromTheFirstMacosReleaseAgainstTheBuildDate) {
    // With the build at 15 October, a release must be later than that day to be offered. For 14
    // November the elapsed time is 2,595,600 seconds, above the 2,592,000 of 30 plain days, so the
    // row expects a forced update.
    const Case cases[] = {
        {"same day as the build", "20231015", "9", {}, {}, false, false},
        {"the day before", "20231014", "9", {}, {}, false, false},
        {"the day after, optional", "20231016", "1", {}, {}, true, false},
        {"priority 9 forces", "20231016", "9", {}, {}, true, true},
        {"unreadable release date", "2023-10-20", "9", {}, {}, false, false},
        {"impossible release date", "20231332", "9", {}, {}, false, false},
        {"4 without days forces", "20231016", "4", {}, {}, true, true},
        {"4 with zero days forces", "20231016", "4", "0", {}, true, true},
        {"4 with a non-number forces", "20231016", "4", "soon", {}, true, true},
        {"4 inside the limit", "20231020", "4", "30", {}, true, false},
        // Across the end of summer time (29 Oct) 30 calendar days are 30 days and one hour.
        {"4, 30 calendar days across the autumn change", "20231114", "4", "30", {}, true, true},
        {"4, 31 days later", "20231115", "4", "30", {}, true, true},
        {"4, must-upgrade list holds this version",
         "20231020",
         "4",
         "30",
         {"2.0.231015"},
         true,
         true},
        {"9 with the list forces anyway", "20231020", "9", "30", {"2.0.231015"}, true, true},
        {"other priority ignores the list", "20231020", "2", "30", {"2.0.231015"}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        posted_ = 0;
        // The rows share one manager, so each decision must overwrite the flags of the row before.
        // The unreadable date, for example, follows a row that left both flags true.
        manager().setModel(startup({release("macos", c.releaseDate, c.priority, c.days, c.must)}));
        EXPECT_EQ(manager().isNeedUpdate(), c.need);
        EXPECT_EQ(manager().isForceUpdate(), c.force);
        // The address is compared only when an update is due, since a row without one keeps the
        // address found earlier.
        if (c.need) {
            EXPECT_EQ(manager().updateUrl(),
                      std::string("https://apps.example.test/") + c.releaseDate);
        }
        // One post is expected per setModel call, including the rows where no update is found.
        EXPECT_EQ(posted_, 1);
    }
}

// The limit must be exceeded, not just reached: from 1 June to 1 July is exactly 30 days and stays
// optional, while 2 July makes 31 days and forces.
TEST_F(UpdatePolicyTest, ExactlyThirtyDaysWithoutAClockChangeIsNotForced) {
    manager().setAppVersionForTesting(std::string("2.0.230601"));
    manager().setModel(startup({release("macos", "20230701", "4", "30")}));
    EXPECT_TRUE(manager().isNeedUpdate());
    EXPECT_FALSE(manager().isForceUpdate());
    manager().setModel(startup({release("macos", "20230702", "4", "30")}));
    EXPECT_TRUE(manager().isForceUpdate());
}

// The ios entry is skipped and the macos entry of 1 October is chosen. It is older than the build,
// so nothing is offered, although a later macos entry of 2024 would have forced an update.
TEST_F(UpdatePolicyTest, OnlyTheFirstMacosEntryCounts) {
    manager().setModel(startup({release("ios", "20240101", "9"), release("macos", "20231001", "9"),
                                release("macos", "20240101", "9")}));
    ASSERT_TRUE(manager().currentOsModel());
    EXPECT_EQ(manager().currentOsModel()->releaseDate, "20231001");
    EXPECT_FALSE(manager().isNeedUpdate());
}

// The third part "abcdef" gives no date, so the build time counts as 0 and even a release from
// 1999 is newer.
TEST_F(UpdatePolicyTest, AVersionWhoseDateIsUnreadableCountsAsBuiltAtTheEpoch) {
    manager().setAppVersionForTesting(std::string("2.0.abcdef"));
    manager().setModel(startup({release("macos", "19990101", "1")}));
    EXPECT_TRUE(manager().isNeedUpdate());
}

TEST_F(UpdatePolicyTest, NoRecordNoEntryOrNoVersionClearsTheFlagsAndStillPosts) {
    // Raises both flags and stores an address first, so that the steps below can show what is
    // cleared and what stays.
    manager().setModel(startup({release("macos", "20240101", "9")}));
    ASSERT_TRUE(manager().isForceUpdate());
    StartUpModel withWan = startup({release("ios", "20240101", "9")});
    withWan.appConfig.emplace();
    withWan.appConfig->wanIp = "203.0.113.7";

    // Counting restarts after the first decision; the four setModel calls that follow account for
    // the four posts expected at the end.
    posted_ = 0;
    manager().setModel(withWan);
    EXPECT_FALSE(manager().isNeedUpdate());
    EXPECT_EQ(manager().latestWanIp(), "203.0.113.7");
    // The address of the last update found stays; readers look at the flag first.
    EXPECT_EQ(manager().updateUrl(), "https://apps.example.test/20240101");

    manager().setModel(std::nullopt);
    EXPECT_FALSE(manager().isNeedUpdate());
    EXPECT_FALSE(manager().isForceUpdate());
    EXPECT_FALSE(manager().latestWanIp());

    // An empty version and one without a third part both give no update, unlike "2.0.abcdef",
    // whose third part exists but cannot be read.
    manager().setAppVersionForTesting(std::string(""));
    manager().setModel(startup({release("macos", "20240101", "9")}));
    EXPECT_FALSE(manager().isNeedUpdate());
    manager().setAppVersionForTesting(std::string("2.0"));
    manager().setModel(startup({release("macos", "20240101", "9")}));
    EXPECT_FALSE(manager().isNeedUpdate());
    EXPECT_EQ(posted_, 4);
}

TEST_F(UpdatePolicyTest, DatesAreLocalMidnights) {
    // The tm fields count years from 1900 and months from 0, so 123 and 9 mean October 2023. A
    // tm_isdst of -1 lets mktime work out whether summer time applies.
    std::tm tm{};
    tm.tm_year = 123;
    tm.tm_mon = 9;
    tm.tm_mday = 15;
    tm.tm_isdst = -1;
    EXPECT_EQ(StartupManager::timeIntervalWithDateString("20231015"),
              static_cast<double>(std::mktime(&tm)));
    // Midnight in Berlin is 22:00 UTC on 14 October, as summer time still holds.
    EXPECT_EQ(StartupManager::timeIntervalWithDateString("20231015"), 1697320800.0);
    EXPECT_EQ(StartupManager::timeIntervalWithDateString(std::nullopt), 0);
    // 2023 has no 29 February; the result must be 0 and not roll over to 1 March, as plain mktime
    // would. The next text has seven digits and gives 0 too.
    EXPECT_EQ(StartupManager::timeIntervalWithDateString("20230229"), 0);
    EXPECT_EQ(StartupManager::timeIntervalWithDateString("2023101"), 0);
}

}  // namespace
