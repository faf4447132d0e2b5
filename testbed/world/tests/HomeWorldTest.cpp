// The home window end to end in the demo world: run as the command of testbed/world/world.py
// under Xvfb (elsewhere it skips), with the program's layers in process as main.cpp installs
// them (WorldSession), the real home window and the real live player. Signs in with the demo
// account, reads the camera list and its states, plays a connected camera and samples the colour
// bars on the screen, takes a snapshot (djpeg) and a recording (ffprobe) from the window's
// controls, sees a killed camera go offline and come back, wakes the battery camera and plays
// it, signs out, and finds the camera's tone in openal-soft's wave-file output.
#include <gtest/gtest.h>
#include <signal.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "HomeWorldFixture.h"
#include "ToolSupport.h"
#include "macos/app/AppDelegate.h"
#include "macos/app/WindowClasses.h"
#include "macos/app/tests/AppTestEnv.h"
#include "macos/home/HomeListView.h"
#include "macos/home/HomePlayer.h"
#include "macos/home/ZQHomeVC.h"
#include "macos/kit/UserProfileManager.h"
#include "macos/live/ZQConnectionManager.h"
#include "macos/live/ui/VideoPlayerVC.h"
#include "macos/live/ui/ZQIndicatorView.h"
#include "macos/registry/DevicesManager.h"
#include "macos/support/AppVariable.h"
#include "macos/support/CameraUtils.h"
#include "platform/ui/TerminationSignals.h"
#include "testbed/world/WorldSession.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class HomeWorldTest : public HomeWorldFixture {
  protected:
    // The colour the screen shows at a point of the player's view.
    QColor onScreen(QPoint point) const {
        const QPoint global = vc_->player()->view()->mapToGlobal(point);
        const QImage shot =
            QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage();
        return shot.pixelColor(0, 0);
    }

    std::vector<fs::path> filesUnder(const std::string& extension) const {
        std::vector<fs::path> found;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(
                 home_, fs::directory_options::skip_permission_denied, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file() && it->path().extension() == extension) {
                found.push_back(it->path());
            }
        }
        return found;
    }
};

TEST_F(HomeWorldTest, SignInListPlaySnapRecordOfflineWakeAndSignOut) {
    AppDelegate delegate([] { return new ZQHomeVC(); });
    ASSERT_TRUE(session_->signIn()) << session_->lastError();
    ZQHomeVC& home = open();

    // The list: the world's cameras, connected ones as such, the battery camera asleep.
    ASSERT_TRUE(waitFor(
        [&] {
            return !home.loadingView() && rowOf("c1") >= 0 && rowOf("c2") >= 0 &&
                   rowOf("c3") >= 0 && rowOf("b4") >= 0;
        },
        60s));
    EXPECT_EQ(home.tableView()->numberOfRows(), static_cast<int>(home.cameraModelList().size()));
    EXPECT_FALSE(home.listFailedView()->isVisible());
    // Row states: 1 connected, 2 offline, 7 connecting.
    ASSERT_TRUE(waitFor([&] { return statusOf("c2") == 1 && statusOf("c1") == 1; }, 60s))
        << "c1 " << statusOf("c1") << ", c2 " << statusOf("c2");
    EXPECT_EQ(session_->world().camera("b4").value("state", ""), "asleep");

    // Selecting a connected camera plays it; the bars are on the screen.
    const std::vector<QColor> bars = expectedBars();
    ASSERT_EQ(bars.size(), static_cast<size_t>(kBars));
    home.tableView()->selectRowIndexes(rowOf("c2"));
    ASSERT_TRUE(waitFor([&] { return playing(); }, 30s));
    settle(1500ms);
    QWidget* view = home.player()->view();
    const int y = view->height() / 3;
    for (int bar = 0; bar < kBars; ++bar) {
        const QColor got = onScreen(QPoint(barX(bar, view->width()), y));
        EXPECT_TRUE(near(got, bars[static_cast<size_t>(bar)], 16))
            << "bar " << bar << ": " << got.name().toStdString() << " instead of "
            << bars[static_cast<size_t>(bar)].name().toStdString();
    }

    // A snapshot from the window's control: a JPEG that djpeg reads at the picture's size.
    home.BottomControlViewSnapAction();
    ASSERT_TRUE(waitFor([&] { return !filesUnder(".jpg").empty(); }, 20s));
    settle(500ms);
    int status = -1;
    const std::string pnm =
        world::runTool("djpeg -pnm '" + filesUnder(".jpg").front().string() + "'", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(pnm.substr(0, 11), "P6\n640 360\n");

    // A recording from the window's control: three seconds of the camera's stream (a key frame
    // every second), an H.264 file ffprobe reads.
    home.BottomControlViewRecordAction();
    ASSERT_TRUE(home.player()->isVideoRecording());
    ASSERT_TRUE(waitForPictures(75, 60s)) << "no pictures came while recording";
    home.BottomControlViewRecordAction();
    EXPECT_FALSE(home.player()->isVideoRecording());
    const auto movies = filesUnder(".mp4");
    ASSERT_EQ(movies.size(), 1u);
    // The file is finished on the recorder's own thread: wait until ffprobe reads it whole.
    const std::string probe = std::string(ZQ_FFPROBE) +
                              " -v error -select_streams v -show_entries "
                              "stream=codec_name,width,height -of csv=p=0 '" +
                              movies.front().string() + "' 2>&1";
    std::string probed;
    waitFor([&] { return (probed = world::runTool(probe)) == "h264,640,360\n"; }, 15s);
    EXPECT_EQ(probed, "h264,640,360\n");
    EXPECT_EQ(world::runTool(std::string(ZQ_FFMPEG) + " -v error -nostdin -i '" +
                             movies.front().string() + "' -f null - 2>&1"),
              "");

    // A killed camera goes offline in the list and comes back once started again.
    ASSERT_EQ(session_->world().command("kill", "c1").value("state", ""), "offline");
    ASSERT_TRUE(waitFor([&] { return statusOf("c1") == 2; }, 90s)) << "c1 " << statusOf("c1");
    ASSERT_EQ(session_->world().command("start", "c1").value("state", ""), "online");
    ASSERT_TRUE(waitFor([&] { return statusOf("c1") == 1; }, 120s)) << "c1 " << statusOf("c1");

    // The battery camera: selecting it wakes it through the cloud, then it plays.
    home.tableView()->selectRowIndexes(rowOf("b4"));
    ASSERT_TRUE(waitFor([&] { return playing() && statusOf("b4") == 1; }, 90s))
        << "b4 " << statusOf("b4");
    EXPECT_FALSE(session_->cloudRequests("/api/v1/wakeup").empty());
    // Its clip is the bars mirrored: what shows is its picture, not c2's last one.
    const auto mirrored = [&] {
        for (int bar = 0; bar < kBars; ++bar) {
            if (!near(onScreen(QPoint(barX(bar, view->width()), y)),
                      bars[static_cast<size_t>(kBars - 1 - bar)], 16)) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(waitFor(mirrored, 10s))
        << "leftmost bar " << onScreen(QPoint(barX(0, view->width()), y)).name().toStdString()
        << " instead of " << bars[kBars - 1].name().toStdString();

    // SIGTERM (a logout, a shutdown) while recording: the program's orderly end runs, as with
    // Ctrl+Q, and the recording is a whole file ffprobe reads. (Last before signing out: the
    // orderly end stops the player.)
    {
        std::vector<int> exits;
        delegate.setExitHandler([&](int status) { exits.push_back(status); });
        platform::ui::TerminationSignals endingSignals([&](int) { delegate.terminate(); });
        home.BottomControlViewRecordAction();
        ASSERT_TRUE(home.player()->isVideoRecording());
        ASSERT_TRUE(waitForPictures(75, 60s)) << "no pictures came while recording";
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_TRUE(waitFor([&] { return !exits.empty(); }, 20s)) << "SIGTERM did not end";
        EXPECT_EQ(exits, std::vector<int>{0});
        EXPECT_FALSE(home.player()->isVideoRecording());
        const auto kept = filesUnder(".mp4");
        ASSERT_EQ(kept.size(), 2u);
        for (const auto& movie : kept) {
            EXPECT_EQ(world::runTool(std::string(ZQ_FFPROBE) +
                                     " -v error -select_streams v -show_entries stream=codec_name "
                                     "-of csv=p=0 '" +
                                     movie.string() + "' 2>&1"),
                      "h264\n")
                << movie;
        }
    }

    // Sign-out: confirmed, the window empties and closes for the login window.
    home.logOut();
    auto* box = qobject_cast<QMessageBox*>(home.activeSheet());
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* button : box->buttons()) {
        if (button->text().toStdString() == CameraLocalizedString("common_confirm")) {
            button->click();
            break;
        }
    }
    EXPECT_TRUE(home.islogOut());
    EXPECT_TRUE(home.cameraModelList().empty());
    EXPECT_TRUE(DevicesManager::sharedInstance()->devicesArray().empty());
    EXPECT_TRUE(waitFor([&] { return !window_->isVisible(); }, 10s));
    EXPECT_FALSE(playing());

    // The camera's 440 Hz tone reached the sound output (the wave file, decoded by ffmpeg).
    std::string pcm;
    waitFor(
        [&] {
            pcm = world::runTool(std::string(ZQ_FFMPEG) + " -hide_banner -loglevel error -i '" +
                                 wave_.string() + "' -f s16le -ac 1 -ar 8000 -");
            return pcm.size() > 16000u;
        },
        10s);
    ASSERT_GT(pcm.size(), 16000u) << "less than a second of sound";
    // The middle second, on a sample boundary.
    const size_t middle = pcm.size() / 4 * 2;
    EXPECT_NEAR(livetest::dominantFrequency(pcm.substr(middle - 8000, 16000), 8000), 440.0, 2.0);
}

}  // namespace
