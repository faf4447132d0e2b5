// The play-address resolvers of the URL manager against the table facade: which address kind
// or failure code each path of the facade's answers ends in.
#include <gtest/gtest.h>

#include "LiveTestSupport.h"
#include "macos/live/ZQGetPlayUrlManager.h"
#include "platform/dispatch/Dispatch.h"

using namespace livetest;
using namespace std::chrono_literals;

namespace {

using Answer = std::pair<std::optional<std::string>, std::optional<std::string>>;

// Zero in `kind` and `fail` means that the callback in question did not run, so an outcome left
// untouched stands for silence.
struct Outcome {
    std::string url;
    int kind = 0;
    int fail = 0;
};

class Resolvers : public ::testing::Test {
  protected:
    void SetUp() override {
        facade_ = std::make_shared<FakeFacade>();
        // The camera offers qualities 1 and 2. With no choice stored, the relay request checked
        // further down asks for "2".
        Cam cam;
        cam.qualities = std::vector<QualityModel>{{"SD", "1"}, {"HD", "2"}};
        facade_->set("R", cam);
        installCameraFacade(facade_);
    }
    // The facade is installed for the whole process, so it is taken out again before the next
    // test.
    void TearDown() override { installCameraFacade(nullptr); }

    // Runs `start` and pumps the main queue until an outcome arrives or `wait` passes.
    Outcome run(
        const std::function<void(std::shared_ptr<ZQGetPlayUrlManager>, ZQGetPlayUrlManager::Success,
                                 ZQGetPlayUrlManager::Fail)>& start,
        std::chrono::milliseconds wait = 2s) {
        // The callbacks share ownership of the outcome and the flag. One that comes after the wait
        // has run out still writes to live memory, not to a finished stack frame.
        auto done = std::make_shared<Outcome>();
        auto arrived = std::make_shared<bool>(false);
        // Held here until the wait is over, so the manager outlives the requests it has started.
        auto manager = ZQGetPlayUrlManager::make();
        start(
            manager,
            [done, arrived](std::string url, int kind) {
                done->url = url;
                done->kind = kind;
                *arrived = true;
            },
            [done, arrived](int code) {
                done->fail = code;
                *arrived = true;
            });
        // The result of the wait is not looked at: when time runs out, the outcome returned simply
        // has its zeros.
        platform::dispatch::runUntil([&] { return *arrived; }, wait);
        return *done;
    }
    static auto resolve() {
        return [](auto m, auto s, auto f) { m->getPlayUrlWithCameraID("R", s, f); };
    }

    std::shared_ptr<FakeFacade> facade_;
};

TEST_F(Resolvers, OfflineCameraFailsWithOne) {
    // Online status 1 is the offline one.
    facade_->setOnline("R", 1);
    EXPECT_EQ(run(resolve()).fail, ZQGetPlayUrlManager::kFailOffline);
}

TEST_F(Resolvers, OtherNetworkWithUpnpGivesThePublicAddress) {
    // Two different public addresses mean different networks;
    // SameNetworkWithoutProbeAddressFallsBackToUpnp gives the same address twice.
    facade_->setWanIps("203.0.113.5", "198.51.100.7");
    // An Answer holds the address first and the error second. The local one is left empty here, so
    // only the UPnP answer can supply the url.
    facade_->setPlayUrls(Answer{}, Answer{"rtsp://203.0.113.5:8554/live/1", std::nullopt}, "1");
    const Outcome o = run(resolve());
    EXPECT_EQ(o.kind, ZQGetPlayUrlManager::kKindUpnp);
    EXPECT_EQ(o.url, "rtsp://203.0.113.5:8554/live/1");
}

TEST_F(Resolvers, UpnpErrorFailsWithTwo) {
    facade_->setWanIps("203.0.113.5", "198.51.100.7");
    facade_->setPlayUrls(Answer{}, Answer{std::nullopt, "refused"}, "1");
    EXPECT_EQ(run(resolve()).fail, ZQGetPlayUrlManager::kFailNoAddress);
}

TEST_F(Resolvers, WithoutUpnpTheRelayIsAskedAndNoRelayFailsWithTwo) {
    facade_->setWanIps("203.0.113.5", "198.51.100.7");
    facade_->setToken(std::string(""), std::nullopt, std::string("no relay"));
    EXPECT_EQ(run(resolve()).fail, ZQGetPlayUrlManager::kFailNoAddress);
    // The quality reaches the relay request as text, next to the camera id.
    EXPECT_EQ(facade_->tokenRequests().at(0), (std::pair<std::string, std::string>{"R", "2"}));
}

TEST_F(Resolvers, RelayThatNeverAnswersReportsNothing) {
    // The relay helper has no relay to offer: neither callback runs.
    facade_->setWanIps("203.0.113.5", "198.51.100.7");
    facade_->setToken(std::string("relay.test"), std::string("rtsp://h:1/live/2"), std::nullopt);
    // Silence is the expected result, so the whole wait is always spent; hence the shorter one.
    const Outcome o = run(resolve(), 500ms);
    EXPECT_EQ(o.kind, 0);
    EXPECT_EQ(o.fail, 0);
}

TEST_F(Resolvers, SameNetworkWithoutProbeAddressFallsBackToUpnp) {
    facade_->setWanIps("203.0.113.5", "203.0.113.5");
    // A local address is on offer here, so the UPnP kind shows that it is not used when there is
    // no probe address.
    facade_->setPlayUrls(Answer{"rtsp://10.0.0.2/live/1", std::nullopt},
                         Answer{"rtsp://203.0.113.5:8554/live/1", std::nullopt}, "1");
    EXPECT_EQ(run(resolve()).kind, ZQGetPlayUrlManager::kKindUpnp);
}

TEST_F(Resolvers, ChangeResolutionByLiveType) {
    // The local answer succeeds and the UPnP one fails, so live types 1 and 2 must end differently
    // and a mix-up of the two would show.
    facade_->setPlayUrls(Answer{"rtsp://10.0.0.2/live/1", std::nullopt},
                         Answer{std::nullopt, "none"}, "1");
    Outcome o =
        run([](auto m, auto s, auto f) { m->changeResolutionWithCameraID("R", "1", 1, s, f); });
    EXPECT_EQ(o.kind, ZQGetPlayUrlManager::kKindLocal);
    EXPECT_EQ(o.url, "rtsp://10.0.0.2/live/1");
    o = run([](auto m, auto s, auto f) { m->changeResolutionWithCameraID("R", "1", 2, s, f); });
    EXPECT_EQ(o.fail, ZQGetPlayUrlManager::kFailNoAddress);
    facade_->setToken(std::string("relay"), std::string("rtsp://h:1/live/9"), std::nullopt);
    o = run([](auto m, auto s, auto f) {
        m->localPort = 50000;
        m->changeResolutionWithCameraID("R", "1", 3, s, f);
    });
    EXPECT_EQ(o.kind, ZQGetPlayUrlManager::kKindRelay);
    EXPECT_EQ(o.url, "rtsp://127.0.0.1:50000/live/9");
    // Live type 7 is none of the three handled above, and neither callback runs for it.
    o = run([](auto m, auto s, auto f) { m->changeResolutionWithCameraID("R", "1", 7, s, f); },
            200ms);
    EXPECT_EQ(o.kind + o.fail, 0);
}

}  // namespace
