// The registry-backed facade reads what a live connect needs from the registry's records, in
// the form the fake cloud's device records carry them (testbed/cloud/routes/devices.py).
#include <gtest/gtest.h>

#include "macos/live/RegistryCameraFacade.h"
#include "macos/registry/CameraInfomation.h"
#include "macos/registry/DevicesManager.h"
#include "platform/dispatch/Dispatch.h"

namespace {

// Fills a mutable object in place with from_json and hands it on as a pointer to const, so one
// helper serves the three record types that put() sets.
template <class T>
std::shared_ptr<const T> record(const char* json) {
    auto value = std::make_shared<T>();
    from_json(platform::Json::parse(json), *value);
    return value;
}

class RegistryFacade : public ::testing::Test {
  protected:
    void SetUp() override {
        registry_ = DevicesManager::make();
        // devicesArray() must give the ids back in this order. As c3 stands before c2, an answer
        // that sorted them would fail the check in GatewaysAndShares.
        registry_->setDevicesArray({"c1", "s1", "c3", "c2"});
        // The one device with full camera facts. Numbers and numeric texts are mixed, yet the
        // facade answers both as text: deviceType 1 and ptz "1" each come back as "1".
        put("c1", R"({"deviceId": "c1", "deviceType": 1, "conType": "0"})",
            R"({"deviceId": "c1", "deviceType": 1})",
            R"({"base": {"deviceId": "c1", "onlineStatus": 2, "accessKey": "live-key-c1"},
                "networkConfig": {"localIp": "10.231.0.11",
                                  "localDirectProbeUrl": "http://10.231.0.11:8080/probe",
                                  "wanIp": "203.0.113.9"},
                "capability": {"privLiveStream": "1", "qualities": "1:SD,2:HD", "ptz": "1",
                               "dualLensZoomVerge": "2"},
                "livePolicy": {"upnp": "1"}})");
        // Has a camera record, but one without a capability block, so questions about capabilities
        // must fall back to their defaults.
        put("s1", R"({"deviceId": "s1", "deviceType": 8, "conType": "0"})",
            R"({"deviceId": "s1", "deviceType": 8, "slaves": ["c3"]})",
            R"({"base": {"onlineStatus": 8}})");
        // No camera record at all, which is what the checks for missing qualities rest on.
        put("c3", R"({"deviceId": "c3", "deviceType": 3, "conType": "0"})",
            R"({"deviceId": "c3", "deviceType": 3, "master": "s1"})", nullptr);
        // conType "1" marks a share and conStatus "0" one that is not valid. Its master is not
        // among the devices listed above.
        put("c2", R"({"deviceId": "c2", "deviceType": 3, "conType": "1", "conStatus": "0"})",
            R"({"deviceId": "c2", "deviceType": 3, "master": "owner-gw"})", nullptr);
        facade_ = std::make_shared<RegistryCameraFacade>(registry_, "127.0.0.1,127.0.0.2");
    }
    // A null `camera` leaves that record unset, which is a different case from setting an empty
    // one.
    void put(const char* did, const char* link, const char* general, const char* camera) {
        auto info = registry_->cameraInfomation(did);
        info->setConDevice(record<ConDeviceModel>(link));
        info->setDevGeneral(record<DevGeneralModel>(general));
        if (camera != nullptr) info->setCamera(record<CameraModel>(camera));
    }

    std::shared_ptr<DevicesManager> registry_;
    std::shared_ptr<RegistryCameraFacade> facade_;
};

TEST_F(RegistryFacade, ConnectFactsComeFromTheRecords) {
    EXPECT_EQ(facade_->cameraType("c1"), "1");
    EXPECT_EQ(facade_->cameraType("s1"), "8");
    // An id without records still gets usable answers: type "1" here and online status 1 below.
    EXPECT_EQ(facade_->cameraType("nobody"), "1");
    EXPECT_EQ(facade_->cameraIsOnline("c1"), 2);
    EXPECT_EQ(facade_->cameraIsOnline("s1"), 8);
    EXPECT_EQ(facade_->cameraIsOnline("nobody"), 1);
    EXPECT_TRUE(facade_->cameraIsSupportPrivLiveStream("c1"));
    EXPECT_FALSE(facade_->cameraIsSupportPrivLiveStream("s1"));
    EXPECT_EQ(facade_->getCameraAccessKey("c1"), "live-key-c1");
    EXPECT_EQ(facade_->getCameraLocalNetwork("c1"), "10.231.0.11");
    EXPECT_EQ(facade_->getCameraLocalDirectProbeUrl("c1"), "http://10.231.0.11:8080/probe");
    EXPECT_EQ(facade_->getCameraWanIP("c1"), "203.0.113.9");
    EXPECT_EQ(facade_->cameraIsSupportPtz("c1"), "1");
    EXPECT_EQ(facade_->cameraIsSupportUPNP("c1"), "1");
    EXPECT_EQ(facade_->DuoLensCamZoomVerge("c1"), "2");
    EXPECT_EQ(facade_->getP2PServerUrl("c1"), "127.0.0.1,127.0.0.2");
    auto qualities = facade_->getCameraReslutionArray("c1");
    ASSERT_TRUE(qualities);
    ASSERT_EQ(qualities->size(), 2u);
    // Of "1:SD,2:HD" the default is 2, not the first one listed.
    EXPECT_EQ(facade_->getDefaultCameraReslutionNum("c1"), "2");
    // Without a camera record the result itself is absent, not an empty list, so callers have to
    // test it before use.
    EXPECT_FALSE(facade_->getCameraReslutionArray("c3"));
    EXPECT_FALSE(facade_->getDefaultCameraReslutionNum("c3"));
}

TEST_F(RegistryFacade, GatewaysAndShares) {
    EXPECT_EQ(facade_->getBatteryParentDId("c3"), "s1");
    EXPECT_EQ(facade_->getBatteryParentDId("c2"), "owner-gw");  // shared: the owner's master
    // No master in the record gives an empty text.
    EXPECT_EQ(facade_->getBatteryParentDId("c1"), "");
    EXPECT_EQ(facade_->GateWaySubDevices("s1"), (std::vector<std::string>{"c3"}));
    EXPECT_TRUE(facade_->isShareDevice("c2"));
    EXPECT_FALSE(facade_->isShareVaild("c2"));
    EXPECT_FALSE(facade_->isShareDevice("c1"));
    EXPECT_EQ(facade_->devicesArray(), (std::vector<std::string>{"c1", "s1", "c3", "c2"}));
}

TEST_F(RegistryFacade, CloudRequestsItCannotMakeCompleteOnTheMainQueue) {
    // Optional, so that "not called yet" can be told from an error whose text is empty.
    std::optional<std::string> error;
    std::string wake;
    // Both callbacks write to this test's locals by reference, so the wait below asks for both of
    // them. The wake answer has no flag of its own: any text in it counts as arrived.
    facade_->getP2PserverStart("c1", "2", [&](auto, auto, auto e) { error = e; });
    facade_->batterySingleWakeUp("c1", [&](std::string answer) { wake = answer; });
    EXPECT_FALSE(error);  // never inside the call
    ASSERT_TRUE(platform::dispatch::runUntil([&] { return error && !wake.empty(); },
                                             std::chrono::seconds(2)));
    EXPECT_EQ(wake, "no");
}

}  // namespace
