// The registry's lists, lookups, pins and removal over a stored device list.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RegistryTestSupport.h"
#include "macos/registry/DevicesManager.h"

namespace {

using registry_test::record;
using registry_test::ScriptedCloud;
using Ids = std::vector<std::string>;

// Each test gets a fixture of its own and so an empty registry. Handing in a scripted cloud keeps
// make() from falling back to the program's request sender, and load() stores a list directly,
// without running the refresh chain.
class DevicesManagerTest : public ::testing::Test {
  protected:
    std::shared_ptr<DevicesManager> registry =
        DevicesManager::make(std::make_shared<ScriptedCloud>());

    void load(const std::string& json) { registry->loadLocalData(record<DevicesModel>(json)); }
};

TEST_F(DevicesManagerTest, LookupOfAnUnknownIdMakesOneEmptyAggregate) {
    auto first = registry->cameraInfomation("never-listed");
    // Both lookups must return the same pointer, and cameraInfo() below reuses that aggregate too,
    // which is why the table holds one entry afterwards.
    EXPECT_EQ(first, registry->cameraInfomation("never-listed"));
    EXPECT_FALSE(registry->cameraInfo("never-listed"));
    EXPECT_FALSE(first->deviceType());
    EXPECT_FALSE(first->isInListTop());
    EXPECT_FALSE(first->devAliasName());
    EXPECT_FALSE(first->aisIspLocking());
    EXPECT_EQ(rawValue(first->state()), 0);
    EXPECT_EQ(registry->cameraInfomationDic().size(), 1u);
    registry->cameraInfomation("");
    EXPECT_EQ(registry->cameraInfomationDic().size(), 2u) << "the empty id too";
}

TEST_F(DevicesManagerTest, CamerasArrayOrdersByKindAndLeavesOutStationsAndKind2) {
    load(R"({"conDevices":[
        {"deviceId":"a","deviceType":1},{"deviceId":"b","deviceType":3},
        {"deviceId":"c","deviceType":8},{"deviceId":"d","deviceType":5},
        {"deviceId":"e","deviceType":2},{"deviceId":"g","deviceType":6},
        {"deviceId":"h","deviceType":4},{"deviceId":"i","deviceType":7}]})");
    // The walk goes kind by kind (3, 1, 4, 6, 5) and keeps list order within a kind: b is 3, a and
    // i count as 1, h is 4, g is 6, d is 5. Raw kind 7 is read as IPCamera, so i follows a.
    EXPECT_EQ(registry->camerasArray(), (Ids{"b", "a", "i", "h", "g", "d"}));
    registry->setCamerasArray({"zzz"});
    EXPECT_EQ(registry->camerasArray(), (Ids{"b", "a", "i", "h", "g", "d"})) << "recomputed";

    // The list is walked once per requested kind without removing duplicates, so naming a kind
    // twice returns its ids twice.
    EXPECT_EQ(registry->fetchDevicesArray({DeviceModeType::IPCamera, DeviceModeType::IPCamera}),
              (Ids{"a", "i", "a", "i"}));
    EXPECT_TRUE(registry->fetchDevicesArray({}).empty());
    EXPECT_EQ(registry->fetchDevicesArray({DeviceModeType::Gateway}), (Ids{"c"}));
}

TEST_F(DevicesManagerTest, ADeviceWithoutALinkHasNoKindAndIsInNoList) {
    load(R"({"conDevices":[{"deviceId":"a"}],"devGenerals":[{"deviceId":"f","deviceType":1}]})");
    EXPECT_EQ(registry->devicesArray(), (Ids{"a"}));
    // A link that gives no deviceType counts as IPCamera. For f there is only a general record,
    // and the kind in it is not used as a substitute.
    EXPECT_EQ(registry->deviceType("a"), DeviceModeType::IPCamera);
    EXPECT_FALSE(registry->deviceType("f"));
    // Forcing f into the device list shows that being listed is not enough: without a kind it
    // matches none of the camera kinds.
    registry->setDevicesArray({"a", "f"});
    EXPECT_EQ(registry->camerasArray(), (Ids{"a"}));
}

TEST_F(DevicesManagerTest, OwnAndSharedListsFollowTheLinkKind) {
    load(R"({"conDevices":[
        {"deviceId":"own","deviceType":1,"conType":"0"},
        {"deviceId":"shared","deviceType":3,"conType":"1","conStatus":"1"},
        {"deviceId":"child","deviceType":6,"conType":"2"},
        {"deviceId":"odd","deviceType":4,"conType":"9"},
        {"deviceId":"station","deviceType":8,"conType":"1"},
        {"deviceId":"own","deviceType":3,"conType":"1"}]})");
    // The second link for "own" is ignored as a whole. Had it been applied, the id would appear
    // twice, or move to the shared list with kind 3.
    EXPECT_EQ(registry->devicesArray(), (Ids{"own", "shared", "child", "odd", "station"}));
    // Only conType "1" makes a camera shared; "2" and the unknown "9" fall on the own side. The
    // station is in neither list, although its conType is "1", because both hold cameras only.
    EXPECT_EQ(registry->hostCamerasArray(), (Ids{"own", "child", "odd"}));
    EXPECT_EQ(registry->sharedCamerasArray(), (Ids{"shared"}));
    EXPECT_EQ(registry->deviceType("own"), DeviceModeType::IPCamera) << "the first link wins";
    // Unlike the stored shared list, this query covers whatever kinds are asked for, so the
    // station shows up once Gateway is named.
    EXPECT_EQ(
        registry->fetchSharedDevicesArray({DeviceModeType::StationCamera, DeviceModeType::Gateway}),
        (Ids{"shared", "station"}));
    // The order of the requested kinds decides, not list order: odd (kind 4) comes before child
    // (kind 6), although child is listed first.
    EXPECT_EQ(registry->fetchHostDevicesArray(
                  {DeviceModeType::BatteryCamera, DeviceModeType::StationDoorbell}),
              (Ids{"odd", "child"}));
}

TEST_F(DevicesManagerTest, HomeListPutsPinnedIdsFirst) {
    load(R"({"conDevices":[{"deviceId":"a"},{"deviceId":"b"},{"deviceId":"c"},{"deviceId":"d"}],
             "devPinners":["c","a","zz"]})");
    // Reading the home list also hands out the ranks, counting down from the number of pins: c
    // gets 3, a gets 2, zz gets 1. The rank checks below depend on this call coming first.
    EXPECT_EQ(registry->homeListArray(), (Ids{"c", "a", "b", "d"}));
    EXPECT_EQ(registry->cameraInfomation("c")->pinnerNumber(), 3);
    EXPECT_EQ(registry->cameraInfomation("zz")->pinnerNumber(), 1) << "ranked, not listed";
    EXPECT_TRUE(registry->cameraInfomation("a")->isInListTop());

    registry->pinnerDelDevice("c");
    // Unpinning resets the rank to -1 at once, without waiting for the next read of the home list.
    EXPECT_EQ(registry->cameraInfomation("c")->pinnerNumber(), -1);
    EXPECT_EQ(registry->homeListArray(), (Ids{"a", "b", "c", "d"}));

    // Pinning again neither duplicates an id nor moves it, while a new pin goes to the front.
    registry->pinnerAddDevice("a");
    EXPECT_EQ(registry->pinnerArray(), (Ids{"a", "zz"})) << "already pinned";
    registry->pinnerAddDevice("d");
    EXPECT_EQ(registry->pinnerArray(), (Ids{"d", "a", "zz"}));
    EXPECT_EQ(registry->homeListArray(), (Ids{"d", "a", "b", "c"}));
    registry->pinnerDelDevice("nobody");
    EXPECT_EQ(registry->pinnerArray(), (Ids{"d", "a", "zz"}));

    // The aggregate looks only at its own rank, not at the registry's pins, so b counts as on top
    // without being pinned.
    registry->cameraInfomation("b")->setPinnerNumber(0);
    EXPECT_TRUE(registry->cameraInfomation("b")->isInListTop()) << "any rank but -1";
}

TEST_F(DevicesManagerTest, RemoveDeviceIdDropsAListedIdOnly) {
    load(R"({"conDevices":[{"deviceId":"a","conType":"0"},{"deviceId":"b","conType":"1"}],
             "devPinners":["a"]})");
    // Holding the old aggregates keeps their addresses from being reused, so the pointer
    // comparisons below really tell a new object from the old one.
    auto a = registry->cameraInfomation("a");
    auto stray = registry->cameraInfomation("stray");
    EXPECT_EQ(registry->removeDeviceId("a"), (Ids{"b"}));
    EXPECT_TRUE(registry->hostCamerasArray().empty());
    EXPECT_NE(registry->cameraInfomation("a"), a) << "its aggregate was dropped";
    // Removal leaves the pins alone, so a pinned id outlasts its device.
    EXPECT_EQ(registry->pinnerArray(), (Ids{"a"}));

    // The stray id has an aggregate but is not in the device list, so the call changes nothing and
    // the aggregate stays.
    EXPECT_EQ(registry->removeDeviceId("stray"), (Ids{"b"}));
    EXPECT_EQ(registry->cameraInfomation("stray"), stray);
    EXPECT_EQ(registry->sharedCamerasArray(), (Ids{"b"}));
}

TEST_F(DevicesManagerTest, BaseStationOfACameraIsTheFirstListedOneNamingIt) {
    load(R"({"conDevices":[{"deviceId":"s0","deviceType":8},{"deviceId":"s1","deviceType":8},
                           {"deviceId":"s2","deviceType":8},{"deviceId":"cam","deviceType":3}],
             "devGenerals":[{"deviceId":"s1","deviceType":8,"slaves":["cam"]},
                            {"deviceId":"s2","deviceType":8,"slaves":["x","cam"]},
                            {"deviceId":"cam","deviceType":3,"master":"s1"}]})");
    // Both s1 and s2 name cam, and s1 is listed first. The station s0 has no general record and is
    // passed over.
    EXPECT_EQ(registry->batteryGetParrentDId("cam"), "s1");
    // The id asked for need not be a listed device; appearing among a listed station's slaves is
    // enough.
    EXPECT_EQ(registry->batteryGetParrentDId("x"), "s2");
    EXPECT_FALSE(registry->batteryGetParrentDId("s0"));
    // A general record's own kind counts, not the link's.
    load(R"({"conDevices":[{"deviceId":"s1","deviceType":8}],
             "devGenerals":[{"deviceId":"s1","deviceType":1,"slaves":["cam"]}]})");
    // The new list no longer holds s2, so its slaves cannot answer for cam either.
    EXPECT_FALSE(registry->batteryGetParrentDId("cam"));
}

TEST_F(DevicesManagerTest, UserInviteIsMadeOnceAndClearedByTheNextList) {
    load(R"({"conDevices":[{"deviceId":"a"},{"deviceId":"b"}],
             "devGenerals":[{"deviceId":"a"},{"deviceId":"b"}],
             "invites":[{"deviceId":"a","uid":"u1"},{"uid":"nobody"}]})");
    EXPECT_EQ(registry->userInvite("a")->uid, "u1");
    // No invite arrived for b, so the lookup makes a record carrying just the id and stores it;
    // the repeated lookup below returns that same object.
    auto made = registry->userInvite("b");
    EXPECT_EQ(made->deviceId, "b");
    EXPECT_FALSE(made->uid);
    EXPECT_EQ(registry->userInvite("b"), made);
    load(R"({"conDevices":[{"deviceId":"a"}],"devGenerals":[{"deviceId":"a"}]})");
    // This asks the aggregate directly, because the registry's userInvite() would make a new
    // record and hide that the old one was cleared.
    EXPECT_FALSE(registry->cameraInfomation("a")->userInvite()) << "general data clears it";
}

TEST_F(DevicesManagerTest, ClearAccountCamerasEmptiesEverything) {
    load(R"({"conDevices":[{"deviceId":"a","conType":"0"},{"deviceId":"b","conType":"1"}],
             "devPinners":["b"]})");
    registry->setHaveLoadDevicesListSuccess(true);
    auto a = registry->cameraInfomation("a");
    registry->clearAccountCameras();
    EXPECT_TRUE(registry->devicesArray().empty());
    EXPECT_TRUE(registry->camerasArray().empty());
    EXPECT_TRUE(registry->homeListArray().empty());
    EXPECT_TRUE(registry->hostCamerasArray().empty());
    EXPECT_TRUE(registry->sharedCamerasArray().empty());
    EXPECT_TRUE(registry->pinnerArray().empty());
    EXPECT_TRUE(registry->haveLoadDevicesListSuccess()) << "kept";
    // The lookup makes a fresh aggregate under the same id, and the check below shows that nothing
    // of the old link came back with it.
    EXPECT_NE(registry->cameraInfomation("a"), a);
    EXPECT_FALSE(registry->cameraInfomation("a")->conDevice());
}

TEST_F(DevicesManagerTest, AggregateDerivedMembers) {
    load(R"({"conDevices":[{"deviceId":"a","aliasName":"Porch"},{"deviceId":"b"}],
             "devGenerals":[{"deviceId":"a","ispLocking":"1"},{"deviceId":"b","ispLocking":"11"}]})");
    EXPECT_EQ(registry->cameraInfomation("a")->devAliasName(), "Porch");
    EXPECT_FALSE(registry->cameraInfomation("b")->devAliasName());
    EXPECT_TRUE(registry->cameraInfomation("a")->aisIspLocking());
    EXPECT_FALSE(registry->cameraInfomation("b")->aisIspLocking());
    // Only the exact text "1" means locked, so neither "true" nor a longer text starting with 1
    // passes. Each round stores a new record on c, which the first lookup creates.
    for (const char* text : {"0", "true", "11", ""}) {
        auto general = std::make_shared<DevGeneralModel>();
        general->ispLocking = std::string(text);
        registry->cameraInfomation("c")->setDevGeneral(general);
        EXPECT_FALSE(registry->cameraInfomation("c")->aisIspLocking()) << text;
    }
    EXPECT_EQ(DeviceStateFromRawValue(2), DeviceState::LoadFailed);
    // A raw value outside the known states gives no state rather than a default one.
    EXPECT_FALSE(DeviceStateFromRawValue(3));
    EXPECT_FALSE(DeviceStateFromRawValue(-1));
}

TEST_F(DevicesManagerTest, InstalledAsTheLowerLayersLookup) {
    // The lookups reached through devicesManager() and deviceLookup() are process-wide, so this
    // must come before they are used below.
    DevicesManager::setSharedInstance(registry);
    load(R"({"conDevices":[{"deviceId":"a","deviceType":5}]})");
    EXPECT_EQ(devicesManager()->deviceType("a"), DeviceModeType::BatteryDoorbell);
    auto camera = std::make_shared<CameraModel>();
    registry->cameraInfomation("a")->setCamera(camera);
    EXPECT_EQ(deviceLookup()->cameraInfo("a"), camera);
    devicesManager()->setHaveLoadDevicesListSuccess(true);
    EXPECT_TRUE(registry->haveLoadDevicesListSuccess());
    // The installed registry would outlive the fixture and reach later tests. The EXPECT checks do
    // not end the test when they fail, so this reset still runs.
    DevicesManager::setSharedInstance(nullptr);
}

}  // namespace
