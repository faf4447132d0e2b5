// An alert's clip in the demo world: run as the command of testbed/world/world.py under Xvfb
// (elsewhere it skips). Signs in with the demo account, opens the Alerts tab of the real home
// window, picks the first alert card, and finds the clip's colour bars, streamed by libVLC from
// the fake cloud over https (trusting the world's test CA as the demo does), in a screenshot
// of the whole window taken from the X server, with the card's cover above it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <filesystem>

#include "HomeWorldFixture.h"
#include "macos/alerts/AlertsDataLink.h"
#include "macos/alerts/ui/AlertDetailCell.h"
#include "macos/alerts/ui/AlertSummarModel.h"
#include "macos/alerts/ui/AlertsVC.h"
#include "macos/alerts/ui/ZQAlertCell.h"
#include "macos/app/AppDelegate.h"
#include "macos/app/SideTabView.h"
#include "macos/facade/FacadeLinks.h"
#include "macos/facade/PlayViewDataManager.h"
#include "macos/home/HomeListView.h"
#include "macos/home/ZQHomeVC.h"
#include "macos/live/ui/VideoPlayerVC.h"
#include "macos/live/ui/ZQIndicatorView.h"
#include "platform/ui/ImageAssets.h"
#include "testbed/Patience.h"
#include "testbed/world/WorldSession.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testbed::patience;

namespace {

class AlertClipWorldTest : public HomeWorldFixture {
  protected:
    void SetUp() override {
        HomeWorldFixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The demo's hand-off: a folder with the world's CA alone, for libVLC's https.
        trust_ = home_ / "media-ca";
        fs::create_directories(trust_);
        fs::copy_file(session_->world().certs() / "ca.pem", trust_ / "ca.pem",
                      fs::copy_options::overwrite_existing);
        VideoPlayerVC::setExtraInstanceOptions(
            {"--no-audio", "--gnutls-dir-trust=" + trust_.string()});
        // The alerts pane reads the facade, as the program's main installs it.
        installAlertsDataLink(std::make_shared<FacadeAlertsData>());
    }

    void TearDown() override {
        installAlertsDataLink(nullptr);
        HomeWorldFixture::TearDown();
    }

    fs::path trust_;
};

TEST_F(AlertClipWorldTest, FirstAlertsClipPlaysInTheAlertsTab) {
    AppDelegate delegate([] { return new ZQHomeVC(); });
    ASSERT_TRUE(session_->signIn()) << session_->lastError();
    ZQHomeVC& home = open();
    window_->resize(1400, 860);
    // The pane asks for a camera's alerts only once that camera's records are in (before, it
    // says they cannot be read, as it would to a user that quick).
    ASSERT_TRUE(waitFor(
        [&] {
            return !home.loadingView() && rowOf("c2") >= 0 &&
                   PlayViewDataManager::sharedInstance()->cameraStatusIsOK("c2");
        },
        60s));

    home.sideTabView()->selectItmeWithIndex(2);
    ASSERT_TRUE(
        waitFor([&] { return home.alertScreen() && !home.alertSummaryList().empty(); }, 60s))
        << "no alert summary";
    // Every summary row carries its camera's name, as the camera list does, and the cover of
    // its latest alert (the fake cloud's one colour for that camera) in place of the stand-in.
    const QImage standIn = ZQAlertCell::resizeImage(
        platform::ui::ImageAssets::image("default_image_"), QSize(213, 86));
    for (int row = 0; row < static_cast<int>(home.alertSummaryList().size()); ++row) {
        const std::string did = home.alertSummaryList()[row].cameraID.value_or("");
        SCOPED_TRACE(did);
        // The list's rule: the camera's alias, else its id.
        std::string name = PlayViewDataManager::sharedInstance()->getCameraName(did).value_or("");
        if (name.empty())
            name = did;
        QWidget* view = nullptr;
        ASSERT_TRUE(waitFor(
            [&] {
                view = home.tableView()->viewAtRow(row);
                auto* cell = qobject_cast<ZQAlertCell*>(view);
                return cell && cell->cameraName()->text().toStdString() == name;
            },
            30s))
            << "row " << row << " reads "
            << (qobject_cast<ZQAlertCell*>(view)
                    ? qobject_cast<ZQAlertCell*>(view)->cameraName()->text().toStdString()
                    : std::string("(no row)"));
        auto* cell = qobject_cast<ZQAlertCell*>(view);
        EXPECT_TRUE(waitFor(
            [&] {
                return cell->image()->pixmap().toImage().convertToFormat(standIn.format()) !=
                       standIn;
            },
            30s))
            << "row " << row << " shows no cover";
    }
    // The summary's cameras are the world's (c3 behind the base station first); the pane is
    // shown c2, a camera of the account's own, as a click on its summary row does.
    AlertSummarModel c2;
    c2.cameraID = "c2";
    home.alertScreen()->loadAlertViewWithCameraID(c2);
    AlertsVC* alerts = home.alertScreen();
    ASSERT_TRUE(waitFor([&] { return alerts->isVisible() && alerts->numberOfRows() > 0; }, 60s))
        << "no alert cards";
    settle(500ms);
    AlertDetailCell* card = alerts->cellAt(0);
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());

    VideoPlayerVC* player = alerts->player();
    ASSERT_TRUE(waitFor([&] { return player->isplaying(); }, 60s))
        << "the clip did not start (" << player->currentPlayUrl() << ")";
    ASSERT_TRUE(waitFor([&] { return player->videoView()->sink()->pictureCount() >= 10; }, 30s));
    // The whole window from the X server, taken until the clip's bars are on it (the screen
    // follows the player's drawing as fast as the machine lets it).
    const QRect frame(window_->mapToGlobal(QPoint(0, 0)), window_->size());
    const auto grab = [&] {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
            .toImage();
    };

    // The clip's picture, 16:9 in the player's view: each bar a third of the way down.
    VLCVideoView* video = player->videoView();
    const QPoint topLeft = video->mapTo(window_.get(), QPoint(0, 0));
    const QSize picture = QSize(640, 360).scaled(video->size(), Qt::KeepAspectRatio);
    const QPoint origin = topLeft + QPoint((video->width() - picture.width()) / 2,
                                           (video->height() - picture.height()) / 2);
    const struct {
        const char* name;
        int r, g, b;
    } bars[kBars] = {{"grey", 191, 191, 191}, {"yellow", 191, 191, 0},  {"cyan", 0, 191, 191},
                     {"green", 0, 191, 0},    {"magenta", 191, 0, 191}, {"red", 191, 0, 0},
                     {"blue", 0, 0, 191}};
    const auto barAt = [&](int bar) {
        return origin + QPoint((2 * bar + 1) * picture.width() / (2 * kBars), picture.height() / 3);
    };
    QImage shot;
    waitFor(
        [&] {
            shot = grab();
            for (int bar = 0; bar < kBars; ++bar) {
                if (shot.size() != frame.size() ||
                    !near(shot.pixelColor(barAt(bar)),
                          QColor(bars[bar].r, bars[bar].g, bars[bar].b), 40)) {
                    return false;
                }
            }
            return true;
        },
        patience(10s));
    ASSERT_EQ(shot.size(), frame.size());
    for (int bar = 0; bar < kBars; ++bar) {
        const QPoint at = barAt(bar);
        const QColor got = shot.pixelColor(at);
        EXPECT_TRUE(near(got, QColor(bars[bar].r, bars[bar].g, bars[bar].b), 40))
            << bars[bar].name << " bar at " << at.x() << "," << at.y() << ": "
            << got.name().toStdString();
    }
    // The status overlay is gone, and the card above the player shows c2's cover picture, the
    // fake cloud's one colour for that camera.
    EXPECT_FALSE(player->StatusView()->isVisible());
    const QPoint coverAt = card->mapTo(window_.get(), QPoint(card->width() / 2, 20));
    const QColor cover = shot.pixelColor(coverAt);
    EXPECT_TRUE(near(cover, QColor(0x30, 0xA0, 0x30), 40))
        << "card cover " << cover.name().toStdString();

    alerts->stopPlay();
}

}  // namespace
