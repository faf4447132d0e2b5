// Live-stream tokens and the wake-up through the facade and the device settings client against
// the fake cloud (testbed/cloud/routes/gateway.py checks every body): the host each request goes
// to, its path and body, what the facade hands on, and "camera info error" with nothing sent
// when the camera has no address.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "macos/facade/NetDeviceService.h"
#include "macos/facade/PlayViewDataManager.h"
#include "macos/net/tests/RoadFixture.h"

namespace {

using nlohmann::json;
using Text = PlayViewDataManager::Text;

// Every test here starts with two cameras in a fresh registry: "cam" with a gateway and a
// keep-alive address, and "bare" with neither. Requests leave through the installed service link
// and answers come back by callback, so a test pumps until its callback has run and then reads
// what the fake cloud recorded. The registry and the link are installed globally, which is why
// TearDown takes both out again.
class FacadeGatewayCloudTest : public RoadFixture {
  protected:
    void SetUp() override {
        RoadFixture::SetUp();
        signedInReaching({"gw1.zqcloud.test", "keep.zqcloud.test"});
        registry = DevicesManager::make();
        DevicesManager::setSharedInstance(registry);
        installDeviceServiceLink(std::make_shared<NetDeviceService>());
        facade = std::make_shared<PlayViewDataManager>(registry);
        device("cam", url("gw1"), url("keep"));
        device("bare", std::nullopt, std::nullopt);
        // Only "cam" gets a record. Its mode "M7" and vendor "V2" are the values the wake-up body
        // is later expected to carry.
        CameraModel record;
        from_json(json{{"base", {{"deviceId", "cam"}, {"deviceMode", "M7"}, {"vendorCode", "V2"}}}},
                  record);
        registry->cameraInfomation("cam")->setCamera(std::make_shared<const CameraModel>(record));
    }
    void TearDown() override {
        installDeviceServiceLink(nullptr);
        DevicesManager::setSharedInstance(nullptr);
        RoadFixture::TearDown();
    }
    // A nullopt address stays absent in the summary, which is what makes "bare" fail before
    // sending. The aggregate is used without a null check, so the registry has to supply one even
    // for an id it has not seen.
    void device(const std::string& id, std::optional<std::string> gateway,
                std::optional<std::string> keep) {
        auto summary = std::make_shared<CameraSummaryModel>();
        summary->deviceId = id;
        summary->gatewayUrl = std::move(gateway);
        summary->appKeepAliveUrl = std::move(keep);
        auto link = std::make_shared<ConDeviceModel>();
        link->deviceId = id;
        link->deviceType = DeviceModeType::ipc;
        auto aggregate = registry->cameraInfomation(id);
        aggregate->setSummary(summary);
        aggregate->setConDevice(link);
    }
    // Reduces the Host header to its first label, so "gw1.zqcloud.test" becomes "gw1". Without
    // such a header the result is empty and the caller's comparison fails.
    static std::string host(const json& request) {
        for (const auto& h : request["headers"]) {
            if (h[0] == "Host" || h[0] == "host") {
                return h[1].get<std::string>().substr(0, h[1].get<std::string>().find('.'));
            }
        }
        return "";
    }

    std::shared_ptr<DevicesManager> registry;
    std::shared_ptr<PlayViewDataManager> facade;
};

TEST_F(FacadeGatewayCloudTest, TokenKindsGoToTheGatewayAndHandOnServerAndAddresses) {
    int calls = 0;
    // The error starts as "unset" so that finding it empty later proves the callback cleared it.
    Text local, wan, server, relayAddress, error = "unset";
    facade->getLocalPlayUrl("cam", "1", [&](Text a, Text e) { local = a, error = e, ++calls; });
    facade->getUPNPPlayUrl("cam", "0", [&](Text a, Text) { wan = a, ++calls; });
    facade->getP2PserverStart("cam", "1",
                              [&](Text s, Text a, Text) { server = s, relayAddress = a, ++calls; });
    ASSERT_TRUE(pump([&] { return calls == 3; }));
    EXPECT_EQ(local, "rtsp://cam.local/cam");
    EXPECT_FALSE(error);
    EXPECT_EQ(wan, "rtsp://wan.zqcloud.test/cam");
    EXPECT_EQ(server, "p2p.zqcloud.test");
    EXPECT_EQ(relayAddress, "rtsp://cam.local/cam");
    const json sent = cloud_->requests("/api/v1/live-sec-token");
    ASSERT_EQ(sent.size(), 3u);
    // The three requests travel side by side: they may arrive in any order.
    std::multiset<std::string> bodies;
    for (const auto& request : sent) {
        EXPECT_EQ(host(request), "gw1");
        EXPECT_EQ(request["json"]["meta"]["deviceId"], "cam");
        // Objects keep their keys sorted, so dumping gives the same text whatever order the keys
        // were written in, and bodies can be compared as strings.
        bodies.insert(request["json"]["data"].dump());
    }
    // The local address asks with reqType 1, the UPNP one with 2 and the P2P start with 3, while
    // the quality passes through unchanged.
    EXPECT_EQ(bodies,
              (std::multiset<std::string>{json{{"reqType", "1"}, {"quality", "1"}}.dump(),
                                          json{{"reqType", "2"}, {"quality", "0"}}.dump(),
                                          json{{"reqType", "3"}, {"quality", "1"}}.dump()}));
}

TEST_F(FacadeGatewayCloudTest, ACameraWithoutAGatewayGetsCameraInfoErrorAndNothingIsSent) {
    int calls = 0;
    // Server and address start filled and the error starts empty, so the callback must change all
    // three for the checks to pass.
    Text server = "unset", address = "unset", error;
    facade->getP2PserverStart(
        "bare", "1", [&](Text s, Text a, Text e) { server = s, address = a, error = e, ++calls; });
    // The failure is known without any network traffic, yet the callback still has to wait for the
    // pump.
    EXPECT_EQ(calls, 0) << "never inside the call";
    ASSERT_TRUE(pump([&] { return calls == 1; }));
    EXPECT_FALSE(server);
    EXPECT_FALSE(address);
    EXPECT_EQ(error, "camera info error");
    std::string answer;
    facade->batterySingleWakeUp("bare", [&](std::string a) { answer = a; });
    ASSERT_TRUE(pump([&] { return !answer.empty(); }));
    EXPECT_EQ(answer, "no");
    EXPECT_TRUE(cloud_->requests("/api/v1/live-sec-token").empty());
    EXPECT_TRUE(cloud_->requests("/api/v1/wakeup").empty());
}

TEST_F(FacadeGatewayCloudTest, WakeUpGoesToTheKeepAliveServiceWithModeAndVendor) {
    std::string answer;
    facade->batterySingleWakeUp("cam", [&](std::string a) { answer = a; });
    ASSERT_TRUE(pump([&] { return !answer.empty(); }));
    EXPECT_EQ(answer, "yes");
    cloud_->control("gateway-wakeup", {{"deviceId", "cam"}, {"value", false}});
    // A second variable is needed: the first already holds "yes", so pumping on it would end
    // before the new answer arrived.
    std::string refused;
    facade->batterySingleWakeUp("cam", [&](std::string a) { refused = a; });
    ASSERT_TRUE(pump([&] { return !refused.empty(); }));
    EXPECT_EQ(refused, "no");
    // The refused wake-up was sent too, unlike the "no" for a camera without an address.
    const json sent = cloud_->requests("/api/v1/wakeup");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(host(sent[0]), "keep");
    EXPECT_EQ(sent[0]["json"]["data"],
              (json{{"deviceId", "cam"}, {"deviceMode", "M7"}, {"vendorCode", "V2"}}));
}

}  // namespace
