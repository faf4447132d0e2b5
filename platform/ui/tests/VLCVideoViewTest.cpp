// The libVLC player drawing into a plain widget on the offscreen platform: a clip of colour bars
// made by ffmpeg reaches the widget's own pixels (a grab of the widget, letterboxed to keep its
// shape), a clip that cannot be opened leaves the widget black instead of the last clip's
// picture, a view that goes while its player still plays is never reached again, and a stopped
// player shows nothing.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "QtApp.h"
#include "platform/ui/MainQueuePump.h"
#include "platform/ui/VLCMediaPlayer.h"
#include "platform/ui/VLCVideoView.h"

namespace {

namespace fs = std::filesystem;

bool waitFor(const std::function<bool()>& done, int ms = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// ffmpeg's SMPTE bars, left to right along the top two thirds.
struct Bar {
    const char* name;
    int r, g, b;
};
constexpr Bar kBars[] = {{"grey", 191, 191, 191}, {"yellow", 191, 191, 0},  {"cyan", 0, 191, 191},
                         {"green", 0, 191, 0},    {"magenta", 191, 0, 191}, {"red", 191, 0, 0},
                         {"blue", 0, 0, 191}};

bool near(QColor c, int r, int g, int b) {
    return std::abs(c.red() - r) < 40 && std::abs(c.green() - g) < 40 &&
           std::abs(c.blue() - b) < 40;
}

class VLCVideoViewTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ =
            fs::temp_directory_path() / ("zq-vlc-view-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
        const std::string command = std::string(ZQ_FFMPEG) +
                                    " -nostdin -loglevel error -y -f lavfi -i "
                                    "smptebars=size=320x240:rate=25 -t 4 -c:v libx264 -pix_fmt "
                                    "yuv420p -g 25 '" +
                                    (folder_ / "bars.mp4").string() + "' </dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    void SetUp() override {
        qtApp();
        pump_ = std::make_unique<platform::ui::MainQueuePump>();
        player_ = std::make_unique<VLCMediaPlayer>(
            std::vector<std::string>{"--no-audio", "--no-video-title-show", "--quiet"});
        ASSERT_TRUE(player_->isValid());
        VLCMediaPlayer::Events events;
        events.stateChanged = [this](VLCMediaPlayerState state) { states_.push_back(state); };
        player_->setEvents(std::move(events));
    }
    void TearDown() override {
        player_.reset();
        pump_.reset();
    }

    bool reported(VLCMediaPlayerState state) const {
        return std::find(states_.begin(), states_.end(), state) != states_.end();
    }

    static fs::path folder_;
    std::unique_ptr<platform::ui::MainQueuePump> pump_;
    std::unique_ptr<VLCMediaPlayer> player_;
    std::vector<VLCMediaPlayerState> states_;
};

fs::path VLCVideoViewTest::folder_;

TEST_F(VLCVideoViewTest, ClipIsDrawnAsTheWidgetsOwnPixelsThenAFailedClipLeavesItBlack) {
    // Wider than the clip: the picture keeps its shape between black bars of 80 pixels.
    VLCVideoView view;
    view.resize(480, 240);
    view.show();
    EXPECT_FALSE(view.testAttribute(Qt::WA_NativeWindow));
    player_->setPictureSink(view.sink());
    ASSERT_TRUE(player_->setMediaPath((folder_ / "bars.mp4").string(), {}));
    player_->play();
    ASSERT_TRUE(waitFor([&] { return view.sink()->pictureCount() >= 5; }))
        << "no picture from libVLC";
    EXPECT_EQ(view.picture().size(), QSize(320, 240));

    const QImage shot = view.grab().toImage();
    ASSERT_EQ(shot.size(), QSize(480, 240));
    for (int x : {10, 70, 410, 470}) {
        EXPECT_TRUE(near(shot.pixelColor(x, 60), 0, 0, 0))
            << x << " " << shot.pixelColor(x, 60).name().toStdString();
    }
    const double barWidth = 320.0 / 7.0;
    for (int i = 0; i < 7; ++i) {
        const int x = 80 + static_cast<int>(barWidth * (i + 0.5));
        const QColor c = shot.pixelColor(x, 60);
        EXPECT_TRUE(near(c, kBars[i].r, kBars[i].g, kBars[i].b))
            << kBars[i].name << " at " << x << ": " << c.name().toStdString();
    }

    // Nothing listens on port 1: the clip fails, and the last clip's picture is gone with it.
    ASSERT_TRUE(player_->setMediaUrl("http://127.0.0.1:1/gone.mp4", {}));
    player_->play();
    ASSERT_TRUE(waitFor([&] {
        return reported(VLCMediaPlayerState::error) || reported(VLCMediaPlayerState::ended);
    })) << "libVLC reported no failure";
    waitFor([] { return false; }, 300);
    EXPECT_FALSE(view.hasPicture());
    EXPECT_EQ(view.sink()->pictureCount(), 0u);
    const QImage after = view.grab().toImage();
    for (int x = 5; x < after.width(); x += 10) {
        ASSERT_TRUE(near(after.pixelColor(x, 60), 0, 0, 0))
            << x << " " << after.pixelColor(x, 60).name().toStdString();
    }
}

TEST_F(VLCVideoViewTest, ViewGoneWhilePlayingIsNotReachedAgain) {
    auto view = std::make_unique<VLCVideoView>();
    view->resize(160, 120);
    view->show();
    const std::shared_ptr<VLCPictureSink> sink = view->sink();
    player_->setPictureSink(sink);
    ASSERT_TRUE(player_->setMediaPath((folder_ / "bars.mp4").string(), {}));
    player_->play();
    ASSERT_TRUE(waitFor([&] { return sink->pictureCount() >= 2; }));
    view.reset();
    // Pictures keep coming into the sink the player still holds; nothing reaches the view.
    const std::uint64_t before = sink->pictureCount();
    ASSERT_TRUE(waitFor([&] { return sink->pictureCount() > before + 5; }));
    EXPECT_FALSE(sink->picture().isNull());
    // A stopped player shows nothing.
    player_->stop();
    EXPECT_TRUE(sink->picture().isNull());
}

}  // namespace
