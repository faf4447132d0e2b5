// State reports, messages and frames from four SDK threads at once while the main thread
// connects, reloads the record list, reads statuses, changes observers and moves a player's
// feed from camera to camera; and plays made, started, left by their sink and ended while
// their camera streams.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ManagerFixture.h"
#include "macos/live/LivePlay.h"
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

// The sink goes first (a player widget closing), then the play is removed and ended, while the
// SDK threads still hand its camera's frames and messages on.
TEST_F(ManagerFixture, PlaysComeAndGoWhileTheirCameraStreams) {
    const std::vector<std::string> ids = {"A", "B"};
    for (const auto& id : ids)
        facade_->set(id, {});
    facade_->setDevices(ids);
    manager_->loadCameras();
    struct Sink : LivePictureSink {
        std::atomic<int> events{0};
        void TQVideoDataOutputWithData(const uint8_t*, uint64_t, int32_t, int32_t,
                                       uint64_t) override {
            ++events;
        }
        void liveCameraWoke(const std::string&) override { ++events; }
        void liveSoundFormat(int, int) override { ++events; }
    };
    const std::string frame = avPacket("");
    std::string sound(8, '\0');
    sound[4] = 0x40;
    sound[5] = 0x1f;  // 8000 Hz
    sound[6] = 16;
    std::atomic<bool> stop{false};
    std::vector<std::thread> sdkThreads;
    for (int t = 0; t < 4; ++t) {
        sdkThreads.emplace_back([&, t] {
            const std::string& id = ids[static_cast<size_t>(t) % ids.size()];
            while (!stop) {
                manager_->TQReceiveAVDataWithSN(id.c_str(), frame.data(),
                                                static_cast<uint32_t>(frame.size()));
                sdk_->deliver(id, 261, sound);
                sdk_->deliver(id, 145, std::string(1, '\0'));
            }
        });
    }
    for (int round = 0; round < 60; ++round) {
        auto sink = std::make_shared<Sink>();
        auto play = std::make_shared<LivePlay>(sink);
        play->setTarget({ids[static_cast<size_t>(round) % ids.size()], false});
        play->attach(manager_);
        play->startVideo();
        if (round % 2 == 0)
            sink.reset();
        play->detach();
        play->end();
        play.reset();
    }
    stop = true;
    for (auto& t : sdkThreads)
        t.join();
    drain();
    manager_->Clean();
}

}  // namespace
