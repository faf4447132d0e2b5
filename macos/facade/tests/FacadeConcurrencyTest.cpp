// A worker thread reads camera records through the facade (as the session layer does from its
// connection queue) while the main thread replaces them: fresh configuration records from the
// registry and the facade's own local updates. Run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "FacadeTestSupport.h"

namespace {

TEST(FacadeConcurrency, WorkerReadsWhileTheMainThreadReplacesRecords) {
    auto registry = DevicesManager::make(std::make_shared<facadetest::ScriptedDeviceCloud>());
    DevicesManager::setSharedInstance(registry);
    const auto fixture = facadetest::readFixture("cameras.json");
    facadetest::loadCameras(*registry, fixture);
    auto facade = std::make_shared<PlayViewDataManager>(registry);

    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::thread worker([&] {
        while (!stop.load()) {
            // Every answer comes from one whole record: either the fixture's or a replacement.
            const auto servers = facade->getP2PServerUrl("bat");
            const auto key = facade->getCameraAccessKey("full");
            const auto quality = facade->getDefaultCameraReslutionNum("full");
            const auto siren = facade->cameraAlarmWhistleIsOn("full");
            const auto type = facade->cameraType("bat");
            const auto privLive = facade->cameraIsSupportPrivLiveStream("full");
            const auto online = facade->cameraIsOnline("full");
            EXPECT_EQ(servers, "stun-station");
            EXPECT_EQ(key, "key-full");
            EXPECT_TRUE(quality == "1" || quality == "3" || quality == "5") << *quality;
            (void)siren, (void)type, (void)privLive, (void)online;
            reads.fetch_add(1);
        }
    });

    const CameraModel original = facadetest::decode<CameraModel>(fixture["records"]["full"]);
    for (int round = 0; round < 300 || reads.load() < 300; ++round) {
        registry->cameraInfomation("full")->setCamera(
            std::make_shared<const CameraModel>(original));
        facade->updateCameraReslutionArray("full", round % 2 ? "2:HD,3:SD" : "4:HD,5:SD");
        facade->cameraAlarmWhistleupdate("full", round % 2 ? "on" : "off");
        facade->cameraPrivateAeraIsEnableUpdate("full", round % 2);
        if (round > 100000) {
            break;
        }
    }
    stop = true;
    worker.join();
    EXPECT_GE(reads.load(), 300);
    DevicesManager::setSharedInstance(nullptr);
}

}  // namespace
