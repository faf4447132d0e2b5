// The facade's requests through scripted service links: what each request carries, how its
// reply reaches the caller, and that every completion runs once, on the main queue, after the
// call has returned (also the early failures).

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FacadeTestSupport.h"
#include "macos/support/CameraUtils.h"

namespace {

using facadetest::Call;
using facadetest::waitFor;
using Text = PlayViewDataManager::Text;

// Gtest builds a new object per test, so each test starts with a registry read afresh from the
// camera fixture and with links that have recorded nothing. The links and the shared registry are
// installed globally, which is why TearDown takes them out again.
class FacadeRequestsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registry = DevicesManager::make(std::make_shared<facadetest::ScriptedDeviceCloud>());
        DevicesManager::setSharedInstance(registry);
        facadetest::loadCameras(*registry, facadetest::readFixture("cameras.json"));
        facade = std::make_shared<PlayViewDataManager>(registry);
        installDeviceServiceLink(device);
        installEventServiceLink(events);
    }
    void TearDown() override {
        installDeviceServiceLink(nullptr);
        installEventServiceLink(nullptr);
        DevicesManager::setSharedInstance(nullptr);
        platform::dispatch::drainMainQueue();
    }

    std::shared_ptr<DevicesManager> registry;
    std::shared_ptr<PlayViewDataManager> facade;
    std::shared_ptr<facadetest::ScriptedDeviceService> device =
        std::make_shared<facadetest::ScriptedDeviceService>();
    std::shared_ptr<facadetest::ScriptedEventService> events =
        std::make_shared<facadetest::ScriptedEventService>();
};

// Collects the completions of one call; `calls` counts them.
struct Outcome {
    // Needed beside the texts, because `error` is unset both before the completion has run and
    // after a success; only the count tells these apart.
    int calls = 0;
    Text first, second, error;
};

// The request kind is fixed by the facade method: "1" for the local address, "2" for UPnP, "3" for
// the relay, with the quality passed through as given. The reply's `localUrl` goes to the local
// and the relay callers, `wanUrl` to the UPnP caller, and `reqServer` to the relay callers alone.
TEST_F(FacadeRequestsTest, TokenKindsAndWhatEachHandsOn) {
    Outcome local, upnp, relay, relayNoStream;
    facade->getLocalPlayUrl(
        "full", "1", [&](Text a, Text e) { ++local.calls, local.first = a, local.error = e; });
    facade->getUPNPPlayUrl("full", "0",
                           [&](Text a, Text e) { ++upnp.calls, upnp.first = a, upnp.error = e; });
    facade->getP2PserverStart("full", "1", [&](Text s, Text a, Text e) {
        ++relay.calls, relay.first = s, relay.second = a, relay.error = e;
    });
    facade->getP2PserverStart("full", "0", [&](Text s, Text a, Text e) {
        ++relayNoStream.calls, relayNoStream.first = s, relayNoStream.second = a,
                               relayNoStream.error = e;
    });
    ASSERT_EQ(device->calls.size(), 4u);
    const char* kinds[] = {"1", "2", "3", "3"};
    const char* qualities[] = {"1", "0", "1", "0"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(device->calls[i].name, "getSecToken");
        EXPECT_EQ(device->calls[i].values["reqType"], kinds[i]);
        EXPECT_EQ(device->calls[i].values["quality"], qualities[i]);
    }
    const auto token = *platform::parse(
        R"({"reqServer":"relay.example","token":"t","stream":{"localUrl":"lan","wanUrl":"wan"}})");
    // `take` removes the oldest request, so these three rounds answer the local, the UPnP and the
    // first relay call in that order and leave the last relay call for the reply without a stream.
    for (int i = 0; i < 3; ++i) {
        device->take().answer(token, std::nullopt);
    }
    device->take().answer(*platform::parse(R"({"reqServer":"relay.example"})"), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return relayNoStream.calls == 1; }));
    platform::dispatch::drainMainQueue();
    EXPECT_EQ(local.first, "lan");
    EXPECT_EQ(upnp.first, "wan");
    EXPECT_EQ(relay.first, "relay.example");
    EXPECT_EQ(relay.second, "lan");
    EXPECT_EQ(relayNoStream.first, "relay.example");
    // A reply without a stream is no failure: the server is handed on, the address is left unset
    // and the error stays unset too.
    EXPECT_FALSE(relayNoStream.second);
    for (const auto* o : {&local, &upnp, &relay, &relayNoStream}) {
        EXPECT_EQ(o->calls, 1);
        EXPECT_FALSE(o->error);
    }
}

// Two ways for the token request to fail: no link installed, where a text still comes back, and an
// error from the service that has no text of its own.
TEST_F(FacadeRequestsTest, ATokenFailureHandsOnItsTextAndNoAddresses) {
    installDeviceServiceLink(nullptr);  // the stand-in: a device without a service address
    // Set to true only after the facade call, so a completion run inside the call would find it
    // false and fail the expectation in the lambda.
    bool returned = false;
    Outcome relay;
    facade->getP2PserverStart("nobody", "1", [&](Text s, Text a, Text e) {
        EXPECT_TRUE(returned) << "never inside the call";
        ++relay.calls, relay.first = s, relay.second = a, relay.error = e;
    });
    returned = true;
    ASSERT_TRUE(waitFor([&] { return relay.calls == 1; }));
    EXPECT_FALSE(relay.first);
    EXPECT_FALSE(relay.second);
    EXPECT_EQ(relay.error, "camera info error");

    installDeviceServiceLink(device);
    Outcome local;
    facade->getLocalPlayUrl(
        "full", "1", [&](Text a, Text e) { ++local.calls, local.first = a, local.error = e; });
    ErrorModel silent(7, std::nullopt);
    silent.eMessage.reset();
    device->take().answer(nullptr, silent);
    ASSERT_TRUE(waitFor([&] { return local.calls == 1; }));
    EXPECT_FALSE(local.first);
    // A missing text becomes a text that is set but empty, because callers tell success by the
    // error being unset. The assertion also guards the dereference below.
    ASSERT_TRUE(local.error) << "a failure without a text is still a failure";
    EXPECT_EQ(*local.error, "");
}

// Of the six rows, those with `value` true and no error give "yes"; a false value, a null reply
// and an error all give "no". For "nobody" the request still goes out and can succeed.
TEST_F(FacadeRequestsTest, WakeUpSendsModeAndVendorAndAnswersYesOnlyForATrueValue) {
    struct Row {
        const char* id;
        const char* mode;
        const char* vendor;
        platform::Json reply;
        // With this set the answer carries an error as well as the reply. The error wins in the
        // scripted link, so the fourth row reaches the facade without its `value` of true.
        bool fails;
        const char* answer;
    } rows[] = {
        {"full", "M1", "VC", {{"value", true}}, false, "yes"},
        {"full", "M1", "VC", {{"value", false}}, false, "no"},
        {"full", "M1", "VC", nullptr, false, "no"},
        {"full", "M1", "VC", {{"value", true}}, true, "no"},
        {"bat", "", "", {{"value", true}}, false, "yes"},
        {"nobody", "", "", {{"value", true}}, false, "yes"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> answers;
        facade->batterySingleWakeUp(row.id, [&](std::string a) { answers.push_back(a); });
        ASSERT_EQ(device->calls.size(), 1u);
        Call call = device->take();
        EXPECT_EQ(call.name, "wakeup");
        EXPECT_EQ(call.values["deviceId"], row.id);
        EXPECT_EQ(call.values["deviceMode"], row.mode);
        EXPECT_EQ(call.values["vendorCode"], row.vendor);
        call.answer(row.reply, row.fails ? std::optional(ErrorModel(1, "down")) : std::nullopt);
        ASSERT_TRUE(waitFor([&] { return !answers.empty(); }));
        platform::dispatch::drainMainQueue();
        EXPECT_EQ(answers, std::vector<std::string>{row.answer}) << row.id << " " << row.reply;
    }
}

TEST_F(FacadeRequestsTest, PrivacySwitchSendsTheStoredOrDefaultAreasAndChangesNothingLocally) {
    std::vector<Text> results;
    facade->cameraPrivateAeraSetOn("full", false, [&](Text e) { results.push_back(e); });
    facade->cameraPrivateAeraSetOn("nobody", true, [&](Text e) { results.push_back(e); });
    ASSERT_EQ(device->calls.size(), 2u);
    EXPECT_EQ(device->calls[0].values,
              (platform::Json{{"enable", "0"}, {"areas", {"2500,2500,7500,7500"}}}));
    EXPECT_EQ(device->calls[1].values["enable"], "1");
    EXPECT_EQ(device->calls[1].values["areas"], (platform::Json{"2500,2500,7500,7500"}));
    device->take().answer({{"value", true}}, std::nullopt);
    device->take().answer(nullptr, ErrorModel(5, "denied"));
    ASSERT_TRUE(waitFor([&] { return results.size() == 2; }));
    EXPECT_EQ(results[0], std::nullopt);
    EXPECT_EQ(results[1], "denied");
    // The request asked for off and was answered with success, yet the record still reads as
    // enabled, so a success must not be taken as a change of the record.
    EXPECT_TRUE(facade->cameraPrivateAeraIsEnable("full")) << "the local record keeps its value";
}

// Ten commands in a row are checked against one table, in call order. The values must match in
// JSON type as well as in content: the siren's `isOn` is a boolean, the automatic siren's is the
// string "1", and the light mode is a number.
TEST_F(FacadeRequestsTest, CommandsPassTheirValuesAndTheFailureText) {
    std::vector<Text> results;
    auto sink = [&](Text e) { results.push_back(e); };
    facade->cameraPtzControl("full", "left");
    facade->cameraViewAngleConfig("full", "3", "Gate", sink);
    facade->cameraViewAngleDele("full", {"1", "2"}, sink);
    facade->cameraViewAngleTurn("full", "2");
    facade->whiteLightConfig("full", 2, sink);
    facade->cameraFloodlightCtrl("full", true, "80", sink);
    facade->FeedManuallyCtntrol("full", "3", sink);
    timingsModel timing;
    // Only these two members are set, and the expected row below holds just these two, so members
    // left unset are not sent.
    timing.no = "1";
    timing.feedQuantity = "2";
    facade->FeedTimingConfig("full", {timing}, sink);
    facade->sirenCtrl("full", false, sink);
    facade->sirenAutoCtrl("full", "1", sink);
    const std::vector<std::pair<std::string, platform::Json>> expected = {
        {"ptzControl", {{"action", "left"}}},
        {"viewAngleConfig", {{"viewAngle", "3"}, {"name", "Gate"}}},
        {"viewAngleRemove", {{"viewAngles", {"1", "2"}}}},
        {"viewAngleTurn", {{"viewAngle", "2"}}},
        {"whiteLightConfig", {{"lightMode", 2}}},
        {"floodlightControl", {{"isOn", true}, {"brightness", "80"}}},
        {"FeedManuallyCtrl", {{"feedQuantity", "3"}}},
        {"FeedTimingConfig", {{"timings", {{{"no", "1"}, {"feedQuantity", "2"}}}}}},
        {"sirenControl", {{"isOn", false}}},
        {"sirenAutoControl", {{"isOn", "1"}}},
    };
    ASSERT_EQ(device->calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(device->calls[i].name, expected[i].first);
        EXPECT_EQ(device->calls[i].deviceId, "full");
        EXPECT_EQ(device->calls[i].values, expected[i].second) << expected[i].first;
    }
    // Every second command fails; the turn and pan-tilt commands report nothing.
    for (size_t i = 0; i < expected.size(); ++i) {
        device->take().answer(
            {{"value", true}},
            i % 2 ? std::optional(ErrorModel(3, "busy " + std::to_string(i))) : std::nullopt);
    }
    platform::dispatch::drainMainQueue();
    // Eight results for ten commands: indices 0 (pan-tilt) and 3 (turn) took no completion, so
    // "busy 3" is dropped. The other odd indices 1, 5, 7 and 9 give their texts, and 2, 4, 6 and 8
    // give an unset error.
    EXPECT_EQ(results, (std::vector<Text>{"busy 1", std::nullopt, std::nullopt, "busy 5",
                                          std::nullopt, "busy 7", std::nullopt, "busy 9"}));
}

// Builds a schedule entry with a fixed end time and a single weekday. The one day matters: a list
// of seven in a result can then only come from the facade.
Policy policy(const char* no, bool enable, const char* start) {
    Policy p;
    p.no = no;
    p.enable = enable;
    p.startTime = start;
    p.endTime = "120000";
    p.weekDays = std::vector<std::string>{"1"};
    return p;
}

// Gives a camera a schedule with the main switch off. The camera must already have a record,
// because that record is dereferenced and copied; the copy is changed and then set, so holders of
// the old record see no change. Without `withConfig` the list is ignored and the config stays as
// the fixture has it.
void setSchedule(DevicesManager& registry, const std::string& id, std::vector<Policy> list,
                 bool withConfig = true) {
    auto aggregate = registry.cameraInfomation(id);
    auto record = std::make_shared<CameraModel>(*aggregate->camera());
    if (withConfig) {
        auto config = std::make_shared<AutoHibernateConfig>();
        config->enable = false;
        config->timePolicies = std::move(list);
        record->autoHibernateConfig = config;
    }
    aggregate->setCamera(record);
}

// The request places the entries 1, 2, 3 by their number, with the first one on for all seven
// days, and the local record follows only after success. The stored order 3, 1, 2 of "full"
// therefore goes out with the start times 010000, 020000, 030000.
TEST_F(FacadeRequestsTest, FastHibernationPlacesTheStoredEntriesAndSwitchesTheFirstOn) {
    setSchedule(
        *registry, "full",
        {policy("3", false, "030000"), policy("1", false, "010000"), policy("2", true, "020000")});
    // Neither number is 1 or 2, so both entries fall to the third place, where "5" replaces the
    // earlier "4"; the first two places get new entries.
    setSchedule(*registry, "offline", {policy("4", true, "040000"), policy("5", false, "050000")});
    Text fullResult = "unset", offlineResult = "unset";
    int done = 0;
    // The second argument does not steer the switch: "0" here still sends `enable` as "1".
    facade->fastHibernate("full", "0", [&](Text e) { fullResult = e, ++done; });
    facade->fastHibernate("offline", "whatever", [&](Text e) { offlineResult = e, ++done; });
    ASSERT_EQ(device->calls.size(), 2u);
    // This reference and the two taken below point into the recorded calls and become invalid once
    // `take` pops them, so the checks on the requests come before the answers.
    const auto& full = device->calls[0].values;
    EXPECT_EQ(full["enable"], "1");
    const auto& p = full["timePolicies"];
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0]["no"], "1");
    EXPECT_EQ(p[0]["enable"], true);
    EXPECT_EQ(p[0]["startTime"], "010000") << "its times stay";
    EXPECT_EQ(p[0]["weekDays"], (platform::Json{"1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(p[1]["startTime"], "020000");
    EXPECT_EQ(p[2]["startTime"], "030000");
    EXPECT_EQ(p[2]["enable"], false);

    const auto& q = device->calls[1].values["timePolicies"];
    EXPECT_FALSE(q[0].contains("startTime")) << "a new first entry";
    EXPECT_FALSE(q[1].contains("no")) << "a new second entry";
    EXPECT_EQ(q[2]["no"], "5") << "the later unnumbered-place entry wins";

    const auto before = registry->cameraInfo("offline");
    device->take().answer({{"value", true}}, std::nullopt);
    device->take().answer(nullptr, ErrorModel(9, "refused"));
    ASSERT_TRUE(waitFor([&] { return done == 2; }));
    EXPECT_EQ(fullResult, std::nullopt);
    EXPECT_EQ(offlineResult, "refused");
    const auto after = registry->cameraInfo("full");
    // Success writes the state 8, the switch and the sent entries into the record. setSchedule had
    // left the switch off and one weekday per entry, so the values checked below come from the
    // facade.
    EXPECT_EQ(after->base->onlineStatus, 8);
    EXPECT_EQ(after->autoHibernateConfig->enable, true);
    ASSERT_EQ(after->autoHibernateConfig->timePolicies->size(), 3u);
    EXPECT_EQ(after->autoHibernateConfig->timePolicies->at(0).weekDays->size(), 7u);
    EXPECT_EQ(registry->cameraInfo("offline"), before) << "a failure changes nothing";
}

// The record has no hibernation config, and success does not create one: the online state still
// changes to 8.
TEST_F(FacadeRequestsTest, FastHibernationWithoutAScheduleSetsOnlyTheState) {
    setSchedule(*registry, "bat", {}, false);
    Text result = "unset";
    facade->fastHibernate("bat", "1", [&](Text e) { result = e; });
    device->take().answer({{"value", true}}, std::nullopt);
    // True once the completion has run, whether it gave success (unset) or some text other than
    // the start value.
    ASSERT_TRUE(waitFor([&] { return !result || *result != "unset"; }));
    EXPECT_EQ(registry->cameraInfo("bat")->base->onlineStatus, 8);
    EXPECT_FALSE(registry->cameraInfo("bat")->autoHibernateConfig);
}

// Both requests are refused until the camera's record is loaded, and the list needs an access key
// on top, so "offline" gets its calendar but not its list. The `returned` flag holds refusals and
// real answers to the same rule.
TEST_F(FacadeRequestsTest, AlarmCalendarAndListRefuseUnloadedCamerasAfterTheCallReturns) {
    struct Row {
        const char* id;
        bool calendarSent;
        bool listSent;
    } rows[] = {
        {"pending", false, false},  // state 0
        {"failed", false, false},   // state 2
        {"offline", true, false},   // loaded, no access key
        {"full", true, true},
    };
    for (const auto& row : rows) {
        bool returned = false;
        int calls = 0;
        Text calendarError, listError;
        facade->getAlarmsCalendar(row.id, [&](std::optional<std::vector<std::string>>, Text e) {
            EXPECT_TRUE(returned);
            calendarError = e, ++calls;
        });
        facade->getAlarmList(row.id, "20261217", -1, 1, 1, 20261218000000,
                             [&](std::optional<AlarmListModel>, Text e) {
                                 EXPECT_TRUE(returned);
                                 listError = e, ++calls;
                             });
        returned = true;
        const size_t sent = events->calls.size();
        EXPECT_EQ(sent, (row.calendarSent ? 1u : 0u) + (row.listSent ? 1u : 0u)) << row.id;
        while (!events->calls.empty()) {
            events->take().answer(*platform::parse(R"({"cdates":["20261217"]})"), std::nullopt);
        }
        ASSERT_TRUE(waitFor([&] { return calls == 2; }));
        EXPECT_EQ(calendarError, row.calendarSent ? Text() : Text("camera info error")) << row.id;
        EXPECT_EQ(listError, row.listSent ? Text() : Text("camera info error")) << row.id;
    }
}

// The completions are empty and the requests stay unanswered, since only the bodies matter.
// Calendar and list send the `tzValue`, whereas the deletion sends the zone's name.
TEST_F(FacadeRequestsTest, AlarmRequestsCarryTheCameraTimeZoneAndKey) {
    facade->getAlarmsCalendar("full", [](auto, Text) {});
    facade->getAlarmList("full", "20261217", -1, 0, 0, 20261218000000, [](auto, Text) {});
    facade->deleteAlarm("full", "20261217", {"c1", "c2"}, [](Text) {});
    ASSERT_EQ(events->calls.size(), 3u);
    EXPECT_EQ(events->calls[0].values,
              (platform::Json{{"tzValue", ""}, {"accessKey", "key-full"}}));
    EXPECT_EQ(events->calls[1].values, (platform::Json{{"accessKey", "key-full"},
                                                       {"tzValue", ""},
                                                       {"today", 0},
                                                       {"todayFirst", 0},
                                                       {"ctime", 20261218000000LL},
                                                       {"cdate", "20261217"},
                                                       {"limit", -1}}));
    EXPECT_EQ(events->calls[2].values, (platform::Json{{"accessKey", "key-full"},
                                                       {"cdate", "20261217"},
                                                       {"ctss", {"c1", "c2"}},
                                                       {"devTzName", "Asia/Shanghai"}}));
}

// The deletion reports success only for a `value` of true. A false value and a null reply both
// give the localized text, while a service error keeps its own, so "gone" is not replaced by
// "Delete failed".
TEST_F(FacadeRequestsTest, AlarmDeletionAnsweredFalseIsADeletionFailure) {
    loadLocalizedStringsTable(std::string(ZQ_SOURCE_DIR) + "/macos/resources/strings/en.json");
    struct Row {
        platform::Json reply;
        std::optional<ErrorModel> error;
        Text result;
    } rows[] = {
        {{{"value", true}}, std::nullopt, std::nullopt},
        {{{"value", false}}, std::nullopt, "Delete failed"},
        {nullptr, std::nullopt, "Delete failed"},
        {nullptr, ErrorModel(2, "gone"), "gone"},
    };
    for (const auto& row : rows) {
        Text result = "unset";
        // "pending" is refused by the calendar and list requests, but a deletion for it is sent.
        facade->deleteAlarm("pending", "20261217", {"c"}, [&](Text e) { result = e; });
        events->take().answer(row.reply, row.error);
        ASSERT_TRUE(waitFor([&] { return !result || *result != "unset"; }));
        EXPECT_EQ(result, row.result) << row.reply;
    }
}

// Works on a registry of its own, because the test needs hold of the cloud link in order to see
// the address request and fail it.
TEST_F(FacadeRequestsTest, CameraRefreshHandsOnOnlyTheRegistrysErrorText) {
    auto cloud = std::make_shared<facadetest::ScriptedDeviceCloud>();
    auto own = DevicesManager::make(cloud);
    facadetest::loadCameras(*own, facadetest::readFixture("cameras.json"));
    auto facadeOverOwn = std::make_shared<PlayViewDataManager>(own);
    std::vector<Text> results;
    facadeOverOwn->updateCameraInfo("offline", [&](Text e) { results.push_back(e); });
    platform::dispatch::drainMainQueue();
    ASSERT_EQ(cloud->configs.size(), 1u);
    EXPECT_EQ(facadetest::ScriptedDeviceCloud::kinds(cloud->configs[0].data),
              (std::map<std::string, std::string>{{"offline", "4"}}));
    cloud->configs[0].done(std::nullopt, ErrorModel(4, "no addresses"));
    ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
    platform::dispatch::drainMainQueue();
    ASSERT_FALSE(results.empty());
    for (const auto& r : results) {
        EXPECT_EQ(r, "no addresses") << "never the registry's marker or the device id";
    }
}

}  // namespace
