// The refresh chain against a cloud the test answers by hand: what each stage stores, what it
// requests, the order of the caller's reports, failures, and the drop of stale replies.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RegistryTestSupport.h"
#include "macos/net/NetAPI.h"
#include "macos/registry/DevicesManager.h"
#include "macos/registry/RegistryLinks.h"
#include "macos/session/AppUtils.h"
#include "macos/session/StartUpModel.h"
#include "macos/support/AppVariable.h"
#include "platform/dispatch/Dispatch.h"

namespace {

using registry_test::record;
using registry_test::Reports;
using registry_test::ScriptedCloud;
using Ids = std::vector<std::string>;
using platform::Json;

// Two configuration regions: "r1" and "r2".
constexpr const char* kR1 = "https://sdc-r1.test/api";
constexpr const char* kR2 = "https://sdc-r2.test/api";

// Builds one member of a JSON object, without a comma or braces around it; the caller supplies
// those. The strings are raw, so the backslashes reach the JSON text and escape the inner quotes:
// "r1" gives "context":"{\"config\":{\"sdcName\":\"r1\"}}".
std::string context(const char* region) {
    return std::string(R"("context":"{\"config\":{\"sdcName\":\")") + region + R"(\"}}")";
}

class RefreshChainTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto startUp = std::make_shared<StartUpModel>();
        startUp->multiSdc.emplace();
        for (auto [name, url] : {std::pair{"r1", kR1}, std::pair{"r2", kR2}}) {
            MultiSdcModel region;
            region.name = name;
            region.appUrl = url;
            startUp->multiSdc->push_back(region);
        }
        AppVariable::sharedInstance().setStartUpModel(startUp);
        installCameraListLink(cameras);
        installQuadGroupsLink(groups);
        // Records each change as "+Name" for a subscription and "-Name" for its removal, so that
        // one vector shows both the set and the order. The lambda captures the fixture, so
        // TearDown has to remove it before the fixture is destroyed.
        AppUtils::setTopicTransport([this](SubscribeTopicName topic, bool subscribe) {
            topics.push_back((subscribe ? "+" : "-") + std::string(rawValue(topic)));
        });
    }
    // All four settings live outside the fixture and would otherwise reach into the next test.
    void TearDown() override {
        AppVariable::sharedInstance().setStartUpModel(nullptr);
        installCameraListLink(nullptr);
        installQuadGroupsLink(nullptr);
        AppUtils::setTopicTransport(nullptr);
    }

    // Answers the oldest pending device-list request.
    void answerList(const std::string& json) {
        // A failed ASSERT leaves this helper alone; the test itself continues with the failure
        // recorded. The call is taken out of the queue before its callback runs, so the next
        // answerList meets the next request.
        ASSERT_FALSE(cloud->lists.empty());
        auto call = std::move(cloud->lists.front());
        cloud->lists.pop_front();
        call.done(record<DevicesModel>(json), std::nullopt);
    }
    // Unlike lists, an answered configuration request stays in place. Indexes therefore keep
    // counting through a test: the first request of a second refresh is found at index 1 when the
    // first refresh made one.
    void answerConfig(size_t index, const std::string& json) {
        ASSERT_LT(index, cloud->configs.size());
        cloud->configs[index].done(record<CamerasSummaryModel>(json), std::nullopt);
    }
    void answerInfos(size_t index, const std::string& json) {
        ASSERT_LT(index, cloud->infos.size());
        cloud->infos[index].done(record<CamerasModel>(json), std::nullopt);
    }
    // Finds the first request to a host, since the order of the requests is not something to rely
    // on. If there is none, the failure is recorded and the size is returned, which answerConfig
    // then rejects by its own bound check. When two refreshes ask the same host, this finds the
    // older request; such tests pass the index directly.
    size_t configTo(const std::string& host) {
        for (size_t i = 0; i < cloud->configs.size(); ++i) {
            if (cloud->configs[i].host == host) {
                return i;
            }
        }
        ADD_FAILURE() << "no configuration request to " << host;
        return cloud->configs.size();
    }
    size_t infosTo(const std::string& host) {
        for (size_t i = 0; i < cloud->infos.size(); ++i) {
            if (cloud->infos[i].host == host) {
                return i;
            }
        }
        ADD_FAILURE() << "no device-record request to " << host;
        return cloud->infos.size();
    }

    std::shared_ptr<ScriptedCloud> cloud = std::make_shared<ScriptedCloud>();
    // Members are initialized in the order of their declaration, so cloud has to stand before the
    // registry that is built from it.
    std::shared_ptr<DevicesManager> registry = DevicesManager::make(cloud);
    std::shared_ptr<CameraListStandIn> cameras = std::make_shared<CameraListStandIn>();
    std::shared_ptr<QuadGroupsStandIn> groups = std::make_shared<QuadGroupsStandIn>();
    std::vector<std::string> topics;
    Reports reports;
};

// The account of the must-show scenario, in a shape the handwritten answers below follow:
// region r1 holds the own camera c1, the base station s1 with its station camera c3 and station
// doorbell c6, and the withdrawn share w; region r2 holds the shared camera c2 and the battery
// camera b4 whose configuration entry lacks emcUrl.
const char* kAccount = R"({
  "conDevices":[
    {"deviceId":"c1","deviceType":1,"conType":"0"},
    {"deviceId":"w","deviceType":1,"conType":"1","conStatus":"0"},
    {"deviceId":"s1","deviceType":8,"conType":"0"},
    {"deviceId":"c3","deviceType":3,"conType":"0"},
    {"deviceId":"c6","deviceType":6,"conType":"0"},
    {"deviceId":"c2","deviceType":1,"conType":"1","conStatus":"1"},
    {"deviceId":"b4","deviceType":4,"conType":"0"}],
  "devGenerals":[
    {"deviceId":"c1","deviceMode":"Q1",)"
                       R"("context":"{\"config\":{\"sdcName\":\"r1\"}}"},
    {"deviceId":"s1","deviceType":8,"slaves":["c3","c6"],)"
                       R"("context":"{\"config\":{\"sdcName\":\"r1\"}}"},
    {"deviceId":"c3","master":"s1",)"
                       R"("context":"{\"config\":{\"sdcName\":\"r1\"}}"},
    {"deviceId":"c6","master":"s1",)"
                       R"("context":"{\"config\":{\"sdcName\":\"r1\"}}"},
    {"deviceId":"w",)"
                       R"("context":"{\"config\":{\"sdcName\":\"r1\"}}"},
    {"deviceId":"c2","deviceMode":"W2",)"
                       R"("context":"{\"config\":{\"sdcName\":\"r2\"}}"},
    {"deviceId":"b4","deviceMode":"B4",)"
                       R"("context":"{\"config\":{\"sdcName\":\"r2\"}}"}],
  "devGroups":[{"groupid":"g1","name":"Front","dids":[{"slot":"1","did":"c1"}]}],
  "devPinners":["c2"]})";

// The region's reply for the base station and its sub-devices. s1 sends kind 3 to gw1 and kind 6
// to gw2, so its two sub-devices end up on different gateways. The addresses that c3 and c6 bring
// themselves are decoys: a request to ignored.test would mean that the station's entries had not
// been applied.
const char* kR1Reply = R"({"devices":[
  {"deviceId":"c1","gatewayUrl":"https://gw1.test/api","emcUrl":"https://emc1.test"},
  {"deviceId":"s1","gatewayUrl":"https://gw1.test/api","emcUrl":"https://emc1.test",
   "tunnelUrl":"tun","stunServers":"stun-s1",
   "subDevConfigs":{"3.appGatewayUrl":"https://gw1.test/api","6.appGatewayUrl":"https://gw2.test/api",
                    "appEmcUrl":"https://emc-sub.test"}},
  {"deviceId":"c3","gatewayUrl":"https://ignored.test","emcUrl":"https://emc1.test"},
  {"deviceId":"c6","gatewayUrl":"https://ignored.test","emcUrl":"https://emc1.test"}]})";

TEST_F(RefreshChainTest, FullRefreshStoresEachStageAndReportsInOrder) {
    registry->fetchCamerasList(reports.sink());
    ASSERT_EQ(cloud->lists.size(), 1u);
    answerList(kAccount);

    // The list stage: the withdrawn share at once, then the stored list.
    EXPECT_EQ(reports.seen, (Ids{"w", "FetchDeviceList"}));
    EXPECT_EQ(registry->devicesArray(), (Ids{"c1", "w", "s1", "c3", "c6", "c2", "b4"}));
    // devicesArray keeps the service's order; camerasArray drops the base station s1 and groups
    // the rest by kind. The station camera c3 leads, then come c1, w and c2 in list order, the
    // battery camera b4 and the doorbell c6.
    EXPECT_EQ(registry->camerasArray(), (Ids{"c3", "c1", "w", "c2", "b4", "c6"}));
    EXPECT_EQ(registry->sharedCamerasArray(), (Ids{"w", "c2"}));
    // The pinned c2 moves to the front of the home list.
    EXPECT_EQ(registry->homeListArray().front(), "c2");
    EXPECT_EQ(registry->cameraInfomation("w")->state(), DeviceState::LoadFailed);
    EXPECT_TRUE(registry->haveLoadDevicesListSuccess());
    EXPECT_EQ(cameras->loadCount(), 1);
    ASSERT_TRUE(groups->quadGroups());
    EXPECT_EQ(groups->quadGroups()->at(0).groupid, "g1");
    // The eight topics are all dropped before one of each pair is taken, so no subscription of an
    // earlier list survives. The choice follows the model codes and not the device kinds: Q1, W2
    // and B4 bring the indoor, outdoor and battery topics, while c6, a doorbell by kind but
    // without a model code, leaves DevNotDoorbell.
    EXPECT_EQ(topics,
              (Ids{"-DevHasInDoor", "-DevNotInDoor", "-DevHasOutdoor", "-DevNotOutdoor",
                   "-DevHasBattery", "-DevNotBattery", "-DevHasDoorbell", "-DevNotDoorbell",
                   "+DevHasInDoor", "+DevHasOutdoor", "+DevHasBattery", "+DevNotDoorbell"}));

    // One configuration request per region; the withdrawn share is in none.
    ASSERT_EQ(cloud->configs.size(), 2u);
    const size_t r1 = configTo(kR1), r2 = configTo(kR2);
    // Kinds travel as text, and the base station is asked for along with its sub-devices, because
    // its entry supplies their addresses.
    EXPECT_EQ(cloud->configs[r1].data,
              Json::parse(R"({"devices":[{"deviceId":"c1","deviceType":"1"},
                  {"deviceId":"s1","deviceType":"8"},{"deviceId":"c3","deviceType":"3"},
                  {"deviceId":"c6","deviceType":"6"}]})"));
    EXPECT_EQ(ScriptedCloud::ids(cloud->configs[r2].data, "deviceId"), (Ids{"c2", "b4"}));

    // r2's entry for b4 has no emcUrl: not stored, so b4 has no gateway and is not requested.
    answerConfig(r2, R"({"devices":[
        {"deviceId":"c2","gatewayUrl":"https://gw2.test/api","emcUrl":"https://emc2.test"},
        {"deviceId":"b4","gatewayUrl":"https://gw2.test/api"}]})");
    EXPECT_FALSE(registry->cameraSummary("b4"));
    // r2 was answered first on purpose: each configuration reply starts its own device-record
    // requests at once, without waiting for the other regions. That is why the request for c2 is
    // at index 0 below.
    answerConfig(r1, kR1Reply);

    // The sub-devices took the base station's entries for their kinds.
    EXPECT_EQ(registry->cameraSummary("c3")->gatewayUrl, "https://gw1.test/api");
    EXPECT_EQ(registry->cameraSummary("c6")->gatewayUrl, "https://gw2.test/api");
    EXPECT_EQ(registry->cameraSummary("c6")->emcUrl, "https://emc-sub.test");
    EXPECT_EQ(registry->cameraSummary("c6")->stunServers, "stun-s1");

    // Device-record requests: one per gateway of each reply.
    ASSERT_EQ(cloud->infos.size(), 3u);
    EXPECT_EQ(cloud->infos[0].host, "https://gw2.test/api");
    EXPECT_EQ(cloud->infos[0].data, Json::parse(R"({"devices":[
        {"did":"c2","dtype":"1","scopes":[],"isShare":true}]})"));
    const size_t gw1 = infosTo("https://gw1.test/api");
    EXPECT_EQ(ScriptedCloud::ids(cloud->infos[gw1].data, "did"), (Ids{"c1", "s1", "c3"}));
    EXPECT_EQ(cloud->infos[gw1].data["devices"][1]["dtype"], "8");
    EXPECT_EQ(cloud->infos[gw1].data["devices"][0]["isShare"], false);
    // r1's two requests sit at indexes 1 and 2 in either order, so 3 - gw1 is the other one: 2 for
    // 1, and 1 for 2.
    EXPECT_EQ(ScriptedCloud::ids(cloud->infos[3 - gw1].data, "did"), (Ids{"c6"}));

    // Four different entries: a filled record, an empty one, one without a did and one without an
    // info. The empty record of s1 still counts as an answer; the nameless entry produces no
    // report.
    answerInfos(gw1, R"({"infos":[{"did":"c1","info":{"base":{"deviceId":"c1"}}},
                                  {"did":"s1","info":{}},{"info":{}},{"did":"c3"}]})");
    answerInfos(0, R"({"infos":[{"did":"c2","info":{}}]})");
    answerInfos(3 - gw1, R"({})");

    // c3 appears twice. The report of s1 is followed by its sub-devices c3 and c6, and then c3 is
    // reported for its own entry in the same reply. c6 comes before c2 although its own gateway is
    // answered last, so its report stems from s1; the empty reply adds none.
    EXPECT_EQ(reports.seen, (Ids{"w", "FetchDeviceList", "c1", "s1", "c3", "c6", "c3", "c2"}));
    EXPECT_EQ(registry->cameraInfomation("c1")->state(), DeviceState::Loaded);
    EXPECT_EQ(registry->cameraInfo("c1")->base->deviceId, "c1");
    EXPECT_EQ(registry->cameraInfomation("c3")->state(), DeviceState::LoadFailed);
    EXPECT_EQ(registry->cameraInfomation("c6")->state(), DeviceState::NotLoaded)
        << "its gateway's reply held no infos";
    // b4 was left out of the requests, which is not a failure: it stays NotLoaded, whereas c3,
    // whose entry had no info, is LoadFailed.
    EXPECT_EQ(registry->cameraInfomation("b4")->state(), DeviceState::NotLoaded);
}

TEST_F(RefreshChainTest, AnEmptyListReportsOnceAndRequestsNothing) {
    // Fills the registry first, so that the test can tell a list that was emptied from one that
    // was never filled. The empty reply is a success and replaces the old devices and pins.
    registry->loadLocalData(record<DevicesModel>(R"({"conDevices":[{"deviceId":"old"}],
                                                    "devPinners":["old"]})"));
    registry->fetchCamerasList(reports.sink());
    answerList("{}");
    EXPECT_EQ(reports.seen, (Ids{"FetchDeviceList"}));
    EXPECT_TRUE(registry->devicesArray().empty());
    EXPECT_TRUE(registry->pinnerArray().empty());
    EXPECT_TRUE(cloud->configs.empty());
    EXPECT_FALSE(groups->quadGroups());
    // The last four entries are the subscriptions; the removals come before them.
    EXPECT_EQ(Ids(topics.end() - 4, topics.end()),
              (Ids{"+DevNotInDoor", "+DevNotOutdoor", "+DevNotBattery", "+DevNotDoorbell"}));
}

TEST_F(RefreshChainTest, OnlyAWithdrawnShareReportsItThenTheListTwice) {
    registry->fetchCamerasList(reports.sink());
    answerList(R"({"conDevices":[{"deviceId":"w","conType":"1","conStatus":"2"}]})");
    // Status "2" withdraws a share just as "0" does. After the usual two reports no device is left
    // to ask a configuration for, so the chain ends by reporting the list once more; without it
    // the caller would see no end. The empty list above needs no such second report.
    EXPECT_EQ(reports.seen, (Ids{"w", "FetchDeviceList", "FetchDeviceList"}));
    EXPECT_TRUE(cloud->configs.empty());
}

TEST_F(RefreshChainTest, ModelCodeLettersAreCaseSensitive) {
    registry->fetchCamerasList(reports.sink());
    // The code holds q, w and b, whose capitals turn topics on in the full refresh. In lower case
    // they match nothing, so each pair takes its Not topic.
    answerList(R"({"devGenerals":[{"deviceId":"a","deviceMode":"q-w-b"}]})");
    EXPECT_EQ(Ids(topics.end() - 4, topics.end()),
              (Ids{"+DevNotInDoor", "+DevNotOutdoor", "+DevNotBattery", "+DevNotDoorbell"}));
}

TEST_F(RefreshChainTest, SharedStationCameraBringsItsBaseStationToTheGroupsAddress) {
    registry->fetchCamerasList(reports.sink());
    // sc is a share whose base station is not in this account's list, so the station is added to
    // the request from the master field, with kind 8. own3 also names an unlisted master, "s", but
    // it is the account's own device and nothing is added for it.
    answerList(std::string(R"({"conDevices":[
        {"deviceId":"sc","deviceType":3,"conType":"1","conStatus":"1"},
        {"deviceId":"own3","deviceType":3,"conType":"0"}],
      "devGenerals":[{"deviceId":"sc","master":"far-station",)") +
               context("r2") + R"(},{"deviceId":"own3","master":"s",)" + context("r2") + "}]}");
    ASSERT_EQ(cloud->configs.size(), 1u);
    // The base station leads the request, but the request goes where the group lives.
    EXPECT_EQ(cloud->configs[0].host, kR2);
    EXPECT_EQ(cloud->configs[0].data, Json::parse(R"({"devices":[
        {"deviceId":"far-station","deviceType":"8"},{"deviceId":"sc","deviceType":"3"},
        {"deviceId":"own3","deviceType":"3"}]})"));
}

TEST_F(RefreshChainTest, DevicesWithoutGeneralDataGoToThePortal) {
    registry->fetchCamerasList(reports.sink());
    answerList(R"({"conDevices":[{"deviceId":"a"}]})");
    ASSERT_EQ(cloud->configs.size(), 1u);
    // Without general data there is no region name, and both configured regions have one, so no
    // region matches.
    EXPECT_EQ(cloud->configs[0].host, NetAPI::shared().sdcPortalUrl());
}

TEST_F(RefreshChainTest, FailuresOfEachStage) {
    // The list: reported with its error, nothing changes.
    registry->loadLocalData(record<DevicesModel>(R"({"conDevices":[{"deviceId":"kept"}]})"));
    registry->fetchCamerasList(reports.sink());
    // Answered by hand because answerList can only succeed; the call must then be popped here, or
    // the next answerList would answer it again. The report shows the error's own code, 1100, not
    // the number in its text.
    cloud->lists.front().done(std::nullopt, ErrorModel(1100, std::string("bad (41100)")));
    cloud->lists.pop_front();
    EXPECT_EQ(reports.seen, (Ids{"FetchDeviceList !1100"}));
    // A failed list must not cost the user the devices already known, and it does not count as a
    // successful load.
    EXPECT_EQ(registry->devicesArray(), (Ids{"kept"}));
    EXPECT_FALSE(registry->haveLoadDevicesListSuccess());
    EXPECT_EQ(cameras->loadCount(), 0);

    // A configuration request: the group's states are refreshed, the list reported again.
    reports.seen.clear();
    registry->fetchCamerasList(reports.sink());
    // a is alone in r1, while b and c share r2, so one region can fail outright as the other
    // returns an unusable reply.
    answerList(std::string(R"({"conDevices":[{"deviceId":"a"},{"deviceId":"b"},{"deviceId":"c"}],
        "devGenerals":[{"deviceId":"a",)") +
               context("r1") + R"(},{"deviceId":"b",)" + context("r2") + R"(},{"deviceId":"c",)" +
               context("r2") + "}]}");
    ASSERT_EQ(cloud->configs.size(), 2u);
    cloud->configs[configTo(kR1)].done(std::nullopt, ErrorModel(500, std::string("x (5500)")));
    EXPECT_EQ(registry->cameraInfomation("a")->state(), DeviceState::LoadFailed);
    // A reply without gateways: "No gateway url.".
    answerConfig(configTo(kR2), R"({"devices":[{"deviceId":"b","emcUrl":"https://e"},
                                               {"deviceId":"null","emcUrl":"https://e"}]})");
    EXPECT_EQ(reports.seen,
              (Ids{"FetchDeviceList", "FetchDeviceList !500", "FetchDeviceList !-1"}));
    // The two failures leave different states. The failed request marks its device a as
    // LoadFailed; a reply that arrives but yields no gateway reports -1 and leaves b at NotLoaded.
    EXPECT_EQ(registry->cameraInfomation("b")->state(), DeviceState::NotLoaded);

    // A device-record request: every id reported with the error.
    reports.seen.clear();
    // c is missing from the table of kinds and is still part of the request and of the failure
    // reports.
    registry->fetchCamerasInfos({"b", "c"}, {{"b", DeviceModeType::IPCamera}}, reports.sink());
    ASSERT_EQ(cloud->infos.size(), 1u);
    EXPECT_EQ(cloud->infos[0].host, "") << "b has no gateway";
    cloud->infos[0].done(std::nullopt, ErrorModel(-1, std::string("camera info error")));
    EXPECT_EQ(reports.seen, (Ids{"b !-1", "c !-1"}));
    EXPECT_EQ(registry->cameraInfomation("c")->state(), DeviceState::LoadFailed);
}

TEST_F(RefreshChainTest, AConfigurationEntryWithoutEmcUrlKeepsTheEarlierAddresses) {
    registry->fetchCamerasList(reports.sink());
    answerList(R"({"conDevices":[{"deviceId":"a"}]})");
    answerConfig(
        0, R"({"devices":[{"deviceId":"a","gatewayUrl":"https://gw-old","emcUrl":"https://e"}]})");
    ASSERT_EQ(cloud->infos.size(), 1u);

    registry->fetchCamerasList(reports.sink());
    answerList(R"({"conDevices":[{"deviceId":"a"}]})");
    // An entry without emcUrl is not stored as a whole, so its new gateway is ignored too and the
    // summary of the first refresh stands. The record request therefore goes to gw-old. A device
    // with no earlier summary, such as b4 in the full refresh, gets no request at all in this
    // case.
    answerConfig(1, R"({"devices":[{"deviceId":"a","gatewayUrl":"https://gw-new"}]})");
    ASSERT_EQ(cloud->infos.size(), 2u);
    EXPECT_EQ(cloud->infos[1].host, "https://gw-old");
}

TEST_F(RefreshChainTest, RepliesOfARefreshStartedBeforeSignOutAreDropped) {
    // The list reply arrives after sign-out.
    registry->fetchCamerasList(reports.sink());
    // Signing out makes the running refresh stale; its reply is compared against that when it
    // arrives. Storing it would put the old account's devices into the new session.
    registry->clearAccountCameras();
    answerList(kAccount);
    EXPECT_TRUE(reports.seen.empty());
    EXPECT_TRUE(registry->devicesArray().empty());
    EXPECT_TRUE(registry->cameraInfomationDic().empty());
    EXPECT_TRUE(cloud->configs.empty());
    EXPECT_EQ(cameras->loadCount(), 0);

    // The later stages' replies arrive after sign-out.
    registry->fetchCamerasList(reports.sink());
    answerList(kAccount);
    answerConfig(configTo(kR2), R"({"devices":[
        {"deviceId":"c2","gatewayUrl":"https://gw2.test/api","emcUrl":"https://emc2.test"}]})");
    // At this point one request of each later stage is open: r1's configuration and c2's device
    // record. Both are answered after the sign-out below.
    ASSERT_EQ(cloud->infos.size(), 1u);
    registry->clearAccountCameras();
    reports.seen.clear();
    answerConfig(configTo(kR1), kR1Reply);
    answerInfos(0, R"({"infos":[{"did":"c2","info":{}}]})");
    EXPECT_TRUE(reports.seen.empty());
    // The late configuration reply must not start new requests, and the late record must not
    // create an entry in the table that signing out has emptied.
    EXPECT_EQ(cloud->infos.size(), 1u);
    EXPECT_TRUE(registry->cameraInfomationDic().empty());

    // The list stage alone still answers its caller, with the new account's (empty) list.
    bool answered = false;
    // The caller of this method waits for a single answer, so a stale reply may not leave it
    // hanging as the full chain does. It receives the current, empty list and no error, and the
    // old account's data is still not stored.
    registry->fetchDevicesList([&](Ids ids, std::optional<ErrorModel> error) {
        answered = true;
        EXPECT_TRUE(ids.empty());
        EXPECT_FALSE(error);
    });
    registry->clearAccountCameras();
    answerList(kAccount);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(registry->devicesArray().empty());
}

TEST_F(RefreshChainTest, ANewerRefreshSupersedesAnOlderOne) {
    Reports older;
    registry->fetchCamerasList(older.sink());
    registry->fetchCamerasList(reports.sink());
    // The newer list arrives first; the older reply then stores nothing and reports nothing.
    auto first = std::move(cloud->lists.front());
    cloud->lists.pop_front();
    answerList(R"({"conDevices":[{"deviceId":"new"}]})");
    first.done(record<DevicesModel>(R"({"conDevices":[{"deviceId":"old"}]})"), std::nullopt);
    EXPECT_EQ(registry->devicesArray(), (Ids{"new"}));
    EXPECT_TRUE(older.seen.empty());
    EXPECT_EQ(reports.seen, (Ids{"FetchDeviceList"}));

    // A stage of the older run still in flight when a newer one starts is dropped too.
    Reports third;
    registry->fetchCamerasList(third.sink());
    answerList(R"({"conDevices":[{"deviceId":"new"}]})");
    // The configuration request of the earlier refresh is still open at index 0, so the third
    // refresh has index 1.
    ASSERT_EQ(cloud->configs.size(), 2u);
    // Starting a newer refresh is enough to make the third one stale: its list has not been
    // answered when the old configuration reply comes in. third keeps the report it had already
    // received, and no device record is requested.
    registry->fetchCamerasList(reports.sink());
    answerConfig(
        1, R"({"devices":[{"deviceId":"new","gatewayUrl":"https://g","emcUrl":"https://e"}]})");
    EXPECT_EQ(third.seen, (Ids{"FetchDeviceList"}));
    EXPECT_EQ(cloud->infos.size(), 0u);
}

TEST_F(RefreshChainTest, ListStageAlone) {
    std::vector<std::pair<Ids, std::optional<ErrorModel>>> answers;
    auto sink = [&](Ids ids, std::optional<ErrorModel> error) { answers.emplace_back(ids, error); };
    registry->fetchDevicesList(sink);
    answerList(R"({"conDevices":[{"deviceId":"a"},{"deviceId":"b"}]})");
    registry->fetchDevicesList(sink);
    // The first request has been popped, so the front is the second one. It stays in the queue
    // after this, which is harmless as the test asks for no further list.
    cloud->lists.front().done(std::nullopt, ErrorModel(7, std::string("down")));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].first, (Ids{"a", "b"}));
    EXPECT_FALSE(answers[0].second);
    // A failure passes no ids even though the stored list is kept; callers have to look at the
    // error before they take an empty list at its word.
    EXPECT_TRUE(answers[1].first.empty());
    EXPECT_EQ(answers[1].second->eCode, 7);
    EXPECT_EQ(registry->devicesArray(), (Ids{"a", "b"}));
    EXPECT_TRUE(cloud->configs.empty()) << "no later stage";
    EXPECT_EQ(cameras->loadCount(), 0);
}

TEST_F(RefreshChainTest, AddressStageAloneAndOneDevicesRecord) {
    registry->loadLocalData(record<DevicesModel>(std::string(R"({"conDevices":[
        {"deviceId":"a","deviceType":5}],"devGenerals":[{"deviceId":"a",)") +
                                                 context("r2") + "}]}"));
    std::optional<CamerasSummaryModel> got;
    // This stage can run without a list refresh: the region is looked up in the general data
    // loaded above. The reply is handed to the caller and also stored, which the next call relies
    // on for its gateway.
    registry->fetchDeviceSummaryInfo({"a"}, {{"a", DeviceModeType::BatteryDoorbell}},
                                     [&](auto reply, auto) { got = reply; });
    ASSERT_EQ(cloud->configs.size(), 1u);
    EXPECT_EQ(cloud->configs[0].host, kR2);
    answerConfig(
        0, R"({"devices":[{"deviceId":"a","gatewayUrl":"https://gw","emcUrl":"https://e"}]})");
    ASSERT_TRUE(got);
    EXPECT_EQ(registry->cameraSummary("a")->gatewayUrl, "https://gw");

    // An empty table takes the device's own kind.
    registry->fetchCameraInfo("a", {}, reports.sink());
    ASSERT_EQ(cloud->infos.size(), 1u);
    // The kind 5 comes from the loaded link and appears as the text "5" in dtype.
    EXPECT_EQ(cloud->infos[0].data, Json::parse(R"({"devices":[
        {"did":"a","dtype":"5","scopes":[],"isShare":false}]})"));
    answerInfos(0, R"({"infos":[{"did":"a","info":{}}]})");
    EXPECT_EQ(reports.seen, (Ids{"a"}));
    EXPECT_EQ(registry->cameraInfomation("a")->state(), DeviceState::Loaded);

    // No ids: answered on the main queue, without a request.
    bool empty = false;
    registry->fetchDeviceSummaryInfo({}, {},
                                     [&](auto reply, auto error) { empty = !reply && !error; });
    // Still false right after the call: the answer is queued even when there is nothing to ask, so
    // callers can rely on never being called back before the method returns. runUntil then works
    // through the main queue until the flag is set, for at most five seconds.
    EXPECT_FALSE(empty);
    platform::dispatch::runUntil([&] { return empty; }, std::chrono::seconds(5));
    EXPECT_TRUE(empty);
    EXPECT_EQ(cloud->configs.size(), 1u);
}

}  // namespace
