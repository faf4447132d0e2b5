// The facade's recording pass-throughs and its plan and order lists through the program's
// request road against the fake cloud (testbed/cloud/routes/store.py checks every body's
// members and kinds): the access key read from the camera's record, the reply's list handed
// on, the kept plan catalogue and order list that spare a second request.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "macos/facade/PlayViewDataManager.h"
#include "macos/net/tests/RoadFixture.h"
#include "macos/support/AppVariable.h"

namespace {

using nlohmann::json;

// Runs the facade on top of RoadFixture's fake cloud. The kept plans, the kept orders and the
// current camera live in the AppVariable singleton and so outlast a test; they are cleared at both
// ends, because a leftover list would spare a request that a test counts.
class FacadeStoreCloudTest : public RoadFixture {
  protected:
    void SetUp() override {
        RoadFixture::SetUp();
        signedInReaching({"cs1.zqcloud.test", "store.zqcloud.test"});
        NetAPI::shared().setStorePortalUrl(url("store"));
        registry = DevicesManager::make();
        DevicesManager::setSharedInstance(registry);
        facade = std::make_shared<PlayViewDataManager>(registry);
        AppVariable::sharedInstance().setCloudPlansModel(nullptr);
        AppVariable::sharedInstance().setCloudOrdersModel(nullptr);
        AppVariable::sharedInstance().setCurrentCameraId(std::nullopt);
    }
    void TearDown() override {
        AppVariable::sharedInstance().setCloudPlansModel(nullptr);
        AppVariable::sharedInstance().setCloudOrdersModel(nullptr);
        AppVariable::sharedInstance().setCurrentCameraId(std::nullopt);
        DevicesManager::setSharedInstance(nullptr);
        RoadFixture::TearDown();
    }

    // A camera with its cloud-recording address and a device record.
    void addCamera(const std::string& id, const json& record) {
        // The registry starts without cameras, so this lookup is also what brings the aggregate
        // for a new id into being.
        auto aggregate = registry->cameraInfomation(id);
        ConDeviceModel link;
        link.deviceId = id;
        link.deviceType = DeviceModeType::ipc;
        aggregate->setConDevice(std::make_shared<const ConDeviceModel>(link));
        CameraSummaryModel summary;
        summary.deviceId = id;
        summary.cloudStorUrl = url("cs1");
        aggregate->setSummary(std::make_shared<const CameraSummaryModel>(summary));
        CameraModel camera;
        // The record holds just the members a test names; `json::object()` gives a camera without
        // an access key.
        from_json(record, camera);
        aggregate->setCamera(std::make_shared<const CameraModel>(camera));
    }

    std::shared_ptr<DevicesManager> registry;
    std::shared_ptr<PlayViewDataManager> facade;
};

TEST_F(FacadeStoreCloudTest, RecordingListsCarryTheCamerasKeyAndHandOnTheReplysList) {
    addCamera("cam-1",
              {{"base", {{"accessKey", "ak-cam-1"}}}, {"timeConfig", {{"tzValue", "60"}}}});
    addCamera("cam-2", json::object());
    struct Got {
        int calls = 0;
        std::optional<std::vector<CloudStorageModel>> groups;
        std::optional<std::string> error;
    } plain, ex, keyless;
    // The returned completion keeps a reference to its `Got`, so the three results have to live
    // until their requests are answered.
    auto sink = [](Got& g) {
        return [&g](std::optional<std::vector<CloudStorageModel>> list,
                    std::optional<std::string> e) { ++g.calls, g.groups = list, g.error = e; };
    };
    facade->getCloudVideoList("cam-1", 100, 200, sink(plain));
    EXPECT_EQ(plain.calls, 0) << "never inside the call";
    ASSERT_TRUE(pump([&] { return plain.calls == 1; }));
    ASSERT_TRUE(plain.groups);
    ASSERT_EQ(plain.groups->size(), 1u);
    EXPECT_EQ(plain.groups->at(0).groupId, "g-1");
    const json list = cloud_->requests("/api/v1/group-list");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["json"]["data"]["accessKey"], "ak-cam-1");
    EXPECT_EQ(list[0]["json"]["data"]["tzValue"], "60");

    // The owner's form reads the key of the device id, not of the owner id.
    facade->getCloudVideoList_ex("cam-2", "cam-1", 100, 200, sink(ex));
    ASSERT_TRUE(pump([&] { return ex.calls == 1; }));
    const json exList = cloud_->requests("/api/v1/group-list-ex");
    ASSERT_EQ(exList.size(), 1u);
    // The record of "cam-2" has no access key, so this value can only have been read from "cam-1",
    // the second argument, while the first goes out as `masterUid`.
    EXPECT_EQ(exList[0]["json"]["data"]["accessKey"], "ak-cam-1");
    EXPECT_EQ(exList[0]["json"]["data"]["masterUid"], "cam-2");
    // An empty list is handed on as a list, which differs from the unset one that a reply without
    // groups gives below.
    EXPECT_TRUE(ex.groups && ex.groups->empty());

    // A reply without groups hands on nothing and nothing; a camera without a key sends "".
    cloud_->control("store-result", {{"path", "v1/group-list"}, {"result", json::object()}});
    facade->getCloudVideoList("cam-2", 1, 2, sink(keyless));
    ASSERT_TRUE(pump([&] { return keyless.calls == 1; }));
    EXPECT_FALSE(keyless.groups);
    EXPECT_FALSE(keyless.error);
    // Index 1, since the log of this path already holds the first request for "cam-1"; the `-ex`
    // path is logged apart.
    EXPECT_EQ(cloud_->requests("/api/v1/group-list")[1]["json"]["data"]["accessKey"], "");
}

// No summary was added for "nobody", so there is no address to send to. The failure still comes
// through the completion, and the log is read only after that has run.
TEST_F(FacadeStoreCloudTest, ACameraWithoutARecordingAddressFailsWithItsTextAndSendsNothing) {
    std::optional<std::string> error;
    int calls = 0;
    facade->deleteCloudVideoList("nobody", {}, {}, {},
                                 [&](std::optional<std::string> e) { error = e, ++calls; });
    ASSERT_TRUE(pump([&] { return calls == 1; }));
    EXPECT_EQ(error, "camera info error");
    EXPECT_TRUE(cloud_->requests("/api/v1/remove-groups").empty());
}

// The first reply is kept in AppVariable and handed to later callers. The request count shows
// which road was taken: one after two calls, two once the refresh flag is on.
TEST_F(FacadeStoreCloudTest, TheSecondPlanRequestIsNotSentUnlessRefreshIsOn) {
    int calls = 0;
    std::shared_ptr<const CloudPlansModel> first, second, third;
    facade->fetchCloudPlanListWithRefresh(false, 1, 1, [&](auto plans, auto error) {
        EXPECT_FALSE(error);
        first = plans, ++calls;
    });
    ASSERT_TRUE(pump([&] { return calls == 1; }));
    ASSERT_TRUE(first);
    // Compares pointers: the caller and AppVariable hold the same object, not equal copies.
    EXPECT_EQ(AppVariable::sharedInstance().cloudPlansModel(), first);

    facade->fetchCloudPlanListWithRefresh(false, 1, 1,
                                          [&](auto plans, auto) { second = plans, ++calls; });
    EXPECT_EQ(calls, 1) << "the kept copy too arrives after the call";
    ASSERT_TRUE(pump([&] { return calls == 2; }));
    EXPECT_EQ(second, first);
    EXPECT_EQ(cloud_->requests("/api/v4/plan-list-ext").size(), 1u);

    facade->fetchCloudPlanListWithRefresh(true, 1, 7,
                                          [&](auto plans, auto) { third = plans, ++calls; });
    ASSERT_TRUE(pump([&] { return calls == 3; }));
    const json sent = cloud_->requests("/api/v4/plan-list-ext");
    ASSERT_EQ(sent.size(), 2u);
    // The 1 goes out as "IPC" and the region unchanged; 7 instead of the earlier 1 tells this
    // request from the first.
    EXPECT_EQ(sent[1]["json"]["data"], (json{{"supportDevTypeName", "IPC"}, {"saleRegion", 7}}));
    EXPECT_EQ(AppVariable::sharedInstance().cloudPlansModel(), third) << "replaced";
}

// Three sources take part: the service, the account's kept list, and the orders stored with the
// current camera. The running total of order requests tells them apart: 1 after the first call, 3
// after two rounds for another master, and still 3 at the end.
TEST_F(FacadeStoreCloudTest, OwnOrdersAreKeptAMastersOrdersOnlyComeFromTheCurrentCamera) {
    int calls = 0;
    std::shared_ptr<const OrdersModel> own, again, master;
    facade->fetchOrderList_exWithRefresh(false, std::nullopt, 1, {},
                                         [&](auto orders, auto) { own = orders, ++calls; });
    ASSERT_TRUE(pump([&] { return calls == 1; }));
    const json first = cloud_->requests("/api/v4/order-list-ex");
    ASSERT_EQ(first.size(), 1u);
    // An empty status filter is still sent, as an empty array, and `masterUid` is absent when no
    // master is given.
    EXPECT_EQ(first[0]["json"]["data"],
              (json{{"status", json::array()}, {"supportDevTypeName", "IPC"}}));
    EXPECT_EQ(AppVariable::sharedInstance().cloudOrdersModel(), own);

    // The kept list is returned whole even though this call names a status and the first one named
    // none.
    facade->fetchOrderList_exWithRefresh(false, std::string("null"), 1, {"1"},
                                         [&](auto orders, auto) { again = orders, ++calls; });
    ASSERT_TRUE(pump([&] { return calls == 2; }));
    EXPECT_EQ(again, own) << "\"null\" names no master: the kept list";

    // Another master: asked every time and never kept as the account's list.
    for (int round = 0; round < 2; ++round) {
        facade->fetchOrderList_exWithRefresh(false, std::string("owner-9"), 1, {"1", "2", "3"},
                                             [&](auto orders, auto) { master = orders, ++calls; });
        ASSERT_TRUE(pump([&] { return calls == 3 + round; }));
    }
    EXPECT_EQ(cloud_->requests("/api/v4/order-list-ex").size(), 3u);
    EXPECT_EQ(cloud_->requests("/api/v4/order-list-ex")[2]["json"]["data"]["masterUid"], "owner-9");
    // The master's reply must not take the place of the account's own list, which later calls
    // without a master would be given.
    EXPECT_EQ(AppVariable::sharedInstance().cloudOrdersModel(), own);

    // The current camera's own orders serve its master without a request.
    addCamera("shared-cam", {{"base", {{"masterUid", "owner-9"}}}});
    OrdersModel kept;
    from_json(json{{"orders", {{{"_id", "kept"}}}}}, kept);
    auto keptPtr = std::make_shared<const OrdersModel>(kept);
    // Sets up the shortcut: orders stored on this camera, which is then made the current one. Its
    // record names "owner-9" as `masterUid`, which matches the master asked for below.
    registry->cameraInfomation("shared-cam")->setOrderModel(keptPtr);
    AppVariable::sharedInstance().setCurrentCameraId("shared-cam");
    facade->fetchOrderList_exWithRefresh(false, std::string("owner-9"), 1, {"1"},
                                         [&](auto orders, auto) { master = orders, ++calls; });
    ASSERT_TRUE(pump([&] { return calls == 5; }));
    EXPECT_EQ(master, keptPtr);
    EXPECT_EQ(cloud_->requests("/api/v4/order-list-ex").size(), 3u);
}

}  // namespace
