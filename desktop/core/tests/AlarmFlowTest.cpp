// Alarm survey, day list, calendar, removal and clip download against the fake cloud; the
// battery wake-up series on a virtual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "desktop/core/Api.h"
#include "desktop/core/NimbrelP2p.h"
#include "desktop/core/device_utils.h"
#include "desktop/core/testing/FakePlugin.h"
#include "desktop/core/tests/CloudTestSupport.h"
#include "platform/crypto/Crypto.h"
#include "platform/dispatch/Clock.h"

namespace nimbrel {
namespace {

using namespace std::chrono_literals;
using testsupport::settle;
using testsupport::waitFor;

// Builds one alarm record as the fake cloud stores it. `cts` serves as the record's key, which the
// removal test uses, and also names the clip. The extra braces around `avs` and `cognitives` make
// each of them a list with a single object.
nlohmann::json alarm(const std::string& did, const std::string& cdate, const std::string& cts,
                     const std::string& type) {
    return {{"did", did},
            {"cdate", cdate},
            {"cts", cts},
            {"ctime", cdate + "T10:00"},
            {"type", type},
            {"avs", {{{"tags", "video"}, {"url", "https://clips/" + cts + ".ts"}}}},
            {"cognitives", {{{"type", "humanoid"}, {"confidence", 0.93}}}}};
}

// Gives each test a signed-in session with loaded devices, four stored alarms and an empty folder
// for clips. CAM-A has two alarms on one day and one on the next, BELL-5 has one, and the expected
// counts in the tests follow from that.
class AlarmFlowTest : public testsupport::CloudFixture {
  protected:
    void SetUp() override {
        CloudFixture::SetUp();
        // The plugin has to be in place before the devices are loaded, because loading them starts
        // the connects.
        plugin = testing::FakePlugin::install();
        signIn();
        loadDevices();
        cloud->control("nimbrel-alarms",
                       {{"alarms",
                         {{"CAM-A",
                           {alarm("CAM-A", "20261215", "1765792800000", "5010"),
                            alarm("CAM-A", "20261215", "1765796400000", "5013"),
                            alarm("CAM-A", "20261216", "1765879200000", "6010")}},
                          {"BELL-5", {alarm("BELL-5", "20261216", "1765880000000", "6010")}}}}});
        folder = std::filesystem::path(::testing::TempDir()) /
                 ("nimbrel-clips-" + std::to_string(::getpid()));
        // An earlier run may have left a folder of the same name, and leftover files would upset
        // the checks for empty directories.
        std::filesystem::remove_all(folder);
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        // The cap is static and would otherwise carry over into later tests, since one of them
        // lowers it to 1000 bytes.
        DioManager::setMaxDownloadBytes(NIMBREL_TEST_CLIP_CAP);
        testing::FakePlugin::uninstall();
        CloudFixture::TearDown();
    }

    // Fetches one day's alarms and blocks until the completion callback, which also runs after an
    // error. A failed request therefore returns an empty optional, while a day without alarms can
    // return an empty list.
    std::optional<std::vector<Alarms>> listOf(const std::string& deviceId, const std::string& day) {
        bool complete = false;
        std::optional<std::vector<Alarms>> alarms;
        Api::getAlarmList(
            deviceId, day, [&] { complete = true; }, {},
            [&](const std::optional<std::vector<Alarms>>& list) { alarms = list; });
        // This has to be EXPECT: the fatal ASSERT macros return without a value and do not compile
        // in a function that returns one.
        EXPECT_TRUE(waitFor([&] { return complete; }));
        return alarms;
    }

    // 256 MiB, the cap that `TearDown` puts back.
    static constexpr int64_t NIMBREL_TEST_CLIP_CAP = 268435456;
    std::shared_ptr<testing::FakePlugin> plugin;
    std::filesystem::path folder;
};

TEST_F(AlarmFlowTest, SurveyListsTheLatestAlarmOfEveryDevice) {
    bool complete = false;
    std::optional<std::vector<Alarms>> alarms;
    // The null token means that this survey cannot be cancelled.
    Api::getAlarmSurvey(
        nullptr, [&] { complete = true; }, {},
        [&](const std::optional<std::vector<Alarms>>& list) { alarms = list; });
    ASSERT_TRUE(waitFor([&] { return complete; }));
    ASSERT_TRUE(alarms);
    // Four alarms are stored, but each of the two devices contributes just its latest.
    ASSERT_EQ(alarms->size(), 2u);
    EXPECT_EQ((*alarms)[0].did, "BELL-5");
    // Both of the latest alarms were stored with the same type, yet the doorbell's is checked as a
    // visitor call and the other as a person.
    EXPECT_TRUE((*alarms)[0].isVisitorCall());
    EXPECT_TRUE((*alarms)[1].isHuman());
    const auto survey = cloud->requests("/nimbrel/emc/v1/alarms-survey");
    ASSERT_EQ(survey.size(), 1u);
    // Several devices share this event service, and its address is sent once.
    EXPECT_EQ(survey[0]["json"]["data"].dump(),
              R"({"devEmcUrls":[")" + cloud->url() + R"(/nimbrel/dev-emc"]})");
    expectAllVerified();
}

TEST_F(AlarmFlowTest, CancelledSurveyEndsInErrorThenCompletion) {
    // The server takes the request and does not answer, so the survey stays open until it is
    // cancelled.
    cloud->script("/nimbrel/emc/v1/alarms-survey", {{"hang", true}});
    auto token = std::make_shared<CancelToken>();
    std::vector<std::string> order;
    std::string text;
    Api::getAlarmSurvey(
        token, [&] { order.push_back("complete"); },
        [&](const std::optional<std::string>& e) {
            order.push_back("error");
            text = e.value_or("");
        },
        [&](const auto&) { order.push_back("success"); });
    // Cancelling after the server has the request makes sure that a running transfer is ended, and
    // not one that was still to be sent.
    ASSERT_TRUE(
        waitFor([&] { return cloud->requests("/nimbrel/emc/v1/alarms-survey").size() == 1; }));
    // Capturing starts right before the cancellation, so the log text that is checked belongs to
    // it.
    testsupport::CapturedLog log;
    token->cancel();
    ASSERT_TRUE(waitFor([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"error", "complete"}));
    // A failure of the client's own: a short text, the reason in the log.
    EXPECT_EQ(text, Api::kRequestFailed);
    EXPECT_NE(log.text().find("cancelled"), std::string::npos) << log.text();
}

TEST_F(AlarmFlowTest, DayListCalendarAndRemovalUseTheDevicesEventService) {
    auto day = listOf("CAM-A", "20261215");
    ASSERT_TRUE(day);
    ASSERT_EQ(day->size(), 2u);
    EXPECT_TRUE((*day)[0].isMotion() && (*day)[0].isSound());
    const auto request = cloud->requests("/nimbrel/dev-emc/v1/alarms-list").back();
    // The end of the range is midnight at the start of the next day, 20261216000000 for 20261215.
    // `today` depends on the date of the run, so it is copied from the request here and has a test
    // of its own below.
    EXPECT_EQ(testsupport::sentBody(request)["data"].dump(),
              R"({"deviceId":"CAM-A","accessKey":"ak-CAM-A","tzValue":"480","cdate":"20261215",)"
              R"("ctime":"20261216000000","today":)" +
                  request["json"]["data"]["today"].dump() + R"(,"todayFirst":1,"limit":-1})");

    // A doorbell (type 5) has its own paths.
    auto bell = listOf("BELL-5", "20261216");
    ASSERT_TRUE(bell);
    EXPECT_EQ(bell->size(), 1u);
    EXPECT_EQ(cloud->requests("/nimbrel/dev-emc/v1/5/alarms-list").size(), 1u);

    std::vector<std::string> days;
    Api::getAlarmCalendar("CAM-A", [&](const std::vector<std::string>& d) { days = d; });
    ASSERT_TRUE(waitFor([&] { return !days.empty(); }));
    // Three alarms on two days give two entries, so a day with several alarms is listed once.
    EXPECT_EQ(days, (std::vector<std::string>{"20261215", "20261216"}));

    // The call takes no callback, so the test watches the server for the request and then pauses
    // before it reads the list again.
    Api::deleteAlarms("CAM-A", "20261215", {"1765792800000"});
    ASSERT_TRUE(
        waitFor([&] { return cloud->requests("/nimbrel/dev-emc/v1/alarms-remove").size() == 1; }));
    settle();
    const auto removal = cloud->requests("/nimbrel/dev-emc/v1/alarms-remove")[0]["json"]["data"];
    EXPECT_EQ(removal["devTzName"], "Asia/Shanghai");
    auto after = listOf("CAM-A", "20261215");
    ASSERT_TRUE(after);
    // The alarm that was not named is still there, so the removal goes by key and does not clear
    // the whole day.
    ASSERT_EQ(after->size(), 1u);
    EXPECT_EQ((*after)[0].cts, "1765796400000");

    // A device without records: "param info error", then the completion.
    std::vector<std::string> order;
    Api::getAlarmList(
        "NOPE", "20261215", [&] { order.push_back("complete"); },
        [&](const std::optional<std::string>& e) { order.push_back(e.value_or("")); }, {});
    ASSERT_TRUE(waitFor([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"param info error", "complete"}));
    expectAllVerified();
}

// "YYYYMMDD" of the UTC day `days` away from now.
std::string utcDay(int days) {
    // Whole days of 86400 seconds are exact here because UTC has no daylight saving time.
    const std::time_t t = std::time(nullptr) + days * 86400;
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &utc);
    return text;
}

// Yesterday and later days are marked as today, while a day three back is not. The end of the
// range has to carry across months and years: 20231231 gives 20240101, and 20240228 gives the leap
// day 20240229. A day text with seven digits has no next day, so null is sent.
TEST_F(AlarmFlowTest, DayListMarksRecentDaysAsTodayAndAsksUpToTheNextDay) {
    struct Case {
        std::string day;
        int today;
        // Held as JSON and not as a string so that the table can also expect null.
        Json ctime;
    } cases[] = {
        {utcDay(0), 1, utcDay(1) + "000000"},
        {utcDay(-1), 1, utcDay(0) + "000000"},
        {utcDay(-3), 0, utcDay(-2) + "000000"},
        {utcDay(2), 1, utcDay(3) + "000000"},
        {"20231231", 0, "20240101000000"},
        {"20240228", 0, "20240229000000"},
        {"2026123", 0, Json()},
    };
    for (const auto& c : cases) {
        // The returned list does not matter here. The helper is used because it waits, so the
        // newest request on the server is the one for this day.
        listOf("CAM-A", c.day);
        const auto sent = testsupport::sentBody(
            cloud->requests("/nimbrel/dev-emc/v1/alarms-list").back())["data"];
        EXPECT_EQ(sent["cdate"], c.day);
        EXPECT_EQ(sent["today"], c.today) << c.day;
        EXPECT_EQ(sent["ctime"], c.ctime) << c.day;
    }
}

TEST_F(AlarmFlowTest, ClipDownloadsWholeOrNotAtAll) {
    std::string clip(200000, '\0');
    for (size_t i = 0; i < clip.size(); ++i) {
        // 7 and 256 have no common factor, so the pattern runs through all 256 byte values. Zero
        // bytes and line ends are among them, and any text conversion on the way would show.
        clip[i] = static_cast<char>(i * 7);
    }
    cloud->control("nimbrel-clip",
                   {{"name", "a1.ts"}, {"bodyBase64", platform::base64Encode(clip)}});
    // None of these directories exists yet, so the download has to create them.
    const auto target = folder / "CAM-A" / "new" / "1765792800000.ts";
    bool done = false;
    Api::download(cloud->url() + "/nimbrel/clips/a1.ts", target.string(), [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    std::ifstream in(target, std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(got, clip);
    // The finished clip must be the sole entry in its directory.
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path())) {
        EXPECT_EQ(entry.path(), target) << "no temporary file left";
    }

    // The first name is unknown to the server. The second clip exists, but its 200000 bytes exceed
    // the cap of 1000.
    struct Case {
        std::string name;
        int64_t cap;
    } failures[] = {{"missing.ts", 268435456}, {"a1.ts", 1000}};
    for (const auto& c : failures) {
        DioManager::setMaxDownloadBytes(c.cap);
        // The cap is part of the file name, so each case has its own target.
        const auto other = folder / "fail" / (c.name + std::to_string(c.cap));
        bool called = false;
        Api::download(cloud->url() + "/nimbrel/clips/" + c.name, other.string(),
                      [&] { called = true; });
        ASSERT_TRUE(waitFor([&] {
            for (const auto& request : cloud->requests("/nimbrel/clips/" + c.name)) {
                (void)request;
                return true;
            }
            return false;
        }));
        // No error callback is passed, so the failure shows only in what does not happen: the
        // pause gives a wrong completion or a stray file time to appear.
        settle(500ms);
        EXPECT_FALSE(called) << c.name;
        EXPECT_FALSE(std::filesystem::exists(other)) << c.name;
        // The directory may or may not have been created before the failure, but if it exists it
        // has to be empty.
        if (std::filesystem::exists(other.parent_path())) {
            EXPECT_TRUE(std::filesystem::is_empty(other.parent_path())) << c.name;
        }
    }
}

// Downloads take turns: no more than the set number run at once, the one asked for last goes
// first, and one cancelled while it waits never reaches the server.
TEST_F(AlarmFlowTest, DownloadsTakeTurnsNewestFirst) {
    // With a single slot the order of the waiting downloads becomes visible. The setting is
    // static, so the last line of the test restores the default.
    DioManager::setDownloadsAtOnce(1);
    cloud->script("/pics/held.jpg", {{"hang", true}});
    for (const char* name : {"a", "b", "c"}) {
        cloud->script(std::string("/pics/") + name + ".jpg",
                      {{"body", std::string("picture ") + name}});
    }
    DioManager& dio = DioManager::getInstance();
    std::vector<std::string> finished, errors;
    // The callbacks run long after this helper has returned, so they copy the name; the two result
    // lists belong to the test and are captured by reference.
    auto get = [&](const std::string& name, std::shared_ptr<CancelToken> token) {
        DownloadOptions options;
        options.cancelToken = std::move(token);
        dio.download(
            cloud->url() + "/pics/" + name + ".jpg", (folder / "turns" / name).string(),
            [&errors, name](const std::string& e) { errors.push_back(name + ": " + e); },
            [&finished, name] { finished.push_back(name); }, options);
    };
    auto held = std::make_shared<CancelToken>();
    get("held", held);
    // The slot has to be taken before the others are asked for, or one of them could start at
    // once.
    ASSERT_TRUE(waitFor([&] { return !cloud->requests("/pics/held.jpg").empty(); }));
    auto dropped = std::make_shared<CancelToken>();
    get("a", nullptr);
    get("b", dropped);
    get("c", nullptr);
    EXPECT_EQ(dio.downloadsRunning(), 1u);
    EXPECT_EQ(dio.downloadsWaiting(), 3u);
    dropped->cancel();
    // The cancelled download reports its error while the slot is still occupied, so it does not
    // have to wait for its turn.
    ASSERT_TRUE(waitFor([&] { return !errors.empty(); }));
    EXPECT_EQ(errors, std::vector<std::string>{"b: The download was cancelled"});
    EXPECT_EQ(dio.downloadsWaiting(), 2u);
    // Ending the held download frees the slot. Of the two still waiting, "c" was asked for last
    // and therefore runs before "a".
    held->cancel();
    ASSERT_TRUE(waitFor([&] { return finished.size() == 2 && errors.size() == 2; }));
    EXPECT_EQ(finished, (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(errors.back(), "held: The download was cancelled");
    std::vector<std::string> asked;
    for (const auto& request : cloud->requests()) {
        const std::string path = request["path"];
        // This leaves out the requests made by the sign-in and by loading the devices.
        if (path.rfind("/pics/", 0) == 0) {
            asked.push_back(path);
        }
    }
    // "b" is missing from the list, which proves that it was dropped from the queue without being
    // sent.
    EXPECT_EQ(asked, (std::vector<std::string>{"/pics/held.jpg", "/pics/c.jpg", "/pics/a.jpg"}));
    std::ifstream kept(folder / "turns" / "c", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "picture c");
    EXPECT_FALSE(std::filesystem::exists(folder / "turns" / "b"));
    DioManager::setDownloadsAtOnce(DioManager::kDownloadsAtOnce);
}

// A download given a time-out ends when it is spent, also while the server keeps sending a
// trickle (which no idle bound catches); nothing of it stays on disk.
TEST_F(AlarmFlowTest, ADownloadEndsWhenItsTimeOutIsSpent) {
    // At one byte every 0.2 s the 600 bytes would take 120 s, and data keeps arriving all the
    // while, so the limit on the whole download has to end it. The silent case covers a server
    // that sends nothing.
    cloud->script("/pics/trickle.jpg",
                  {{"body", std::string(600, 'x')}, {"chunkSize", 1}, {"chunkDelay", 0.2}});
    cloud->script("/pics/silent.jpg", {{"hang", true}});
    for (const char* name : {"trickle", "silent"}) {
        DownloadOptions options;
        options.wholeTimeout = 1500ms;
        std::optional<std::string> error;
        bool done = false;
        const auto target = folder / "slow" / name;
        DioManager::getInstance().download(
            cloud->url() + "/pics/" + name + ".jpg", target.string(),
            [&](const std::string& e) { error = e; }, [&] { done = true; }, options);
        // The wait is far longer than the time-out of 1.5 s but shorter than the full trickle, so
        // a download that ignores its time-out cannot pass by finishing.
        ASSERT_TRUE(waitFor([&] { return done || error.has_value(); }, 60s)) << name;
        EXPECT_FALSE(done) << name;
        EXPECT_EQ(error.value_or(""), "The request timed out.") << name;
        // `is_empty` throws if the directory is missing, so this also expects the download to have
        // created it.
        EXPECT_TRUE(std::filesystem::is_empty(target.parent_path())) << name;
    }
}

// A clip address is a web address: the scheme in any letter case, a host right after it.
TEST_F(AlarmFlowTest, ClipDownloadsOnlyFromWebAddresses) {
    cloud->control("nimbrel-clip",
                   {{"name", "w1.ts"}, {"bodyBase64", platform::base64Encode("clip")}});
    const std::string base = cloud->url();  // "https://127.0.0.1:<port>"
    ASSERT_EQ(base.rfind("https://", 0), 0u) << base;
    struct Case {
        std::string url;
        bool fetched;
    } cases[] = {
        {"HTTPS://" + base.substr(8) + "/nimbrel/clips/w1.ts", true},
        {"https:///nimbrel/clips/w1.ts", false},
        {"https://" + base.substr(8) + "/nimbrel/clips/w 1.ts", false},
        {"ftp://" + base.substr(8) + "/nimbrel/clips/w1.ts", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto target = folder / "web" / (std::to_string(n++) + ".ts");
        std::optional<std::string> error;
        bool done = false;
        // Unlike the three-argument form used above, this one takes an error callback, so a
        // refused address can be awaited and its message checked.
        Api::download(
            c.url, target.string(), [&](const std::string& e) { error = e; }, [&] { done = true; });
        ASSERT_TRUE(waitFor([&] { return done || error.has_value(); })) << c.url;
        EXPECT_EQ(done, c.fetched) << c.url;
        EXPECT_EQ(std::filesystem::exists(target), c.fetched) << c.url;
        if (!c.fetched) {
            EXPECT_NE(error.value_or("").find("Unsupported clip address"), std::string::npos)
                << c.url << ": " << error.value_or("");
        }
    }
}

// Connecting a battery device sends the connect to the plugin at once and starts a series of ten
// wake-up posts to the cloud. The manual clock lets the test check each post's time to the
// millisecond.
TEST_F(AlarmFlowTest, BatteryConnectStartsTheWakeUpSeriesOnItsSchedule) {
    platform::ManualClock clock;
    platform::ScopedClock scoped(clock);
    auto wakeups = [this] { return state()["wakeups"].size(); };
    // Loading the devices has already connected the always-on cameras; without this their calls
    // would be counted below.
    plugin->clearCalls();
    ASSERT_TRUE(device_utils::connect("BAT-4"));
    EXPECT_EQ(plugin->callsOf("APP_connect").size(), 1u) << "connect does not wait for a wake-up";
    ASSERT_TRUE(waitFor([&] { return wakeups() == 1; }));
    EXPECT_EQ(testsupport::sentBody(cloud->requests("/nimbrel/ka/v1/wakeup")[0])["data"].dump(),
              R"({"deviceId":"BAT-4","deviceMode":"ZQ-B4","vendorCode":"GTV"})");
    // Seconds after the connect. Each gap is 3 s longer than the one before: 3, 6, 9 and so on up
    // to 27.
    const int offsets[] = {0, 3, 9, 18, 30, 45, 63, 84, 108, 135};
    for (size_t k = 1; k < 10; ++k) {
        // Stops 1 ms short of the due time. For k = 2 the gap is 9 - 3 = 6 s, so the clock moves
        // 5.999 s and the last millisecond follows after the check.
        clock.advance(std::chrono::seconds(offsets[k] - offsets[k - 1]) - 1ms);
        // A real pause, in which a post that was sent too early would reach the server.
        settle(30ms);
        EXPECT_EQ(wakeups(), k) << "post " << k << " is not due yet";
        clock.advance(1ms);
        ASSERT_TRUE(waitFor([&] { return wakeups() == k + 1; })) << "post " << k;
    }
    // An hour more without an eleventh post shows that the series has ended.
    clock.advance(1h);
    settle(200ms);
    EXPECT_EQ(wakeups(), 10u);
    expectAllVerified();
}

}  // namespace
}  // namespace nimbrel
