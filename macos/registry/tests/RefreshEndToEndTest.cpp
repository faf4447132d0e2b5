// The whole refresh against the fake cloud (testbed/cloud/routes/devices.py) through the
// program's request road: two configuration regions, two gateways and a failing one, a base
// station with cameras of kinds 3 and 6, a shared camera, a withdrawn share and a configuration
// entry without an event-service address.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "macos/net/tests/RoadFixture.h"
#include "macos/registry/DevicesManager.h"
#include "macos/registry/RegistryLinks.h"
#include "macos/session/StartUpModel.h"

namespace {

using Ids = std::vector<std::string>;
using nlohmann::json;

// Joins the fake cloud to the program's process-wide state: SetUp puts in place what a refresh
// depends on, and TearDown takes the links out again before the base fixture goes.
class RefreshEndToEndTest : public RoadFixture {
  protected:
    void SetUp() override {
        RoadFixture::SetUp();
        NetClientSettings s = settings();
        // These hosts have to be in the settings before install(s), because s is a local copy and
        // reaches the request road only through that call.
        for (const auto& entry : cloud_->resolveEntries(
                 {"sdc-r1.zqcloud.test", "sdc-r2.zqcloud.test", "gw1.zqcloud.test",
                  "gw2.zqcloud.test", "gw-bad.zqcloud.test"})) {
            s.resolve.push_back(entry);
        }
        install(s);
        startUpLoaded();
        signIn(now() + 3600);

        auto startUp = std::make_shared<StartUpModel>();
        startUp->multiSdc.emplace();
        for (const char* name : {"r1", "r2"}) {
            MultiSdcModel region;
            region.name = std::string(name);
            // Name r1 gives the address of sdc-r1, the host under which byHost later files that
            // region's configuration requests.
            region.appUrl = url(std::string("sdc-") + name);
            startUp->multiSdc->push_back(region);
        }
        AppVariable::sharedInstance().setStartUpModel(startUp);
        installCameraListLink(cameras);
        installQuadGroupsLink(groups);
    }

    void TearDown() override {
        // The links are installed outside the fixture, so they are emptied here to keep this
        // test's lists from staying installed after it.
        installCameraListLink(nullptr);
        installQuadGroupsLink(nullptr);
        RoadFixture::TearDown();
    }

    // Recorded requests of a path, by the host they went to.
    std::map<std::string, std::vector<json>> byHost(const std::string& path) const {
        std::map<std::string, std::vector<json>> out;
        for (const auto& request : cloud_->requests(path)) {
            out[hostName(request)].push_back(request);
        }
        return out;
    }

    std::shared_ptr<CameraListStandIn> cameras = std::make_shared<CameraListStandIn>();
    std::shared_ptr<QuadGroupsStandIn> groups = std::make_shared<QuadGroupsStandIn>();
};

// Where `block` occurs in `seen` as one contiguous run, or npos.
size_t find(const Ids& seen, const Ids& block) {
    // With seen as c2, c1, s1 and block as c1, s1 the search stops at index 1. A block with a gap,
    // such as c2, s1, is not found.
    auto it = std::search(seen.begin(), seen.end(), block.begin(), block.end());
    return it == seen.end() ? std::string::npos : static_cast<size_t>(it - seen.begin());
}

// One refresh is run to its end, then checked from three sides: the reports given to the caller,
// the registry's lists and records, and the requests the cloud recorded.
TEST_F(RefreshEndToEndTest, FullRefreshAgainstTheCloud) {
    auto registry = DevicesManager::make();
    Ids seen;
    std::map<std::string, std::string> errors;
    registry->fetchCamerasList([&](const std::string& text, std::optional<ErrorModel> error) {
        seen.push_back(text);
        if (error) {
            errors[text] = error->eMessage.value_or("");
        }
    });
    // w, FetchDeviceList, then 5 + 1 + 1 + 1 device reports.
    ASSERT_TRUE(pump([&] { return seen.size() >= 10; })) << ::testing::PrintToString(seen);
    // The pump returns at the tenth report, so the settling leaves room for an eleventh, which the
    // exact count below would reveal.
    settle();

    // The list stage comes first; then each device-record reply reports its devices at once, a
    // base station followed by the cameras behind it.
    ASSERT_EQ(seen.size(), 10u) << ::testing::PrintToString(seen);
    EXPECT_EQ(Ids(seen.begin(), seen.begin() + 2), (Ids{"w", "FetchDeviceList"}));
    const Ids rest(seen.begin() + 2, seen.end());
    // Replies from different gateways may arrive in any order, so each block is looked for
    // anywhere in rest. In the first block s1 brings c3 and c6 with it, and the final c3 is that
    // camera's own entry in the same gw1 reply.
    for (const Ids& block : {Ids{"c1", "s1", "c3", "c6", "c3"}, Ids{"c2"}, Ids{"c5"}}) {
        EXPECT_NE(find(rest, block), std::string::npos) << ::testing::PrintToString(block);
    }
    // c6 is reported once behind s1 and once for its own record from gw2.
    EXPECT_EQ(std::count(rest.begin(), rest.end(), "c6"), 2);
    // The size is read before errors["c5"], since operator[] would add a missing key and change
    // the count.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors["c5"], "gateway unavailable (62001)");

    // The registry's lists.
    EXPECT_EQ(registry->devicesArray(), (Ids{"c1", "w", "s1", "c3", "c6", "c2", "b4", "c5"}));
    EXPECT_EQ(registry->camerasArray(), (Ids{"c3", "c1", "w", "c2", "b4", "c6", "c5"}));
    EXPECT_EQ(registry->hostCamerasArray(), (Ids{"c1", "c3", "c6", "b4", "c5"}));
    EXPECT_EQ(registry->sharedCamerasArray(), (Ids{"w", "c2"}));
    EXPECT_EQ(registry->pinnerArray(), (Ids{"c2", "c6"}));
    // Pinned devices lead in pin order, c2 before c6, and the rest follow in devicesArray order.
    EXPECT_EQ(registry->homeListArray(), (Ids{"c2", "c6", "c1", "w", "s1", "c3", "b4", "c5"}));
    EXPECT_EQ(registry->batteryGetParrentDId("c3"), "s1");
    EXPECT_EQ(registry->batteryGetParrentDId("c6"), "s1");
    EXPECT_FALSE(registry->batteryGetParrentDId("c1"));
    EXPECT_TRUE(registry->haveLoadDevicesListSuccess());
    EXPECT_EQ(cameras->loadCount(), 1);
    ASSERT_TRUE(groups->quadGroups());
    EXPECT_EQ(groups->quadGroups()->at(0).dids->size(), 2u);
    EXPECT_EQ(registry->cameraInfomation("c1")->devAliasName(), "Hall");
    EXPECT_EQ(registry->userInvite("c1")->uid, "u1");

    // Records and states.
    for (const char* id : {"c1", "s1", "c3", "c6", "c2"}) {
        EXPECT_EQ(registry->cameraInfomation(id)->state(), DeviceState::Loaded) << id;
        ASSERT_TRUE(registry->cameraInfo(id)) << id;
        // The version contains the id, 1.0.c3 for c3, so a record stored under the wrong device
        // would fail here.
        EXPECT_EQ(registry->cameraInfo(id)->base->fwVersion, "1.0." + std::string(id));
    }
    // c5 was asked for and its gateway failed, w counts as failed without any request, while b4,
    // left out of the record stage, stays not loaded.
    EXPECT_EQ(registry->cameraInfomation("c5")->state(), DeviceState::LoadFailed);
    EXPECT_EQ(registry->cameraInfomation("w")->state(), DeviceState::LoadFailed);
    EXPECT_EQ(registry->cameraInfomation("b4")->state(), DeviceState::NotLoaded);
    EXPECT_FALSE(registry->cameraSummary("b4")) << "its entry had no emcUrl";
    // The two cameras behind s1 differ: c3 shares gw1 with s1 and has a device gateway address,
    // while c6 has gateway gw2 and no device gateway.
    EXPECT_EQ(registry->cameraSummary("c3")->gatewayUrl, url("gw1"));
    EXPECT_EQ(registry->cameraSummary("c3")->devGatewayUrl, url("dgw-s1-3"));
    EXPECT_EQ(registry->cameraSummary("c6")->gatewayUrl, url("gw2"));
    EXPECT_EQ(registry->cameraSummary("c6")->emcUrl, url("emc-sub"));
    EXPECT_EQ(registry->cameraSummary("c6")->stunServers, "stun-s1");
    EXPECT_FALSE(registry->cameraSummary("c6")->devGatewayUrl);

    // What the cloud received: the list request carries only the envelope.
    const auto lists = cloud_->requests("/api/v3/device-list");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(hostName(lists[0]), "uac");
    EXPECT_EQ(lists[0]["json"]["data"], json::object());
    EXPECT_TRUE(lists[0]["json"].contains("meta"));

    // One configuration request per region, with each device's kind as text and the base
    // station of the kind-6 camera beside it; the withdrawn share in none.
    auto configs = byHost("/api/v1/dev-config");
    ASSERT_EQ(configs.size(), 2u);
    ASSERT_EQ(configs["sdc-r1"].size(), 1u);
    ASSERT_EQ(configs["sdc-r2"].size(), 1u);
    // JSON comparison ignores the order of keys but not of array elements, so this also fixes the
    // device order, which follows devicesArray.
    EXPECT_EQ(configs["sdc-r1"][0]["json"]["data"], json::parse(R"({"devices":[
        {"deviceId":"c1","deviceType":"1"},{"deviceId":"s1","deviceType":"8"},
        {"deviceId":"c3","deviceType":"3"},{"deviceId":"c6","deviceType":"6"}]})"));
    EXPECT_EQ(configs["sdc-r2"][0]["json"]["data"], json::parse(R"({"devices":[
        {"deviceId":"c2","deviceType":"1"},{"deviceId":"b4","deviceType":"4"},
        {"deviceId":"c5","deviceType":"5"}]})"));

    // One device-record request per gateway group of each reply.
    auto infos = byHost("/api/v1/fetch-infos");
    ASSERT_EQ(infos["gw1"].size(), 1u);
    EXPECT_EQ(infos["gw1"][0]["json"]["data"], json::parse(R"({"devices":[
        {"did":"c1","dtype":"1","scopes":[],"isShare":false},
        {"did":"s1","dtype":"8","scopes":[],"isShare":false},
        {"did":"c3","dtype":"3","scopes":[],"isShare":false}]})"));
    // gw2 serves c2 from region r2 and c6 from region r1, and the two groups are not merged, hence
    // two requests with one device each. Either may come first, so the bodies are searched for and
    // not compared by position.
    ASSERT_EQ(infos["gw2"].size(), 2u);
    std::vector<json> gw2;
    for (const auto& request : infos["gw2"]) {
        gw2.push_back(request["json"]["data"]);
    }
    EXPECT_NE(std::find(gw2.begin(), gw2.end(), json::parse(R"({"devices":[
                  {"did":"c2","dtype":"1","scopes":[],"isShare":true}]})")),
              gw2.end());
    EXPECT_NE(std::find(gw2.begin(), gw2.end(), json::parse(R"({"devices":[
                  {"did":"c6","dtype":"6","scopes":[],"isShare":false}]})")),
              gw2.end());
    ASSERT_EQ(infos["gw-bad"].size(), 1u);
    // The three lookups above each proved their key present, so this size shows that no further
    // host was asked.
    EXPECT_EQ(infos.size(), 3u);
    // Every request was signed for the signed-in account.
    for (const char* path : {"/api/v3/device-list", "/api/v1/dev-config", "/api/v1/fetch-infos"}) {
        for (bool ok : verdicts(path)) {
            EXPECT_TRUE(ok) << path;
        }
    }
}

// Sign-out comes between the request and its reply: the old account's list must be dropped without
// a report, and the same registry must still serve the next account.
TEST_F(RefreshEndToEndTest, SignOutDuringARefreshLeavesTheRegistryEmpty) {
    auto registry = DevicesManager::make();
    Ids seen;
    registry->fetchCamerasList(
        [&](const std::string& text, std::optional<ErrorModel>) { seen.push_back(text); });
    registry->clearAccountCameras();
    // Waiting until the cloud has the request makes the empty registry below a result of the reply
    // being dropped, not of a request never sent.
    ASSERT_TRUE(pump([&] { return cloud_->requests("/api/v3/device-list").size() == 1; }));
    settle();
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(registry->devicesArray().empty());
    EXPECT_TRUE(registry->cameraInfomationDic().empty());
    // The dropped reply must not start the configuration stage either.
    EXPECT_TRUE(cloud_->requests("/api/v1/dev-config").empty());

    // The next account's refresh stores its own list.
    cloud_->control("devices", {{"account", "empty"}});
    registry->fetchCamerasList(
        [&](const std::string& text, std::optional<ErrorModel>) { seen.push_back(text); });
    ASSERT_TRUE(pump([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (Ids{"FetchDeviceList"}));
    EXPECT_TRUE(registry->devicesArray().empty());
}

}  // namespace
