// The facade's synchronous queries over one device-list fixture decoded by the real records:
// record, state, quality, capability and configuration answers, their defaults for missing
// data, and the local updates (copy, change, replace).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FacadeTestSupport.h"
#include "macos/support/AppVariable.h"
#include "macos/support/CameraUtils.h"

namespace {

using facadetest::loadCameras;
using facadetest::readFixture;

// The show overloads turn every kind of answer into text, so one table can mix return types.
// Quotes keep a stored empty text, shown as '', apart from a missing one, shown as nothing.
std::string show(const std::optional<std::string>& text) {
    return text ? "'" + *text + "'" : "nothing";
}
std::string show(const std::string& text) {
    return "'" + text + "'";
}
std::string show(bool value) {
    return value ? "true" : "false";
}
std::string show(std::int64_t value) {
    return std::to_string(value);
}
// Needed beside the 64-bit overload: an int converts equally well to bool and to a 64-bit integer,
// so without an exact match the call would be ambiguous.
std::string show(int value) {
    return std::to_string(value);
}
// Items are joined without quotes, so one camera id reads [bat] and an empty list reads []. A
// length above 1 means something already follows the bracket and a comma is due.
std::string show(const std::vector<std::string>& list) {
    std::string out = "[";
    for (const auto& item : list) {
        out += (out.size() > 1 ? "," : "") + item;
    }
    return out + "]";
}
// A missing list reads nothing, while a list without entries reads []. Only number and quality are
// printed, so the other fields of an entry have to be checked through their own lookups.
std::string show(const std::optional<std::vector<QualityModel>>& list) {
    if (!list) {
        return "nothing";
    }
    std::string out = "[";
    for (const auto& q : *list) {
        out += (out.size() > 1 ? "," : "") + q.number + ":" + q.quality;
    }
    return out + "]";
}

class FacadeQueriesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registry = DevicesManager::make(std::make_shared<facadetest::ScriptedDeviceCloud>());
        // The records' own rules (online state of SIM cameras) ask the installed registry.
        DevicesManager::setSharedInstance(registry);
        loadCameras(*registry, readFixture("cameras.json"));
        facade = std::make_shared<PlayViewDataManager>(registry);
        // The selected camera lives in a shared object that outlasts the test, so it is cleared
        // here and again in TearDown. The rows that expect answers without a selection depend on
        // this.
        AppVariable::sharedInstance().setCurrentCameraId(std::nullopt);
    }
    void TearDown() override {
        AppVariable::sharedInstance().setCurrentCameraId(std::nullopt);
        DevicesManager::setSharedInstance(nullptr);
    }

    // One table row: a label for the failure message, the query to run, and the answer as show
    // prints it.
    struct Case {
        const char* what;
        std::function<std::string(PlayViewDataManager&)> ask;
        std::string expected;
    };
    // Uses EXPECT, so one wrong row does not hide the rows after it.
    void check(const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            EXPECT_EQ(c.ask(*facade), c.expected) << c.what;
        }
    }

    std::shared_ptr<DevicesManager> registry;
    std::shared_ptr<PlayViewDataManager> facade;
};

// The expression is pasted behind "f.", so it must begin with a member of the facade, and its
// return type picks the show overload. The lambda captures nothing and gets the facade from check.
// Commas between a query's arguments are harmless because they sit inside parentheses.
#define ASK(expr) [](PlayViewDataManager& f) { return show(f.expr); }

// "full" has a record, "pending" is listed but has none yet, and "nobody" is unknown. Defaults
// depend on which part is missing: the light mode is '0' when the record lacks it but nothing when
// there is no record, while the time zone falls back to '480' in both cases. A time zone stored as
// empty text counts as present and is returned as it is.
TEST_F(FacadeQueriesTest, RecordQueriesAndTheirDefaults) {
    check({
        {"name", ASK(getCameraName("full")), "'Porch'"},
        {"name before the record arrived", ASK(getCameraName("pending")), "'Not yet'"},
        {"name unknown", ASK(getCameraName("nobody")), "nothing"},
        {"access key", ASK(getCameraAccessKey("full")), "'key-full'"},
        {"access key without record", ASK(getCameraAccessKey("pending")), "nothing"},
        {"light mode", ASK(getCameraLightMode("full")), "'2'"},
        {"light mode absent in reply", ASK(getCameraLightMode("offline")), "'0'"},
        {"light mode unknown", ASK(getCameraLightMode("nobody")), "nothing"},
        {"local ip", ASK(getCameraLocalNetwork("full")), "'192.168.1.20'"},
        {"local ip missing part", ASK(getCameraLocalNetwork("offline")), "nothing"},
        {"probe", ASK(getCameraLocalDirectProbeUrl("full")), "'http://192.168.1.20/probe'"},
        {"wan ip", ASK(getCameraWanIP("full")), "'203.0.113.7'"},
        {"wan ip unknown", ASK(getCameraWanIP("nobody")), "nothing"},
        {"tz stored empty", ASK(getCameraTzvalue("full")), "''"},
        {"tz without time config", ASK(getCameraTzvalue("offline")), "'480'"},
        {"tz unknown", ASK(getCameraTzvalue("nobody")), "'480'"},
    });
    // Must follow the table, because asking about the unknown id is what added the entry. Finding
    // an id in this dictionary therefore does not prove that the camera exists.
    EXPECT_TRUE(registry->cameraInfomationDic().count("nobody")) << "an empty aggregate is kept";
    EXPECT_FALSE(facade->quadGroups()) << "no groups before the first list load";
}

// cameraIsOnline and CameraIsOnline differ only in the first letter: the first gives the computed
// status, the second the raw one. Raw 3 is computed as 1, and an unauthorised SIM camera with raw
// 2 is also computed as 1. Low power includes level 20 but not 21, while the PTZ limit still
// includes 30. Charging overrides both limits, so level 5 on the charger is not low. A missing
// record counts as low power. Types 3 and 6 are battery cameras here, types 4 and 8 are not.
TEST_F(FacadeQueriesTest, StateTypePowerAndPlan) {
    check({
        {"ok loaded", ASK(cameraStatusIsOK("full")), "true"},
        {"ok load failed", ASK(cameraStatusIsOK("failed")), "false"},
        {"bad load failed", ASK(cameraStatusIsBad("failed")), "true"},
        {"bad not loaded", ASK(cameraStatusIsBad("pending")), "true"},
        {"bad unknown", ASK(cameraStatusIsBad("nobody")), "true"},
        {"computed status online", ASK(cameraIsOnline("full")), "2"},
        {"computed status of raw 3", ASK(cameraIsOnline("offline")), "1"},
        {"raw status 3", ASK(CameraIsOnline("offline")), "3"},
        {"unauthorised SIM computed offline", ASK(cameraIsOnline("sim")), "1"},
        {"unauthorised SIM raw", ASK(CameraIsOnline("sim")), "2"},
        {"status unknown", ASK(cameraIsOnline("nobody")), "1"},
        {"raw status unknown", ASK(CameraIsOnline("nobody")), "1"},
        {"SIM unauthorised", ASK(SimCardCameraIsUnauthorized("sim")), "true"},
        {"SIM unknown", ASK(SimCardCameraIsUnauthorized("nobody")), "false"},
        {"type 6", ASK(cameraType("orphan")), "'6'"},
        {"type 8", ASK(cameraType("station")), "'8'"},
        {"type 2", ASK(cameraType("failed")), "'2'"},
        {"type unknown", ASK(cameraType("nobody")), "'1'"},
        {"battery 6", ASK(DeviceIsBatteryCam("orphan")), "true"},
        {"battery 3", ASK(DeviceIsBatteryCam("bat")), "true"},
        {"battery 8", ASK(DeviceIsBatteryCam("station")), "false"},
        {"battery 4 is woken, not a station camera", ASK(DeviceIsBatteryCam("offline")), "false"},
        {"wifi", ASK(DeviceWifiSignal("full")), "70"},
        {"wifi unknown", ASK(DeviceWifiSignal("nobody")), "0"},
        {"low power 20", ASK(CameraIsLowPower("full")), "true"},
        {"low power 21", ASK(CameraIsLowPower("offline")), "false"},
        {"ptz low power 21", ASK(CameraPTZIsLowPower("offline")), "true"},
        {"ptz low power 30", ASK(CameraPTZIsLowPower("bat")), "true"},
        {"charging level 5", ASK(CameraIsLowPower("sim")), "false"},
        {"charging ptz", ASK(CameraPTZIsLowPower("sim")), "false"},
        {"low power without record", ASK(CameraIsLowPower("pending")), "true"},
        {"ptz low power unknown", ASK(CameraPTZIsLowPower("nobody")), "true"},
        {"plan valid", ASK(CameraPlanIsVaild("full")), "true"},
        {"plan same answer", ASK(DevicePlanIsValid("full")), "true"},
        {"plan ended", ASK(CameraPlanIsVaild("offline")), "false"},
        {"ai plan valid level 5", ASK(isInValidAiPlan("full")), "true"},
        {"ai plan ended", ASK(isInValidAiPlan("offline")), "false"},
        {"plan unknown", ASK(isInValidAiPlan("nobody")), "false"},
        {"current plan without selection", ASK(currentCameraPlanIsVaild()), "false"},
        {"keep days with a blank", ASK(getCloudPlanKeepDays("full")), "0"},
        {"keep days", ASK(getCloudPlanKeepDays("offline")), "30"},
        {"sims with empty config", ASK(simsCounts("full")), "0"},
        {"sims unknown", ASK(simsCounts("nobody")), "0"},
        {"gateway slaves", ASK(GateWaySubDevices("station")), "[bat]"},
        {"gateway unknown", ASK(GateWaySubDevices("nobody")), "[]"},
    });
    // Selected only after the table, since one of its rows expects false while no camera is
    // selected.
    AppVariable::sharedInstance().setCurrentCameraId("full");
    EXPECT_TRUE(facade->currentCameraPlanIsVaild());
}

// There is room when the device count is strictly below the limit: 2 of 3 leaves room, 3 of 3 does
// not. Absent devices count as 0, so 0 of 3 has room. An absent limit behaves like 0, and 0 of 0
// has none.
TEST_F(FacadeQueriesTest, AnOrderHasRoomWhenItServesFewerDevicesThanItsLimit) {
    struct Row {
        const char* json;
        bool room;
    } rows[] = {
        {R"({"limitDevices":3,"devices":[{},{},{}]})", false},
        {R"({"limitDevices":3,"devices":[{},{}]})", true},
        {R"({"limitDevices":3})", true},
        {R"({"devices":[]})", false},
    };
    for (const auto& row : rows) {
        // The parse result is dereferenced directly, so a row added here must hold valid JSON.
        const auto order = facadetest::decode<OrderModel>(*platform::parse(row.json));
        EXPECT_EQ(PlayViewDataManager::cloudPlanHaveAvailableDevice(order), row.room) << row.json;
    }
}

// Qualities are stored as one text, with commas between entries and colons between fields.
// "0:HD:High:2,1:SD:Low:1" lists as [0:HD,1:SD], entry 1 has the show name 'Low' and entry 0 the
// interpolation '2'. Entries with two or four fields are accepted, one with three is skipped. The
// ordinary default is the last number, here '1', and the quad-screen default is the first, '0'. An
// empty list has no default, and a camera without a record counts as having one stream.
TEST_F(FacadeQueriesTest, QualityListsDefaultsAndLookups) {
    check({
        {"list", ASK(getCameraReslutionArray("full")), "[0:HD,1:SD]"},
        {"three-field entry skipped", ASK(getCameraReslutionArray("offline")), "[1:SD]"},
        {"absent qualities", ASK(getCameraReslutionArray("bat")), "[]"},
        {"no capability", ASK(getCameraReslutionArray("pending")), "nothing"},
        {"second lens trimmed", ASK(getDualLensCameraReslutionArray("full")), "[0:HD]"},
        {"second lens same answer", ASK(CameraLvsQualitiesArr("full")), "[0:HD]"},
        {"default is the last", ASK(getDefaultCameraReslutionNum("full")), "'1'"},
        {"quad default is the first", ASK(getQuadScreenDefaultCameraReslutionNum("full")), "'0'"},
        {"one entry defaults", ASK(getDefaultCameraReslutionNum("offline")), "'1'"},
        {"empty list default", ASK(getDefaultCameraReslutionNum("bat")), "nothing"},
        {"unknown default", ASK(getQuadScreenDefaultCameraReslutionNum("nobody")), "nothing"},
        {"two streams", ASK(cameraOnlyHaveOneStream("full")), "false"},
        {"one stream", ASK(cameraOnlyHaveOneStream("offline")), "true"},
        {"no record one stream", ASK(cameraOnlyHaveOneStream("nobody")), "true"},
        {"show name", ASK(getCameraResolutionNameValue("full", "1")), "'Low'"},
        {"interpolation", ASK(getCameraInterpolationValue("full", "0")), "'2'"},
        {"two-field entry has no show name", ASK(getCameraResolutionNameValue("offline", "1")),
         "''"},
        {"no such number", ASK(getCameraResolutionNameValue("full", "7")), "''"},
        {"unknown lookup", ASK(getCameraInterpolationValue("nobody", "0")), "''"},
    });
}

TEST_F(FacadeQueriesTest, ReplacingTheQualityListReplacesTheRecordNotTheSnapshotAReaderHolds) {
    // Holding this pointer keeps the old record alive through the update, as a reader on another
    // thread would.
    const auto before = registry->cameraInfo("full");
    EXPECT_EQ(show(facade->updateCameraReslutionArray("full", "2:HD,3:SD")), "[2:HD,3:SD]");
    EXPECT_EQ(facade->getDefaultCameraReslutionNum("full"), "3");
    EXPECT_EQ(before->capability->qualities, "0:HD:High:2,1:SD:Low:1") << "held snapshot unchanged";
    // Different pointers prove that a new record was put in place instead of the shared one being
    // edited.
    EXPECT_NE(before, registry->cameraInfo("full"));

    // With no record to copy, the update returns nothing and leaves the camera without one.
    EXPECT_FALSE(facade->updateCameraReslutionArray("pending", "2:HD"));
    EXPECT_FALSE(facade->updateCameraReslutionArray("nobody", "2:HD"));
    EXPECT_FALSE(registry->cameraInfo("nobody")) << "no record is created";
}

// A non-empty inside list decides the AI answers alone: "full" has vehicle there, so humanoid is
// false. Without one, humanoid falls back to another source but pet does not. Flags are compared
// as exact text, so "01" and a "1" with a blank are both off. Dual screen accepts 121 and 222, but
// only 222 means real lenses. Duplex 2 is passed on, while 3 becomes 0. A stored empty feeding
// limit is kept and an absent one becomes '5'. The speaker is on by default within a record, yet
// off for an unknown camera.
TEST_F(FacadeQueriesTest, CapabilityPredicates) {
    check({
        {"ptz text", ASK(cameraIsSupportPtz("full")), "'1'"},
        {"ptz unknown", ASK(cameraIsSupportPtz("nobody")), "nothing"},
        {"dual lens", ASK(cameraIsSupportdualLens("full")), "true"},
        {"dual screen 121", ASK(cameraIsSupportdualScreen("full")), "true"},
        {"real lens 121", ASK(cameraIsSupportdualScreen_realLens("full")), "false"},
        {"dual screen 222", ASK(cameraIsSupportdualScreen("offline")), "true"},
        {"real lens 222", ASK(cameraIsSupportdualScreen_realLens("offline")), "true"},
        {"dual screen absent", ASK(cameraIsSupportdualScreen("sim")), "false"},
        {"humanoid not in a non-empty inside list",
         ASK(cameraIsSupportHardWareAIcapability_Humanoid("full")), "false"},
        {"vehicle inside", ASK(cameraIsSupportHardWareAIcapability_Vehicle("full")), "true"},
        {"any inside", ASK(cameraIsSupportHardWareAIcapability("full")), "true"},
        {"humanoid falls back", ASK(cameraIsSupportHardWareAIcapability_Humanoid("sim")), "true"},
        {"pet does not fall back", ASK(cameraIsSupportHardWareAIcapability_Pet("sim")), "false"},
        {"any through fallback", ASK(cameraIsSupportHardWareAIcapability("sim")), "true"},
        {"priv within private", ASK(cameraIsSupporSDP2PMode("full")), "true"},
        {"vendor", ASK(cameraVenderCode("full")), "'VC'"},
        {"vendor unknown", ASK(cameraVenderCode("nobody")), "''"},
        {"cognitive", ASK(cameraCognitiveTypes("full")), "'humanoid'"},
        {"feeding limit stored empty", ASK(FeedingTimingLimit("full")), "''"},
        {"feeding limit absent", ASK(FeedingTimingLimit("offline")), "'5'"},
        {"feeding limit unknown", ASK(FeedingTimingLimit("nobody")), "'5'"},
        {"priv live 1", ASK(cameraIsSupportPrivLiveStream("full")), "true"},
        {"white light 01", ASK(cameraIsSupportWhiteLightCtrl("full")), "false"},
        {"optical zoom blank 1", ASK(cameraIsSupportOpticalZoom("full")), "false"},
        {"duplex 2", ASK(cameraIsSupportDuplexVoice("full")), "2"},
        {"duplex 3", ASK(cameraIsSupportDuplexVoice("offline")), "0"},
        {"duplex unknown", ASK(cameraIsSupportDuplexVoice("nobody")), "0"},
        {"sims 1", ASK(cameraIsSupportSimCard("sim")), "true"},
        {"sims 0", ASK(cameraIsSupportSimCard("full")), "false"},
        {"screen -1", ASK(cameraIsSupportScreen("full")), "false"},
        {"live mute 1", ASK(appDefaultLiveStreamMute("full")), "true"},
        {"playback mute absent", ASK(appDefaultPlaybackMute("full")), "false"},
        {"private base via timed hibernate", ASK(cameraIsSupportPrivateBase("full")), "true"},
        {"microphone off", ASK(cameraIsSupportMicrophone("full")), "false"},
        {"speaker defaults on in the record", ASK(cameraIsSupportSpeaker("full")), "true"},
        {"speaker unknown", ASK(cameraIsSupportSpeaker("nobody")), "false"},
        {"floodlight unknown", ASK(cameraIsSupportFloodlight("nobody")), "false"},
    });
}

// A battery camera's card answers come from its station: "bat" reports the station's '2', and
// "orphan", having no station, reports nothing. The schedule counts as on when a single policy
// holds 2, which stands for both picks, and as off when both policies are off. Brightness is
// handed on without clamping, so -5 stays -5. Food counts as present at 100 but empty at 99, and
// an unknown camera counts as empty.
TEST_F(FacadeQueriesTest, ConfigurationStates) {
    check({
        {"siren on", ASK(cameraAlarmWhistleIsOn("full")), "true"},
        {"siren off", ASK(cameraAlarmWhistleIsOn("offline")), "false"},
        {"siren auto on", ASK(cameraAlarmWhistlePIRIsOn("full")), "true"},
        {"siren without auto", ASK(cameraAlarmWhistlePIRIsOn("offline")), "false"},
        {"floodlight off", ASK(cameraFloodlightIsOn("full")), "false"},
        {"floodlight on", ASK(cameraFloodlightIsOn("offline")), "true"},
        {"floodlight auto", ASK(cameraFloodlightAutoIsOn("offline")), "true"},
        {"single policy 2 is both picks", ASK(cameraFloodlightTimeIsOn("full")), "true"},
        {"both policies off", ASK(cameraFloodlightTimeIsOn("offline")), "false"},
        {"schedule unknown", ASK(cameraFloodlightTimeIsOn("nobody")), "false"},
        {"brightness -5", ASK(cameraFloodlightBrightness("full")), "-5"},
        {"brightness 75", ASK(cameraFloodlightBrightness("offline")), "75"},
        {"brightness unknown", ASK(cameraFloodlightBrightness("nobody")), "0"},
        {"food 100", ASK(foodIsEmpty("full")), "false"},
        {"food 99", ASK(foodIsEmpty("offline")), "true"},
        {"food unknown", ASK(foodIsEmpty("nobody")), "true"},
        {"privacy on", ASK(cameraPrivateAeraIsEnable("full")), "true"},
        {"privacy unknown", ASK(cameraPrivateAeraIsEnable("nobody")), "false"},
        {"card status", ASK(CameraTFStatus("full")), "'1'"},
        {"battery camera reads its station's card", ASK(CameraTFStatus("bat")), "'2'"},
        {"battery camera's card kinds from its station", ASK(TFEnableStatus("bat")),
         "'station-tf'"},
        {"card kinds", ASK(TFEnableStatus("full")), "'tf'"},
        {"battery camera without a station", ASK(CameraTFStatus("orphan")), "nothing"},
        {"current card without selection", ASK(currentCameraTFStatus()), "nothing"},
        {"current upnp without selection", ASK(currentCameraIsSupportUPNP()), "nothing"},
        {"upnp", ASK(cameraIsSupportUPNP("full")), "'1'"},
    });
    EXPECT_FALSE(facade->getCurrentAngleList());
    // From here the current-camera queries answer for "full" and must match the rows above that
    // name it directly.
    AppVariable::sharedInstance().setCurrentCameraId("full");
    // An assertion that stops the test, because the next line dereferences the list.
    ASSERT_TRUE(facade->getCurrentAngleList());
    EXPECT_EQ(facade->getCurrentAngleList()->at(0).name, "Gate");
    EXPECT_EQ(facade->currentCameraTFStatus(), "1");
    EXPECT_EQ(facade->currentCameraIsSupportUPNP(), "1");
}

TEST_F(FacadeQueriesTest, LocalUpdatesReplaceTheRecordAndNeverCreateAMember) {
    const auto before = registry->cameraInfo("full");
    // The text is stored as given and only the exact "on" reads as on. The siren was on before, so
    // reading off now shows that "ON" really was written.
    facade->cameraAlarmWhistleupdate("full", "ON");
    EXPECT_FALSE(facade->cameraAlarmWhistleIsOn("full")) << "case-sensitive";
    facade->cameraAlarmWhistleupdate("full", "on");
    EXPECT_TRUE(facade->cameraAlarmWhistleIsOn("full"));
    facade->cameraAlarmWhistlePIRUpdate("full", "0");
    EXPECT_FALSE(facade->cameraAlarmWhistlePIRIsOn("full"));
    EXPECT_EQ(before->sirenConfig->autoPolicy->enable, "1")
        << "the snapshot a reader held is unchanged";

    // "offline" has a siren configuration but no automatic policy inside it. The update changes a
    // policy that exists and otherwise does nothing, so the member must still be absent
    // afterwards.
    facade->cameraAlarmWhistlePIRUpdate("offline", "1");
    EXPECT_FALSE(facade->cameraAlarmWhistlePIRIsOn("offline")) << "no policy is created";
    EXPECT_FALSE(registry->cameraInfo("offline")->sirenConfig->autoPolicy);

    facade->cameraPrivateAeraIsEnableUpdate("full", false);
    EXPECT_FALSE(facade->cameraPrivateAeraIsEnable("full"));
    // The same rule one level up: here the whole configuration is missing, for privacy on
    // "offline" and for the siren on "sim", and an update must not bring it into being.
    facade->cameraPrivateAeraIsEnableUpdate("offline", true);
    EXPECT_FALSE(registry->cameraInfo("offline")->privateRegionConfig);
    facade->cameraAlarmWhistleupdate("sim", "on");
    EXPECT_FALSE(registry->cameraInfo("sim")->sirenConfig);
}

// A battery camera of one's own gets its live servers from its station, the first in list order
// that names it. A shared camera asks its own servers, although its general record does name a
// master station. When no station is found the parent id is empty text, not a missing value, so
// callers have to test for emptiness.
TEST_F(FacadeQueriesTest, LiveServersAndStationOfBatteryCameras) {
    check({
        {"own camera's servers", ASK(getP2PServerUrl("full")), "'stun-full'"},
        {"station camera asks its first listing station", ASK(getP2PServerUrl("bat")),
         "'stun-station'"},
        {"shared camera asks its own", ASK(getP2PServerUrl("shared-bat")), "'stun-shared'"},
        {"no station: the empty id's summary", ASK(getP2PServerUrl("orphan")), "nothing"},
        {"first station in list order", ASK(getBatteryParentDId("bat")), "'station'"},
        {"shared: the general record's master", ASK(getBatteryParentDId("shared-bat")),
         "'their-station'"},
        {"none", ASK(getBatteryParentDId("orphan")), "''"},
        {"no list record", ASK(getBatteryParentDId("nobody")), "''"},
    });
}

TEST(FacadeWeekdays, TextsInWeekOrderFromTheProgramsStringsTable) {
    // The expected texts come from this table, so the test stops here if it cannot be loaded.
    ASSERT_TRUE(
        loadLocalizedStringsTable(std::string(ZQ_SOURCE_DIR) + "/macos/resources/strings/en.json"));
    const std::string mon = "Mon", tue = "Tue", sun = "Sun", every = "Every day";
    // "1" is Monday and "7" is Sunday, and the output follows the week, not the input: 7 then 1
    // gives "Mon Sun". Seven valid entries give "Every day" even when they repeat one day. In
    // shorter lists repeats collapse and unknown values are dropped, so 2, 2, x gives just "Tue",
    // and 0 with 8 gives empty text.
    struct Row {
        std::vector<std::string> days;
        std::string text;
    } rows[] = {
        {{"3", "1", "2", "7", "5", "4", "6"}, every},
        {{"1", "1", "1", "1", "1", "1", "1"}, every},
        {{}, ""},
        {{"7", "1"}, mon + " " + sun},
        {{"2"}, tue},
        {{"0", "8"}, ""},
        {{"2", "2", "x"}, tue},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PlayViewDataManager::getWeekdaysText(row.days), row.text) << show(row.days);
    }
}

}  // namespace
