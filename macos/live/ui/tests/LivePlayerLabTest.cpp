// The live player end to end on a real X server: the real device SDK and connection manager,
// the test rendezvous servers and the simulated camera streaming an ffmpeg-made colour-bar clip,
// inside a private network made by testbed/netns/netns-run (the cases skip elsewhere). The
// player's window is grabbed and each bar sampled against ffmpeg's own decoding of the clip;
// the snapshot must pass djpeg and the recording ffprobe. The PTZ pad's messages are read where
// they arrive: in the simulated camera's log.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "LabSupport.h"
#include "LiveTestSupport.h"
#include "PlayerTestApp.h"
#include "ToolSupport.h"
#include "macos/kit/ZQButton.h"
#include "macos/live/DeviceSdk.h"
#include "macos/live/ZQConnectionManager.h"
#include "macos/live/ui/LiveVideoView.h"
#include "macos/live/ui/PtzControlView.h"
#include "macos/live/ui/VideoPlayerVC.h"
#include "macos/live/ui/ZQIndicatorView.h"
#include "macos/support/CameraUtils.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/json/Json.h"
#include "sdk_channel.h"
#include "testbed/Patience.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace livetest;
using playertest::idle;
using playertest::waitFor;

namespace {

const char* kServers = "127.0.0.1,127.0.0.2,127.0.0.3";
const char* kDid = "CAM-000031-BARS";
constexpr int kW = 320, kH = 240, kBars = 8;

struct Starts : VideoPlayerDelegate {
    int starts = 0;
    void VideoPlayerEventVideoStart() override { ++starts; }
};

class LivePlayerLab : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("ZQ_NETNS_NODES") == nullptr) {
            GTEST_SKIP() << "runs only inside testbed/netns/netns-run";
        }
        dir_ = makeTempDir("player-lab");
        // Eight full-height bars (white, yellow, cyan, green, magenta, red, blue, black); the
        // camera sends each key frame starting with its parameter sets.
        int status = 0;
        runTool(std::string(ZQ_FFMPEG) +
                    " -v error -y -nostdin -f lavfi -i pal100bars=size=320x240:rate=25 -t 2 "
                    "-pix_fmt yuv420p -c:v libx264 -g 25 -x264-params aud=1 -f h264 '" +
                    (dir_ / "bars.h264").string() + "'",
                &status);
        ASSERT_EQ(status, 0);
        runTool(std::string(ZQ_FFMPEG) +
                    " -v error -y -nostdin -f lavfi -i sine=frequency=300:sample_rate=8000 -t 2 "
                    "-ac 1 -c:a pcm_alaw -f alaw '" +
                    (dir_ / "audio.alaw").string() + "'",
                &status);
        ASSERT_EQ(status, 0);
        // ffmpeg's own picture of the clip, as RGB.
        const std::string rgb =
            runTool(std::string(ZQ_FFMPEG) + " -v error -nostdin -i '" +
                    (dir_ / "bars.h264").string() + "' -frames:v 1 -pix_fmt rgb24 -f rawvideo -");
        ASSERT_EQ(rgb.size(), static_cast<size_t>(kW * kH * 3));
        for (int bar = 0; bar < kBars; ++bar) {
            const size_t at = (static_cast<size_t>(kH / 2) * kW + barX(bar, kW)) * 3;
            expected_.push_back(QColor(static_cast<unsigned char>(rgb[at]),
                                       static_cast<unsigned char>(rgb[at + 1]),
                                       static_cast<unsigned char>(rgb[at + 2])));
        }
        servers_ = std::make_unique<Logged>(std::vector<std::string>{
            ZQ_PYTHON3, std::string(ZQ_SOURCE_DIR) + "/testbed/p2p/rendezvous.py", "--config", "{}",
            "--record", (dir_ / "record.jsonl").string()});
        ASSERT_TRUE(servers_->waitLine("READY", 10s));
        std::vector<std::string> cameraArgs{
            ZQ_PYTHON3,     std::string(ZQ_SOURCE_DIR) + "/testbed/camera/sim_camera.py",
            "--did",        kDid,
            "--key",        "lab-key",
            "--idle",       "20",
            "--sessions",   "100",
            "--clip",       "2=" + (dir_ / "bars.h264").string(),
            "--audio",      (dir_ / "audio.alaw").string(),
            "--audio-rate", "8000",
            "--drop-aud"};
        const std::vector<std::string> more = cameraOptions();
        cameraArgs.insert(cameraArgs.end(), more.begin(), more.end());
        camera_ = std::make_unique<Logged>(cameraArgs);
        ASSERT_TRUE(camera_->waitLine("PORT", 10s));
        ASSERT_TRUE(waitFor([&] { return loggedIn(); }, 10000));

        facade_ = std::make_shared<FakeFacade>();
        facade_->setServers(kServers);
        Cam cam;
        cam.key = std::string("lab-key");
        cam.qualities = std::vector<QualityModel>{{"HD", "2"}};
        facade_->set(kDid, cam);
        facade_->setDevices({kDid});
        installCameraFacade(facade_);
        manager_ = ZQConnectionManager::make(makeDeviceSdk());
        ZQConnectionManager::setShareInstance(manager_);
        started_ = true;
        manager_->loadCameras();
        manager_->connectWithCameraID(kDid);
        ASSERT_TRUE(waitFor([&] { return manager_->statusForCamera(kDid) == 2; }, 40000));
    }
    void TearDown() override {
        if (!started_)
            return;
        player_.reset();
        window_.reset();
        idle(100);
        ZQConnectionManager::setShareInstance(nullptr);
        manager_->Clean();
        APP_uninit();
        manager_.reset();
        camera_.reset();
        servers_.reset();
        installCameraFacade(nullptr);
        fs::remove_all(dir_);
    }

    // Options of the simulated camera beyond the clip and the sound.
    virtual std::vector<std::string> cameraOptions() const { return {}; }

    // The middle column of a bar in a picture `width` wide.
    static int barX(int bar, int width) { return (2 * bar + 1) * width / (2 * kBars); }

    bool loggedIn() {
        std::ifstream in(dir_ / "record.jsonl");
        std::string line;
        while (std::getline(in, line)) {
            auto r = platform::Json::parse(line, nullptr, false);
            if (r.is_object() && r.value("type", "") == "dev_lgn_crc" && r.value("did", "") == kDid)
                return true;
        }
        return false;
    }

    // The colour the screen shows at a point of the player.
    QColor onScreen(QPoint point) {
        const QPoint global = player_->mapToGlobal(point);
        const QImage shot =
            QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage();
        return shot.pixelColor(0, 0);
    }

    static bool near(QColor a, QColor b, int tolerance) {
        return std::abs(a.red() - b.red()) <= tolerance &&
               std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    }

    // The player in a window of its own, shown, not yet playing.
    void openPlayer() {
        window_ = std::make_unique<QWidget>();
        window_->setGeometry(40, 40, 2 * kW, 2 * kH);
        player_ = std::make_unique<VideoPlayerVC>();
        player_->setIsPrivateStream(true);
        player_->setParent(window_.get());
        player_->setGeometry(0, 0, 2 * kW, 2 * kH);
        player_->setDelegate(&starts_);
        window_->show();
        ASSERT_TRUE(waitFor([&] { return window_->isVisible(); }));
    }

    void startPlayer() {
        openPlayer();
        if (HasFatalFailure())
            return;
        player_->playVideoWithCameraId(kDid);
        ASSERT_TRUE(camera_->waitLine("MSG 256 - 02000000", 10s));
        ASSERT_TRUE(waitFor([&] { return starts_.starts == 1 && player_->isPlaying(); }));
        ASSERT_TRUE(waitFor([&] { return player_->liveView()->shownFrame() != nullptr; }));
    }

    fs::path dir_;
    bool started_ = false;
    std::vector<QColor> expected_;
    std::unique_ptr<Logged> servers_;
    std::unique_ptr<Logged> camera_;
    std::shared_ptr<FakeFacade> facade_;
    std::shared_ptr<ZQConnectionManager> manager_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<VideoPlayerVC> player_;
    Starts starts_;
};

TEST_F(LivePlayerLab, ShowsTheCamerasBarsAndSnapsAndRecordsThem) {
    startPlayer();
    idle(500);
    // The 320 x 240 picture fills the 640 x 480 player; every bar shows its colour.
    for (int bar = 0; bar < kBars; ++bar) {
        const QColor got = onScreen(QPoint(barX(bar, 2 * kW), kH));
        EXPECT_TRUE(near(got, expected_[static_cast<size_t>(bar)], 12))
            << "bar " << bar << ": " << got.name().toStdString() << " instead of "
            << expected_[static_cast<size_t>(bar)].name().toStdString();
    }
    EXPECT_EQ(starts_.starts, 1);

    // Snapshot: a JPEG of the picture, announced with the picture.
    std::atomic<int> announced{0};
    QSize announcedSize;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        VideoPlayerVC::kShowSnapAnimationNotificationName, [&](const platform::Notification& n) {
            if (const auto* image = std::any_cast<QImage>(&n.object)) {
                announcedSize = image->size();
                ++announced;
            }
        });
    const fs::path snaps = dir_ / "Pictures";
    fs::create_directories(snaps);
    player_->saveSnnapShotPath(snaps.string(), 0, 0);
    ASSERT_TRUE(waitFor([&] { return announced == 1; }));
    platform::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(announcedSize, QSize(kW, kH));
    std::vector<fs::path> jpegs;
    for (const auto& entry : fs::directory_iterator(snaps))
        jpegs.push_back(entry.path());
    ASSERT_EQ(jpegs.size(), 1u);
    int status = -1;
    const std::string pnm = runTool("djpeg -pnm '" + jpegs[0].string() + "'", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(pnm.substr(0, 11), "P6\n320 240\n");

    // Recording: two seconds of the stream (A-law sound becomes AAC), a valid H.264 file.
    const fs::path movie = dir_ / "live.mp4";
    ASSERT_TRUE(player_->beginRecord(movie.string()));
    EXPECT_FALSE(player_->beginRecord((dir_ / "second.mp4").string()));  // one at a time
    idle(2500);
    player_->stopVideoRecording();
    EXPECT_FALSE(player_->isVideoRecording());
    const std::string probe = runTool(std::string(ZQ_FFPROBE) +
                                      " -v error -select_streams v -show_entries "
                                      "stream=codec_name,width,height -of csv=p=0 '" +
                                      movie.string() + "'");
    EXPECT_EQ(probe, "h264,320,240\n");
    EXPECT_EQ(runTool(std::string(ZQ_FFPROBE) +
                      " -v error -select_streams a -show_entries "
                      "stream=codec_name -of csv=p=0 '" +
                      movie.string() + "'"),
              "aac\n");
    EXPECT_EQ(runTool(std::string(ZQ_FFMPEG) + " -v error -nostdin -i '" + movie.string() +
                      "' -f null - 2>&1"),
              "");

    // Closing the player stops the camera's stream.
    player_.reset();
    EXPECT_TRUE(camera_->waitLine("MSG 258 - ", 10s));
}

// The camera stops its video by itself after 3 s while the session and the sound go on.
class LivePlayerStallLab : public LivePlayerLab {
  protected:
    std::vector<std::string> cameraOptions() const override { return {"--video-stall-after", "3"}; }
};

// A frozen picture is not left looking live: once no picture has come for the bound, the
// player shows the no-picture state with its retry, which brings the pictures back.
TEST_F(LivePlayerStallLab, VideoThatStopsWhileTheSoundGoesOnShowsNoPictureAndItsRetry) {
    startPlayer();
    player_->playAudioWithCameraId(kDid);
    ASSERT_TRUE(camera_->waitLine("MSG 260", 10s));
    ASSERT_TRUE(camera_->waitLine("VIDEO STALLED", 30s));
    ZQIndicatorView* status = player_->StatusView();
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(waitFor([&] { return status->isVisible() && status->hasRetryBtn(); }, 30000))
        << "the stopped picture was left looking live";
    EXPECT_EQ(status->statusText().toStdString(), CameraLocalizedString("play_no_picture"));
    EXPECT_TRUE(player_->isPlaying()) << "the session goes on";

    // The retry starts the video again: pictures, and the status goes.
    const size_t starts = camera_->lines("MSG 256").size();
    status->retryBtnPressed();
    ASSERT_TRUE(waitFor([&] { return camera_->lines("MSG 256").size() > starts; }, 20000));
    EXPECT_TRUE(waitFor([&] { return !status->isVisible() || !status->hasRetryBtn(); }, 30000));
    const auto before = player_->liveView()->shownFrame();
    EXPECT_TRUE(waitFor(
        [&] {
            const auto now = player_->liveView()->shownFrame();
            return now != nullptr && now != before;
        },
        30000))
        << "no new picture after the retry";
}

// An 8K camera: each of its pictures (about 1.1 MiB, as ffmpeg makes them) is larger than the
// channel's receive buffer, which lets every one go as its bytes come while the session goes on.
// It streams two pictures a second: enough for the case, and within what the simulated camera
// sends on a loaded machine.
class LivePlayer8kLab : public LivePlayerLab {
  protected:
    static void SetUpTestSuite() {
        if (std::getenv("ZQ_NETNS_NODES") == nullptr)
            return;
        clipDir_ = makeTempDir("player-8k");
        runTool(std::string(ZQ_FFMPEG) +
                    " -v error -y -nostdin -f lavfi -i testsrc2=size=7680x4320:rate=25 -t 1 "
                    "-pix_fmt yuv420p -c:v libx264 -preset ultrafast -threads 4 -g 25 "
                    "-x264-params aud=1 -f h264 '" +
                    clip().string() + "'",
                &clipStatus_);
    }
    static void TearDownTestSuite() {
        if (!clipDir_.empty())
            fs::remove_all(clipDir_);
        clipDir_.clear();
    }
    static fs::path clip() { return clipDir_ / "8k.h264"; }
    std::vector<std::string> cameraOptions() const override {
        return {"--clip", "2=" + clip().string(), "--fps", "2"};
    }
    static inline fs::path clipDir_;
    static inline int clipStatus_ = -1;
};

// No picture of the camera ever reaches the player: it says so with its retry instead of
// loading for ever, and says so again after a retry that brings none either.
TEST_F(LivePlayer8kLab, CameraWhosePicturesNeverArriveShowsNoPictureAndItsRetry) {
    ASSERT_EQ(clipStatus_, 0);
    // What the case stands on: every picture of the clip is too large for the channel.
    const std::string sizes =
        runTool(std::string(ZQ_FFPROBE) + " -v error -show_entries packet=size -of csv=p=0 '" +
                clip().string() + "'");
    std::istringstream in(sizes);
    int pictures = 0;
    for (long size = 0; in >> size; ++pictures)
        ASSERT_GT(size, MAX_AV_BUF) << "picture " << pictures << " fits the receive buffer";
    ASSERT_EQ(pictures, 25);

    ASSERT_NO_FATAL_FAILURE(openPlayer());
    ZQIndicatorView* status = player_->StatusView();
    ASSERT_NE(status, nullptr);
    status->showStatus(1, CameraLocalizedString("play_preraring"));  // as the hosts do
    player_->playVideoWithCameraId(kDid);
    ASSERT_TRUE(camera_->waitLine("MSG 256 - 02000000", testbed::patience(10s)));
    const auto noPicture = [&] {
        return status->isVisible() && status->hasRetryBtn() &&
               status->statusText().toStdString() == CameraLocalizedString("play_no_picture");
    };
    const int bound = static_cast<int>(testbed::patience(60s).count());
    ASSERT_TRUE(waitFor(noPicture, bound)) << "the player was left loading";
    EXPECT_EQ(starts_.starts, 0);
    EXPECT_EQ(player_->liveView()->shownFrame(), nullptr);
    EXPECT_EQ(manager_->statusForCamera(kDid), 2) << "the session ended";

    // The retry asks the camera again; nothing comes of it either, and the player says so again.
    const size_t starts = camera_->lines("MSG 256").size();
    status->retryBtnPressed();
    EXPECT_FALSE(noPicture()) << "the retry left the old status up";
    ASSERT_TRUE(waitFor([&] { return camera_->lines("MSG 256").size() > starts; }, bound));
    EXPECT_TRUE(waitFor(noPicture, bound)) << "the retried stream was left loading";
    EXPECT_EQ(manager_->statusForCamera(kDid), 2) << "the session ended";
}

TEST_F(LivePlayerLab, PtzPadPayloadsReachTheCamera) {
    startPlayer();
    auto* pad = new PtzControlView(QRect(20, 20, 120, 120), kDid, window_.get());
    pad->show();
    for (int tag = 0; tag < 4; ++tag)
        pad->arrow(tag)->grab();  // starts each repeat loop
    const std::string zeros(28, '0');
    auto steps = [&](const char* head) {
        return camera_->lines(std::string("MSG 272 - ") + head + zeros).size();
    };
    auto enter = [](QWidget* w) {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(w, &event);
    };

    // A click on the down arrow: exactly one step down.
    QWidget* down = pad->arrow(2);
    enter(down);
    QTest::mouseClick(down, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(camera_->waitLine("MSG 272 - 0200" + zeros, 5s));
    idle(1000);
    EXPECT_EQ(steps("0200"), 1u);

    // Holding the left arrow for 2 s: two or three repeats plus the click on release.
    QWidget* left = pad->arrow(1);
    enter(left);
    QTest::mousePress(left, Qt::LeftButton, {}, QPoint(5, 5));
    idle(2000);
    QTest::mouseRelease(left, Qt::LeftButton, {}, QPoint(5, 5));
    idle(1500);
    const size_t held = steps("0300");
    EXPECT_GE(held, 3u);
    EXPECT_LE(held, 4u);
    idle(1500);
    EXPECT_EQ(steps("0300"), held);  // released: no more

    // Holding the up arrow, then the pointer leaves: the repeats stop.
    QWidget* up = pad->arrow(0);
    enter(up);
    QTest::mousePress(up, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(camera_->waitLine("MSG 272 - 0100" + zeros, 5s));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(up, &leave);
    idle(500);
    const size_t cancelled = steps("0100");
    idle(2000);
    EXPECT_EQ(steps("0100"), cancelled);
    // The pad names no sub-device and sends nothing but steps.
    for (const auto& line : camera_->lines("MSG 272 ")) {
        EXPECT_EQ(line.size(), std::string("MSG 272 - ").size() + 32) << line;
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new playertest::AppEnvironment);
    return RUN_ALL_TESTS();
}
