// The alert clip player on a real X server (Xvfb) with libVLC: a clip of colour bars served
// over plain HTTP on 127.0.0.1 plays in the pane's video area, takes the mute state and speed,
// completes and starts again, and gives a snapshot; addresses other than http and https are
// not played.

// First: the plugin stand-in names a method "emit", which Qt's headers make a macro.
#include "desktop/ui/tests/AlertTestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <set>

#include "desktop/ui/AlertLiveController.h"
#include "desktop/ui/AlertPlayController.h"
#include "desktop/ui/AlertPlayView.h"
#include "desktop/ui/PathUtil.h"
#include "platform/ui/VLCMediaPlayer.h"
#include "testbed/clips/ClipServer.h"

namespace nimbrel::testsupport {
namespace {

namespace fs = std::filesystem;

class AlertClipPlaybackTest : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        AlertPlayController::setPlayerOptions({"--aout=dummy", "--no-video-title-show",
                                               "--no-snapshot-preview", "--no-osd", "--quiet"});
        ASSERT_TRUE(cliptest::makeClip(dir_ / "bars.mp4", 8));
        server_ = std::make_unique<cliptest::ClipServer>(dir_);
        AppSession::userName = "ann@example.com";
        live_ = Controllers::put<AlertLiveController>(
            [] { return std::make_unique<AlertLiveController>("CAM-A", "20240305"); });
        auto a = std::make_shared<Alarms>();
        a->cts = "1";
        a->type = "5010";
        a->avs = std::vector<Avs>{Avs{"video", server_->url("bars.mp4")}};
        auto b = std::make_shared<Alarms>();
        b->cts = "2";
        b->type = "5012";
        b->avs = std::vector<Avs>{Avs{"video", "file://" + (dir_ / "bars.mp4").string()}};
        // Nothing listens on port 1.
        auto gone = std::make_shared<Alarms>();
        gone->cts = "3";
        gone->type = "5010";
        gone->avs = std::vector<Avs>{Avs{"video", "http://127.0.0.1:1/gone.mp4"}};
        live_->showList.set({a, b, gone});
        view_ = std::make_unique<AlertPlayView>(live_);
        view_->setGeometry(40, 40, 640, 480);
        view_->show();
        ASSERT_TRUE(pumpUntil([&] { return view_->isVisible(); }));
        settle(std::chrono::milliseconds(200));
        // The pane's own requests fail here (no session): their toasts are not this test's.
        NmbToast::clear();
    }
    void TearDown() override {
        view_.reset();
        server_.reset();
        UiFixture::TearDown();
    }

    // The colours on screen across the middle row of the video box.
    std::set<QRgb> coloursOnScreen() {
        QWidget* video = view_->findChild<QWidget*>("alertVideo");
        const QPoint origin = video->mapToGlobal(QPoint(0, video->height() / 2));
        const QImage row = QGuiApplication::primaryScreen()
                               ->grabWindow(0, origin.x(), origin.y(), video->width(), 1)
                               .toImage();
        std::set<QRgb> colours;
        for (int x = 4; x < row.width() - 4; x += 8) {
            const QColor c = row.pixelColor(x, 0);
            // Coarse buckets: bars are far apart, encoding noise is not.
            colours.insert(qRgb(c.red() / 64, c.green() / 64, c.blue() / 64));
        }
        return colours;
    }

    std::unique_ptr<cliptest::ClipServer> server_;
    AlertLiveController* live_ = nullptr;
    std::unique_ptr<AlertPlayView> view_;
};

TEST_F(AlertClipPlaybackTest, ClipPlaysWithTheMuteStateAndSpeedAndGivesASnapshot) {
    AlertPlayController* player = view_->controller();
    ASSERT_NE(player, nullptr);
    // Nothing opened: black, and the controls but full screen do nothing.
    EXPECT_EQ(view_->property("shows").toString(), "black");
    player->changeSpeed(3);
    EXPECT_EQ(player->speed.get(), 1);
    EXPECT_TRUE(NmbToast::shown().empty() && NmbToast::waiting().empty());

    view_->clickItem(0);
    EXPECT_EQ(live_->playIndex.get(), 0);
    ASSERT_TRUE(pumpUntil([&] { return player->playing.get(); }, std::chrono::seconds(20)));
    EXPECT_EQ(view_->property("shows").toString(), "video");
    ASSERT_TRUE(pumpUntil([&] { return coloursOnScreen().size() >= 4; }, std::chrono::seconds(10)))
        << "the colour bars did not reach the screen";

    player->mute();
    EXPECT_TRUE(player->isMute.get());

    const fs::path images = *PathUtil::getImageCacheDir("CAM-A");
    ASSERT_TRUE(player->player()->hasVideoOut());
    player->screenshot("CAM-A");
    ASSERT_TRUE(pumpUntil([&] {
        const auto waiting = NmbToast::waiting();
        return NmbToast::shown() == "Success!" ||
               std::find(waiting.begin(), waiting.end(), "Success!") != waiting.end();
    }));
    std::vector<fs::path> pngs;
    for (const auto& entry : fs::directory_iterator(images)) {
        pngs.push_back(entry.path());
    }
    ASSERT_EQ(pngs.size(), 1u);
    const std::string name = pngs[0].filename().string();
    EXPECT_EQ(name.rfind("alert-", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 4), ".png");
    QImage shot(QString::fromStdString(pngs[0].string()));
    EXPECT_EQ(shot.size(), QSize(320, 240));

    player->changeSpeed(3);
    EXPECT_EQ(player->speed.get(), 3);
    EXPECT_FLOAT_EQ(player->player()->rate(), 3.0f);

    // A new clip takes over the mute state and the speed.
    view_->clickItem(0);
    ASSERT_TRUE(pumpUntil([&] { return player->playing.get(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(player->isMute.get());
    EXPECT_FLOAT_EQ(player->player()->rate(), 3.0f);

    // At three times the speed the clip ends soon; play starts the clip again.
    ASSERT_TRUE(pumpUntil([&] { return !player->playing.get(); }, std::chrono::seconds(20)));
    player->playOrPause();
    ASSERT_TRUE(pumpUntil([&] { return player->player()->state() == VLCMediaPlayerState::playing; },
                          std::chrono::seconds(20)));

    // A file address is not played.
    view_->clickItem(1);
    EXPECT_EQ(live_->playIndex.get(), 1);
    EXPECT_EQ(player->player(), nullptr);
    EXPECT_FALSE(player->isVideo.get());
    EXPECT_EQ(view_->property("shows").toString(), "black");
}

TEST_F(AlertClipPlaybackTest, LeavingTheTabReleasesThePlayerAndTheViewStartsBlack) {
    view_->clickItem(0);
    AlertPlayController* player = view_->controller();
    ASSERT_TRUE(pumpUntil([&] { return player->playing.get(); }, std::chrono::seconds(20)));
    Controllers::remove<AlertPlayController>();
    EXPECT_EQ(view_->controller(), nullptr);
    view_->hide();
    view_->show();
    ASSERT_NE(view_->controller(), nullptr);
    EXPECT_FALSE(view_->controller()->playing.get());
    EXPECT_EQ(view_->property("shows").toString(), "black");
    settle(std::chrono::milliseconds(300));
    EXPECT_EQ(coloursOnScreen(), std::set<QRgb>{qRgb(0, 0, 0)});
}

TEST_F(AlertClipPlaybackTest, ClipThatFailsToOpenLeavesABlackBoxWithoutTheSpinner) {
    AlertPlayController* player = view_->controller();
    view_->clickItem(0);
    ASSERT_TRUE(pumpUntil([&] { return coloursOnScreen().size() >= 4; }, std::chrono::seconds(20)))
        << "the colour bars did not reach the screen";

    view_->clickItem(2);
    EXPECT_EQ(view_->property("shows").toString(), "video");
    ASSERT_TRUE(pumpUntil([&] { return !player->loading.get(); }, std::chrono::seconds(20)))
        << "the failed clip kept the loading indicator";
    EXPECT_FALSE(view_->findChild<QWidget*>("alertPlayLoading")->isVisible());
    settle(std::chrono::milliseconds(300));
    // None of the clip before stays in the box.
    EXPECT_EQ(coloursOnScreen(), std::set<QRgb>{qRgb(0, 0, 0)});
}

TEST_F(AlertClipPlaybackTest, TheBarShowsTheArrivedPartAheadOfThePlayedPart) {
    AlertPlayController* player = view_->controller();
    view_->clickItem(0);
    ASSERT_TRUE(pumpUntil([&] { return player->playing.get(); }, std::chrono::seconds(20)));
    // The whole file arrives long before it has played: the share reaches 1, never below the
    // played part.
    const fs::path file = dir_ / "bars.mp4";
    ASSERT_TRUE(pumpUntil([&] { return player->buffered() >= 0.999; }, std::chrono::seconds(20)))
        << "arrived " << player->buffered() << " of " << fs::file_size(file) << " bytes";
    EXPECT_LE(player->position(), player->buffered());
    // Drawn: green up to the played part, then the arrived part's own colour to the end, on
    // the screen.
    QWidget* bar = view_->findChild<QWidget*>("alertProgress");
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    settle(std::chrono::milliseconds(400));
    const QPoint origin = bar->mapToGlobal(QPoint(0, bar->height() / 2));
    const QImage row = QGuiApplication::primaryScreen()
                           ->grabWindow(0, origin.x(), origin.y(), bar->width(), 1)
                           .toImage();
    const double played = player->position();
    ASSERT_LT(played, 0.8);
    const QColor ahead = row.pixelColor(row.width() - 3, 0);
    EXPECT_LT(std::abs(ahead.red() - 0xB0) + std::abs(ahead.green() - 0xBE) +
                  std::abs(ahead.blue() - 0xC5),
              40)
        << "the part ahead of the played one is " << ahead.name().toStdString();

    // A clip whose server cannot be reached shows nothing as arrived.
    view_->clickItem(2);
    ASSERT_TRUE(pumpUntil([&] { return !player->loading.get(); }, std::chrono::seconds(20)));
    settle(std::chrono::milliseconds(300));
    EXPECT_EQ(player->buffered(), 0.0);
}

}  // namespace
}  // namespace nimbrel::testsupport
