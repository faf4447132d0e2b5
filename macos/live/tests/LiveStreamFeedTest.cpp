// Which frames and messages belong to a player's camera, and the hand-off of its frames from
// the connection manager to its pipeline: four players on one manager, each pipeline getting
// its own camera's frames only; a play of one camera into a sink, registered and removed, and
// its sink going away while the camera still streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ManagerFixture.h"
#include "macos/live/LivePlay.h"
#include "macos/live/LiveStreamFeed.h"
#include "macos/live/TQHandleAVData.h"

namespace {

using livetest::avPacket;

const std::uint8_t* bytes(const std::string& s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

TEST(LiveFilters, MessagesReachThePlayerOfTheirCamera) {
    struct Row {
        LivePlayTarget target;
        const char* did;
        const char* sub;
        bool taken;
    } rows[] = {
        {{"CAM", false}, "CAM", nullptr, true},
        {{"CAM", false}, "CAM", "OTHER", true},  // a direct camera: the device id decides
        {{"CAM", false}, "OTHER", nullptr, false},
        {{"BAT", true}, "GW", "BAT", true},  // behind a gateway: the sub-device decides
        {{"BAT", true}, "GW", "BAT2", false},
        {{"BAT", true}, "BAT", nullptr, false},
        {{"", false}, "CAM", nullptr, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(liveMessageIsForTarget(r.target, r.did, r.sub), r.taken)
            << r.target.cameraID << " " << r.did << " " << (r.sub ? r.sub : "-");
    }
}

TEST(LiveFilters, FramesReachThePlayerOfTheirCamera) {
    const std::string eighteen(18, 'Z');
    struct Row {
        LivePlayTarget target;
        const char* did;
        std::string packet;
        bool taken;
    } rows[] = {
        {{"CAM", false}, "CAM", avPacket(""), true},
        {{"CAM", false}, "OTHER", avPacket(""), false},
        {{"CAM", false}, "CAM", avPacket("").substr(0, 47), false},  // shorter than the head
        {{"CAM", false}, "CAM", avPacket("", '\0'), false},          // first byte zero
        // A camera behind a gateway streams on the gateway's connection.
        {{"BAT", true}, "GW", avPacket("BAT"), true},
        {{"BAT", true}, "GW", avPacket("BAT2"), false},
        {{"BAT", true}, "BAT", avPacket(""), false},
        {{eighteen, true}, "GW", avPacket(eighteen), true},  // all 18 bytes, no zero byte
    };
    for (const Row& r : rows) {
        EXPECT_EQ(liveFrameIsForTarget(r.target, r.did, bytes(r.packet), r.packet.size()), r.taken)
            << r.target.cameraID << " " << r.did;
    }
    EXPECT_EQ(avHeadSubDeviceId(bytes(avPacket("BAT")), 64), "BAT");
}

using livetest::ManagerFixture;

TEST_F(ManagerFixture, EachPipelineGetsItsOwnCamerasFramesOnly) {
    struct Player {
        LivePlayTarget target;
        std::shared_ptr<int> owner = std::make_shared<int>(0);
        std::shared_ptr<LiveStreamFeed> feed = std::make_shared<LiveStreamFeed>();
        std::shared_ptr<TQHandleAVData> pipeline;
    };
    Player players[] = {{{"CAM-000001-AAAAA", false}},
                        {{"CAM-000002-BBBBB", false}},
                        {{"CAM-000003-CCCCC", false}},
                        {{"BAT", true}}};
    for (Player& p : players) {
        p.pipeline = std::make_shared<TQHandleAVData>(p.target.cameraID);
        p.feed->setTarget(p.target);
        p.feed->setPipeline(p.pipeline);
        manager_->addLiveFeed(p.owner, p.feed);
    }
    const std::string direct = avPacket(""), ofBattery = avPacket("BAT"),
                      ofOther = avPacket("BAT2");
    auto send = [&](const char* did, const std::string& packet, int times) {
        for (int i = 0; i < times; ++i)
            manager_->TQReceiveAVDataWithSN(did, packet.data(),
                                            static_cast<std::uint32_t>(packet.size()));
    };
    send("CAM-000001-AAAAA", direct, 3);
    send("CAM-000002-BBBBB", direct, 2);
    send("CAM-000009-ZZZZZ", direct, 4);  // nobody plays it
    send("GW", ofBattery, 5);             // the battery camera behind its gateway
    send("GW", ofOther, 6);
    send("CAM-000003-CCCCC", direct.substr(0, 47), 1);  // shorter than the head
    const std::uint64_t want[] = {3, 2, 0, 5};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(players[i].pipeline->rawAVDataCount(), want[i]) << players[i].target.cameraID;
    EXPECT_EQ(players[3].pipeline->snCode(), "GW");

    // A player playing another camera from now on gets that camera's frames.
    players[2].feed->setTarget({"CAM-000009-ZZZZZ", false});
    send("CAM-000009-ZZZZZ", direct, 2);
    EXPECT_EQ(players[2].pipeline->rawAVDataCount(), 2u);
    // Removed: nothing more.
    manager_->removeDataCallBack(players[0].owner);
    send("CAM-000001-AAAAA", direct, 3);
    EXPECT_EQ(players[0].pipeline->rawAVDataCount(), 3u);
    for (Player& p : players)
        p.pipeline->releaseMemery();
}

// A sink that writes down the play's events.
struct RecordingSink : LivePictureSink {
    std::mutex lock;
    std::vector<std::string> events;
    void note(std::string e) {
        std::lock_guard guard(lock);
        events.push_back(std::move(e));
    }
    std::vector<std::string> taken() {
        std::lock_guard guard(lock);
        return std::exchange(events, {});
    }
    void TQVideoDataOutputWithData(const uint8_t*, uint64_t, int32_t, int32_t, uint64_t) override {
        note("picture");
    }
    void liveCameraWoke(const std::string& id) override { note("woke:" + id); }
    void liveSoundFormat(int bits, int rate) override {
        note("sound:" + std::to_string(bits) + "/" + std::to_string(rate));
    }
};

std::string audioFormat(int rate, int bits) {
    std::string m(8, '\0');
    m[4] = static_cast<char>(rate & 0xff);
    m[5] = static_cast<char>(rate >> 8);
    m[6] = static_cast<char>(bits);
    m[7] = 1;
    return m;
}

TEST_F(ManagerFixture, APlayTakesItsCamerasStreamWhileAttached) {
    const std::string cam = "CAM-000001-AAAAA", other = "CAM-000002-BBBBB";
    auto sink = std::make_shared<RecordingSink>();
    auto play = std::make_shared<LivePlay>(sink);
    play->setTarget({cam, false});
    TQHandleAVData& pipeline = play->pipeline();
    EXPECT_EQ(&pipeline, play->existingPipeline().get());  // made once
    EXPECT_EQ(pipeline.snCode(), cam);
    ASSERT_TRUE(play->attach(manager_));
    EXPECT_FALSE(play->attach(manager_));  // registered once: each frame arrives once
    const std::string packet = avPacket("");
    auto send = [&](const std::string& did, int times) {
        for (int i = 0; i < times; ++i)
            manager_->TQReceiveAVDataWithSN(did.c_str(), packet.data(),
                                            static_cast<std::uint32_t>(packet.size()));
    };
    send(cam, 3);
    send(other, 2);
    EXPECT_EQ(pipeline.rawAVDataCount(), 3u);

    // The camera's messages set the pipeline up and reach the sink; another camera's do not.
    sdk_->deliver(other, 261, audioFormat(16000, 16));
    sdk_->deliver(other, 145, std::string(1, '\0'));
    sdk_->deliver(cam, 261, audioFormat(16000, 16).substr(0, 7));  // short
    EXPECT_TRUE(sink->taken().empty());
    sdk_->deliver(cam, 261, audioFormat(16000, 16));
    sdk_->deliver(cam, 145, std::string(1, '\1'));  // the camera did not wake
    sdk_->deliver(cam, 145, std::string(1, '\0'));
    EXPECT_EQ(sink->taken(), (std::vector<std::string>{"sound:16/16000", "woke:" + cam}));
    EXPECT_EQ(pipeline.sampleRate(), 16000);

    // The sink goes: the play stays whole and its events go nowhere.
    std::weak_ptr<RecordingSink> gone = sink;
    sink.reset();
    EXPECT_TRUE(gone.expired());
    sdk_->deliver(cam, 145, std::string(1, '\0'));
    sdk_->deliver(cam, 261, audioFormat(8000, 8));
    send(cam, 1);
    EXPECT_EQ(pipeline.rawAVDataCount(), 4u);

    // Removed: no frame reaches it, and the manager no longer holds it.
    play->detach();
    EXPECT_FALSE(play->isAddCallBack());
    send(cam, 2);
    EXPECT_EQ(pipeline.rawAVDataCount(), 4u);
    std::weak_ptr<LivePlay> held = play;
    play->end();
    play.reset();
    EXPECT_TRUE(held.expired());
    send(cam, 1);  // and a late frame finds nobody
}

}  // namespace
