// Before Qt: the fake plugin has a method that Qt's "emit" keyword would swallow.
#include "desktop/core/testing/FakePlugin.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "desktop/core/Api.h"
#include "desktop/core/NimbrelP2p.h"
#include "desktop/core/device_utils.h"
#include "desktop/ui/HomeController.h"
#include "desktop/ui/TabStatus.h"
#include "desktop/ui/tests/UiTestSupport.h"
#include "platform/dispatch/Clock.h"

namespace nimbrel {
namespace {

using testing::FakePlugin;
using testsupport::CloudUiFixture;
using testsupport::pumpUntil;
using testsupport::settle;

// A tab page's controller that notes what the home frame asks of it.
struct RecordingTab : TabStatusMixin {
    // Points at the fixture's list, shared by the wired tabs, so the order of calls between tabs
    // is recorded too. It must be set before the first reset or onEnter, which write through it
    // unchecked.
    std::vector<std::string>* events = nullptr;
    std::string name;
    void reset() override { events->push_back(name + ".reset"); }
    void onEnter() override { events->push_back(name + ".enter"); }
};

class HomeTest : public CloudUiFixture {
  protected:
    void SetUp() override {
        CloudUiFixture::SetUp();
        plugin = FakePlugin::install();
        // Records the exit code where the program would quit, so the test process goes on and can
        // look at the code.
        AppPages::setQuitHandler([this](int code) { quitCodes.push_back(code); });
        // Only tabs 0 and 2 get a list and a name; tab 1 keeps a null events pointer and must not
        // be handed out by a lookup.
        tabs[0].events = tabs[2].events = &events;
        tabs[0].name = "camera";
        tabs[2].name = "alerts";
        HomeTabs::setControllerLookup(0, [this] { return &tabs[0]; });
        HomeTabs::setControllerLookup(2, [this] { return &tabs[2]; });
        // Tab 1 has no controller yet: it is skipped.
    }
    void TearDown() override {
        // The lookups capture this and are held outside the fixture, so they are emptied before
        // the fixture and its tabs go away.
        for (int i = 0; i < HomeTabs::kCount; ++i) {
            HomeTabs::setControllerLookup(i, {});
        }
        // The base fixture is taken down while the quit handler and the fake plugin are still in
        // place, so anything it sets off is still caught by them.
        CloudUiFixture::TearDown();
        AppPages::setQuitHandler({});
        FakePlugin::uninstall();
    }

    // The session is signed in before the app opens, and the route is then replaced with home
    // directly, so no login form is involved. The controller is looked up only after the route
    // change that creates it; the pointer goes stale once that route is closed, as sign-out does.
    HomeController* openHome() {
        AppAppSessionSignIn();
        openApp();
        MyApp::instance()->replaceRoutes(AppPages::kHome);
        auto* home = Controllers::find<HomeController>();
        settle(std::chrono::milliseconds(30));
        return home;
    }

    void AppAppSessionSignIn() { signIn("ann@example.com"); }

    // Looks for the connection manager's callback in the plugin layer's list; registration is
    // visible there without sending a message.
    bool msgListenerRegistered() {
        const auto& list = NimbrelP2p::msgCallbacks();
        return std::find(list.begin(), list.end(), device_utils::msgCallback()) != list.end();
    }

    // Clicks a button of the open question by its object name. The ASSERT leaves only this helper,
    // so after a missing button the calling test runs on and fails at its next wait.
    void confirmDialog(const char* button) {
        auto* confirm = find<QPushButton>(button);
        ASSERT_NE(confirm, nullptr);
        QTest::mouseClick(confirm, Qt::LeftButton);
    }

    std::shared_ptr<FakePlugin> plugin;
    std::vector<std::string> events;
    RecordingTab tabs[3];
    std::vector<int> quitCodes;
};

TEST_F(HomeTest, OpeningStartsThePluginAndRegistersTheConnectionManager) {
    openHome();
    // Compares the whole list, so a second start or any other early plugin call fails as well.
    EXPECT_EQ(plugin->methods(), std::vector<std::string>{"APP_init"});
    EXPECT_TRUE(msgListenerRegistered());
    EXPECT_EQ(find<QToolButton>("tab0")->property("selected").toBool(), true);
}

TEST_F(HomeTest, SideBarAndAccountMenuDrawOurIcons) {
    openHome();
    // The settings gear: a grey outline with an open middle, drawn from our picture.
    auto* settings = find<QToolButton>("settingsButton");
    ASSERT_NE(settings, nullptr);
    ASSERT_FALSE(settings->icon().isNull());
    const QImage gear = settings->icon().pixmap(48, 48).toImage();
    // Transparent at the centre of the 48 by 48 picture shows that the hole is cut out, not
    // painted in a background colour.
    EXPECT_EQ(qAlpha(gear.pixel(24, 24)), 0);  // the hole
    const QRgb ring = gear.pixel(24, 5);       // the top of the upper tooth
    EXPECT_GT(qAlpha(ring), 200);
    // The differences of the three channels are summed, so the limit of 30 is for all of them
    // together, for example 10 each, which leaves room for smoothing at the edge.
    EXPECT_LE(
        std::abs(qRed(ring) - 0x95) + std::abs(qGreen(ring) - 0xA5) + std::abs(qBlue(ring) - 0xAD),
        30)
        << std::hex << ring;
    // The account menu's entries: person, information and exit icons, none of them empty.
    auto* menu = find<QMenu>("accountMenu");
    ASSERT_NE(menu, nullptr);
    for (const char* entry : {"menuAccount", "menuAbout", "menuSignout"}) {
        QAction* action = menu->findChild<QAction*>(entry);
        ASSERT_NE(action, nullptr) << entry;
        EXPECT_FALSE(action->icon().isNull()) << entry;
    }
    for (int tab = 0; tab < 3; ++tab) {
        EXPECT_FALSE(find<QToolButton>(("tab" + std::to_string(tab)).c_str())->icon().isNull());
    }
}

TEST_F(HomeTest, ChangingTabReleasesPlayersAndResetsTheTabLeft) {
    HomeController* home = openHome();
    // Drops the APP_init of the opening, so the lists below hold only what the clicks cause.
    plugin->clearCalls();
    QTest::mouseClick(find<QToolButton>("tab0"), Qt::LeftButton);  // already selected
    // A click on the tab already shown must not stop its players or reset its page.
    EXPECT_TRUE(plugin->methods().empty());
    EXPECT_TRUE(events.empty());

    QTest::mouseClick(find<QToolButton>("tab2"), Qt::LeftButton);
    ASSERT_EQ(plugin->methods(), std::vector<std::string>{"destroyPlay"});
    EXPECT_EQ(plugin->calls()[0].arguments["deviceId"], "");
    // The tab being left is reset before the new one is entered.
    EXPECT_EQ(events, (std::vector<std::string>{"camera.reset", "alerts.enter"}));
    EXPECT_EQ(home->currentTabIndex.get(), 2);
    EXPECT_TRUE(find<QToolButton>("tab2")->property("selected").toBool());
    EXPECT_FALSE(find<QToolButton>("tab0")->property("selected").toBool());

    // Leaving still resets the alerts tab and makes the second destroyPlay, although nothing can
    // be entered on tab 1.
    QTest::mouseClick(find<QToolButton>("tab1"), Qt::LeftButton);  // no quad controller yet
    EXPECT_EQ(events.back(), "alerts.reset");
    EXPECT_EQ(plugin->methods().size(), 2u);
}

TEST_F(HomeTest, SignOutWaitsForTheRequestThenTearsDownAndReturnsToLogin) {
    cloud->script("/nimbrel/node/v3/signout", {{"delay", 1}, {"json", {{"code", 0}}}});
    HomeController* home = openHome();
    plugin->clearCalls();
    // Set to a value of its own to show below that sign-out clears the account's data but keeps
    // this address.
    AppSession::agreementUrl = "https://sdc.example/terms.html";
    find<QMenu>("accountMenu")->findChild<QAction*>("menuSignout")->trigger();
    confirmDialog("confirmButton");
    EXPECT_TRUE(home->loading.get());
    EXPECT_TRUE(find<QWidget>("loadingOverlay")->isVisible());
    // Waits until the request has reached the server. Its answer is held back for the scripted
    // delay, so the checks that follow look at the state in between.
    ASSERT_TRUE(pumpUntil([&] { return !cloud->requests("/nimbrel/node/v3/signout").empty(); }));
    EXPECT_TRUE(plugin->methods().empty()) << "teardown before the sign-out ended";
    EXPECT_TRUE(msgListenerRegistered());

    ASSERT_TRUE(pumpUntil([] { return AppPages::current() == AppPages::kLogin; }));
    // Players are released before the plugin is shut down; the exact list also rules out doing
    // either twice.
    EXPECT_EQ(plugin->methods(), (std::vector<std::string>{"destroyPlay", "APP_uninit"}));
    EXPECT_FALSE(msgListenerRegistered());
    EXPECT_FALSE(AppSession::signInBean);
    EXPECT_EQ(AppSession::userName, "");
    // The login screen reached by sign-out makes a fresh token, so this is filled while the
    // account's fields are empty.
    EXPECT_FALSE(AppSession::agentToken.empty());
    EXPECT_EQ(AppSession::agreementUrl, "https://sdc.example/terms.html");
    EXPECT_EQ(Controllers::find<HomeController>(), nullptr);  // closed with its route
    // Signing out returns to the login screen and must not end the program.
    EXPECT_TRUE(quitCodes.empty());
}

TEST_F(HomeTest, SignOutCancelsTheAccountsRequestsAndEndsItsWakeUpSeries) {
    cloud->script("/nimbrel/gw/v1/fetch-infos", {{"hang", true}});
    HomeController* home = openHome();
    // Installed after the home page has opened in real time; from here the wake-up series moves
    // only when the test advances the clock.
    platform::ManualClock clock;
    platform::Clock::setCurrent(&clock);
    // Filled by the reply callback. The request hangs on the server, so only its cancelling can
    // bring a reply.
    std::optional<ResponseBean> stuck;
    DioManager::getInstance().post(cloud->url() + "/nimbrel/gw/v1/fetch-infos", Json::object(),
                                   [&](const ResponseBean& reply) { stuck = reply; });
    Api::wakeUp(cloud->url() + "/nimbrel/ka", "BAT-4", "ZQ-B4", "OVN");
    // Both requests have to be at the server before logout, or there would be nothing under way to
    // cancel.
    ASSERT_TRUE(pumpUntil([&] {
        return cloud->requests("/nimbrel/ka/v1/wakeup").size() == 1 &&
               cloud->requests("/nimbrel/gw/v1/fetch-infos").size() == 1;
    }));
    home->logout();
    ASSERT_TRUE(pumpUntil([] { return AppPages::current() == AppPages::kLogin; }));
    ASSERT_TRUE(pumpUntil([&] { return stuck.has_value(); }));
    EXPECT_FALSE(stuck->isSuccess());
    // Ten steps of 30 seconds make 300, well past the last wake-up at 135 s, so a series still
    // alive would show up as further requests.
    for (int step = 0; step < 10; ++step) {  // 0, 3, 9, ... 135 s of the series
        clock.advance(std::chrono::seconds(30));
        settle(std::chrono::milliseconds(20));
    }
    // The manual clock is a local of this test, so the real one is put back before it goes out of
    // scope.
    platform::Clock::setCurrent(nullptr);
    EXPECT_EQ(cloud->requests("/nimbrel/ka/v1/wakeup").size(), 1u);
}

TEST_F(HomeTest, SignOutWithTheServiceUnreachableStillEndsTheSession) {
    openHome();
    // The server drops the connection without an answer; the teardown must be the same as after a
    // successful reply.
    cloud->script("/nimbrel/node/v3/signout", {{"close", true}});
    plugin->clearCalls();
    find<QMenu>("accountMenu")->findChild<QAction*>("menuSignout")->trigger();
    confirmDialog("confirmButton");
    ASSERT_TRUE(pumpUntil([] { return AppPages::current() == AppPages::kLogin; }));
    EXPECT_EQ(plugin->methods(), (std::vector<std::string>{"destroyPlay", "APP_uninit"}));
    EXPECT_FALSE(AppSession::signInBean);
}

TEST_F(HomeTest, CancelInTheSignOutQuestionOnlyClosesIt) {
    openHome();
    plugin->clearCalls();
    find<QMenu>("accountMenu")->findChild<QAction*>("menuSignout")->trigger();
    confirmDialog("cancelButton");
    // Gives a wrongly sent request time to arrive before its absence is checked.
    settle(std::chrono::milliseconds(100));
    EXPECT_TRUE(plugin->methods().empty());
    EXPECT_TRUE(cloud->requests("/nimbrel/node/v3/signout").empty());
    EXPECT_EQ(AppPages::current(), AppPages::kHome);
}

TEST_F(HomeTest, RestoringTheWindowFromOutsideClearsFullScreen) {
    HomeController* home = openHome();
    home->fullscreen();
    EXPECT_TRUE(home->fullScreen.get());
    EXPECT_TRUE(window_->isMaximized());
    EXPECT_FALSE(find<QWidget>("sideBar")->isVisible());
    window_->showNormal();  // the system's restore, not the program's button
    // The flag follows the window's own state change, which arrives as an event, hence the wait.
    ASSERT_TRUE(pumpUntil([&] { return !home->fullScreen.get(); }));
    EXPECT_TRUE(find<QWidget>("sideBar")->isVisible());
    // Works only if the flag and the window agree again after the restore.
    home->fullscreen();  // the next click maximises again
    EXPECT_TRUE(window_->isMaximized());
}

TEST_F(HomeTest, ClosingTheWindowSignsOutStopsThePluginThenQuits) {
    openHome();
    plugin->clearCalls();
    // The close is held back: the question opens and the window stays until it is confirmed.
    window_->close();
    ASSERT_NE(find<QWidget>("closeConfirm"), nullptr);
    EXPECT_TRUE(window_->isVisible());
    confirmDialog("confirmButton");
    ASSERT_TRUE(pumpUntil([&] { return !quitCodes.empty(); }));
    EXPECT_EQ(quitCodes, std::vector<int>{0});
    // One sign-out request goes out and both plugin calls are made, although the program ends
    // instead of showing the login screen.
    EXPECT_EQ(cloud->requests("/nimbrel/node/v3/signout").size(), 1u);
    EXPECT_EQ(plugin->methods(), (std::vector<std::string>{"destroyPlay", "APP_uninit"}));
}

TEST_F(HomeTest, ClosingTheWindowQuitsWithinTheLimitWhenTheServiceHangs) {
    cloud->script("/nimbrel/node/v3/signout", {{"hang", true}});
    openHome();
    plugin->clearCalls();
    // In place before the close, so the limit for the hanging request is measured on this clock
    // and the test need not wait it out.
    platform::ManualClock clock;
    platform::Clock::setCurrent(&clock);
    window_->close();
    confirmDialog("confirmButton");
    ASSERT_TRUE(pumpUntil([&] { return !cloud->requests("/nimbrel/node/v3/signout").empty(); }));
    // Real time passes here but virtual time does not, so the limit cannot have run out and no
    // quit is allowed yet.
    settle(std::chrono::milliseconds(50));
    EXPECT_TRUE(quitCodes.empty());
    clock.advance(std::chrono::milliseconds(HomeController::kQuitSignoutLimitMs));
    // Kept in a variable so that the real clock is back before the ASSERT can leave the test.
    const bool quit = pumpUntil([&] { return !quitCodes.empty(); });
    platform::Clock::setCurrent(nullptr);
    ASSERT_TRUE(quit);
    EXPECT_EQ(plugin->methods(), (std::vector<std::string>{"destroyPlay", "APP_uninit"}));
}

// The close joins the sign-out already running: it waits for its end, then quits, without a second
// request or a second plugin shutdown.
TEST_F(HomeTest, ClosingTheWindowDuringASignOutQuitsWhenItIsDone) {
    cloud->script("/nimbrel/node/v3/signout", {{"delay", 1}, {"json", {{"code", 0}}}});
    HomeController* home = openHome();
    home->logout();
    window_->close();
    confirmDialog("confirmButton");
    ASSERT_TRUE(pumpUntil([&] { return !quitCodes.empty(); }));
    EXPECT_EQ(quitCodes, std::vector<int>{0});
    EXPECT_EQ(cloud->requests("/nimbrel/node/v3/signout").size(), 1u);
    EXPECT_EQ(plugin->callsOf("APP_uninit").size(), 1u);
}

// The plugin was never started and no session is open here, so confirming has nothing to sign out
// or stop.
TEST_F(HomeTest, ClosingTheWindowOnTheLoginScreenAsksTooAndQuitsWithoutARequest) {
    openApp();
    window_->close();
    confirmDialog("cancelButton");
    settle(std::chrono::milliseconds(50));
    EXPECT_TRUE(quitCodes.empty());
    // Cancelling must leave the window able to ask again on the next close.
    window_->close();
    confirmDialog("confirmButton");
    ASSERT_TRUE(pumpUntil([&] { return !quitCodes.empty(); }));
    EXPECT_TRUE(cloud->requests("/nimbrel/node/v3/signout").empty());
    EXPECT_TRUE(plugin->methods().empty());
}

}  // namespace
}  // namespace nimbrel
