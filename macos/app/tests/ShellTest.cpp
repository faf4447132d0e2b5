// The frame around the login window: the delegate's windows and tray behaviour, the main
// window's Esc, the about and web-page windows (pages go to the browser, recorded here), the
// country picker, the side bar with its pop-overs and shake, and one instance per user.
#include <QApplication>
#include <QKeyEvent>
#include <QLocalServer>
#include <QTest>
#include <random>

#include "AppTestEnv.h"
#include "macos/app/AboutMeVC.h"
#include "macos/app/AppDelegate.h"
#include "macos/app/CommonWebVC.h"
#include "macos/app/ContrySelectionView.h"
#include "macos/app/ShellHomeVC.h"
#include "macos/app/SideTabView.h"
#include "macos/app/SingleInstance.h"
#include "macos/app/ZQAboutAppVC.h"
#include "macos/kit/SmallViews.h"
#include "macos/kit/XTimer.h"
#include "macos/net/NetAPI.h"
#include "macos/session/Login.h"
#include "macos/support/AppConstants.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// Drives the shell widgets with direct calls, synthetic key events and button clicks, then reads
// back their state, the callbacks they made and the addresses collected in opened_. The window
// tests build what they need inside the test, while the picker and side bar tests use fixtures
// that create the widget under a parent in SetUp and destroy that parent before the base TearDown.
// Callbacks append to vectors, so order and repetition are checked along with the values. User
// defaults, NetAPI and the notification center are shared by the whole process, so a test that
// needs a user name or a page address sets it before acting.
class ShellTest : public AppTest {};

TEST_F(ShellTest, TheDelegateMakesEachWindowOnceAndTheTrayBringsTheRightOneForward) {
    AppDelegate delegate(shellHomeFactory());
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(delegate.autoClose());
    EXPECT_TRUE(delegate.applicationShouldTerminateAfterLastWindowClosed());
    // The timer exists from launch but is idle. In this test yesOrNo() is true only between
    // beginRefreshToken and stopRefreshToken.
    ASSERT_TRUE(delegate.timer());
    EXPECT_FALSE(delegate.timer()->yesOrNo());
    // No tray on the offscreen platform: the program runs without one.
    EXPECT_EQ(delegate.item(), nullptr);

    // Before anyone signed in the tray only activates the program.
    delegate.itemAction();
    // Asking for the main window must not show it: the getter hands back a controller whose window
    // is still hidden.
    EXPECT_FALSE(delegate.mainWindow()->window()->isVisible());

    // Kept as a raw pointer for comparison. The delegate holds on to the controller, so the next
    // call has to return the same address.
    ZQHomeWindowController* main = delegate.mainWindow();
    EXPECT_EQ(delegate.mainWindow(), main);
    // The content area is 400 x 200; the menu bar sits above it.
    EXPECT_EQ(main->window()->size(), QSize(400, 200 + main->window()->menuBarHeight()));
    auto* home = qobject_cast<ShellHomeVC*>(main->window()->contentViewController());
    ASSERT_NE(home, nullptr);

    // Puts the delegate by hand into the state a sign-in leaves: SignInTest finds autoClose false
    // after a successful sign-in and still true after a wrong password.
    // applicationShouldTerminateAfterLastWindowClosed gives the same answer as this flag, true
    // above and false below, so closing windows no longer ends the program.
    delegate.setAutoClose(false);
    delegate.beginRefreshToken();
    EXPECT_TRUE(delegate.timer()->yesOrNo());
    delegate.itemAction();
    EXPECT_TRUE(main->window()->isVisible());
    EXPECT_FALSE(delegate.applicationShouldTerminateAfterLastWindowClosed());
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(false));
    delegate.stopRefreshToken();
    EXPECT_FALSE(delegate.timer()->yesOrNo());
    // Same main window and home content for every sign-in of the run.
    EXPECT_EQ(delegate.mainWindow()->window()->contentViewController(), home);
}

TEST_F(ShellTest, EscInTheMainWindowPostsOnceAndDeadKeysPostNothing) {
    int posted = 0;
    // The observer captures the local counter by reference, so it has to be removed before the
    // test returns; a later Esc would otherwise write to a dead variable.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        kEscKeyDownNotificationName, [&](const platform::Notification&) { ++posted; });
    BaseWindow window(400, 200);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
    QApplication::sendEvent(&window, &esc);
    // The last argument marks the press as an auto-repeat. It counts like the first one, so a held
    // Esc posts again for a repeat: 1 + 1 gives the 2 expected below.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)), true);
    QApplication::sendEvent(&window, &repeat);
    // A dead key arrives with empty text, so there is no first character to look at. The window
    // has to cope with that and leave the count at 2.
    QKeyEvent dead(QEvent::KeyPress, Qt::Key_Dead_Acute, Qt::NoModifier, QString());
    QApplication::sendEvent(&window, &dead);
    // Read without waiting: sendEvent delivers the key before it returns, and the observer has run
    // by then too.
    EXPECT_EQ(posted, 2);
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(ShellTest, AboutWindowShowsVersionAndOpensTheFacadesAddresses) {
    AppDelegate delegate(shellHomeFactory());
    delegate.applicationDidFinishLaunching();
    delegate.ShowAboutView();
    ZQWindow* about = delegate.appAboutWindow()->window();
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->parentWidget(), nullptr);  // nobody signed in, no login window recorded
    auto* page = qobject_cast<ZQAboutAppVC*>(about->contentViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->VersionLabel()->text().toStdString(), "Version " + std::string(kAppVersion));
    EXPECT_EQ(page->AppName()->text(), "Ostrevanlive");
    EXPECT_EQ(page->useBtn()->text(), "Terms of Use");
    EXPECT_EQ(page->privacyBtn()->text(), "Privacy Policy");

    // The addresses are set when the page is already on screen, so the buttons have to ask NetAPI
    // at the moment of the click. A page that copied them while being built would open something
    // else.
    NetAPI::shared().setAgreementUrl("https://docs.example.test/agreement.html");
    NetAPI::shared().setPrivacyUrl("https://docs.example.test/privacy.html");
    page->useBtn()->click();
    page->privacyBtn()->click();
    // Stops the test here if a click opened nothing, since the next lines index the list.
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_EQ(opened_[0].toString(), "https://docs.example.test/agreement.html");
    EXPECT_EQ(opened_[1].toString(), "https://docs.example.test/privacy.html");
    // The same window is shown again.
    delegate.ShowAboutView();
    EXPECT_EQ(delegate.appAboutWindow()->window(), about);
}

TEST_F(ShellTest, WebPagesFallBackOnlyForTheirTwoTitlesAndOpenInTheBrowser) {
    struct {
        // The title does two jobs: it becomes the window title and it selects the fallback page.
        // "Privacy" without an address has a fallback, while "Privacy Policy" without one opens
        // nothing.
        const char* title;
        // No address and an empty address both lead to the fallback, as the first two cases show.
        // A given address wins over the fallback even when the title has one.
        std::optional<std::string> url;
        // An empty QUrl stands for "the browser must not be called".
        QUrl expected;
    } const cases[] = {
        {"Privacy", std::nullopt, CommonWebVC::privacyFallbackUrl()},
        {"Terms of Use", "", CommonWebVC::termsFallbackUrl()},
        {"Privacy Policy", std::nullopt, QUrl()},
        {"Privacy", "https://pages.example.test/p", QUrl("https://pages.example.test/p")},
        {"Terms of Use", "file:///etc/passwd", QUrl()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The list belongs to the fixture and outlives one case, so it is emptied to make the
        // counts below hold per case.
        opened_.clear();
        ZQWindow window(400, 400);
        auto* page = new CommonWebVC(c.title, c.url);
        // If this early call did open its page, the count below would be 2 instead of 1, or 1
        // where nothing is expected.
        page->loadUrl(std::string("https://early.example.test/"));  // before the view: nothing
        window.setContentViewController(page);
        // The page goes to the browser by the end of this call, so the result can be checked right
        // away.
        page->viewDidLoad();
        EXPECT_EQ(window.windowTitle().toStdString(), c.title);
        // The opener refuses anything but http and https.
        if (c.expected.isEmpty() || c.expected.scheme() == "file") {
            EXPECT_TRUE(opened_.empty());
        } else {
            ASSERT_EQ(opened_.size(), 1u);
            EXPECT_EQ(opened_[0], c.expected);
        }
    }
    EXPECT_TRUE(CommonWebVC::privacyFallbackUrl().toString().endsWith("/docs/zqc/en/privacy.html"));
    EXPECT_EQ(CommonWebVC::termsFallbackUrl().scheme(), "https");
}

TEST_F(ShellTest, ThePrivacyWindowIsTitledAndKept) {
    AppDelegate delegate(shellHomeFactory());
    // Has to be set before the first show, because the page is opened during that call and not
    // again.
    NetAPI::shared().setPrivacyUrl("https://docs.example.test/privacy.html");
    delegate.showPrivacyWindow();
    ZQWindow* window = delegate.privacyWindow()->window();
    EXPECT_EQ(window->windowTitle(), "Privacy Policy");
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(opened_.size(), 1u);
    // The second show reuses the window without loading the page again, so the browser record
    // stays at one entry.
    delegate.showPrivacyWindow();
    EXPECT_EQ(delegate.privacyWindow()->window(), window);
    EXPECT_EQ(opened_.size(), 1u);
}

// ---- country picker ----

class PickerTest : public AppTest {
  protected:
    // The picker is created under parent_, which owns it; picker_ is only a pointer for the tests
    // to use. The callback delivers the calling code first and the name second, for example "+49"
    // and "Germany".
    void SetUp() override {
        AppTest::SetUp();
        parent_ = std::make_unique<QWidget>();
        parent_->resize(360, 500);
        picker_ = new ContrySelectionView(QRect(0, 0, 10, 10), parent_.get());
        picker_->setDidselContry([this](const std::string& code, const std::string& name) {
            chosen_.emplace_back(code, name);
        });
    }
    // Destroying the parent takes a picker still open with it, while one closed by Done or Cancel
    // has already left. This happens before the base class takes its environment down.
    void TearDown() override {
        parent_.reset();
        AppTest::TearDown();
    }
    // Searches the list the table shows at the moment, so the result is a row number that
    // loadSelection accepts. The name has to match exactly, and a missing one gives -1. A row
    // number is stale once the search text changes.
    int rowOf(const std::string& name) const {
        const auto& list =
            picker_->isSearching() ? picker_->searchContryList() : picker_->contryList();
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i]->ContryName == name) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    std::unique_ptr<QWidget> parent_;
    ContrySelectionView* picker_ = nullptr;
    std::vector<std::pair<std::string, std::string>> chosen_;
};

TEST_F(PickerTest, ListsTheCountryFileInItsOrderWithCallingCodes) {
    ASSERT_GT(picker_->numberOfRowsInTableView(), 200);
    const auto& list = picker_->contryList();
    EXPECT_EQ(list.front()->ContryName, "Afghanistan");
    EXPECT_EQ(list.front()->ContryCode, "+93");
    const int us = rowOf("United States");
    // rowOf gives -1 for a missing name, which must not reach the indexing below.
    ASSERT_GE(us, 0);
    EXPECT_EQ(list[us]->ContryCode, "+1");
    EXPECT_EQ(list[us]->locale, "US");
    // The mark is the text "yes" or "no", not a bool, so it has to be compared as a string.
    EXPECT_EQ(list[us]->isSelected, "no");
    EXPECT_TRUE(picker_->contryLabel()->text().isEmpty());
}

TEST_F(PickerTest, SearchIsCaseInsensitiveOnNamesOnly) {
    // Setting the text is enough to filter; no Return key or further call is needed.
    picker_->searchField()->setText("uNiTeD");
    std::vector<std::string> names;
    for (const auto& e : picker_->searchContryList()) {
        names.push_back(e->ContryName);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "United Kingdom"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "United States"), names.end());
    EXPECT_EQ(picker_->numberOfRowsInTableView(), static_cast<int>(names.size()));
    // Digits of a calling code match no name; the list is empty, not the full one.
    picker_->searchField()->setText("44");
    EXPECT_EQ(picker_->numberOfRowsInTableView(), 0);
    // Clearing the field ends the search and brings the full list back. That differs from a search
    // without matches, which stays a search and shows zero rows.
    picker_->searchField()->setText("");
    EXPECT_EQ(picker_->numberOfRowsInTableView(), static_cast<int>(picker_->contryList().size()));
}

TEST_F(PickerTest, AMarkSurvivesSearchingAndDoneHandsItOverOnce) {
    // Done with nothing marked does nothing.
    picker_->doneAction();
    EXPECT_TRUE(chosen_.empty());

    // One name matches, so row 0 of the results is Germany while row 0 of the full list is
    // Afghanistan. A click that looked its row up in the wrong list would show up here.
    picker_->searchField()->setText("germ");
    ASSERT_EQ(picker_->numberOfRowsInTableView(), 1);
    // A click on a row marks it.
    picker_->tableView()->selectRow(0);
    EXPECT_EQ(picker_->contryLabel()->text(), "Germany");
    ContrySelectionCell* cell = picker_->cellForRow(0);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->contryName()->font().bold());
    EXPECT_FALSE(cell->checkBox()->isHidden());

    // Empties the table under the mark. The label and the later hand-over must come from the
    // remembered entry, not from a visible row.
    picker_->searchField()->setText("zzz");
    EXPECT_EQ(picker_->numberOfRowsInTableView(), 0);
    EXPECT_EQ(picker_->contryLabel()->text(), "Germany");
    picker_->doneAction();
    ASSERT_EQ(chosen_.size(), 1u);
    EXPECT_EQ(chosen_[0], std::make_pair(std::string("+49"), std::string("Germany")));
    // Done also takes the picker off its parent, which is checked after the event loop had time to
    // run. picker_ must not be used from here on.
    settle();
    EXPECT_TRUE(parent_->findChildren<ContrySelectionView*>().isEmpty());
}

TEST_F(PickerTest, AMarkInTheFullListIsExactlyThatEntry) {
    // Stays valid to the end of the test because no search changes the list in between.
    const int fr = rowOf("France");
    picker_->loadSelection(fr);
    int marked = 0;
    for (const auto& e : picker_->contryList()) {
        // The comparison adds 1 for a marked entry and 0 otherwise, so the sum shows whether
        // marking one entry touched others.
        marked += e->isSelected == "yes";
    }
    EXPECT_EQ(marked, 1);
    // Marking a second country must clear the first; only one entry can be chosen at a time.
    picker_->loadSelection(rowOf("Italy"));
    EXPECT_EQ(picker_->contryList()[fr]->isSelected, "no");
    // Italy is still marked here, yet Cancel must close the picker without calling back.
    picker_->cancelAction();
    settle();
    EXPECT_TRUE(chosen_.empty());
}

// ---- side bar and pop-overs ----

class SideBarTest : public AppTest {
  protected:
    // The callback is attached after construction, so the tab selected from the start leaves no
    // entry in tabs_. The host is shown because Qt reports children of a hidden window as not
    // visible.
    void SetUp() override {
        AppTest::SetUp();
        host_ = std::make_unique<QWidget>();
        host_->resize(72, 560);
        bar_ = new SideTabView(QRect(0, 20, 72, 500), host_.get());
        bar_->setItemAction([this](std::int64_t tag) { tabs_.push_back(tag); });
        host_->show();
    }
    void TearDown() override {
        host_.reset();
        AppTest::TearDown();
    }
    std::unique_ptr<QWidget> host_;
    SideTabView* bar_ = nullptr;
    std::vector<std::int64_t> tabs_;
};

TEST_F(SideBarTest, SelectingByIndexTellsTheTagsAndIgnoresOthers) {
    EXPECT_TRUE(bar_->cameraBtn()->selected());
    EXPECT_EQ(bar_->cameraBtn()->shownImageName(), "icon_device_color_");
    // The tag told is the index plus one, so indexes 1, 2, 0 arrive as 2, 3, 1. Indexes 3 and -1
    // match no tab: they add no entry and leave the camera tab selected.
    bar_->selectItmeWithIndex(1);
    bar_->selectItmeWithIndex(2);
    bar_->selectItmeWithIndex(0);
    bar_->selectItmeWithIndex(3);
    bar_->selectItmeWithIndex(-1);
    EXPECT_EQ(tabs_, (std::vector<std::int64_t>{2, 3, 1}));
    EXPECT_TRUE(bar_->cameraBtn()->selected());
    EXPECT_FALSE(bar_->alertBtn()->selected());
    EXPECT_EQ(bar_->alertBtn()->shownImageName(), "icon_inbox_mid_");
    EXPECT_EQ(bar_->alertBtn()->fontColor(), QColor(0x95, 0xA5, 0xAD));
    // Clicking the selected tab tells its tag again.
    bar_->cameraBtn()->click();
    EXPECT_EQ(tabs_.back(), 1);
    EXPECT_TRUE(bar_->cameraBtn()->selected());
}

TEST_F(SideBarTest, TheAccountPopOverClosesBeforeSignOutAndShowsTheCurrentUser) {
    platform::UserDefaults::standard().set("login_username", platform::Json("first@example.com"));
    bar_->avtorClick(bar_->avatarBtn());
    QWidget* popover = bar_->popOver();
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(bar_->aboutMe()->AccountLabel()->text().toStdString(), Login::curUsername());
    // Without a callback the row does nothing and the pop-over stays.
    bar_->aboutMe()->click();
    EXPECT_TRUE(popover->isVisible());

    // Starts as true so that a callback that is never called fails the check as well.
    bool popoverOpenAtSignOut = true;
    // Looks at the pop-over from inside the callback, the one moment that shows the order: it has
    // to be hidden before sign-out begins.
    bar_->setAvator([&] { popoverOpenAtSignOut = popover->isVisible(); });
    bar_->aboutMe()->logOutBtn()->click();
    EXPECT_FALSE(popoverOpenAtSignOut);

    // The pop-over is built once and reused, so its label has to be refreshed at each opening.
    // Otherwise the first user's name would still be there.
    platform::UserDefaults::standard().set("login_username", platform::Json("second@example.com"));
    bar_->avtorClick(bar_->avatarBtn());
    EXPECT_EQ(bar_->popOver(), popover);
    EXPECT_EQ(bar_->aboutMe()->AccountLabel()->text().toStdString(), Login::curUsername());
}

TEST_F(SideBarTest, TheLocalFilesPopOverClosesAndTellsElevenOrTwentyTwo) {
    bar_->localFileAction(bar_->localBtn());
    QWidget* popover = bar_->localPopOver();
    ASSERT_TRUE(popover->isVisible());
    bar_->localFileType()->PictureAction();  // no callback: still closes
    EXPECT_FALSE(popover->isVisible());
    std::vector<std::int64_t> told;
    bar_->setLocalFile([&](std::int64_t kind) { told.push_back(kind); });
    // A choice closes the pop-over, so it is opened anew before each button is clicked.
    bar_->localFileAction(bar_->localBtn());
    bar_->localFileType()->pictureBtn()->click();
    bar_->localFileAction(bar_->localBtn());
    bar_->localFileType()->moviesBtn()->click();
    // Pictures are told as 11 and movies as 22, the same numbers ShellHomeVC::openLocalFileFold
    // takes.
    EXPECT_EQ(told, (std::vector<std::int64_t>{11, 22}));
}

TEST_F(SideBarTest, ASnapshotShakesTheLocalFilesButtonLaterAndItEndsAtRest) {
    platform::NotificationCenter::defaultCenter().post(kShowSnapAnimationNotificationName);
    // The shake must not start at once: after 300 ms there is still no animation. The wait that
    // follows leaves the exact delay open.
    settle(std::chrono::milliseconds(300));
    EXPECT_EQ(bar_->shakeAnimation(), nullptr);
    ASSERT_TRUE(
        waitFor([this] { return bar_->shakeAnimation() != nullptr; }, std::chrono::seconds(10)));
    QVariantAnimation* shake = bar_->shakeAnimation();
    EXPECT_EQ(shake->duration(), 100);
    // Three loops of 100 ms make a shake of 300 ms. The pointer is read before the next wait,
    // because the bar lets go of the animation when it ends.
    EXPECT_EQ(shake->loopCount(), 3);
    EXPECT_DOUBLE_EQ(shake->keyValueAt(0.5).toDouble(), -SideTabView::kShakeAngle);
    ASSERT_TRUE(
        waitFor([this] { return bar_->shakeAnimation() == nullptr; }, std::chrono::seconds(10)));
    // The swing must finish at exactly zero, or the button would stay tilted.
    EXPECT_EQ(bar_->localBtn()->rotation(), 0);
}

TEST_F(SideBarTest, TheHomeWindowRoutesTabsFoldersAndTheSignOutQuestion) {
    // Uses its own side bar inside the home view, not bar_; the fixture only supplies the
    // environment. No window hosts the view, so viewDidLoad is called by hand before the side bar
    // is used.
    ShellHomeVC home;
    home.viewDidLoad();
    home.resize(400, 560);
    home.sideTabView()->selectItmeWithIndex(1);
    EXPECT_EQ(home.currentView(), "quad");
    home.sideTabView()->selectItmeWithIndex(2);
    EXPECT_EQ(home.currentView(), "alerts");
    home.sideTabView()->selectItmeWithIndex(0);
    EXPECT_EQ(home.currentView(), "cameras");

    platform::UserDefaults::standard().set("login_username", platform::Json("demo@example.com"));
    home.openLocalFileFold(11);
    home.openLocalFileFold(22);
    // 33 is neither of the two known kinds and must open nothing, which leaves two entries from
    // three calls.
    home.openLocalFileFold(33);
    ASSERT_EQ(opened_.size(), 2u);
    // Folders are recorded in the same list as web pages. Their file addresses do get through
    // here, unlike a file address given to CommonWebVC.
    EXPECT_TRUE(opened_[0].toLocalFile().endsWith("demo@example.com/Pictures"));
    EXPECT_TRUE(opened_[1].toLocalFile().endsWith("demo@example.com/Movies"));

    // Signing out is not immediate: this call has to put up the question first.
    home.logOut();
    ASSERT_NE(home.signOutQuestion(), nullptr);
}

TEST_F(SideBarTest, ASecondLaunchAsksTheFirstToComeForward) {
    // A random name keeps this test apart from other runs on the same machine and from a running
    // program.
    const QString name = QStringLiteral("zq-app-test-%1").arg(std::random_device{}());
    SingleInstance first(name);
    // Nobody listens under the name yet, so forwarding fails. That answer tells a process that it
    // is the first and should start listening.
    EXPECT_FALSE(first.forwardToRunningInstance(200));
    int activations = 0;
    ASSERT_TRUE(first.listen([&] { ++activations; }));
    SingleInstance second(name);
    EXPECT_TRUE(second.forwardToRunningInstance());
    // The request reaches the first instance through the event loop, so the count is waited for
    // instead of read at once.
    EXPECT_TRUE(waitFor([&] { return activations == 1; }, std::chrono::seconds(10)));
}

}  // namespace
