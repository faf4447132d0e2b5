// The alerts pane on a real X server (Xvfb) against the fake cloud, with the program's clock
// fixed at 3 March 2023: camera c1 (kind 1, no plan) has alerts on 2 March and 26 February.
// Its day list and covers, the seven-day strip with its two marked days, a clip that libVLC
// plays for yesterday and the cover that takes the player's place five days back, checked by
// the colours on screen and kept as PNG files in the build folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>

#include "macos/alerts/ui/AlertDateSelector.h"
#include "macos/alerts/ui/AlertDetailCell.h"
#include "macos/alerts/ui/AlertImageCache.h"
#include "macos/alerts/ui/AlertsVC.h"
#include "macos/facade/FacadeLinks.h"
#include "macos/facade/NetEventService.h"
#include "macos/kit/MLHudAlert.h"
#include "macos/live/ui/tests/PlayerTestApp.h"
#include "macos/net/tests/RoadFixture.h"
#include "macos/registry/DevicesManager.h"
#include "macos/support/CameraUtils.h"
#include "platform/dispatch/Clock.h"
#include "testbed/clips/ClipServer.h"

namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

using playertest::idle;
using playertest::waitFor;

bool near(QColor c, QColor want, int tolerance = 40) {
    return std::abs(c.red() - want.red()) < tolerance &&
           std::abs(c.green() - want.green()) < tolerance &&
           std::abs(c.blue() - want.blue()) < tolerance;
}

class AlertsPaneScreenshot : public RoadFixture {
  protected:
    void SetUp() override {
        RoadFixture::SetUp();
        // Cover pictures go to a cache folder of the test's own.
        setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
        signedInReaching({"emc.zqcloud.test"});
        loadLocalizedStringsTable(std::string(ZQ_SOURCE_DIR) + "/macos/resources/strings/en.json");

        clips_ =
            fs::temp_directory_path() / ("zq-pane-clips-" + std::to_string(std::random_device{}()));
        fs::create_directories(clips_);
        ASSERT_TRUE(cliptest::makeClip(clips_ / "bars.mp4", 4, "640x360"));
        server_ = std::make_unique<cliptest::ClipServer>(clips_);
        cloud_->control("events",
                        {{"today", "20230303"},
                         {"clipBase", "http://127.0.0.1:" + std::to_string(server_->port())},
                         {"clipName", "bars.mp4"}});

        // Camera c1 as the registry holds it after a refresh.
        registry_ = DevicesManager::make();
        DevicesManager::setSharedInstance(registry_);
        auto info = registry_->cameraInfomation("c1");
        auto link = std::make_shared<ConDeviceModel>();
        link->deviceId = "c1";
        link->deviceType = DeviceModeType::ipc;
        link->aliasName = "Hall";
        link->conType = "0";
        info->setConDevice(link);
        auto summary = std::make_shared<CameraSummaryModel>();
        summary->deviceId = "c1";
        summary->emcUrl = url("emc");
        info->setSummary(summary);
        auto camera = std::make_shared<CameraModel>();
        auto base = std::make_shared<BaseSetting>();
        base->accessKey = "key-c1";
        camera->base = base;
        auto time = std::make_shared<TimeConfig>();
        time->tzValue = "480";
        camera->timeConfig = time;
        info->setCamera(camera);
        info->setState(DeviceState::Loaded);
        // The program's wiring: the facade's answer over the registry and the event clients.
        installEventServiceLink(std::make_shared<NetEventService>());
        installAlertsDataLink(
            std::make_shared<FacadeAlertsData>(std::make_shared<PlayViewDataManager>(registry_)));
        AlertImageCache::shared().reset();

        platform::Clock::setCurrent(&clock_);
    }

    void TearDown() override {
        if (auto* hud = MLHudAlert::shared()) {
            MLHudAlert::dismisWindow();
            hud->window()->setParent(nullptr);
        }
        pane_.reset();
        platform::Clock::setCurrent(nullptr);
        AlertImageCache::shared().reset();
        installAlertsDataLink(nullptr);
        installEventServiceLink(nullptr);
        DevicesManager::setSharedInstance(nullptr);
        server_.reset();
        fs::remove_all(clips_);
        RoadFixture::TearDown();
    }

    static QImage screen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }
    static QColor at(const QImage& shot, QWidget* widget, QPoint point) {
        return shot.pixelColor(widget->mapToGlobal(point));
    }
    static void keep(const QImage& shot, const char* name) {
        shot.save(QString::fromStdString((fs::path(ZQ_BINARY_DIR) / name).string()));
    }

    // 3 March 2023, 12:00 UTC (20:00 for the camera).
    platform::ManualClock clock_{system_clock::time_point(seconds(1677844800))};
    fs::path clips_;
    std::unique_ptr<cliptest::ClipServer> server_;
    std::shared_ptr<DevicesManager> registry_;
    std::unique_ptr<AlertsVC> pane_;
};

const QColor kCover(0xD0, 0x30, 0x30);  // c1's covers (routes/events.py)
const QColor kMainColor(0x68, 0xBF, 0x39);

TEST_F(AlertsPaneScreenshot, DayListDateStripClipAndCover) {
    pane_ = std::make_unique<AlertsVC>();
    pane_->setHolderSize(QSizeF(1000, 700));
    pane_->move(0, 0);
    pane_->show();
    ASSERT_TRUE(waitFor([&] { return pane_->isVisible(); }));

    AlertSummarModel row;
    row.cameraID = "c1";
    row.latestAlertDate = "20230302";
    pane_->loadAlertViewWithCameraID(row);
    ASSERT_TRUE(waitFor([&] { return pane_->numberOfRows() > 0 && !pane_->loadingView(); }));
    EXPECT_EQ(pane_->deviceNameLabel()->text().toStdString(), "Hall");
    EXPECT_EQ(pane_->dateStrLabel()->text().toStdString(), "Mar.02.2023");
    const int rows = pane_->numberOfRows();
    EXPECT_GE(rows, 2);
    // Newest first, as the service sends them.
    EXPECT_GT(pane_->currentDataSource()[0].ctime, pane_->currentDataSource()[1].ctime);

    // The covers arrive over https from the cloud into the cache folder.
    AlertDetailCell* first = pane_->cellAt(0);
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitFor([&] {
        return near(at(screen(), first->coverImage(), {90, 45}), kCover);
    })) << at(screen(), first->coverImage(), {90, 45}).name().toStdString();
    EXPECT_TRUE(fs::exists(AlertImageCache::fileFor(first->coverUrl())));

    // The seven-day strip: two marked days, 26 February and 2 March, in the main colour.
    pane_->dateSelectedAction();
    ASSERT_TRUE(pane_->DateSelector());
    idle(300);
    QImage shot = screen();
    keep(shot, "alerts-pane-dates.png");
    std::vector<std::string> marked;
    for (DropDownCalendarView* cell : pane_->DateSelector()->dateViewArray()) {
        QWidget* dot = cell->recordIndicator();
        if (near(at(shot, dot, {3, 3}), kMainColor, 30)) {
            marked.push_back(cell->dayLabel()->text().toStdString());
        }
    }
    EXPECT_EQ(marked, (std::vector<std::string>{"26", "02"}));
    EXPECT_EQ(pane_->DateSelector()->dateViewArray().back()->weekLabel()->text().toStdString(),
              "today");
    pane_->dismissBtn()->click();

    // Yesterday's clip plays in the player (a kind-1 camera without a plan).
    pane_->selectRow(0);
    ASSERT_TRUE(waitFor([&] { return pane_->player()->isplaying(); }));
    EXPECT_EQ(pane_->controlView()->lookAt(2), "icon_stop_dark_");
    idle(400);
    shot = screen();
    keep(shot, "alerts-pane.png");
    QWidget* video = pane_->player()->videoView();
    const int w = video->width(), h = video->height();
    // Colour bars: grey at the left, blue at the right of the top part.
    EXPECT_TRUE(near(at(shot, video, {w / 14, h / 4}), QColor(191, 191, 191)))
        << at(shot, video, {w / 14, h / 4}).name().toStdString();
    EXPECT_TRUE(near(at(shot, video, {w - w / 14, h / 4}), QColor(0, 0, 191)))
        << at(shot, video, {w - w / 14, h / 4}).name().toStdString();

    // Five days back the cover takes the player's place.
    pane_->dateSelectedAction();
    pane_->DateSelector()->dateSelectedAction(1);
    ASSERT_TRUE(waitFor([&] {
        return pane_->currentDateStr() == "20230226" && !pane_->loadingView() &&
               pane_->numberOfRows() > 0 &&
               pane_->currentDataSource()[0].cdate == std::optional<std::string>("20230226");
    }));
    EXPECT_FALSE(pane_->currentDateIsVaildDate());
    pane_->selectRow(0);
    ASSERT_TRUE(pane_->previewImage());
    EXPECT_TRUE(pane_->player()->isHidden());
    QLabel* cover = pane_->previewImage();
    ASSERT_TRUE(waitFor([&] {
        return near(at(screen(), cover, {cover->width() / 2, cover->height() / 2}), kCover);
    }));
    keep(screen(), "alerts-pane-cover.png");
}

[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new playertest::AppEnvironment);

}  // namespace
