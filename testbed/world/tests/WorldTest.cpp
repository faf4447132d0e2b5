// The demo world seen by the program's own layers, in process: each case runs as the COMMAND of
// testbed/world/world.py (inside the world's private network; elsewhere the cases skip). The
// request road finds every service by the world's name server (no resolve entries), pins the
// fake cloud's key and trusts its test CA; the connection manager reaches the simulated cameras
// through the real device SDK and the world's rendezvous servers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "macos/device/BaseSetting.h"
#include "macos/device/CameraModel.h"
#include "macos/live/ZQConnectionManager.h"
#include "macos/registry/DevicesManager.h"
#include "testbed/world/WorldSession.h"

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

constexpr uint16_t kCodecH264 = 2;
constexpr uint16_t kCodecH265 = 3;

// The video of one camera as it arrives: codec and payload of every frame.
struct Received {
    std::mutex m;
    std::map<uint16_t, std::string> bytes;  // per codec, the payloads one after another
    std::map<uint16_t, int> frames;

    int count(uint16_t codec) {
        std::lock_guard g(m);
        return frames[codec];
    }
    std::string stream(uint16_t codec) {
        std::lock_guard g(m);
        return bytes[codec];
    }
};

class WorldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!world::World::present()) {
            GTEST_SKIP() << "runs only as the command of testbed/world/world.py";
        }
        session_ = std::make_unique<world::WorldSession>();
    }
    void TearDown() override { session_.reset(); }

    // Watches the video of `did` (a camera, or a camera behind a base station).
    std::shared_ptr<Received> watch(const std::string& did) {
        auto received = std::make_shared<Received>();
        auto observer = std::make_shared<int>(0);
        observers_.push_back(observer);
        session_->manager()->addAVObserver(
            observer, [received, did](const char* from, const char* data, uint32_t n) {
                if (n < 48)
                    return;
                std::string sub(data + 26, strnlen(data + 26, 18));
                if (did != from && did != sub)
                    return;
                uint16_t codec;
                std::memcpy(&codec, data + 6, 2);
                std::lock_guard g(received->m);
                ++received->frames[codec];
                received->bytes[codec].append(data + 48, n - 48);
            });
        return received;
    }

    bool waitStatus(const std::string& did, int status, std::chrono::milliseconds timeout) {
        return session_->pump([&] { return session_->manager()->statusForCamera(did) == status; },
                              timeout);
    }

    // The codec name ffprobe finds in an elementary stream.
    std::string probe(const std::string& bytes, const char* format) {
        const auto file = session_->dir() / (std::string("probe.") + format);
        std::ofstream(file, std::ios::binary) << bytes;
        return world::runTool(std::string(ZQ_FFPROBE) + " -v error -f " + format +
                              " -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                              file.string() + "'");
    }

    std::unique_ptr<world::WorldSession> session_;
    std::vector<std::shared_ptr<void>> observers_;
};

TEST_F(WorldTest, DemoAccountSignsInAndListsItsCamerasWithTheirStates) {
    ASSERT_TRUE(session_->signIn()) << session_->lastError();
    ASSERT_TRUE(session_->fetchCameraList()) << session_->lastError();
    auto registry = session_->registry();

    // Every camera of the world is listed, base-station cameras first; the shared one apart.
    const auto cameras = registry->camerasArray();
    for (const char* did : {"c1", "c2", "c3", "b4"}) {
        EXPECT_NE(std::find(cameras.begin(), cameras.end(), did), cameras.end()) << did;
    }
    EXPECT_EQ(cameras.front(), "c3");
    EXPECT_EQ(std::count(cameras.begin(), cameras.end(), "s1"), 0) << "a base station is no camera";
    // Shared with the account: c2, and "w", a share since withdrawn.
    EXPECT_EQ(registry->sharedCamerasArray(), (std::vector<std::string>{"w", "c2"}));
    const auto own = registry->hostCamerasArray();
    EXPECT_EQ(std::count(own.begin(), own.end(), "c2"), 0);
    EXPECT_EQ(registry->batteryGetParrentDId("c3"), "s1");

    // The states and keys come from the gateways of the world: online with the camera's access
    // key; the camera behind the failing gateway has no record.
    for (const char* did : {"c1", "c2", "c3", "b4"}) {
        auto record = registry->cameraInfo(did);
        ASSERT_TRUE(record && record->base) << did;
        EXPECT_EQ(record->base->status(), CameraStatus::online) << did;
    }
    EXPECT_EQ(registry->cameraInfo("c1")->base->accessKey, "live-key-c1");
    auto failed = registry->cameraInfo("c5");
    EXPECT_TRUE(!failed || !failed->base);
}

TEST_F(WorldTest, EveryMainsCameraAnswersAndStreamsItsCodec) {
    ASSERT_TRUE(session_->signIn()) << session_->lastError();
    ASSERT_TRUE(session_->fetchCameraList()) << session_->lastError();
    auto manager = session_->manager();
    manager->loadCameras();

    struct Case {
        const char* did;        // what is played
        const char* connected;  // what is connected
        uint16_t codec;
        const char* format;
        const char* probed;
    };
    const Case cases[] = {
        {"c1", "c1", kCodecH265, "hevc", "hevc,640,360"},
        {"c2", "c2", kCodecH264, "h264", "h264,640,360"},
        {"c3", "s1", kCodecH264, "h264", "h264,640,360"},  // behind the base station
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.did);
        auto received = watch(c.did);
        manager->connectWithCameraID(c.connected);
        ASSERT_TRUE(waitStatus(c.connected, 2, 40s))
            << "status " << manager->statusForCamera(c.connected);
        manager->playPrivateStreamWithCameraID(c.did, "1");
        ASSERT_TRUE(session_->pump([&] { return received->count(c.codec) >= 30; }, 20s))
            << "frames " << received->count(c.codec);
        EXPECT_EQ(received->count(c.codec == kCodecH265 ? kCodecH264 : kCodecH265), 0);
        EXPECT_EQ(probe(received->stream(c.codec), c.format), std::string(c.probed) + "\n");
        manager->stopPlayPrivateStreamWithCameraID(c.did);
    }
}

TEST_F(WorldTest, BatteryCameraStreamsOnlyAfterTheCloudWakesIt) {
    ASSERT_TRUE(session_->signIn()) << session_->lastError();
    ASSERT_TRUE(session_->fetchCameraList()) << session_->lastError();
    auto manager = session_->manager();
    manager->loadCameras();
    ASSERT_EQ(session_->world().camera("b4").value("state", ""), "asleep");

    // Asleep: a plain connect finds nobody.
    manager->connectWithCameraID("b4");
    session_->pump([] { return false; }, 8s);
    EXPECT_NE(manager->statusForCamera("b4"), 2);
    EXPECT_TRUE(session_->cloudRequests("/api/v1/wakeup").empty());

    // The battery connect asks the keep-alive service to wake it, then connects and plays.
    auto received = watch("b4");
    manager->batterySingleBeginConnect("b4");
    ASSERT_TRUE(waitStatus("b4", 2, 60s)) << "status " << manager->statusForCamera("b4");
    const json wakeups = session_->cloudRequests("/api/v1/wakeup");
    ASSERT_FALSE(wakeups.empty());
    EXPECT_EQ(wakeups[0]["json"]["meta"]["deviceId"], "b4");
    EXPECT_EQ(session_->world().camera("b4").value("state", ""), "online");
    manager->playPrivateStreamWithCameraID("b4", "1");
    ASSERT_TRUE(session_->pump([&] { return received->count(kCodecH264) >= 25; }, 20s));
    EXPECT_EQ(probe(received->stream(kCodecH264), "h264"), "h264,640,360\n");
}

TEST_F(WorldTest, KilledCameraIsSeenOfflineAndComesBack) {
    ASSERT_TRUE(session_->signIn()) << session_->lastError();
    ASSERT_TRUE(session_->fetchCameraList()) << session_->lastError();
    auto manager = session_->manager();
    manager->loadCameras();
    manager->connectWithCameraID("c2");
    ASSERT_TRUE(waitStatus("c2", 2, 40s));

    ASSERT_EQ(session_->world().command("kill", "c2").value("state", ""), "offline");
    ASSERT_TRUE(waitStatus("c2", 6, 60s)) << "status " << manager->statusForCamera("c2");

    ASSERT_EQ(session_->world().command("start", "c2").value("state", ""), "online");
    ASSERT_TRUE(waitStatus("c2", 2, 90s)) << "status " << manager->statusForCamera("c2");
    auto received = watch("c2");
    manager->playPrivateStreamWithCameraID("c2", "1");
    EXPECT_TRUE(session_->pump([&] { return received->count(kCodecH264) >= 10; }, 20s));
}

}  // namespace
