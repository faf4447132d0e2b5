// State reports, messages and frames from four SDK threads at once while the main thread
// connects, reloads the record list, reads statuses, changes observers and moves a player's
// feed from camera to camera.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ManagerFixture.h"
#include "macos/live/LiveStreamFeed.h"

using namespace livetest;
using namespace std::chrono_literals;

namespace {

TEST_F(ManagerFixture, FourThreadsReportingWhileTheMainThreadWorks) {
    const std::vector<std::string> ids = {"A", "B", "C", "BS", "SUB", "SB"};
    for (const auto& id : ids)
        facade_->set(id, {});
    Cam bs;
    bs.type = "8";
    bs.subs = {"SUB"};
    facade_->set("BS", bs);
    Cam sub;
    sub.type = "3";
    sub.parent = "BS";
    facade_->set("SUB", sub);
    Cam sb;
    sb.type = "3";
    sb.parent = "GW";
    sb.share = true;
    facade_->set("SB", sb);
    facade_->setDevices(ids);
    manager_->loadCameras();

    std::atomic<int> delivered{0};
    auto observer = std::make_shared<int>(0);
    manager_->addMsgObserver(observer, [&](const char*, uint32_t, const char*, uint32_t,
                                           const char*, int32_t) { ++delivered; });
    manager_->addAVObserver(observer, [&](const char*, const char*, uint32_t) { ++delivered; });
    // A player's feed, routed by the camera it plays; it has no pipeline, so it drops what it
    // is handed.
    auto player = std::make_shared<int>(0);
    auto feed = std::make_shared<LiveStreamFeed>();
    manager_->addLiveFeed(player, feed);
    // A whole frame head naming the camera behind the gateway as its sub-device.
    std::string frame(64, '\x01');
    frame.replace(26, 18, std::string("SUB") + std::string(15, '\0'));

    std::atomic<bool> stop{false};
    std::vector<std::thread> sdkThreads;
    for (int t = 0; t < 4; ++t) {
        sdkThreads.emplace_back([&, t] {
            const int32_t states[] = {1, 10, 6, 5, 4, 2, 3, 0, 10};
            unsigned n = static_cast<unsigned>(t);
            while (!stop) {
                const std::string& id = ids[n % ids.size()];
                sdk_->deliverState(id, states[n % 9]);
                sdk_->deliver(id, 257, std::string(12, '\0'));
                manager_->TQReceiveAVDataWithSN(id.c_str(), "HH02", 4);
                manager_->TQReceiveAVDataWithSN(id.c_str(), frame.data(),
                                                static_cast<uint32_t>(frame.size()));
                ++n;
            }
        });
    }
    const auto until = std::chrono::steady_clock::now() + 1500ms;
    int round = 0;
    while (std::chrono::steady_clock::now() < until) {
        for (const auto& id : ids) {
            manager_->connectWithCameraID(id);
            (void)manager_->statusForCamera(id);
        }
        facade_->setDevices(round % 2 == 0 ? std::vector<std::string>{"A", "B", "SB"} : ids);
        manager_->loadCameras();
        auto other = std::make_shared<int>(round);
        manager_->addMsgObserver(
            other, [](const char*, uint32_t, const char*, uint32_t, const char*, int32_t) {});
        auto otherFeed = std::make_shared<LiveStreamFeed>();
        otherFeed->setTarget({ids[static_cast<size_t>(round) % ids.size()], false});
        manager_->addLiveFeed(other, otherFeed);
        feed->setTarget({ids[static_cast<size_t>(round + 1) % ids.size()], round % 2 == 1});
        manager_->removeDataCallBack(other);
        clock_.advance(350ms);
        drain();
        ++round;
    }
    stop = true;
    for (auto& t : sdkThreads)
        t.join();
    drain();
    EXPECT_GT(delivered.load(), 0);
    for (const auto& record : manager_->cameraList()) {
        EXPECT_TRUE(record.status >= 1 && record.status <= 6) << record.cameraID;
    }
    manager_->Clean();
}

}  // namespace
