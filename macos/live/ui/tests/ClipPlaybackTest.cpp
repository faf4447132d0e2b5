// The clip player on a real X server (Xvfb) with libVLC: an ffmpeg-made clip of colour bars
// served by a local HTTP server. The first picture, the bars on screen, the stop and replay
// rules of both clip modes, snapshots, pause, rate, and the addresses that are refused.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QScreen>
#include <any>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "macos/live/ui/VideoPlayerVC.h"
#include "macos/live/ui/ZQIndicatorView.h"
#include "macos/live/ui/tests/PlayerTestApp.h"
#include "macos/support/CameraUtils.h"
#include "platform/foundation/NotificationCenter.h"
#include "testbed/clips/ClipServer.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

using playertest::idle;
using playertest::waitFor;

// Counts, not flags, so that a test can tell one report from a repeated one. The time stamps let
// the rate test measure from the first picture to the stop.
struct Recorder : VideoPlayerDelegate {
    int starts = 0, stops = 0, retries = 0;
    Clock::time_point lastStart, lastStop;
    void VideoPlayerEventVideoStart() override {
        ++starts;
        lastStart = Clock::now();
    }
    void VideoPlayerEventVideoStoped() override {
        ++stops;
        lastStop = Clock::now();
    }
    void VideoPlayerEventRetryAction() override { ++retries; }
};

// The clips are made once for the whole suite, while each test gets its own server and player.
// That lets one test stop its server or disable its player without touching the next.
class ClipPlaybackTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The random number keeps the folders of test runs that overlap apart.
        folder_ =
            fs::temp_directory_path() / ("zq-clips-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
        ASSERT_TRUE(cliptest::makeClip(folder_ / "bars.mp4", 3));
        ASSERT_TRUE(cliptest::makeClip(folder_ / "long.mp4", 4));
        // The tests compare status texts with CameraLocalizedString(), so the table has to be in
        // place before the first of them runs.
        loadLocalizedStringsTable(std::string(ZQ_SOURCE_DIR) + "/macos/resources/strings/en.json");
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    void SetUp() override {
        server_ = std::make_unique<cliptest::ClipServer>(folder_);
        player_ = std::make_unique<VideoPlayerVC>();
        player_->setDelegate(&events_);
        player_->setGeometry(40, 40, 320, 240);
        player_->show();
        // The pixel checks read the real screen, so the window must be up before a clip starts.
        ASSERT_TRUE(waitFor([&] { return player_->isVisible(); }));
        idle(100);
    }
    void TearDown() override {
        // The delegate goes first, so nothing that happens while the player is torn down is
        // recorded. The player is then destroyed before the server it streams from.
        player_->setDelegate(nullptr);
        player_.reset();
        server_.reset();
    }

    // The colour on screen at a point of the video view.
    QColor onScreen(QPoint point) {
        const QPoint global = player_->videoView()->mapToGlobal(point);
        // Grabs one pixel of the root window (id 0), not the widget's own rendering, so the check
        // covers what the X server really displays, including pictures that do not pass through
        // Qt's painting.
        const QImage shot =
            QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage();
        return shot.pixelColor(0, 0);
    }

    static bool near(QColor c, int r, int g, int b) {
        // Video decoding and colour conversion shift the values a little. For an expected 191,
        // readings from 152 to 230 pass.
        return std::abs(c.red() - r) < 40 && std::abs(c.green() - g) < 40 &&
               std::abs(c.blue() - b) < 40;
    }

    static fs::path folder_;
    std::unique_ptr<cliptest::ClipServer> server_;
    std::unique_ptr<VideoPlayerVC> player_;
    // Declared after the player and therefore destroyed before it; TearDown() must have dropped
    // the player by then, since the player holds a pointer to this.
    Recorder events_;
};

fs::path ClipPlaybackTest::folder_;

// Follows one whole life of a clip in alert mode: loading status, first picture, end, replay offer
// and second start. The loading status is checked straight after the call, so playWithUrl() has to
// set it without waiting for libVLC.
TEST_F(ClipPlaybackTest, AlertModeShowsTheFirstPictureAndOffersReplayAtTheEnd) {
    player_->setIsAlertPlayer(true);
    player_->playWithUrl(server_->url("bars.mp4"));
    EXPECT_TRUE(player_->StatusView()->hasAnimation());
    EXPECT_EQ(player_->StatusView()->statusText(), "Preparing...");

    ASSERT_TRUE(waitFor([&] { return events_.starts == 1; }));
    EXPECT_TRUE(player_->isplaying());
    EXPECT_TRUE(player_->isPlaying());
    EXPECT_FALSE(player_->StatusView()->isVisible());

    // The bars are drawn into the player's own window: grey, yellow and cyan from the left.
    idle(300);
    // Colour bars usually form seven columns, here about 46 pixels wide, so 20, 68 and 114 lie
    // well inside the first, second and third.
    const int y = 40;
    EXPECT_TRUE(near(onScreen({20, y}), 191, 191, 191)) << onScreen({20, y}).name().toStdString();
    EXPECT_TRUE(near(onScreen({68, y}), 191, 191, 0)) << onScreen({68, y}).name().toStdString();
    EXPECT_TRUE(near(onScreen({114, y}), 0, 191, 191)) << onScreen({114, y}).name().toStdString();

    // The end of the clip is a stop, reported once (libVLC follows the end with a stop):
    // "replay", whose button reaches the delegate.
    ASSERT_TRUE(waitFor([&] { return events_.stops >= 1; }));
    // Leaves time for a second report to arrive. The wait above accepts one or more stops, so a
    // duplicate fails at the exact count below and not as a timeout.
    idle(500);
    EXPECT_EQ(events_.stops, 1);
    EXPECT_TRUE(player_->StatusView()->hasRetryBtn());
    EXPECT_EQ(player_->StatusView()->statusText(),
              QString::fromStdString(CameraLocalizedString("play_replay")));
    // Calls the button's handler directly. It only informs the delegate; the replay itself has to
    // be asked for, as the test does next.
    player_->StatusView()->retryBtnPressed();
    EXPECT_EQ(events_.retries, 1);

    // Replaying from the start announces the first picture again.
    player_->replayCurrentURL();
    ASSERT_TRUE(waitFor([&] { return events_.starts == 2; }));
}

// A reset is still a stop and reaches the delegate, but it leaves no status on screen. The mark
// that holds back the replay offer lasts for that one stop: showNoRetry() is false again
// afterwards.
TEST_F(ClipPlaybackTest, AlertResetStopsWithoutReplayOnce) {
    player_->setIsAlertPlayer(true);
    player_->playWithUrl(server_->url("long.mp4"));
    ASSERT_TRUE(waitFor([&] { return events_.starts == 1; }));
    player_->alertPlayerReset();
    ASSERT_TRUE(waitFor([&] { return events_.stops == 1; }));
    EXPECT_FALSE(player_->showNoRetry());
    EXPECT_FALSE(player_->StatusView()->isVisible());
    EXPECT_FALSE(player_->isPlaying());

    // The next stop offers "replay" again, also after PlayerStop.
    player_->playWithUrl(server_->url("long.mp4"));
    ASSERT_TRUE(waitFor([&] { return events_.starts == 2; }));
    player_->PlayerStop();
    ASSERT_TRUE(waitFor([&] { return events_.stops == 2; }));
    EXPECT_TRUE(player_->StatusView()->hasRetryBtn());
    EXPECT_EQ(player_->StatusView()->statusText(),
              QString::fromStdString(CameraLocalizedString("play_replay")));
}

// Without alert mode a lost stream is tried again before the player gives up. The stop count goes
// from 0 to 1 only at the end, so the delegate hears nothing of the attempts in between.
TEST_F(ClipPlaybackTest, ServerGoneReplaysThreeTimesThenOffersRetry) {
    player_->playWithUrl(server_->url("bars.mp4"));
    ASSERT_TRUE(waitFor([&] { return events_.starts == 1; }));
    server_->stop();
    // The longer limit covers the failed replays, each of which has to run into the missing server
    // first.
    ASSERT_TRUE(waitFor([&] { return events_.stops == 1; }, 30000));
    EXPECT_EQ(player_->retryCount(), 3);
    EXPECT_FALSE(player_->isplaying());
    EXPECT_TRUE(player_->StatusView()->hasRetryBtn());
    EXPECT_EQ(player_->StatusView()->statusText(), "Network interrupted");
    // Proves that giving up is final: no late event adds a second stop.
    idle(500);
    EXPECT_EQ(events_.stops, 1);
    player_->StatusView()->retryBtnPressed();
    EXPECT_EQ(events_.retries, 1);
}

// A stop by request must not be taken for a broken stream. The retry count stays 0, although the
// user sees the same text as after a lost connection.
TEST_F(ClipPlaybackTest, ForcedStopGivesUpAtOnceOutsideAlertMode) {
    player_->playWithUrl(server_->url("long.mp4"));
    ASSERT_TRUE(waitFor([&] { return events_.starts == 1; }));
    player_->PlayerStop();
    ASSERT_TRUE(waitFor([&] { return events_.stops == 1; }));
    EXPECT_EQ(player_->retryCount(), 0);
    EXPECT_EQ(player_->StatusView()->statusText(), "Network interrupted");
}

TEST_F(ClipPlaybackTest, SnapshotFileIsPostedAndDecodes) {
    const fs::path shots = folder_ / "shots";
    fs::create_directories(shots);
    QImage posted;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        VideoPlayerVC::kShowSnapAnimationNotificationName, [&](const platform::Notification& note) {
            // The pointer form of any_cast gives null for another type instead of throwing, so a
            // notification with a different payload is passed over.
            if (const auto* image = std::any_cast<QImage>(&note.object)) {
                posted = *image;
            }
        });
    player_->setIsAlertPlayer(true);
    player_->playWithUrl(server_->url("long.mp4"));
    ASSERT_TRUE(waitFor([&] { return events_.starts == 1; }));
    // The path is handed over as a folder with its closing slash, and the player picks the file
    // name. With both sizes 0 the picture comes out at 320 x 240, as checked below.
    player_->saveSnnapShotPath(shots.string() + "/", 0, 0);
    ASSERT_TRUE(waitFor([&] { return !posted.isNull(); }));
    // The observer writes to a local variable, so it has to be gone before this test returns.
    platform::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(posted.size(), QSize(320, 240));

    // The file libVLC wrote, read by ffprobe.
    ASSERT_FALSE(fs::is_empty(shots));
    const fs::path file = fs::directory_iterator(shots)->path();
    const std::string command = std::string(ZQ_FFPROBE) +
                                " -v error -show_entries stream=width,height -of csv=p=0 '" +
                                file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::array<char, 64> line{};
    ASSERT_TRUE(fgets(line.data(), line.size(), pipe));
    pclose(pipe);
    // ffprobe ends its line with a newline; the first seven characters are just "320,240".
    EXPECT_EQ(std::string(line.data()).substr(0, 7), "320,240");
}

// PlayerPause() is a toggle, so the same call pauses and resumes. The clip must then still run to
// its end, which also leaves the player stopped for the timed plays.
TEST_F(ClipPlaybackTest, PauseResumesAndRateTwoShortensPlayTime) {
    player_->setIsAlertPlayer(true);
    player_->playWithUrl(server_->url("long.mp4"));
    ASSERT_TRUE(waitFor([&] { return events_.starts == 1; }));
    player_->PlayerPause();
    ASSERT_TRUE(waitFor([&] { return player_->player().state() == VLCMediaPlayerState::paused; }));
    EXPECT_FALSE(player_->isPlaying());
    player_->PlayerPause();
    ASSERT_TRUE(waitFor([&] { return player_->isPlaying(); }));
    ASSERT_TRUE(waitFor([&] { return events_.stops == 1; }));

    // Whole plays at rate 1 and rate 2.
    auto playTime = [&](float rate) {
        // The counts are read before each play and the waits look for one more, so the helper
        // works however many plays came before.
        const int stops = events_.stops, starts = events_.starts;
        player_->player().setRate(rate);
        player_->playWithUrl(server_->url("long.mp4"));
        EXPECT_TRUE(waitFor([&] { return events_.starts == starts + 1; }));
        // Set again once the picture runs, so the timed stretch does not depend on the earlier
        // setting surviving the opening of a new clip.
        player_->player().setRate(rate);
        EXPECT_TRUE(waitFor([&] { return events_.stops == stops + 1; }));
        // Measured from the first picture to the stop, which leaves out the time for connecting
        // and buffering.
        return std::chrono::duration<double>(events_.lastStop - events_.lastStart).count();
    };
    const double normal = playTime(1.0f);
    const double fast = playTime(2.0f);
    EXPECT_GT(normal, 2.5);
    // Double speed should take about half the time, and 0.75 leaves room for slow starts and ends.
    // If the normal play takes 4 seconds, the fast one has to stay under 3.
    EXPECT_LT(fast, normal * 0.75) << normal << " " << fast;
}

TEST_F(ClipPlaybackTest, RefusedAddressesAndDisabledPlayerPlayNothing) {
    player_->setIsAlertPlayer(true);
    for (const std::string url : {"file:///etc/hostname", "rtsp://127.0.0.1/x", "http://", ""}) {
        // The status is checked right after the call, so an address has to be refused before any
        // loading status appears.
        player_->playWithUrl(url);
        EXPECT_FALSE(player_->StatusView()->isVisible()) << url;
    }
    // A start would come later from libVLC, so its absence means something only after a wait.
    idle(500);
    EXPECT_EQ(events_.starts, 0);
    EXPECT_FALSE(player_->isPlaying());

    // Disabling stops the media player (a stop like any other); from then on nothing plays
    // and no loading status appears.
    player_->Disable();
    // Lets the stop caused by disabling finish, so that it cannot be mixed up with an effect of
    // the next call.
    idle(500);
    player_->playWithUrl(server_->url("bars.mp4"));
    // A disabled player does not even take over the address, so a later replay of the current one
    // cannot reach it.
    EXPECT_NE(player_->currentPlayUrl(), server_->url("bars.mp4"));
    EXPECT_FALSE(player_->StatusView()->hasAnimation());
    idle(1000);
    EXPECT_EQ(events_.starts, 0);
    EXPECT_FALSE(player_->isPlaying());
}

// Plays a good clip first, because only then is there an old picture that the failed one could
// leave behind.
TEST_F(ClipPlaybackTest, ClipThatFailsToOpenLeavesNoPictureAndOffersReplay) {
    player_->setIsAlertPlayer(true);
    player_->playWithUrl(server_->url("long.mp4"));
    ASSERT_TRUE(waitFor([&] { return events_.starts == 1; }));
    ASSERT_TRUE(waitFor([&] { return player_->videoView()->hasPicture(); }));

    // Nothing listens on port 1.
    player_->playWithUrl("http://127.0.0.1:1/gone.mp4");
    ASSERT_TRUE(waitFor([&] { return player_->StatusView()->hasRetryBtn(); }))
        << "the failed clip offered no replay";
    EXPECT_EQ(player_->StatusView()->statusText(),
              QString::fromStdString(CameraLocalizedString("play_replay")));
    EXPECT_FALSE(player_->StatusView()->hasAnimation());
    // Still the one start of the first clip: the failed one never announced a picture.
    EXPECT_EQ(events_.starts, 1);
    EXPECT_FALSE(player_->isPlaying());
    // No pixel of the clip before stays: the video view is black on screen.
    EXPECT_FALSE(player_->videoView()->hasPicture());
    // Gives the cleared view time to reach the screen before the pixels are read.
    idle(300);
    // The first two points showed grey and cyan while bars were playing, so a picture left over
    // would be noticed there.
    for (QPoint at : {QPoint(20, 40), QPoint(114, 40), QPoint(250, 40), QPoint(160, 220)}) {
        EXPECT_TRUE(near(onScreen(at), 0, 0, 0))
            << at.x() << "," << at.y() << " " << onScreen(at).name().toStdString();
    }
}

// An OpenGL surface that fills itself with one colour.
class MagentaSurface : public QOpenGLWidget {
  protected:
    // Full red and blue are read back as 255, 0, 255 by the probes below, well away from the 191
    // levels of the bars.
    void paintGL() override {
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
};

// Qt may call a message handler from any thread, so both the handler and the test take this lock
// around the list.
std::mutex loggedMutex;
std::vector<std::string> logged;

// Qt takes a plain function pointer with no user data, which is why the messages are kept in a
// variable at file level.
void keepMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    std::lock_guard lock(loggedMutex);
    logged.push_back(text.toStdString());
}

// Puts a clip, an OpenGL widget and a plain label into one window and checks that each gets its
// own pixels. It also collects Qt's messages on the way, because trouble with a shared OpenGL
// context may show up there and not in the picture.
TEST_F(ClipPlaybackTest, ClipPlayerBesideAnOpenGLSurfaceDrawsBothInOneWindow) {
    {
        std::lock_guard lock(loggedMutex);
        logged.clear();
    }
    // The former handler is kept and put back after the screen shot. Until then messages go to the
    // list and not to the usual output.
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    QWidget window;
    window.setWindowTitle("clip beside OpenGL");
    auto* row = new QHBoxLayout(&window);
    // Without margins and spacing the positions are plain sums: the surface covers 0 to 199, the
    // clip starts at 200 and the label at 200 + 320 = 520.
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* surface = new MagentaSurface;
    surface->setFixedSize(200, 240);
    row->addWidget(surface);
    auto* clip = new VideoPlayerVC;
    clip->setIsAlertPlayer(true);
    clip->setFixedSize(320, 240);
    row->addWidget(clip);
    auto* label = new QLabel;
    label->setFixedSize(100, 240);
    // A label does not paint its palette's window colour unless it is told to fill its background.
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, QColor(0, 160, 0));
    label->setPalette(palette);
    row->addWidget(label);
    window.move(0, 0);
    window.show();
    ASSERT_TRUE(waitFor([&] { return window.isVisible(); }));

    Recorder clipEvents;
    clip->setDelegate(&clipEvents);
    clip->playWithUrl(server_->url("long.mp4"));
    ASSERT_TRUE(waitFor([&] { return clipEvents.starts == 1; }));
    // Waiting for ten pictures makes sure that the clip and the surface have shared the window for
    // a while, not just for one frame.
    ASSERT_TRUE(waitFor([&] { return clip->videoView()->sink()->pictureCount() >= 10; }));
    idle(300);

    // The whole window as the X server shows it.
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, origin.x(), origin.y(), window.width(), window.height())
                            .toImage();
    qInstallMessageHandler(previous);
    // The recorder is declared after the window and dies before it, so the clip must let go of it
    // here.
    clip->setDelegate(nullptr);
    auto at = [&](int x, int y) { return shot.pixelColor(x, y); };
    struct Probe {
        const char* what;
        int x, y, r, g, b;
    };
    // Positions are in window coordinates: the yellow bar, 68 pixels into the clip, is read at 200
    // + 68 = 268. The corner probe makes sure the surface is filled right to its lower edge.
    const Probe probes[] = {
        {"OpenGL surface", 100, 120, 255, 0, 255}, {"OpenGL corner", 5, 235, 255, 0, 255},
        {"grey bar", 200 + 20, 40, 191, 191, 191}, {"yellow bar", 200 + 68, 40, 191, 191, 0},
        {"cyan bar", 200 + 114, 40, 0, 191, 191},  {"blue bar", 200 + 300, 40, 0, 0, 191},
        {"label", 520 + 50, 120, 0, 160, 0},
    };
    for (const Probe& probe : probes) {
        const QColor c = at(probe.x, probe.y);
        EXPECT_TRUE(near(c, probe.r, probe.g, probe.b))
            << probe.what << ": " << c.name().toStdString();
    }
    // The handler is uninstalled by now; the lock guards against a call that was already under way
    // in another thread.
    std::lock_guard lock(loggedMutex);
    for (const std::string& line : logged) {
        EXPECT_EQ(line.find("makeCurrent"), std::string::npos) << line;
        EXPECT_EQ(line.find("context current"), std::string::npos) << line;
    }
}

// Runs during static initialization, before the tests start, so the application environment is set
// up ahead of the first suite. GoogleTest takes ownership of the object.
[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new playertest::AppEnvironment);

}  // namespace
