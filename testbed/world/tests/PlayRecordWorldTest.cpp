// Playing and recording in the home window as a user does it, end to end in the demo world: run
// as the command of testbed/world/world.py under Xvfb, without a window manager and under openbox
// (ZQ_WORLD_WM), driven with the X pointer and judged on the screen, in the sound the program
// played (openal-soft's wave-file output) and in the recordings it kept (ffprobe). Each case asks
// the world for the clips it needs (world.py --clip, see CMakeLists.txt):
//   - c2 streams moving pictures, 640x360 at HD and 320x180 at SD, with its 440 Hz tone;
//   - c2 streams the bars of a frugal encoder: its first key frame 11 s after the stream starts,
//     then one every 14 s.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "RecordingChecks.h"
#include "WindowWorldFixture.h"
#include "macos/home/HomePlayer.h"
#include "macos/home/ZQHomeVC.h"
#include "macos/kit/ZQButton.h"
#include "macos/live/ui/BottomControlView.h"
#include "macos/live/ui/LivePlayerCore.h"
#include "macos/live/ui/VideoPlayerVC.h"
#include "macos/live/ui/ZQIndicatorView.h"
#include "macos/live/ui/ZQResolutionView.h"
#include "testbed/Patience.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testbed::patience;

namespace {

// The control bar's record button.
constexpr int kRecordButton = 3;

class PlayRecordWorldTest : public WindowWorldFixture {
  protected:
    // Signed in, the whole window on the screen, c2 connected, then picked with the pointer and
    // playing.
    void playC2() {
        ASSERT_TRUE(session_->signIn()) << session_->lastError();
        ZQHomeVC& home = open();
        ASSERT_NO_FATAL_FAILURE(showWhole());
        ASSERT_TRUE(
            waitFor([&] { return !home.loadingView() && statusOf("c2") == 1; }, patience(90s)))
            << "c2 is not connected: " << statusOf("c2");
        ZQCameraCell* card = cardOf("c2");
        ASSERT_NE(card, nullptr);
        clickOn(card);
        ASSERT_TRUE(waitFor([&] { return home.currentSelIndex() == rowOf("c2"); }, patience(10s)))
            << "the click on c2's card did not select it";
        ASSERT_TRUE(waitFor([&] { return playing() && live() != nullptr; }, patience(60s)))
            << "c2 does not play";
        ASSERT_TRUE(waitFor([&] { return !cameraLines("c2", "MSG 256 ").empty(); }, patience(30s)))
            << "the camera was not asked for its video";
    }

    // Waits until the view got `more` pictures more than it had; keeps the screen if not.
    bool picturesMore(uint64_t more, std::chrono::milliseconds bound) {
        const bool done = waitForPictures(more, bound);
        if (!done) {
            keepScreen("pictures");
        }
        return done;
    }

    // Runs the window until `done`, a screenshot of `view` taken every tenth of a second.
    bool sampleUntil(QWidget* view, const std::function<bool()>& done,
                     std::chrono::milliseconds bound) {
        const auto deadline = std::chrono::steady_clock::now() + patience(bound);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            shots_.emplace_back(std::chrono::steady_clock::now(), onScreen(view));
            settle(100ms);
        }
        return true;
    }

    // The record button, clicked with the pointer.
    void clickRecord() { clickOn(vc_->controlView()->buttonAt(kRecordButton)); }

    // The recordings kept in the private home's Movies folder.
    std::vector<fs::path> recordings() const {
        std::vector<fs::path> found;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(
                 home_, fs::directory_options::skip_permission_denied, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file() && it->path().extension() == ".mp4" &&
                it->path().parent_path().filename() == "Movies") {
                found.push_back(it->path());
            }
        }
        return found;
    }

    // The sound played so far, as ffmpeg decodes the wave file: 16-bit mono at 8000 Hz.
    std::string heard() const {
        return world::runTool(std::string(ZQ_FFMPEG) + " -hide_banner -loglevel error -i '" +
                              wave_.string() + "' -f s16le -ac 1 -ar 8000 -");
    }

    std::string probe(const fs::path& file, const std::string& what) const {
        return world::runTool(std::string(ZQ_FFPROBE) + " -v error " + what + " '" + file.string() +
                              "' 2>&1");
    }

    std::vector<std::pair<std::chrono::steady_clock::time_point, QImage>> shots_;
};

// The view's picture, small: enough to tell moving content from a still one.
QImage thumbnail(const QImage& shot) {
    return shot.scaled(64, 36, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool differs(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return true;
    }
    int changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            changed += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                           std::abs(p.blue() - q.blue()) >
                       30;
        }
    }
    return changed > 3;
}

// HD to SD through the quality picker while the camera's tone plays, then a recording started
// with the record button: the camera starts its picture's clock again at 0 with the new stream
// and keeps counting its sound's. The sound goes on through the change, the picture keeps
// moving, and the recording holds both tracks side by side.
TEST_F(PlayRecordWorldTest, AQualityChangeKeepsSoundPictureAndTheRecordingAfterIt) {
    ASSERT_NO_FATAL_FAILURE(playC2());
    ZQHomeVC& home = *vc_;
    ZQResolutionView* picker = home.resolutionView();
    ASSERT_TRUE(waitFor([&] { return picker->isVisible(); }, patience(10s)));
    EXPECT_EQ(picker->selectedQuliNum(), "2") << "c2 does not start at HD";
    EXPECT_EQ(picker->shown(), "HD");
    EXPECT_EQ(cameraLines("c2", "MSG 256 ").back().substr(0, 18), "MSG 256 - 02000000");
    ASSERT_TRUE(waitFor([&] { return !cameraLines("c2", "MSG 260 ").empty(); }, patience(30s)))
        << "the sound was not started";
    // Six seconds of pictures: by the change the sound's clock is that far ahead of the one the
    // picture starts again.
    ASSERT_TRUE(picturesMore(150, 60s)) << "c2's pictures do not come";
    // The sound is judged from here on: before it, the window played the camera it picked
    // first, and went from that camera's sound to c2's.
    const size_t heardBefore = heard().size() / 2 * 2;
    QWidget* view = home.player()->view();

    // The picker opened and SD picked with the pointer; the screen sampled from before the
    // change until two seconds of SD pictures have come.
    ASSERT_TRUE(sampleUntil(
        view, [&] { return shots_.size() >= 5; }, 10s));
    clickOn(picker->SelBtn());
    ASSERT_TRUE(waitFor([&] { return picker->isExpand(); }, patience(10s)))
        << "the quality picker did not open";
    const auto offered = picker->offered();
    const auto sd = std::find(offered.begin(), offered.end(), "1");
    ASSERT_NE(sd, offered.end()) << "the picker offers no SD";
    ZQButton* sdButton = picker->btnArray()[static_cast<size_t>(sd - offered.begin())];
    shots_.emplace_back(std::chrono::steady_clock::now(), onScreen(view));
    clickOn(sdButton);
    ASSERT_TRUE(waitFor([&] { return picker->selectedQuliNum() == "1"; }, patience(10s)))
        << "the click on SD did not pick it";
    EXPECT_EQ(picker->shown(), "SD");
    ASSERT_TRUE(sampleUntil(
        view, [&] { return !cameraLines("c2", "MSG 270 - 01000000").empty(); }, 20s))
        << "the camera was not asked for SD";
    const uint64_t sdGoal = pictures() + 50;
    ASSERT_TRUE(sampleUntil(
        view, [&] { return pictures() >= sdGoal; }, 60s))
        << "no SD pictures after the change";
    // The longest the screen showed the same picture (a frozen picture waits for a clock that
    // started again; three seconds leave room for a loaded machine).
    double stillest = 0;
    size_t changes = 0;
    auto lastChange = shots_.front().first;
    for (size_t i = 1; i < shots_.size(); ++i) {
        if (differs(thumbnail(shots_[i - 1].second), thumbnail(shots_[i].second))) {
            ++changes;
            lastChange = shots_[i].first;
        }
        stillest =
            std::max(stillest, std::chrono::duration<double>(shots_[i].first - lastChange).count());
    }
    EXPECT_GE(changes, 10u) << "the picture hardly moved across the change";
    EXPECT_LT(stillest, 3.0) << "the picture stood still across the change";

    // The recording, started with the button shortly after the change, stopped with it.
    clickRecord();
    ASSERT_TRUE(waitFor([&] { return home.player()->isVideoRecording(); }, patience(10s)))
        << "the record button did not start a recording";
    ASSERT_TRUE(picturesMore(100, 60s));
    // The sound so far, read while it still plays: a silence at its end is sound that stopped.
    const std::string pcm = heard();
    clickRecord();
    ASSERT_TRUE(waitFor([&] { return !home.player()->isVideoRecording(); }, patience(10s)))
        << "the record button did not stop the recording";
    ASSERT_GT(pcm.size(), heardBefore + 16000u * 4) << "less than four seconds were heard";
    int64_t silenceEnd = 0;
    const int64_t silence = livetest::longestSilenceMs(pcm.substr(heardBefore), &silenceEnd);
    std::printf("heard %.1f s across the change, longest silence %lld ms\n",
                (pcm.size() - heardBefore) / 16000.0, static_cast<long long>(silence));
    EXPECT_LE(silence, 300) << "the sound stopped for " << silence << " ms, until "
                            << silenceEnd / 1000.0 << " s of "
                            << (pcm.size() - heardBefore) / 16000.0 << " s";

    std::vector<fs::path> kept;
    ASSERT_TRUE(waitFor([&] { return (kept = recordings()).size() == 1u; }, patience(20s)))
        << kept.size() << " recordings in the Movies folder";
    // The file is finished on the recorder's own thread: wait until ffprobe reads both tracks.
    livetest::TrackTimes t;
    waitFor(
        [&] {
            t = livetest::probeTracks(ZQ_FFPROBE, kept.front().string(), ZQ_FFMPEG);
            return t.videoStart >= 0 && t.audioStart >= 0 && t.container > 0;
        },
        patience(20s));
    SCOPED_TRACE(kept.front().string());
    std::printf(
        "recording: video %.3f-%.3f s, sound %.3f-%.3f s, file %.3f s; the picture "
        "changed %zu times, stood still %.2f s at most\n",
        t.videoStart, t.videoEnd, t.audioStart, t.audioEnd, t.container, changes, stillest);
    ASSERT_GE(t.videoStart, 0) << "no picture track";
    ASSERT_GE(t.audioStart, 0) << "no sound track";
    EXPECT_EQ(
        probe(kept.front(), "-select_streams v -show_entries stream=width,height -of csv=p=0"),
        "320,180\n")
        << "the recording is not of the SD stream";
    EXPECT_NEAR(t.audioStart, t.videoStart, 0.1);
    // The track's start skips its AAC encoder's silent priming: the tone is heard from there.
    EXPECT_NEAR(t.heardFrom, t.videoStart, 0.1);
    EXPECT_NEAR(t.audioEnd, t.videoEnd, 0.1);
    EXPECT_NEAR(t.container, std::max(t.audioEnd, t.videoEnd), 0.1);
    EXPECT_GT(t.videoEnd - t.videoStart, 3.0);
    EXPECT_EQ(world::runTool(std::string(ZQ_FFMPEG) + " -v error -nostdin -i '" +
                             kept.front().string() + "' -f null - 2>&1"),
              "");
}

// A camera whose encoder sends a key frame every 14 s, the first 11 s after the stream starts:
// the window shows the camera's picture from the first key frame on, without the no-picture
// status it showed meanwhile left over. A recording started with the button at once (the button
// records from the first picture on) waits 14 s for the next key frame without being given up,
// and is kept.
TEST_F(PlayRecordWorldTest, ALateFirstKeyFrameIsRecordedAndShown) {
    ASSERT_NO_FATAL_FAILURE(playC2());
    ZQHomeVC& home = *vc_;
    const std::vector<QColor> bars = expectedBars();
    ASSERT_EQ(bars.size(), static_cast<size_t>(kBars));
    QWidget* view = home.player()->view();
    ZQIndicatorView* status = home.player()->StatusView();

    // The first key frame: the bars on the screen and no status over them.
    const bool shown =
        waitFor([&] { return showsBars(view, bars) && !status->isVisible(); }, patience(30s));
    if (!shown) {
        keepScreen("late-key");
    }
    ASSERT_TRUE(shown) << "the camera's picture is not shown after its key frame; the player says: "
                       << (status->isVisible() ? status->statusText().toStdString() : "nothing");
    const size_t keysBefore = cameraLines("c2", "KEY ").size();
    ASSERT_GE(keysBefore, 1u);

    clickRecord();
    ASSERT_TRUE(waitFor([&] { return home.player()->isVideoRecording(); }, patience(10s)))
        << "the record button did not start a recording";
    // The next key frame 14 s later, and two seconds of pictures after it; the recording waits
    // for it all along.
    ASSERT_TRUE(waitFor(
        [&] {
            return !home.player()->isVideoRecording() ||
                   cameraLines("c2", "KEY ").size() > keysBefore;
        },
        patience(60s)))
        << "the camera sent no second key frame";
    ASSERT_TRUE(home.player()->isVideoRecording()) << "the recording was given up";
    ASSERT_TRUE(picturesMore(50, 30s));
    EXPECT_TRUE(showsBars(view, bars));
    EXPECT_FALSE(status->isVisible()) << "the player says: " << status->statusText().toStdString();
    ASSERT_TRUE(home.player()->isVideoRecording()) << "the recording was given up";
    clickRecord();
    ASSERT_TRUE(waitFor([&] { return !home.player()->isVideoRecording(); }, patience(10s)))
        << "the record button did not stop the recording";

    std::vector<fs::path> kept;
    ASSERT_TRUE(waitFor([&] { return (kept = recordings()).size() == 1u; }, patience(20s)))
        << kept.size() << " recordings in the Movies folder";
    SCOPED_TRACE(kept.front().string());
    // From the second key frame on: two seconds of pictures and more.
    std::string frames;
    waitFor(
        [&] {
            frames = probe(kept.front(),
                           "-select_streams v -count_frames -show_entries "
                           "stream=codec_name,nb_read_frames -of csv=p=0");
            return frames.rfind("h264,", 0) == 0;
        },
        patience(20s));
    ASSERT_EQ(frames.rfind("h264,", 0), 0u) << frames;
    EXPECT_GE(std::stoi(frames.substr(5)), 50) << frames;
    EXPECT_EQ(world::runTool(std::string(ZQ_FFMPEG) + " -v error -nostdin -i '" +
                             kept.front().string() + "' -f null - 2>&1"),
              "");
}

}  // namespace
