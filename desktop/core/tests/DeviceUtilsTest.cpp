// The connection manager against the fake plugin, on a virtual clock: connects, recorded states
// and modes, listeners, reconnects after failures, battery devices on demand.
#include <gtest/gtest.h>

#include "desktop/core/AppSession.h"
#include "desktop/core/DioManager.h"
#include "desktop/core/Log.h"
#include "desktop/core/NimbrelP2p.h"
#include "desktop/core/device_utils.h"
#include "desktop/core/testing/FakePlugin.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Dispatch.h"

namespace nimbrel {
namespace {

using testing::FakePlugin;
using namespace std::chrono_literals;

// Nothing listens on the discard port of loopback: requests there fail at once.
constexpr const char* kDeadService = "https://127.0.0.1:9/svc";

// One row of the device table that useDevices() spreads over the session's four lists. An
// onlineStatus of "2" counts as online here and "1" does not. With stun false the stunServers key
// is left out of the config, and an unset vendorCode leaves its key out too, so both cases test an
// absent key and not a null one.
struct Device {
    std::string id;
    int64_t type;
    std::string onlineStatus = "2";
    bool stun = true;
    std::optional<std::string> vendorCode{};
};

// The fixture is itself a state listener, so each report lands in told. The virtual clock is a
// member and therefore already in force when SetUp runs; delays pass only when a case calls
// clock.advance().
class ConnectionManagerTest : public ::testing::Test, public DeviceStateListener {
  protected:
    void SetUp() override {
        plugin = FakePlugin::install();
        // As the client's entry point does.
        device_utils::install();
        // Both handlers capture this. TearDown has to replace them, or a later line would be
        // written into a destroyed fixture.
        setDebugLogSink([this](const std::string& line) { log.push_back(line); });
        setUnhandledErrorHandler([this](const std::string& e) { unhandled.push_back(e); });
        // The state and mode records outlive a fixture, so whatever an earlier case recorded has
        // to go before this one counts entries.
        device_utils::clearConnectionRecords();
        device_utils::addDeviceStateListener(this);
        NimbrelP2p::registerMsgCallback(device_utils::msgCallback());
        // Init has to be answered before the binding subscribes to the plugin's events. The drain
        // after p2pInit lets that happen, so a case can emit at once.
        plugin->answer("APP_init", 0);
        NimbrelP2p::p2pInit();
        drain();
        // AO-1 and AO-2 are online always-on cameras. Each other row differs in one respect that
        // matters: OFF is not online, BAT and BELL have the battery types 4 and 5, and NOSTUN has
        // no stunServers.
        useDevices({{"AO-1", 1},
                    {"AO-2", 2},
                    {"OFF", 1, "1"},
                    {"BAT", 4, "2", true, "GTV"},
                    {"BELL", 5},
                    {"NOSTUN", 3, "2", false}});
        // Forgets APP_init and whatever else the setup sent, so that cases can compare the whole
        // call list.
        plugin->clearCalls();
    }

    void TearDown() override {
        device_utils::removeDeviceStateListener(this);
        NimbrelP2p::unRegisterMsgCallback();
        // The requests a case started (a wake-up to a dead service) end before the log the
        // case gave the client goes.
        DioManager::getInstance().shutdown();
        // Runs what the shutdown left on the main queue while the session, the fake and the two
        // handlers still exist.
        drain();
        AppSession::resetAll();
        FakePlugin::uninstall();
        setDebugLogSink({});
        setUnhandledErrorHandler({});
    }

    void onStateChange(const std::string& deviceId, int64_t state) override {
        // A report of state 10 for AO-1 is kept as "AO-1=10", so one comparison checks device,
        // state and order.
        told.push_back(deviceId + "=" + std::to_string(state));
    }

    // Replaces all four session lists at once, with each device present in every list and in the
    // same order. The connection manager needs an entry in each of them to connect, so a case that
    // wants a gap has to add it afterwards.
    static void useDevices(const std::vector<Device>& devices) {
        std::vector<ConDevices> con;
        std::vector<DevGenerals> gen;
        std::vector<DeviceConfig> configs;
        std::vector<std::shared_ptr<DeviceInfo>> infos;
        for (const Device& d : devices) {
            // The parse result is dereferenced unchecked: these literals have to stay acceptable
            // to fromJson.
            con.push_back(*ConDevices::fromJson(Json{{"deviceId", d.id}, {"deviceType", d.type}}));
            Json general = {{"deviceId", d.id}, {"deviceType", d.type}, {"context", "{}"}};
            if (d.vendorCode) {
                general["vendorCode"] = *d.vendorCode;
            }
            gen.push_back(*DevGenerals::fromJson(general));
            // Both service addresses point at the dead port, so a wake-up request a case triggers
            // fails quickly and never leaves the machine.
            Json config = {{"deviceId", d.id},
                           {"gatewayUrl", kDeadService},
                           {"appKeepAliveUrl", kDeadService}};
            if (d.stun) {
                config["stunServers"] = "stun-" + d.id;
            }
            configs.push_back(*DeviceConfig::fromJson(config));
            // The access key is derived from the id, "ak-AO-1" for AO-1, which lets a case see
            // that a connect used the key of the right device.
            infos.push_back(std::make_shared<DeviceInfo>(
                *DeviceInfo::fromJson(Json{{"did", d.id},
                                           {"deviceId", d.id},
                                           {"deviceType", d.type},
                                           {"info",
                                            {{"base",
                                              {{"deviceId", d.id},
                                               {"onlineStatus", d.onlineStatus},
                                               {"accessKey", "ak-" + d.id},
                                               {"deviceMode", "M" + std::to_string(d.type)}}}}}})));
        }
        AppSession::conDevices = con;
        AppSession::devGenerals = gen;
        AppSession::deviceConfigs = configs;
        AppSession::deviceInfos = infos;
    }

    // Several passes, because a task may post a follow-up to the main queue. Time stands still
    // meanwhile: a delayed reconnect stays pending until the clock is advanced.
    static void drain() {
        for (int i = 0; i < 5; ++i) {
            platform::dispatch::drainMainQueue();
        }
    }

    // The argument maps of the APP_connect calls since the last clearCalls(), oldest first.
    std::vector<Json> connectArgs() const {
        std::vector<Json> out;
        for (const auto& call : plugin->callsOf("APP_connect")) {
            out.push_back(call.arguments);
        }
        return out;
    }

    // The clock has to be declared before scopedClock: members are built in this order and
    // destroyed in reverse, so the clock outlives its use as the current one.
    platform::ManualClock clock;
    platform::ScopedClock scopedClock{clock};
    std::shared_ptr<FakePlugin> plugin;
    std::vector<std::string> log;
    std::vector<std::string> unhandled;
    std::vector<std::string> told;
};

TEST_F(ConnectionManagerTest, ConnectDevicesConnectsEveryAlwaysOnCameraThatIsOnline) {
    device_utils::connectDevices();
    drain();
    std::vector<std::string> ids;
    for (const Json& args : connectArgs()) {
        ids.push_back(args["deviceId"]);
    }
    // OFF, BAT, BELL and NOSTUN are passed over, and the two that remain are connected in the
    // order of the session list.
    EXPECT_EQ(ids, (std::vector<std::string>{"AO-1", "AO-2"}));
    // Comparing the dumped text pins the order of the keys as well as their values, and that
    // localIp is sent as an empty text.
    EXPECT_EQ(
        connectArgs()[0].dump(),
        R"({"deviceId":"AO-1","stunServers":"stun-AO-1","accessKey":"ak-AO-1","localIp":""})");
    EXPECT_NE(std::find(log.begin(), log.end(), "p2p-connect: AO-1 stun-AO-1"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "p2p-connect-ret:  AO-1  0"), log.end());
    // NOSTUN is the source of this line: it is online and always on, but its attempt ends before
    // the plugin is called.
    EXPECT_NE(std::find(log.begin(), log.end(), "p2p-connect: no stunServers"), log.end());

    // A device missing from one of the lists ends its attempt with a log line.
    AppSession::conDevices->push_back(*ConDevices::fromJson(Json{{"deviceId", "GHOST"}}));
    plugin->clearCalls();
    // GHOST was added to conDevices alone, so the other three lookups have nothing for it.
    device_utils::_connect("GHOST");
    drain();
    EXPECT_TRUE(plugin->calls().empty());
    // rfind from position 0 is a prefix test; the rest of the line is left open.
    EXPECT_EQ(log.back().rfind("p2p-connect: ", 0), 0u);
}

TEST_F(ConnectionManagerTest, ConnectedReportRecordsStateAndModeTellsListenersAndAsksPreview) {
    int watched = 0;
    // The watcher sees changes of the state map itself, apart from the listener round that fills
    // told.
    const int watch = device_utils::cameraConnectStateMap().watch(
        [&watched](const std::string&, const std::optional<int64_t>&) { ++watched; });
    // Type 153 is the connection report: the first text is the state, here 10 for connected, and
    // the second is the mode.
    plugin->emitMessage("AO-1", 153, "10", "1");
    drain();
    // The watcher holds a reference to the local counter, so it has to go before the case ends.
    device_utils::cameraConnectStateMap().unwatch(watch);
    EXPECT_EQ(device_utils::cameraConnectStateMap().get("AO-1"), 10);
    EXPECT_EQ(device_utils::cameraConnectModeMap().at("AO-1"), 1);
    // One report makes one change in the map; a second write of the same state would show here.
    EXPECT_EQ(watched, 1);
    EXPECT_EQ(told, (std::vector<std::string>{"AO-1=10"}));
    EXPECT_EQ(plugin->methods(), (std::vector<std::string>{"sendEmptyCommand"}));
    EXPECT_EQ(plugin->calls()[0].arguments.dump(), R"({"deviceId":"AO-1","msgType":518})");

    // A later state keeps the recorded mode.
    plugin->emitMessage("AO-1", 153, "1", "0");
    drain();
    EXPECT_EQ(device_utils::cameraConnectStateMap().get("AO-1"), 1);
    EXPECT_EQ(device_utils::cameraConnectModeMap().at("AO-1"), 1);
    // Still only the first command: state 1 does not ask for a preview.
    EXPECT_EQ(plugin->methods().size(), 1u);
}

TEST_F(ConnectionManagerTest,
       FailureOfAnAlwaysOnCameraReconnectsOneHundredMillisecondsAfterTheDisconnect) {
    // Keeps the disconnect unanswered, which separates waiting for the answer from waiting for the
    // delay.
    plugin->hold("APP_disconnect");
    plugin->emitMessage("AO-2", 153, "4", "0");
    drain();
    EXPECT_EQ(told, (std::vector<std::string>{"AO-2=4"}));
    EXPECT_EQ(plugin->methods(), (std::vector<std::string>{"APP_disconnect"}));
    // Ten times the delay passes without a connect, so the 100 ms cannot have started with the
    // failure report.
    clock.advance(1s);
    drain();
    EXPECT_TRUE(plugin->callsOf("APP_connect").empty()) << "waits for the disconnect's answer";

    ASSERT_TRUE(plugin->release("APP_disconnect", 0));
    drain();
    // The delay is checked on both sides of its end: nothing at 99 ms, the connect at 99 + 1 = 100
    // ms.
    clock.advance(99ms);
    drain();
    EXPECT_TRUE(plugin->callsOf("APP_connect").empty());
    clock.advance(1ms);
    drain();
    EXPECT_EQ(plugin->methods(), (std::vector<std::string>{"APP_disconnect", "APP_connect"}));
    EXPECT_EQ(connectArgs()[0]["deviceId"], "AO-2");
}

TEST_F(ConnectionManagerTest, EveryFailureStateReconnectsAndOtherStatesOnlyRecord) {
    // A device, the state reported for it and the full list of plugin calls expected once the
    // reconnect delay has passed. State 4 on an always-on camera has its own case above.
    struct Case {
        const char* device;
        const char* state;
        std::vector<std::string> methods;
    } cases[] = {
        {"AO-1", "0", {"APP_disconnect", "APP_connect"}},
        {"AO-1", "2", {"APP_disconnect", "APP_connect"}},
        {"AO-1", "3", {"APP_disconnect", "APP_connect"}},
        {"AO-1", "5", {"APP_disconnect", "APP_connect"}},
        {"AO-1", "6", {"APP_disconnect", "APP_connect"}},
        {"AO-1", "1", {}},
        {"AO-1", "7", {}},
        {"BAT", "6", {"APP_disconnect"}},
        {"OFF", "4", {"APP_disconnect"}},
    };
    // AO-1 reconnects after a failure, while BAT (battery) and OFF (not online) are only
    // disconnected. States 1 and 7 cause no call at all.
    for (const auto& c : cases) {
        plugin->clearCalls();
        plugin->emitMessage(c.device, 153, c.state, "0");
        drain();
        // Exactly the reconnect delay. The drain before it is needed because the delay begins only
        // once the disconnect has been answered.
        clock.advance(100ms);
        drain();
        EXPECT_EQ(plugin->methods(), c.methods) << c.device << " " << c.state;
        // The state is recorded whether or not it leads to a reconnect.
        EXPECT_EQ(device_utils::cameraConnectStateMap().get(c.device), std::stoll(c.state));
    }
}

TEST_F(ConnectionManagerTest, MessagesThatAreNotConnectionReportsChangeNothing) {
    // Three ways to fall short of a report: no device id, another message type, and a state that
    // is not a number.
    plugin->emit("nimbrel_msg_callback", Json{{"nMsgType", 153}, {"pMsg", "10"}});
    plugin->emitMessage("AO-1", 279, "1");
    plugin->emitMessage("AO-1", 153, "ten", "0");
    drain();
    EXPECT_EQ(device_utils::cameraConnectStateMap().size(), 0u);
    EXPECT_TRUE(told.empty());
    EXPECT_TRUE(plugin->methods().empty());
    // Only the unreadable number is an error, and its text quotes the value. The other two
    // messages are passed over without one.
    ASSERT_EQ(unhandled.size(), 1u);
    EXPECT_NE(unhandled[0].find("ten"), std::string::npos);
    // An absent state reads as 0, a failure.
    plugin->emit("nimbrel_msg_callback", Json{{"pSN", "AO-1"}, {"nMsgType", 153}});
    drain();
    EXPECT_EQ(device_utils::cameraConnectStateMap().get("AO-1"), 0);
}

TEST_F(ConnectionManagerTest, BatteryDevicesConnectOnDemandOnly) {
    // For an always-on camera connect and disconnect report success without touching the plugin,
    // and so does an empty id. Callers need not ask for the device type first.
    EXPECT_TRUE(device_utils::connect("AO-1"));
    EXPECT_TRUE(device_utils::disconnect("AO-1"));
    EXPECT_TRUE(device_utils::disconnect(""));
    drain();
    EXPECT_TRUE(plugin->methods().empty());

    EXPECT_TRUE(device_utils::connect("BAT"));
    // Checked without a drain in between: the call reaches the plugin inside connect().
    EXPECT_EQ(plugin->methods(), (std::vector<std::string>{"APP_connect"})) << "at once";
    EXPECT_EQ(connectArgs()[0]["accessKey"], "ak-BAT");
    EXPECT_TRUE(device_utils::disconnect("BAT"));
    EXPECT_EQ(plugin->methods(), (std::vector<std::string>{"APP_connect", "APP_disconnect"}));

    // Missing data fails through the unhandled-error handler.
    EXPECT_FALSE(device_utils::connect("NOT-THERE"));
    EXPECT_FALSE(device_utils::disconnect("NOT-THERE"));
    // One error for each of the two failed calls.
    EXPECT_EQ(unhandled.size(), 2u);
    drain();
}

TEST_F(ConnectionManagerTest, ListenersRemovedDuringARoundHearNothingMore) {
    // Takes another listener off the list while the list is being walked.
    struct Remover : DeviceStateListener {
        DeviceStateListener* other = nullptr;
        int heard = 0;
        void onStateChange(const std::string&, int64_t) override {
            ++heard;
            device_utils::removeDeviceStateListener(other);
        }
    } remover;
    // Listeners are told in the order they were added. The fixture was added in SetUp, so it is
    // taken off and put back behind the remover; otherwise it would have heard the state before
    // its removal.
    device_utils::removeDeviceStateListener(this);
    remover.other = this;
    device_utils::addDeviceStateListener(&remover);
    device_utils::addDeviceStateListener(this);
    plugin->emitMessage("AO-1", 153, "1", "0");
    drain();
    // The remover is a local object, so it must leave the list before it goes out of scope.
    device_utils::removeDeviceStateListener(&remover);
    EXPECT_EQ(remover.heard, 1);
    EXPECT_TRUE(told.empty());
}

TEST_F(ConnectionManagerTest, StatesAndModesAreClearedAtSignOutAndAtPluginStart) {
    plugin->emitMessage("AO-1", 153, "10", "1");
    drain();
    ASSERT_EQ(device_utils::cameraConnectStateMap().get("AO-1"), 10);
    NimbrelP2p::unRegisterMsgCallback();
    NimbrelP2p::p2pUnInit();
    // There is no drain before these checks: the records are gone as soon as the calls return.
    EXPECT_EQ(device_utils::cameraConnectStateMap().size(), 0u);
    EXPECT_TRUE(device_utils::cameraConnectModeMap().empty());

    NimbrelP2p::registerMsgCallback(device_utils::msgCallback());
    NimbrelP2p::p2pInit();
    drain();
    plugin->emitMessage("AO-2", 153, "10", "0");
    drain();
    // Planted by hand beside the recorded AO-2, so that both maps have something to lose at the
    // next start.
    device_utils::cameraConnectModeMap()["STALE"] = 1;
    NimbrelP2p::p2pInit();
    // Cleared by the call itself, before the answer to APP_init is processed. Clearing later could
    // wipe reports of the new run.
    EXPECT_TRUE(device_utils::cameraConnectModeMap().empty());
    EXPECT_FALSE(device_utils::cameraConnectStateMap().contains("AO-2"));
    drain();
}

}  // namespace
}  // namespace nimbrel
