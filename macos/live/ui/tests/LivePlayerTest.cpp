// The live player on the offscreen platform: which messages and frames reach it (the filter
// tables, the gateway sub-device rule), the I420 -> NV12 layout of its buffers, the one-slot
// mailbox, and the mode rules driven through a real connection manager over the recording
// connection layer, with the main queue on the kit's virtual clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KitTestEnv.h"
#include "LiveTestSupport.h"
#include "macos/live/TQHandleAVData.h"
#include "macos/live/ZQConnectionManager.h"
#include "macos/live/ui/LivePlayerCore.h"
#include "macos/live/ui/LiveVideoView.h"
#include "macos/live/ui/VideoPlayerVC.h"
#include "macos/live/ui/ZQIndicatorView.h"
#include "macos/live/ui/ZoomIndicatorView.h"
#include "macos/support/CameraUtils.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

using namespace std::chrono_literals;
using livetest::avPacket;
using livetest::Cam;

TEST(LiveFilters, AudioFormatFromTheCamerasAnswer) {
    struct Row {
        int bits, rate;
        std::int32_t format, outRate;
    } rows[] = {{8, 0, 0x1100, 8000},
                {16, 16000, 0x1101, 16000},
                {16, 4000, 0x1101, 8000},
                {8, 8000, 0x1100, 8000}};
    for (const Row& r : rows) {
        const LiveAudioSetup s = liveAudioSetupFor(r.bits, r.rate);
        EXPECT_EQ(s.format, r.format);
        EXPECT_EQ(s.sampleRate, r.outRate);
    }
}

TEST(LiveNv12, FullHdLayout) {
    const int w = 1920, h = 1080;
    const std::size_t size = 3110400;
    std::vector<std::uint8_t> i420(size);
    // Luma 0x10; the Cb plane from byte 2,073,600 and the Cr plane from byte 2,592,000 differ.
    std::fill(i420.begin(), i420.begin() + 2073600, 0x10);
    for (std::size_t i = 2073600; i < 2592000; ++i)
        i420[i] = static_cast<std::uint8_t>(i * 7);
    for (std::size_t i = 2592000; i < size; ++i)
        i420[i] = static_cast<std::uint8_t>(i * 13 + 1);
    auto pool = NV12BufferPool::create(w, h);
    auto out = pool->acquire();
    ASSERT_TRUE(packedI420ToNv12(i420.data(), size, w, h, *out));
    ASSERT_EQ(out->y.size(), 2073600u);
    ASSERT_EQ(out->uv.size(), 540u * 1920u);  // 540 rows of 1920 bytes
    EXPECT_EQ(out->strideUV, 1920);
    EXPECT_TRUE(out->valid());
    for (std::size_t r : {0u, 1u, 269u, 539u}) {
        for (std::size_t k : {0u, 1u, 480u, 959u}) {
            const std::size_t cb = 2073600 + r * 960 + k, cr = 2592000 + r * 960 + k;
            ASSERT_EQ(out->uv[r * 1920 + 2 * k], i420[cb]) << r << "," << k;
            ASSERT_EQ(out->uv[r * 1920 + 2 * k + 1], i420[cr]) << r << "," << k;
        }
    }
    EXPECT_EQ(out->y[2073599], 0x10);
    // One byte short: dropped.
    EXPECT_FALSE(packedI420ToNv12(i420.data(), size - 1, w, h, *out));
    EXPECT_EQ(NV12BufferPool::create(1919, 1080), nullptr);
}

TEST(LiveNv12, PoolReusesBuffersItGaveOut) {
    auto pool = NV12BufferPool::create(4, 2);
    NV12Frame* first = nullptr;
    {
        auto a = pool->acquire();
        first = a.get();
    }
    auto b = pool->acquire();
    EXPECT_EQ(b.get(), first);
    auto c = pool->acquire();
    EXPECT_NE(c.get(), first);
    EXPECT_EQ(pool->made(), 2u);
    pool.reset();  // buffers outliving their pool are freed by their last holder
    b.reset();
}

// The decoder's own picture: its luma plane goes to the surfaces by reference (with its
// padding), the chroma is interleaved, and the picture is held only while the buffer is out.
TEST(LiveNv12, DecoderLumaIsLentUntilTheBufferGoesBack) {
    const int w = 64, h = 32, stride = 96;  // rows padded, as a decoder's are
    auto owner =
        std::make_shared<std::vector<std::uint8_t>>(stride * h + 2 * (stride / 2) * (h / 2));
    for (std::size_t i = 0; i < owner->size(); ++i)
        (*owner)[i] = static_cast<std::uint8_t>(i * 31);
    TQVideoPlanes p;
    p.y = owner->data();
    p.u = p.y + stride * h;
    p.v = p.u + (stride / 2) * (h / 2);
    p.strideY = stride;
    p.strideU = p.strideV = stride / 2;
    p.width = w;
    p.high = h;
    p.owner = owner;
    auto core = std::make_shared<LivePlayerCore>(nullptr);
    core->TQVideoPlanesOutput(p, 1);
    p.owner.reset();
    auto shown = core->takeFrame();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->valid());
    EXPECT_EQ(shown->lumaData(), owner->data());  // not copied
    EXPECT_EQ(shown->strideY, stride);
    for (int r = 0; r < h / 2; ++r)
        for (int k = 0; k < w / 2; ++k) {
            ASSERT_EQ(shown->uv[r * w + 2 * k], p.u[r * (stride / 2) + k]) << r << "," << k;
            ASSERT_EQ(shown->uv[r * w + 2 * k + 1], p.v[r * (stride / 2) + k]) << r << "," << k;
        }
    EXPECT_EQ(owner.use_count(), 2);
    shown.reset();  // painted and let go: the buffer is back in the pool, the picture released
    core->framePainted();
    EXPECT_EQ(owner.use_count(), 1);
}

// --- the core's picture output

std::vector<std::uint8_t> grey(int w, int h) {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3 / 2, 0x80);
}

// The mailbox holds the latest picture: a newer one replaces one not taken yet, a picture taken
// and not yet painted holds nothing back, and the main queue gets one word until the slot is
// taken.
TEST(LiveOutput, MailboxKeepsTheLatestPictureAndNeverWaitsForAPaint) {
    auto core = std::make_shared<LivePlayerCore>(nullptr);
    auto picture = [](std::uint8_t luma) {
        auto f = grey(64, 32);
        std::fill(f.begin(), f.begin() + 64 * 32, luma);
        return f;
    };
    const auto a = picture(10), b = picture(20), c = picture(30), d = picture(40);
    platform::dispatch::drainMainQueue();
    core->TQVideoDataOutputWithData(a.data(), a.size(), 64, 32, 1);
    EXPECT_TRUE(core->isplaying);
    core->TQVideoDataOutputWithData(b.data(), b.size(), 64, 32, 1);
    EXPECT_EQ(core->framesOffered, 2u);
    EXPECT_EQ(core->framesDropped, 1u);  // a, never taken
    // The first-picture word and one word to take the slot, not one per picture.
    EXPECT_EQ(platform::dispatch::drainMainQueue(), 2u);
    auto shown = core->takeFrame();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->lumaData()[0], 20);
    EXPECT_EQ(core->takeFrame(), nullptr);  // nothing new
    // Taken but not painted yet: the next pictures still come in, with one word.
    core->TQVideoDataOutputWithData(c.data(), c.size(), 64, 32, 1);
    core->TQVideoDataOutputWithData(d.data(), d.size(), 64, 32, 1);
    EXPECT_EQ(platform::dispatch::drainMainQueue(), 1u);
    EXPECT_EQ(core->framesOffered, 4u);
    EXPECT_EQ(core->framesDropped, 2u);
    auto next = core->takeFrame();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->lumaData()[0], 40);
    EXPECT_EQ(shown->lumaData()[0], 20);  // the one on screen is untouched
}

// A view at most half the picture's size gets the picture halved (each sample the mean of its
// 2 x 2 block, chroma interleaved), so it uploads and converts what it shows; a larger view, an
// unknown size or a size that does not halve evenly gets the decoded picture.
TEST(LiveOutput, SmallViewGetsThePictureAtHalfSize) {
    struct Row {
        int w, h, shownW, shownH;
        bool halves;
    } rows[] = {{1920, 1080, 800, 408, true},  {1920, 1080, 960, 540, true},
                {1920, 1080, 961, 541, false}, {1920, 1080, 1600, 900, false},
                {1920, 1080, 0, 0, false},     {1920, 1080, 2000, 400, true},
                {1922, 1080, 400, 200, false}, {64, 32, 20, 10, true}};
    for (const Row& r : rows)
        EXPECT_EQ(liveHalvesFor(r.w, r.h, r.shownW, r.shownH), r.halves)
            << r.w << "x" << r.h << " in " << r.shownW << "x" << r.shownH;

    const int w = 64, h = 32;
    std::vector<std::uint8_t> bytes(w * h * 3 / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 37 + i / 7) & 0xff);
    auto core = std::make_shared<LivePlayerCore>(nullptr);
    core->setShownSize(20, 10);
    core->TQVideoDataOutputWithData(bytes.data(), bytes.size(), w, h, 1);
    auto shown = core->takeFrame();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->width, w / 2);
    ASSERT_EQ(shown->height, h / 2);
    ASSERT_TRUE(shown->valid());
    auto mean = [](const std::uint8_t* p, int stride, int r, int c) {
        return (p[2 * r * stride + 2 * c] + p[2 * r * stride + 2 * c + 1] +
                p[(2 * r + 1) * stride + 2 * c] + p[(2 * r + 1) * stride + 2 * c + 1] + 2) /
               4;
    };
    const std::uint8_t* u = bytes.data() + w * h;
    const std::uint8_t* v = u + w * h / 4;
    for (int r = 0; r < h / 2; ++r)
        for (int c = 0; c < w / 2; ++c)
            ASSERT_EQ(shown->lumaData()[r * shown->strideY + c], mean(bytes.data(), w, r, c))
                << r << "," << c;
    for (int r = 0; r < h / 4; ++r)
        for (int c = 0; c < w / 4; ++c) {
            ASSERT_EQ(shown->uv[r * shown->strideUV + 2 * c], mean(u, w / 2, r, c));
            ASSERT_EQ(shown->uv[r * shown->strideUV + 2 * c + 1], mean(v, w / 2, r, c));
        }
    // The view grows: the decoded size again, in a pool of that size.
    core->setShownSize(640, 320);
    core->TQVideoDataOutputWithData(bytes.data(), bytes.size(), w, h, 1);
    shown = core->takeFrame();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->width, w);
    EXPECT_EQ(core->pixelBufferPool()->width(), w);
}

TEST(LiveOutput, PoolFollowsThePictureSize) {
    auto core = std::make_shared<LivePlayerCore>(nullptr);
    struct Row {
        int w, h;
        bool newPool;
    } rows[] = {{64, 32, true}, {64, 32, false}, {64, 48, true}, {96, 48, true}};
    std::shared_ptr<NV12BufferPool> last;
    for (const Row& r : rows) {
        const auto f = grey(r.w, r.h);
        core->TQVideoDataOutputWithData(f.data(), f.size(), r.w, r.h, 1);
        core->takeFrame();
        core->framePainted();
        auto pool = core->pixelBufferPool();
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool != last, r.newPool) << r.w << "x" << r.h;
        EXPECT_EQ(core->videoWidth(), r.w);
        EXPECT_EQ(core->videoHeight(), r.h);
        last = pool;
    }
    // Too few bytes for its size: dropped before anything changes.
    auto fresh = std::make_shared<LivePlayerCore>(nullptr);
    const auto f = grey(64, 32);
    fresh->TQVideoDataOutputWithData(f.data(), f.size() - 1, 64, 32, 1);
    EXPECT_FALSE(fresh->isplaying);
    EXPECT_EQ(fresh->videoWidth(), 0);
}

TEST(LiveOutput, LensNoticesForThePlayedCameraOnly) {
    auto core = std::make_shared<LivePlayerCore>(nullptr);
    core->setTarget({"CAM", false});
    struct Row {
        const char* text;
        int lens;
    } rows[] = {{"CAM:S", 1},   {"CAM:L", 2}, {"OTHER:S", 0},
                {"CAM:S:X", 0}, {"CAM:X", 0}, {"CAM", 0}};
    for (const Row& r : rows)
        EXPECT_EQ(core->lensTypeFor(r.text), r.lens) << r.text;
}

// --- the player through a real connection manager

struct Events : VideoPlayerDelegate {
    int starts = 0;
    int recordFailures = 0;
    void VideoPlayerEventVideoStart() override { ++starts; }
    void VideoPlayerEventRecordFailed() override { ++recordFailures; }
};

class LivePlayer : public TempHomeTest {
  protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        drainAll();
        facade_ = std::make_shared<livetest::FakeFacade>();
        installCameraFacade(facade_);
        Cam cam;
        cam.qualities = std::vector<QualityModel>{{"SD", "1"}, {"HD", "2"}};
        cam.dualLens = true;
        cam.zoomVerge = std::string("4");
        facade_->set("CAM", cam);
        Cam gw;
        gw.type = "8";
        gw.subs = {"BAT"};
        facade_->set("GW", gw);
        Cam bat;
        bat.type = "3";
        bat.parent = "GW";
        facade_->set("BAT", bat);
        facade_->setDevices({"CAM", "GW", "BAT"});
        sdk_ = std::make_shared<livetest::RecordingSdk>();
        manager_ = ZQConnectionManager::make(sdk_);
        ZQConnectionManager::setShareInstance(manager_);
        manager_->loadCameras();
        manager_->connectWithCameraID("CAM");
        manager_->connectWithCameraID("GW");
        ASSERT_TRUE(sdk_->waitFor([](const std::vector<livetest::SdkCall>& calls) {
            return std::count_if(calls.begin(), calls.end(),
                                 [](const auto& c) { return c.kind == "connect"; }) >= 2;
        }));
        sdk_->deliverState("CAM", 10);
        sdk_->deliverState("GW", 10);
        drainAll();
        sdk_->clear();
    }
    void TearDown() override {
        player_.reset();
        drainAll();
        ZQConnectionManager::setShareInstance(nullptr);
        if (manager_)
            manager_->Clean();
        manager_.reset();
        drainAll();
        installCameraFacade(nullptr);
        TempHomeTest::TearDown();
    }
    VideoPlayerVC& make(bool quad) {
        player_ = std::make_unique<VideoPlayerVC>();
        player_->setIsPrivateStream(true);
        player_->setIsQuadPlayer(quad);
        player_->setDelegate(&events_);
        player_->resize(320, 180);
        return *player_;
    }
    // The messages sent so far, as "type" or "type/sub".
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& c : sdk_->callsOf("send"))
            out.push_back(std::to_string(c.type) + (c.sub ? "/" + *c.sub : ""));
        return out;
    }
    void frame(VideoPlayerVC& p, int w = 64, int h = 32) {
        const auto f = grey(w, h);
        p.liveCore()->TQVideoDataOutputWithData(f.data(), f.size(), w, h, 1);
    }
    void av(const std::string& did, const std::string& packet) {
        manager_->TQReceiveAVDataWithSN(did.c_str(), packet.data(),
                                        static_cast<std::uint32_t>(packet.size()));
    }

    std::shared_ptr<livetest::FakeFacade> facade_;
    std::shared_ptr<livetest::RecordingSdk> sdk_;
    std::shared_ptr<ZQConnectionManager> manager_;
    std::unique_ptr<VideoPlayerVC> player_;
    Events events_;
};

// Video that gives no picture puts the "no picture" status with a retry on the player, once;
// the next picture takes it away (a status the host put there stays); its retry starts the
// stream again.
TEST_F(LivePlayer, NoPictureStatusUntilPicturesComeBackAndItsRetryRestartsTheStream) {
    VideoPlayerVC& p = make(true);
    p.playVideoWithCameraId("CAM");
    frame(p);
    drainAll();
    ZQIndicatorView* status = p.StatusView();
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->hasRetryBtn());
    p.liveCore()->TQVideoUndecodable(1);
    p.liveCore()->TQVideoUndecodable(1);
    EXPECT_EQ(platform::dispatch::drainMainQueue(), 1u);  // one word for the stretch
    EXPECT_TRUE(status->hasRetryBtn());
    EXPECT_EQ(status->statusText(),
              QString::fromStdString(CameraLocalizedString("play_no_picture")));
    frame(p);
    drainAll();
    EXPECT_FALSE(status->hasRetryBtn());

    // The host's own status is not ours to take away.
    status->showStatus(4, "host");
    frame(p);
    drainAll();
    EXPECT_TRUE(status->hasRetryBtn());

    p.liveCore()->TQVideoUndecodable(2);
    drainAll();
    sdk_->clear();
    status->retryBtnPressed();
    drainAll();
    EXPECT_EQ(sent(), (std::vector<std::string>{"258", "256"}));  // stop, start
    EXPECT_FALSE(status->hasRetryBtn());
}

TEST_F(LivePlayer, ModesDecideSoundAndSurface) {
    struct Row {
        bool quad;
        std::vector<std::string> start, wake;
    } rows[] = {{false, {"256", "260"}, {"258", "262", "256", "260", "260"}},
                {true, {"256"}, {"258", "256"}}};
    for (const Row& r : rows) {
        sdk_->clear();
        VideoPlayerVC& p = make(r.quad);
        p.playVideoWithCameraId("CAM");
        EXPECT_EQ(sent(), r.start) << r.quad;
        EXPECT_NE(p.liveView(), nullptr);
        EXPECT_EQ(p.videoView(), nullptr);  // no clip surface on a live player
        EXPECT_EQ(p.isPlayerAudioPlaying(), !r.quad);
        p.playAudioWithCameraId("CAM");
        p.playAudio();  // not playing yet: nothing
        EXPECT_EQ(sent().size(), r.quad ? 1u : 3u) << r.quad;
        // A wake answer restarts the stream (the first frame came), with sound outside quad mode.
        frame(p);
        sdk_->clear();
        sdk_->deliver("CAM", 145, std::string(4, '\0'));
        drainAll();
        EXPECT_EQ(sent(), r.wake) << r.quad;
        // The host's own request while playing turns the sound on in every mode: a quad tile's
        // sound button goes through it.
        frame(p);
        drainAll();
        sdk_->clear();
        p.playAudio();
        EXPECT_EQ(sent(), std::vector<std::string>{"260"}) << r.quad;
        EXPECT_TRUE(p.isPlayerAudioPlaying()) << r.quad;
        player_.reset();
        drainAll();
    }
}

TEST_F(LivePlayer, VideoStartOncePerStartAndStopRules) {
    VideoPlayerVC& p = make(false);
    p.stopVideoWithCameraID("CAM");
    p.reSetPlayParam();
    EXPECT_TRUE(sent().empty());  // not playing: no stop command

    p.playVideoWithCameraId("CAM");
    EXPECT_FALSE(p.isPlaying());
    for (int i = 0; i < 5; ++i) {
        frame(p);
        p.liveCore()->takeFrame();
        p.liveCore()->framePainted();
    }
    drainAll();
    EXPECT_EQ(events_.starts, 1);
    EXPECT_TRUE(p.isPlaying());
    EXPECT_TRUE(p.isplaying());

    sdk_->clear();
    p.PlayerPause();
    EXPECT_FALSE(p.isPlaying());
    EXPECT_EQ(sent(), (std::vector<std::string>{"258", "262"}));
    EXPECT_FALSE(p.isPlayerAudioPlaying());
    EXPECT_EQ(p.playCameraID(), "CAM");  // a stop keeps the camera: live branch still

    p.playVideoWithCameraId("CAM");
    frame(p);
    frame(p);
    drainAll();
    EXPECT_EQ(events_.starts, 2);
}

// Another camera picked: the stopped camera's picture goes, also one that reached the mailbox
// before the stop and whose paint was still queued; the next camera's picture shows again.
TEST_F(LivePlayer, AClearedPictureStaysClearedUntilTheNextStreamsPicture) {
    VideoPlayerVC& p = make(false);
    p.playVideoWithCameraId("CAM");
    frame(p);
    drainAll();
    ASSERT_NE(p.liveView(), nullptr);
    ASSERT_FALSE(p.liveView()->isHidden());
    frame(p);  // its paint is queued on the main thread
    p.PlayerStop();
    p.clearPicture();
    drainAll();
    EXPECT_TRUE(p.liveView()->isHidden()) << "the stopped camera's picture came back";

    p.playVideoWithCameraId("GW");
    frame(p);
    drainAll();
    EXPECT_FALSE(p.liveView()->isHidden());
}

TEST_F(LivePlayer, MessagesOfThePlayedCameraSetItUp) {
    VideoPlayerVC& p = make(false);
    p.playVideoWithCameraId("CAM");
    std::string audio(8, '\0');
    audio[4] = static_cast<char>(16000 & 0xff);
    audio[5] = static_cast<char>(16000 >> 8);
    audio[6] = 16;
    audio[7] = 1;
    sdk_->deliver("OTHER", 261, audio);
    EXPECT_EQ(p.liveCore()->audioSampleRate, 0);
    sdk_->deliver("CAM", 261, audio.substr(0, 7));  // short: ignored
    EXPECT_EQ(p.liveCore()->audioSampleRate, 0);
    sdk_->deliver("CAM", 261, audio);
    EXPECT_EQ(p.liveCore()->audioSampleRate, 16000);
    EXPECT_EQ(p.liveCore()->audioformat, 16);
    EXPECT_EQ(p.handleAVController().sampleRate(), 16000);
}

TEST_F(LivePlayer, LensIndicatorFollowsTheCamera) {
    VideoPlayerVC& p = make(false);
    p.playVideoWithCameraId("CAM");
    EXPECT_EQ(p.zoomIndicator(), nullptr);
    sdk_->clear();
    advance(1100ms);  // one second after the view was built
    ASSERT_NE(p.zoomIndicator(), nullptr);
    EXPECT_EQ(sent(), (std::vector<std::string>{"278"}));
    auto& center = platform::NotificationCenter::defaultCenter();
    struct Row {
        std::string text;
        int selected;
    } rows[] = {{"CAM:L", 2}, {"OTHER:S", 2}, {"CAM:S:X", 2}, {"CAM:S", 1}};
    for (const Row& r : rows) {
        center.post(kduolensCamGetCurrentLensKey, r.text);
        drainAll();
        EXPECT_EQ(p.zoomIndicator()->selTpye(), r.selected) << r.text;
    }
    sdk_->clear();
    p.ZoomIndicatorViewDidSeledtedIndex(3, true);
    EXPECT_TRUE(sent().empty());
    p.ZoomIndicatorViewDidSeledtedIndex(2, true);
    p.ZoomIndicatorViewDidSeledtedIndex(1, false);
    auto sends = sdk_->callsOf("send");
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[0].type, 276);
    EXPECT_EQ(sends[0].payload[0], 1);
    EXPECT_EQ(sends[1].payload[0], 0);

    // A camera with one lens loses the indicator.
    facade_->set("CAM", Cam{});
    p.addNeededUI();
    advance(1100ms);
    EXPECT_EQ(p.zoomIndicator(), nullptr);
}

TEST_F(LivePlayer, GatewayCameraFramesAndSignOut) {
    VideoPlayerVC& p = make(false);
    p.playVideoWithCameraId("BAT");
    EXPECT_EQ(sent(), (std::vector<std::string>{"256/BAT", "260/BAT"}));
    TQHandleAVData& pipeline = p.handleAVController();
    pipeline.stopPlayVideo();  // keeps the packets in the raw list to count them
    av("GW", avPacket("BAT"));
    av("GW", avPacket("CAM"));
    EXPECT_EQ(pipeline.rawAVDataCount(), 1u);

    // A recording that cannot start is reported.
    EXPECT_FALSE(p.beginRecord((home_ / "missing" / "r.mp4").string()));
    EXPECT_FALSE(p.isVideoRecording());
    ASSERT_TRUE(p.beginRecord((home_ / "r.mp4").string()));
    EXPECT_TRUE(p.isVideoRecording());

    // Sign-out: the recording is finished, the stream stopped, the callbacks removed.
    frame(p);
    sdk_->clear();
    std::weak_ptr<void> owner = p.callbackOwner();
    p.resetPlayerStatus();
    EXPECT_EQ(sent(), (std::vector<std::string>{"258/BAT", "262/BAT"}));
    EXPECT_FALSE(p.isVideoRecording());
    av("GW", avPacket("BAT"));
    EXPECT_EQ(pipeline.rawAVDataCount(), 0u);
    // The next start registers again.
    p.playVideoWithCameraId("BAT");
    pipeline.stopPlayVideo();
    av("GW", avPacket("BAT"));
    EXPECT_EQ(pipeline.rawAVDataCount(), 1u);
    EXPECT_FALSE(owner.expired());
}

TEST_F(LivePlayer, ClosingThePlayerStopsAndUnregisters) {
    // Also a stream whose first picture has not come yet is stopped.
    for (const bool pictureCame : {true, false}) {
        VideoPlayerVC& p = make(false);
        p.playVideoWithCameraId("CAM");
        if (pictureCame)
            frame(p);
        std::weak_ptr<void> owner = p.callbackOwner();
        sdk_->clear();
        player_.reset();
        drainAll();
        EXPECT_EQ(sent(), (std::vector<std::string>{"258", "262"})) << pictureCame;
        EXPECT_TRUE(owner.expired());  // nothing holds the player's callbacks any more
        av("CAM", avPacket(""));       // and a late frame finds nobody
    }
}

// The picture sink outlives the widget when a thread of the play still holds it: what it gets
// then goes nowhere (no start from a wake answer, no delegate call, no use of the widget).
TEST_F(LivePlayer, ThePlayersEventsReachTheWidgetOnlyWhileItLives) {
    VideoPlayerVC& p = make(false);
    p.playVideoWithCameraId("CAM");
    std::shared_ptr<LivePlayerCore> sink = p.liveCore()->shared_from_this();
    sink->liveRecordFailed();
    drainAll();
    EXPECT_EQ(events_.recordFailures, 1);  // on the main queue, to the delegate

    frame(p);
    drainAll();
    EXPECT_EQ(events_.starts, 1);
    player_.reset();
    drainAll();
    sdk_->clear();
    const auto f = grey(64, 32);
    sink->TQVideoDataOutputWithData(f.data(), f.size(), 64, 32, 1);
    sink->TQVideoUndecodable(1);
    sink->liveCameraWoke("CAM");
    sink->liveRecordFailed();
    drainAll();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(events_.recordFailures, 1);
    EXPECT_EQ(events_.starts, 1);
}

}  // namespace
