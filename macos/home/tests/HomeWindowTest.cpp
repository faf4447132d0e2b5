// The home window on the offscreen platform with the real registry against the fake cloud's
// "home" account (testbed/cloud/routes/devices.py), a recording stand-in for the live player
// and the empty stand-in quad page: the list after sign-in and after a failed fetch, selection,
// the record button, sign-out, the tabs, the update prompt, closing the window, and the text-fit
// walk with the window shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "macos/alerts/ui/AlertsVC.h"
#include "macos/app/AppDelegate.h"
#include "macos/app/SideTabView.h"
#include "macos/app/StartupManager.h"
#include "macos/app/tests/AppTestEnv.h"
#include "macos/app/tests/TextFit.h"
#include "macos/home/HomeListView.h"
#include "macos/home/ZQCameraCell.h"
#include "macos/home/ZQHomeVC.h"
#include "macos/home/tests/FakeHomePlayer.h"
#include "macos/kit/MLHudAlert.h"
#include "macos/kit/SmallViews.h"
#include "macos/kit/UserProfileManager.h"
#include "macos/live/ui/BottomControlView.h"
#include "macos/live/ui/RecordTimeView.h"
#include "macos/net/AFNetClient.h"
#include "macos/net/NetAPI.h"
#include "macos/net/NetManager.h"
#include "macos/quad/QuadGroupStore.h"
#include "macos/registry/DevicesManager.h"
#include "macos/session/Login.h"
#include "macos/session/TokenHolder.h"
#include "macos/support/AppVariable.h"
#include "macos/support/CameraUtils.h"
#include "platform/foundation/UserDefaults.h"
#include "testbed/cloud/CloudServer.h"

namespace {

constexpr const char* kDomain = "zqcloud.test";
constexpr const char* kUser = "alice@example.test";

class HomeWindowTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        cloud_ = std::make_unique<testbed::CloudServer>();
        NetClientSettings s;
        s.serviceDomain = kDomain;
        s.pinnedPublicKeys = {cloud_->pinnedKey()};
        s.extraCaFiles = {cloud_->caFile()};
        s.resolve = cloud_->resolveEntries({"sdc-portal.zqcloud.test", "uac.zqcloud.test",
                                            "uac-portal.zqcloud.test", "sdc-r1.zqcloud.test",
                                            "sdc-r2.zqcloud.test", "gw1.zqcloud.test",
                                            "gw2.zqcloud.test", "gw-bad.zqcloud.test"});
        s.timeout = std::chrono::seconds(20);
        NetClientSettings::setCurrent(s);
        NetManager::setShared(NetManager::make(s));
        NetAPI& table = NetAPI::shared();
        table.setSdcPortalUrl(url("sdc-portal"));
        table.setUacPortalUrl(url("uac-portal"));
        table.setUacUrl(url("uac"));
        table.setHaveLoadAppStartUpRequestSuccess(true);

        Login::doLogin(kUser, "secret-1");
        Login::saveAccountLoginType("2");
        OauthModel oauth;
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        oauth.accessToken = "access-0";
        oauth.refreshToken = "refresh-0";
        oauth.signToken = "sign-0";
        oauth.accessExpiresTmp = now + 3600;
        oauth.refreshExpiresTmp = now + 86400;
        Login::saveOauth(oauth);
        cloudKnowsTheAccount();
        AccessNodeModel node;
        node.uacNodeUrl = url("uac");
        Login::saveUacNode(kUser, node);

        auto startUp = std::make_shared<StartUpModel>();
        startUp->multiSdc.emplace();
        for (const char* name : {"r1", "r2"}) {
            MultiSdcModel region;
            region.name = std::string(name);
            region.appUrl = url(std::string("sdc-") + name);
            startUp->multiSdc->push_back(region);
        }
        AppVariable::sharedInstance().setStartUpModel(startUp);
        DevicesManager::setSharedInstance(DevicesManager::make());

        ZQHomeVC::setPlayerFactory([this](QWidget* parent) {
            auto player = std::make_unique<FakeHomePlayer>(parent);
            player_ = player.get();
            return player;
        });
        ZQHomeVC::setFolderOpener([this](const QUrl& url) { opened_.push_back(url); });
    }

    void TearDown() override {
        if (MLHudAlert::shared()) {
            MLHudAlert::dismisWindow();
        }
        window_.reset();
        settle();
        ZQHomeVC::setPlayerFactory({});
        ZQHomeVC::setFolderOpener({});
        DevicesManager::setSharedInstance(nullptr);
        AppVariable::sharedInstance().setStartUpModel(nullptr);
        AppVariable::sharedInstance().setCurrentCameraId(std::nullopt);
        NetManager::setShared(nullptr);
        NetClientSettings::setCurrent(std::nullopt);
        cloud_.reset();
        AppTest::TearDown();
    }

    void cloudKnowsTheAccount() {
        cloud_->control("account", {{"accessToken", "access-0"},
                                    {"refreshToken", "refresh-0"},
                                    {"signToken", "sign-0"},
                                    {"uacNodeUrl", url("uac")}});
    }

    std::string url(const std::string& name) const {
        return cloud_->url(name + "." + kDomain) + "/api";
    }

    // The window as the delegate makes it: the home window in a main window, shown.
    ZQHomeVC& open() {
        window_ = std::make_unique<BaseWindow>(400, 200);
        home_ = new ZQHomeVC();
        window_->setContentViewController(home_);
        home_->viewDidLoad();
        window_->setWindowTitle("Home");
        window_->show();
        return *home_;
    }

    bool listed(size_t count) {
        return waitFor(
            [&] { return home_->cameraModelList().size() == count && !home_->loadingView(); });
    }

    static std::string text(const char* key) { return CameraLocalizedString(key); }

    static std::string hudText() {
        MLHudAlert* hud = MLHudAlert::shared();
        return hud && hud->messageField() && hud->targetOpacity() > 0
                   ? hud->messageField()->text().toStdString()
                   : std::string();
    }

    // Clicks the sheet's button with that title.
    static void answer(QWidget* sheet, const std::string& title) {
        auto* box = qobject_cast<QMessageBox*>(sheet);
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* button : box->buttons()) {
            if (button->text().toStdString() == title) {
                button->click();
                return;
            }
        }
        FAIL() << "no button " << title;
    }

    std::unique_ptr<testbed::CloudServer> cloud_;
    std::unique_ptr<BaseWindow> window_;
    ZQHomeVC* home_ = nullptr;
    FakeHomePlayer* player_ = nullptr;
};

TEST_F(HomeWindowTest, AfterSignInTheListShowsTheAccountsCamerasWithTheirStates) {
    ZQHomeVC& home = open();
    // The layout admits no smaller content than 1053 x 632 while the columns are shown.
    EXPECT_GE(window_->contentViewController()->width(), 1053);
    EXPECT_GE(window_->contentViewController()->height(), 632);
    EXPECT_NE(home.loadingView(), nullptr) << "the fetch shows the loading overlay";
    ASSERT_TRUE(listed(8));

    const auto& rows = home.cameraModelList();
    std::vector<std::string> ids;
    for (const auto& row : rows) {
        ids.push_back(row.cameraID);
    }
    EXPECT_EQ(ids, DevicesManager::sharedInstance()->devicesArray());
    EXPECT_EQ(home.deviceCountLabel()->text().toStdString(),
              CameraLocalizedString("home_device_num")
                  .replace(CameraLocalizedString("home_device_num").find("%@"), 2, "8"));
    EXPECT_EQ(home.tableView()->numberOfRows(), 8);
    EXPECT_FALSE(home.listFailedView()->isVisible());
    EXPECT_EQ(cloud_->requests("/api/v3/device-list").size(), 1u);

    // Rows are built when the list arrives, before the records: the withdrawn share w reads 6,
    // every other camera 5 until its record and a connection change come.
    auto statusOf = [&](const std::string& id) {
        for (const auto& row : home.cameraModelList()) {
            if (row.cameraID == id) {
                return row.status;
            }
        }
        return 99u;
    };
    EXPECT_EQ(statusOf("w"), 6u);
    EXPECT_EQ(statusOf("c5"), 5u);
    EXPECT_EQ(statusOf("c1"), 5u);
    auto* cell = qobject_cast<ZQCameraCell*>(home.tableView()->viewAtRow(0));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->cameraName()->text().toStdString(), "Hall");
    EXPECT_EQ(cell->shownImage().size(), QSize(213, 86));

    // Selecting a camera names it in the title bar and marks its row.
    ASSERT_TRUE(
        waitFor([] { return DevicesManager::sharedInstance()->cameraInfo("c1") != nullptr; }));
    home.tableView()->selectRowIndexes(0);
    EXPECT_EQ(home.currentSelIndex(), 0);
    EXPECT_EQ(home.deviceNameLabel()->text().toStdString(), "Hall");
    EXPECT_TRUE(home.cameraModelList()[0].isSelected);
    EXPECT_EQ(AppVariable::sharedInstance().currentCameraId(), "c1");
    // Online in the cloud but not connected: the player stops and offers a retry.
    ASSERT_TRUE(waitFor([&] { return player_->called("PlayerStop"); }));
    EXPECT_TRUE(player_->StatusView()->hasRetryBtn());
    EXPECT_EQ(player_->StatusView()->statusText().toStdString(), text("play_error_offline"));

    // Each selection takes the picture shown before away and shows the new camera's state; a
    // camera without an alias is named by its id, as its row names it.
    auto rowOf = [&](const std::string& id) {
        const auto& list = home.cameraModelList();
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].cameraID == id) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    struct Selection {
        const char* id;
        const char* statusKey;
    };
    for (const Selection& c :
         {Selection{"c3", "play_error_offline"}, Selection{"w", "home_deleted_by_owner"},
          Selection{"c5", "play_error_no_info"}}) {
        SCOPED_TRACE(c.id);
        player_->calls.clear();
        player_->StatusView()->hideLoadingView();
        ASSERT_GE(rowOf(c.id), 0);
        home.tableView()->selectRowIndexes(rowOf(c.id));
        EXPECT_EQ(home.deviceNameLabel()->text().toStdString(), c.id);
        EXPECT_TRUE(player_->called("clearPicture"));
        ASSERT_TRUE(waitFor([&] { return player_->StatusView()->isVisibleTo(player_->view()); }));
        EXPECT_EQ(player_->StatusView()->statusText().toStdString(), text(c.statusKey));
    }
    home.tableView()->selectRowIndexes(0);

    // The video fit: the smallest player area (741 x 552) is narrower than 16:9, so the video
    // takes its width; a wider area gives the video its height.
    const QWidget* area = home.playHolderView();
    EXPECT_EQ(player_->view()->width(), area->width());
    EXPECT_NEAR(player_->view()->height(), area->width() * 0.5625, 1.0);
    EXPECT_EQ(player_->fitted, std::make_pair(player_->view()->width(), player_->view()->height()));
    window_->resize(1600, 700);
    settle();
    EXPECT_EQ(player_->view()->height(), area->height());
    EXPECT_NEAR(player_->view()->width(), area->height() / 0.5625, 1.0);
    EXPECT_EQ(player_->tracking.height(), area->height());

    // The window as drawn: the side column white, the list header light grey, the title bar and
    // the player area in their dark colours.
    window_->resize(1053, 632);
    settle();
    const QImage shot = window_->contentViewController()->grab().toImage();
    if (const char* keep = std::getenv("ZQ_HOME_SHOT")) {
        shot.save(keep);
    }
    const int x0 = ZQHomeVC::kLeftWidth + ZQHomeVC::kListWidth;
    struct Sample {
        const char* where;
        QPoint at;
        QRgb rgb;
    };
    for (const Sample& sample :
         {Sample{"side column", {36, shot.height() - 4}, qRgb(255, 255, 255)},
          Sample{"list header", {300, 4}, qRgb(240, 242, 242)},
          Sample{"title bar", {x0 + 4, 4}, qRgb(0x39, 0x3E, 0x40)},
          Sample{"title bar end", {shot.width() - 4, 28}, qRgb(0x39, 0x3E, 0x40)},
          Sample{"player area", {x0 + 4, 40}, qRgb(0x33, 0x33, 0x33)}}) {
        const QColor seen = shot.pixelColor(sample.at * shot.devicePixelRatio());
        const QColor want(sample.rgb);
        EXPECT_LE(std::abs(seen.red() - want.red()) + std::abs(seen.green() - want.green()) +
                      std::abs(seen.blue() - want.blue()),
                  6)
            << sample.where << ": " << seen.name().toStdString();
    }

    // The selected row's picture is dimmed; the next row's is not.
    const int listX = ZQHomeVC::kLeftWidth + 30;
    EXPECT_LT(qGray(shot.pixel(QPoint(listX, 62) * shot.devicePixelRatio())) + 20,
              qGray(shot.pixel(QPoint(listX, 62 + 128) * shot.devicePixelRatio())));

    // The text of every visible label and button fits, with the home window shown.
    settle();
    EXPECT_EQ(overflows(), "");
}

TEST_F(HomeWindowTest, AFailedListFetchIsShownWithARetryNotAsAnEmptyAccount) {
    cloud_->script("/api/v3/device-list",
                   {{"status", 200}, {"json", {{"code", 5000}, {"msg", "service busy"}}}});
    ZQHomeVC& home = open();
    ASSERT_TRUE(waitFor([&] { return home.deviceListFailed() && !home.loadingView(); }));
    EXPECT_TRUE(home.listFailedView()->isVisible());
    EXPECT_TRUE(home.cameraModelList().empty());

    // The service recovers; retry fetches again, the list arrives and the notice goes.
    const size_t failedRequests = cloud_->requests("/api/v3/device-list").size();
    cloud_->reset();
    cloudKnowsTheAccount();
    home.listRetryButton()->click();
    ASSERT_TRUE(listed(8));
    EXPECT_FALSE(home.deviceListFailed());
    EXPECT_FALSE(home.listFailedView()->isVisible());
    EXPECT_EQ(failedRequests, 1u);
    EXPECT_EQ(cloud_->requests("/api/v3/device-list").size(), 1u);
}

TEST_F(HomeWindowTest, TheRecordButtonShowsAFailureAndTheTimerResetsWhenTheStreamStops) {
    ZQHomeVC& home = open();
    ASSERT_TRUE(listed(8));
    UserProfileManager::shareInstance();

    // Nothing plays: refused.
    home.BottomControlViewRecordAction();
    EXPECT_EQ(hudText(), text("play_msg_not_play"));
    EXPECT_FALSE(player_->called("beginRecord"));

    // A recording that cannot start: a message, the button and the timer stay idle.
    player_->playing = true;
    player_->recordWorks = false;
    home.BottomControlViewRecordAction();
    EXPECT_TRUE(player_->called("beginRecord"));
    EXPECT_EQ(hudText(), text("play_record_failed"));
    EXPECT_FALSE(home.controlView()->isSelectedAt(3));
    EXPECT_FALSE(home.timeView()->isVisible());

    // One that starts: the timer runs and the button shows recording, into the Movies folder.
    player_->recordWorks = true;
    home.BottomControlViewRecordAction();
    EXPECT_TRUE(player_->recording);
    EXPECT_NE(player_->recordPath.find("/Movies/"), std::string::npos) << player_->recordPath;
    EXPECT_TRUE(home.controlView()->isSelectedAt(3));
    EXPECT_TRUE(home.timeView()->isVisible());

    // Stopped before its first picture: nothing was kept, which is said as a failure, and the
    // recordings button does not shake as it does for a file kept.
    MLHudAlert::dismisWindow();
    player_->recordKept = false;
    home.BottomControlViewRecordAction();
    EXPECT_TRUE(player_->called("stopVideoRecording"));
    EXPECT_EQ(hudText(), text("play_record_failed"));
    EXPECT_EQ(home.sideTabView()->shakeAnimation(), nullptr);
    EXPECT_FALSE(home.controlView()->isSelectedAt(3));
    EXPECT_FALSE(home.timeView()->isVisible());
    // One that kept its pictures: no message, the button shakes.
    MLHudAlert::dismisWindow();
    player_->recordKept = true;
    home.BottomControlViewRecordAction();
    ASSERT_TRUE(player_->recording);
    home.BottomControlViewRecordAction();
    EXPECT_FALSE(player_->recording);
    EXPECT_EQ(hudText(), "");
    EXPECT_NE(home.sideTabView()->shakeAnimation(), nullptr);
    home.BottomControlViewRecordAction();
    ASSERT_TRUE(player_->recording);

    // The pipeline gives a recording up that got no picture: told as a start that failed, the
    // button and the timer back to idle.
    MLHudAlert::dismisWindow();
    ASSERT_EQ(hudText(), "");
    player_->recording = false;
    home.VideoPlayerEventRecordFailed();
    EXPECT_EQ(hudText(), text("play_record_failed"));
    EXPECT_FALSE(home.controlView()->isSelectedAt(3));
    EXPECT_FALSE(home.timeView()->isVisible());
    home.BottomControlViewRecordAction();
    EXPECT_TRUE(player_->recording);
    EXPECT_TRUE(home.controlView()->isSelectedAt(3));

    // The stream stops by itself: timer and icon back to idle, play icon shown.
    player_->playing = false;
    player_->recording = false;
    home.VideoPlayerEventVideoStoped();
    EXPECT_FALSE(home.timeView()->isVisible());
    EXPECT_FALSE(home.controlView()->isSelectedAt(3));
    EXPECT_EQ(home.timeView()->seconds(), 0);
}

TEST_F(HomeWindowTest, SignOutEmptiesTheWindowAndTheRegistryAndSetsThePlayIcon) {
    AppDelegate delegate([] { return new ZQHomeVC(); });
    ZQHomeVC& home = open();
    ASSERT_TRUE(listed(8));
    player_->playing = true;
    home.BottomControlViewRecordAction();
    ASSERT_TRUE(player_->recording);
    home.controlView()->pauseIcon();

    home.logOut();
    ASSERT_NE(home.activeSheet(), nullptr);
    answer(home.activeSheet(), text("common_cancel"));
    EXPECT_EQ(home.cameraModelList().size(), 8u) << "cancel changes nothing";

    home.logOut();
    answer(home.activeSheet(), text("common_confirm"));
    // The recording ended first, then the player stopped.
    const auto& calls = player_->calls;
    const auto stopRec = std::find(calls.begin(), calls.end(), "stopVideoRecording");
    const auto stop = std::find(calls.begin(), calls.end(), "PlayerStop");
    ASSERT_NE(stopRec, calls.end());
    EXPECT_LT(stopRec, stop);
    EXPECT_TRUE(home.islogOut());
    EXPECT_TRUE(home.cameraModelList().empty());
    EXPECT_EQ(home.tableView()->numberOfRows(), 0);
    EXPECT_TRUE(home.deviceCountLabel()->text().isEmpty());
    EXPECT_TRUE(home.deviceNameLabel()->text().isEmpty());
    EXPECT_TRUE(DevicesManager::sharedInstance()->devicesArray().empty());
    // The play button shows its play look (selected) whatever it showed before.
    EXPECT_TRUE(home.controlView()->isSelectedAt(2));
    EXPECT_TRUE(delegate.autoClose());
    ASSERT_TRUE(waitFor([&] { return !window_->isVisible(); }));

    // A new sign-in shows the same window again: fresh list on the cameras tab.
    Login::doLogin(kUser, "secret-1");
    window_->show();
    EXPECT_FALSE(home.islogOut());
    EXPECT_EQ(home.viewType(), 1u);
    EXPECT_EQ(home.currentSelIndex(), -1);
    ASSERT_TRUE(listed(8));
}

TEST_F(HomeWindowTest, TheTabsSwitchListsAndPagesAndCountTheirRows) {
    ZQHomeVC& home = open();
    ASSERT_TRUE(listed(8));
    home.tableView()->selectRowIndexes(0);
    ASSERT_EQ(home.currentSelIndex(), 0);

    // Two quad groups of known cameras, stored for the signed-in user.
    auto store = QuadGroupStore::current();
    ASSERT_TRUE(store);
    store->saveGroup("Front", {{"c1", 1}, {"c2", 3}}, std::string("1700000000"));
    store->saveGroup("Back", {{"zz", 2}}, std::string("1600000000"));

    home.sideTabView()->selectItmeWithIndex(1);
    EXPECT_EQ(home.viewType(), 2u);
    ASSERT_NE(home.multiScreen(), nullptr);
    EXPECT_TRUE(home.multiScreen()->view()->isVisible());
    ASSERT_EQ(home.quadLocalList().size(), 2u);
    EXPECT_EQ(home.quadLocalList()[0].timeStamp, "1600000000") << "oldest first";
    EXPECT_TRUE(home.quadLocalList()[0].cameraList.empty()) << "unknown cameras left out";
    EXPECT_EQ(home.tableView()->numberOfRows(), 3) << "two groups and the create-group row";
    EXPECT_EQ(home.currentQuadSelIndex(), 0) << "entering selects the oldest group";
    EXPECT_EQ(home.deviceCountLabel()->text().toStdString(),
              CameraLocalizedString("quadScreen_groups")
                  .replace(CameraLocalizedString("quadScreen_groups").find("%@"), 2, "2"));

    // Deleting the playing group asks first, then leaves no group marked.
    home.QuadTableCellDeleAction("1600000000");
    answer(home.activeSheet(), text("common_confirm"));
    ASSERT_EQ(home.quadLocalList().size(), 1u);
    EXPECT_EQ(home.currentQuadSelIndex(), -1);
    EXPECT_FALSE(QuadGroupStore::current()->readGroup("1600000000"));
    EXPECT_EQ(home.deviceCountLabel()->text().toStdString(), text("quadScreen_group"));

    // The alerts tab covers the player column with its page and the empty view until alerts
    // arrive; no alerts here.
    home.sideTabView()->selectItmeWithIndex(2);
    EXPECT_EQ(home.viewType(), 3u);
    EXPECT_FALSE(home.multiScreen()->view()->isVisible());
    ASSERT_NE(home.alertScreen(), nullptr);
    EXPECT_NE(home.NoAlertView(), nullptr);

    // Back to the cameras: the pages go, the remembered camera is selected again.
    home.sideTabView()->selectItmeWithIndex(0);
    EXPECT_EQ(home.viewType(), 1u);
    EXPECT_EQ(home.NoAlertView(), nullptr);
    EXPECT_FALSE(home.alertScreen()->isVisible());
    EXPECT_EQ(home.currentSelIndex(), 0);
    EXPECT_EQ(home.tableView()->numberOfRows(), 8);
}

TEST_F(HomeWindowTest, TheUpdatePromptOpensOnlyHttpsAddresses) {
    ZQHomeVC& home = open();
    StartupManager& policy = StartupManager::shareInstance();
    struct Case {
        const char* address;
        bool opened;
    };
    for (const Case& c :
         {Case{"http://downloads.example.test/app", false}, Case{"file:///etc/passwd", false},
          Case{"javascript:alert(1)", false}, Case{"https://downloads.example.test/app", true}}) {
        opened_.clear();
        policy.setIsNeedUpdate(true);
        policy.setIsForceUpdate(false);
        policy.setUpdateUrl(c.address);
        home.appVersionUpdate();
        ASSERT_NE(home.activeSheet(), nullptr);
        answer(home.activeSheet(), text("common_confirm"));
        EXPECT_EQ(opened_.size(), c.opened ? 1u : 0u) << c.address;
    }
    policy.setIsNeedUpdate(false);
    policy.setUpdateUrl("");
}

TEST_F(HomeWindowTest, ClosingTheMainWindowFinishesTheRecordingBeforeTheProgramEnds) {
    AppDelegate delegate([] { return new ZQHomeVC(); });
    std::optional<int> exitStatus;
    delegate.setExitHandler([&](int status) { exitStatus = status; });
    ZQHomeVC& home = open();
    ASSERT_TRUE(listed(8));
    player_->playing = true;
    home.BottomControlViewRecordAction();
    ASSERT_TRUE(player_->recording);

    // Another window closing ends nothing.
    QWidget other;
    home.endApp(&other);
    EXPECT_FALSE(exitStatus);

    window_->close();
    ASSERT_TRUE(waitFor([&] { return exitStatus.has_value(); }));
    EXPECT_EQ(*exitStatus, 0);
    EXPECT_FALSE(player_->recording);
    EXPECT_TRUE(player_->called("stopVideoRecording"));
    EXPECT_TRUE(player_->called("PlayerStop"));
}

TEST_F(HomeWindowTest, TheSnapshotFliesTowardsTheSideBarInsideThePlayerArea) {
    ZQHomeVC& home = open();
    ASSERT_TRUE(listed(8));
    settle();
    QImage snapshot(640, 360, QImage::Format_RGB32);
    snapshot.fill(QColor(255, 0, 255));
    home.snapAnimationWithNsimage(snapshot);
    // Through the 0.8 s flight the picture never shows over the list or the side bar.
    const QRect outside = home.listColumn()->geometry().united(home.leftColumn()->geometry());
    // The picture's colour, faded over whatever lies below it.
    const auto magenta = [](QColor c) {
        return c.red() > 120 && c.blue() > 120 && c.green() < 90 && c.red() - c.green() > 60;
    };
    bool seenInPlayer = false;
    for (int step = 0; step < 8; ++step) {
        settle(std::chrono::milliseconds(100));
        const QImage shot = home.grab().toImage();
        int spilled = 0;
        for (int y = outside.top(); y <= outside.bottom(); y += 2) {
            for (int x = outside.left(); x <= outside.right(); x += 2) {
                spilled += magenta(shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio()));
            }
        }
        EXPECT_EQ(spilled, 0) << "the snapshot spilled over the list at step " << step;
        const QImage area = home.playHolderView()->grab().toImage();
        seenInPlayer =
            seenInPlayer || magenta(area.pixelColor(area.width() / 2, area.height() / 2));
    }
    EXPECT_TRUE(seenInPlayer) << "the snapshot never showed in the player area";
}

TEST_F(HomeWindowTest, TheFullScreenButtonCollapsesTheColumnsAndEscRestoresThem) {
    ZQHomeVC& home = open();
    settle();
    std::vector<std::string> renderSignals;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        "kQuadScreenPlayerShouldStopRender", [&](const platform::Notification& note) {
            renderSignals.push_back(std::any_cast<std::string>(note.object));
        });
    home.BottomControlViewFullScreenAction();
    EXPECT_TRUE(home.fullScreen().isPlayerFull);
    EXPECT_TRUE(home.columnsCollapsed());
    EXPECT_TRUE(home.controlView()->isSelectedAt(4));
    settle();
    EXPECT_EQ(home.playHolderView()->x(), 0);

    platform::NotificationCenter::defaultCenter().post(kEscKeyDownNotificationName);
    ASSERT_TRUE(waitFor([&] { return !home.columnsCollapsed(); }));
    EXPECT_FALSE(home.fullScreen().isWindowFull);
    EXPECT_FALSE(home.controlView()->isSelectedAt(4));
    settle();
    EXPECT_EQ(home.playHolderView()->x(), ZQHomeVC::kLeftWidth + ZQHomeVC::kListWidth);
    // Esc outside full screen does nothing.
    platform::NotificationCenter::defaultCenter().post(kEscKeyDownNotificationName);
    settle();
    EXPECT_FALSE(home.columnsCollapsed());
    platform::NotificationCenter::defaultCenter().removeObserver(token);
    if (!renderSignals.empty()) {
        EXPECT_EQ(renderSignals.front(), "yes");
        EXPECT_EQ(renderSignals.back(), "no");
    }
}

}  // namespace
