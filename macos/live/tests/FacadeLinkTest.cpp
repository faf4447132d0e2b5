// The session layer's camera questions as the program answers them: `FacadeCameraLink` over the
// camera data facade, read from one device-list fixture decoded by the real records (battery
// cameras, gateways and their sub-devices, a shared camera), with the tokens and the wake-up
// through a scripted settings service.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "macos/facade/tests/FacadeTestSupport.h"
#include "macos/live/FacadeCameraLink.h"

namespace {

using Text = std::optional<std::string>;

// The link under test and the facade it is compared with share one registry, so both read the same
// decoded records. Several process-wide hooks are set along the way, and they must be taken down
// after each test.
class FacadeLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registry = DevicesManager::make(std::make_shared<facadetest::ScriptedDeviceCloud>());
        DevicesManager::setSharedInstance(registry);
        facadetest::loadCameras(*registry, facadetest::readFixture("cameras.json"));
        facade = std::make_shared<PlayViewDataManager>(registry);
        // The link gets its own source for the latest outside address, separate from the facade,
        // so a test can tell which of the two an answer came from.
        link =
            std::make_shared<FacadeCameraLink>(facade, [] { return std::string("198.51.100.7"); });
        installDeviceServiceLink(device);
    }
    // The hooks are cleared first and the main queue is drained last, so that callbacks still
    // queued by this test run now and not in the middle of the next one.
    void TearDown() override {
        installDeviceServiceLink(nullptr);
        installCameraFacade(nullptr);
        DevicesManager::setSharedInstance(nullptr);
        PlayViewDataManager::setSharedInstance(nullptr);
        platform::dispatch::drainMainQueue();
    }

    std::shared_ptr<DevicesManager> registry;
    std::shared_ptr<PlayViewDataManager> facade;
    std::shared_ptr<FacadeCameraLink> link;
    std::shared_ptr<facadetest::ScriptedDeviceService> device =
        std::make_shared<facadetest::ScriptedDeviceService>();
};

// Every id of the fixture, and one nobody knows.
const std::vector<std::string> kIds = {"full",      "offline", "sim",    "station",
                                       "station-b", "bat",     "orphan", "shared-bat",
                                       "pending",   "failed",  "nobody"};

// Flattens each quality into one line of text, so two lists can be compared with EXPECT_EQ and a
// mismatch prints readably. A missing list and an empty one both give an empty result.
std::vector<std::string> numbers(const std::optional<std::vector<QualityModel>>& list) {
    std::vector<std::string> out;
    for (const auto& q : list.value_or(std::vector<QualityModel>{})) {
        out.push_back(q.number + "/" + q.quality + "/" + q.showName + "/" + q.interpolation);
    }
    return out;
}

// The link must add nothing of its own: for every id, known or not, its answer is compared with
// the facade's for the same question.
TEST_F(FacadeLinkTest, EveryQueryAnswersAsTheFacade) {
    for (const std::string& id : kIds) {
        SCOPED_TRACE(id);
        EXPECT_EQ(link->cameraType(id), facade->cameraType(id));
        EXPECT_EQ(link->cameraIsOnline(id), facade->cameraIsOnline(id));
        EXPECT_EQ(link->cameraIsSupportPrivLiveStream(id),
                  facade->cameraIsSupportPrivLiveStream(id));
        // Here, and for UPnP and the camera's outside address, the facade may have no value while
        // the link returns plain text, so a missing value is expected as an empty string.
        EXPECT_EQ(link->cameraIsSupportPtz(id), facade->cameraIsSupportPtz(id).value_or(""));
        EXPECT_EQ(link->cameraIsSupportdualLens(id), facade->cameraIsSupportdualLens(id));
        EXPECT_EQ(link->cameraIsSupportMicrophone(id), facade->cameraIsSupportMicrophone(id));
        EXPECT_EQ(link->cameraIsSupportUPNP(id), facade->cameraIsSupportUPNP(id).value_or(""));
        EXPECT_EQ(link->DuoLensCamZoomVerge(id), facade->DuoLensCamZoomVerge(id));
        EXPECT_EQ(link->getCameraAccessKey(id), facade->getCameraAccessKey(id));
        EXPECT_EQ(link->getCameraLocalNetwork(id), facade->getCameraLocalNetwork(id));
        EXPECT_EQ(link->getCameraLocalDirectProbeUrl(id), facade->getCameraLocalDirectProbeUrl(id));
        EXPECT_EQ(link->getP2PServerUrl(id), facade->getP2PServerUrl(id));
        EXPECT_EQ(link->getBatteryParentDId(id), facade->getBatteryParentDId(id));
        EXPECT_EQ(link->GateWaySubDevices(id), facade->GateWaySubDevices(id));
        EXPECT_EQ(numbers(link->getCameraReslutionArray(id)),
                  numbers(facade->getCameraReslutionArray(id)));
        EXPECT_EQ(link->getDefaultCameraReslutionNum(id), facade->getDefaultCameraReslutionNum(id));
        EXPECT_EQ(link->getCameraWanIP(id), facade->getCameraWanIP(id).value_or(""));
    }
    EXPECT_EQ(link->getAppWanIP(), facade->getAppWanIP());
    EXPECT_EQ(link->latestWanIp(), "198.51.100.7");
    // The address function is optional: a link built without one still answers, with empty text.
    EXPECT_EQ(FacadeCameraLink(facade).latestWanIp(), "");
}

// What the connection manager acts on, read from the fixture through the link.
TEST_F(FacadeLinkTest, GatewaysServersAndSharesOfTheFixture) {
    EXPECT_EQ(link->devicesArray(), registry->devicesArray());
    EXPECT_EQ(link->cameraType("bat"), "3");
    EXPECT_EQ(link->cameraType("station"), "8");
    // An unknown id is not an error: it is given type 1 and counts as online, so these two answers
    // cannot be used to test whether a camera exists.
    EXPECT_EQ(link->cameraType("nobody"), "1");
    EXPECT_EQ(link->cameraIsOnline("nobody"), 1);
    // A battery camera listed by two gateways hangs on the first of the device list; its
    // rendezvous servers are its gateway's.
    EXPECT_EQ(link->getBatteryParentDId("bat"), "station");
    EXPECT_EQ(link->getP2PServerUrl("bat"), "stun-station");
    EXPECT_EQ(link->GateWaySubDevices("station"), (std::vector<std::string>{"bat"}));
    // A shared battery camera: the owner's gateway, its own servers.
    EXPECT_EQ(link->getBatteryParentDId("shared-bat"), "their-station");
    EXPECT_EQ(link->getP2PServerUrl("shared-bat"), "stun-shared");
    EXPECT_TRUE(link->isShareDevice("shared-bat"));
    EXPECT_TRUE(link->isShareVaild("shared-bat"));
    EXPECT_FALSE(link->isShareDevice("bat"));
    // Being unknown does not make a share valid; here the fallback is false, unlike the online
    // answer above.
    EXPECT_FALSE(link->isShareVaild("nobody"));
    // A camera without a gateway gets empty text as its parent, which callers must check before
    // using it as a target.
    EXPECT_EQ(link->getBatteryParentDId("orphan"), "");
}

// Collects what one token request answered. The counter tells "never called" from "called without
// values" and reveals a second call; the optional texts keep an absent value apart from an empty
// one.
struct Token {
    int calls = 0;
    Text server, address, error;
};

// All six requests are sent before any is answered, which shows that they wait independently and
// that each answer finds its own callback. The callbacks write to locals by reference, so they
// must have run before the test returns.
TEST_F(FacadeLinkTest, TokensAndWakeUpGoThroughTheFacadesService) {
    Token relay, local, upnp, failed;
    std::vector<std::string> wakes;
    link->getP2PserverStart("bat", "2", [&](Text s, Text a, Text e) {
        ++relay.calls, relay.server = s, relay.address = a, relay.error = e;
    });
    link->getLocalPlayUrl(
        "full", "1", [&](Text a, Text e) { ++local.calls, local.address = a, local.error = e; });
    link->getUPNPPlayUrl("full", "0",
                         [&](Text a, Text e) { ++upnp.calls, upnp.address = a, upnp.error = e; });
    link->getP2PserverStart("full", "1", [&](Text s, Text a, Text e) {
        ++failed.calls, failed.server = s, failed.address = a, failed.error = e;
    });
    link->batterySingleWakeUp("bat", [&](std::string answer) { wakes.push_back(answer); });
    // The repeated wake-up for the same camera is deliberate: both must reach the service, and
    // each gets its own answer.
    link->batterySingleWakeUp("bat", [&](std::string answer) { wakes.push_back(answer); });

    ASSERT_EQ(device->calls.size(), 6u);
    const std::vector<std::pair<std::string, std::string>> sent = {
        {"getSecToken", "bat"},  {"getSecToken", "full"}, {"getSecToken", "full"},
        {"getSecToken", "full"}, {"wakeup", "bat"},       {"wakeup", "bat"}};
    // The request type follows from the method called: 3 for the relay server, 1 for the local
    // address and 2 for UPnP. The fourth request is a relay one again; the two wake-ups lie beyond
    // this list and are not checked for a type.
    const std::vector<std::string> kinds = {"3", "1", "2", "3"};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(device->calls[i].name, sent[i].first) << i;
        EXPECT_EQ(device->calls[i].deviceId, sent[i].second) << i;
        if (i < kinds.size()) {
            EXPECT_EQ(device->calls[i].values["reqType"], kinds[i]) << i;
        }
    }
    // One answer serves all three successful requests, so the results show which field each reads:
    // relay and local take localUrl, UPnP takes wanUrl, and only the relay also reports reqServer.
    const platform::Json token = {
        {"reqServer", "relay.zqcloud.test"},
        {"stream", {{"localUrl", "rtsp://10.0.0.5/live"}, {"wanUrl", "rtsp://203.0.113.5/live"}}}};
    // Requests are taken in the order they were sent, so three tokens succeed, the fourth is
    // refused, the first wake-up succeeds and the second is refused.
    device->take().answer(token, std::nullopt);
    device->take().answer(token, std::nullopt);
    device->take().answer(token, std::nullopt);
    const ErrorModel refused(1403, std::string("token refused"));
    device->take().answer(nullptr, refused);
    device->take().answer({{"value", true}}, std::nullopt);
    device->take().answer(nullptr, refused);
    // Nothing has drained the main queue yet. A callback run directly from answer() would already
    // have raised one of these counters.
    EXPECT_EQ(relay.calls + local.calls + upnp.calls + failed.calls, 0);  // never inside

    // The wait covers the last token and both wake-ups; the other three tokens were answered
    // earlier, and their results are read straight after it.
    ASSERT_TRUE(facadetest::waitFor([&] { return wakes.size() == 2 && failed.calls == 1; }));
    EXPECT_EQ(relay.server, "relay.zqcloud.test");
    EXPECT_EQ(relay.address, "rtsp://10.0.0.5/live");
    EXPECT_FALSE(relay.error);
    EXPECT_EQ(local.address, "rtsp://10.0.0.5/live");
    EXPECT_EQ(upnp.address, "rtsp://203.0.113.5/live");
    EXPECT_FALSE(failed.server);
    EXPECT_FALSE(failed.address);
    // Only the message of the error reaches the caller; the code 1403 is not part of the text.
    EXPECT_EQ(failed.error, "token refused");
    // A wake-up reports success or failure as a word: the true value becomes "yes" and the refusal
    // becomes "no", with no error text passed on.
    EXPECT_EQ(wakes, (std::vector<std::string>{"yes", "no"}));
    // Draining once more gives any duplicate callback the chance to run, so a total of 4 means
    // that each token request was answered exactly once.
    platform::dispatch::drainMainQueue();
    EXPECT_EQ(relay.calls + local.calls + upnp.calls + failed.calls, 4);
}

// With nothing installed the session layer reads the process's facade.
TEST_F(FacadeLinkTest, TheDefaultAnswerIsTheProcessFacade) {
    // The shared facade has to be in place before the question is asked, because clearing the
    // installed link makes cameraFacade() fall back to it.
    PlayViewDataManager::setSharedInstance(facade);
    installCameraFacade(nullptr);
    auto installed = cameraFacade();
    // The cast proves that the fallback is the real link and not some other implementation. It is
    // fatal because the next lines call through the same pointer.
    ASSERT_NE(dynamic_cast<FacadeCameraLink*>(installed.get()), nullptr);
    // The type alone would not show which data is behind the link; these answers come from the
    // fixture, so the fallback does read the shared facade set above.
    EXPECT_EQ(installed->getBatteryParentDId("bat"), "station");
    EXPECT_EQ(installed->getP2PServerUrl("full"), "stun-full");
}

}  // namespace
