// The program's camera data wiring (what main.cpp installs) against the fake cloud: every link
// the facade answers is the facade's, and a download token for a device without a gateway of its
// own goes to the gateway that the account's loaded orders name for it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "macos/alerts/AlertsDataLink.h"
#include "macos/app/CameraDataWiring.h"
#include "macos/facade/FacadeLinks.h"
#include "macos/facade/PlayViewDataManager.h"
#include "macos/live/FacadeCameraLink.h"
#include "macos/net/tests/RoadFixture.h"
#include "macos/settings/DeviceNetManager.h"
#include "macos/settings/OrdersGatewayLink.h"
#include "macos/support/AppVariable.h"

namespace {

using nlohmann::json;

// Puts one device, "orders-only", into a fresh registry with a type and a summary but no gateway
// address, then installs the facade over it. The same id ties together the registry entry, the
// token request and the fake orders below.
class CameraDataWiringTest : public RoadFixture {
  protected:
    void SetUp() override {
        RoadFixture::SetUp();
        // The hosts the test means to reach. "gw-bad", which an order below names for another
        // device, is deliberately not among them.
        signedInReaching({"store.zqcloud.test", "gw-orders.zqcloud.test"});
        NetAPI::shared().setStorePortalUrl(url("store"));
        registry = DevicesManager::make();
        DevicesManager::setSharedInstance(registry);
        // Drops the instance an earlier test may have left, along with any data it holds.
        PlayViewDataManager::setSharedInstance(nullptr);
        // A device of the list whose service addresses carry no gateway.
        auto link = std::make_shared<ConDeviceModel>();
        link->deviceId = "orders-only";
        link->deviceType = DeviceModeType::ipc;
        auto summary = std::make_shared<CameraSummaryModel>();
        summary->deviceId = "orders-only";
        auto aggregate = registry->cameraInfomation("orders-only");
        aggregate->setConDevice(link);
        aggregate->setSummary(summary);
        installCameraDataFacade();
    }
    // The links and shared instances belong to the whole process, so they are cleared here or the
    // next test would inherit them; the base fixture is torn down last.
    void TearDown() override {
        installCameraFacade(nullptr);
        installAlertsDataLink(nullptr);
        installOrdersGatewayLink(nullptr);
        installDeviceServiceLink(nullptr);
        installEventServiceLink(nullptr);
        // Orders left behind could supply a gateway to a later test that expects none.
        AppVariable::sharedInstance().setCloudOrdersModel(nullptr);
        PlayViewDataManager::setSharedInstance(nullptr);
        DevicesManager::setSharedInstance(nullptr);
        RoadFixture::TearDown();
    }

    // Outcome of one token request: how often the callback ran and the error it gave, empty on
    // success. The token itself is not kept.
    struct Token {
        int calls = 0;
        std::optional<ErrorModel> error;
    };
    Token downloadToken() {
        Token out;
        DeviceNetManager::sharedInstance().getDownloadToken(
            "orders-only", "obs",
            [&out](std::optional<OBSUploadToken>, std::optional<ErrorModel> error) {
                ++out.calls, out.error = std::move(error);
            });
        // Waits for the callback, which writes into the local result by reference. EXPECT is used
        // because an ASSERT can only return from a void function.
        EXPECT_TRUE(pump([&] { return out.calls > 0; }));
        return out;
    }
    // First label of the request's Host header, which tells the fake gateways apart:
    // "gw-orders.zqcloud.test" gives "gw-orders". Headers are name and value pairs; a value
    // without a dot comes back whole, and a missing header gives an empty string.
    static std::string host(const json& request) {
        for (const auto& h : request["headers"]) {
            if (h[0] == "Host" || h[0] == "host") {
                const std::string value = h[1].get<std::string>();
                return value.substr(0, value.find('.'));
            }
        }
        return "";
    }

    std::shared_ptr<DevicesManager> registry;
};

// dynamic_cast gives null both for a link that was not installed and for one of another class, so
// each line checks the two at once.
TEST_F(CameraDataWiringTest, TheFacadeAnswersEveryLinkItServes) {
    EXPECT_NE(dynamic_cast<FacadeCameraLink*>(cameraFacade().get()), nullptr);
    EXPECT_NE(dynamic_cast<FacadeAlertsData*>(alertsDataLink().get()), nullptr);
    EXPECT_NE(dynamic_cast<FacadeOrdersGateway*>(ordersGatewayLink().get()), nullptr);
}

// The order of the two halves matters: the first request has to run before orders are loaded, to
// show that the later success comes from them.
TEST_F(CameraDataWiringTest, DownloadTokenFallsBackToTheGatewayOfTheLoadedOrders) {
    // No orders loaded yet: no address, nothing sent.
    Token before = downloadToken();
    ASSERT_TRUE(before.error);
    EXPECT_EQ(before.error->eMessage, "camera info error");
    // An empty request list shows that the error arose locally and was not a gateway's reply.
    EXPECT_TRUE(cloud_->requests("/api/v1/download-token").empty());

    // The account's own orders, loaded through the facade from the store portal.
    cloud_->control(
        "store-result",
        {{"path", "v4/order-list-ex"},
         {"result",
          {{"orders",
            json::array(
                {{{"_id", "order-1"},
                  {"status", "1"},
                  {"devices", json::array({{{"did", "other"}, {"appGatewayUrl", url("gw-bad")}},
                                           {{"did", "orders-only"}, {"appGatewayUrl", ""}}})}},
                 {{"_id", "order-2"},
                  {"status", "1"},
                  {"devices", json::array({{{"did", "orders-only"},
                                            {"appGatewayUrl", url("gw-orders")}}})}}})}}}});
    // The orders hold two traps: order-1 gives "gw-bad" to another device and lists "orders-only"
    // with an empty address. Only order-2 has a usable one, so the lookup must match the device id
    // and pass over the empty entry.
    int loaded = 0;
    std::shared_ptr<const OrdersModel> orders;
    PlayViewDataManager::sharedInstance()->fetchOrderList_exWithRefresh(
        true, std::nullopt, 1, {"1", "2", "3"},
        [&](std::shared_ptr<const OrdersModel> reply, std::optional<ErrorModel> error) {
            ++loaded, orders = std::move(reply);
            EXPECT_FALSE(error) << error->eMessage.value_or("");
        });
    ASSERT_TRUE(pump([&] { return loaded > 0; }));
    ASSERT_TRUE(orders);

    Token after = downloadToken();
    // The streamed text is evaluated only when the check fails, so the error is not read while it
    // is empty.
    EXPECT_FALSE(after.error) << after.error->eMessage.value_or("");
    const json sent = cloud_->requests("/api/v1/download-token");
    // The first half sent nothing, so the single recorded request is the second one, and its host
    // shows which gateway was chosen.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(host(sent[0]), "gw-orders");
}

}  // namespace
