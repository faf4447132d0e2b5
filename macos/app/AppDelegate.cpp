/*
 * Holds the program's windows, tray item and shutdown sequence in one object, reachable through
 * shared(). The main, about and page windows are built by their getters when none is held, and a
 * setter can replace or clear them; the login window is only ever handed in and may be null.
 * applicationDidFinishLaunching() makes the timer that the refresh calls act on; before it they do
 * nothing unless setTimer() supplied one. On quitting, each shutdown step's callback starts the
 * next step, and the exit handler runs last.
 */
#include "macos/app/AppDelegate.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <utility>

#include "macos/app/CommonWebVC.h"
#include "macos/app/ZQAboutAppVC.h"
#include "macos/facade/PlayViewDataManager.h"
#include "macos/kit/XTimer.h"
#include "macos/session/Login.h"
#include "macos/support/CameraUtils.h"
#include "macos/support/DLog.h"
#include "platform/ui/ImageAssets.h"

namespace {
// Not owned. It points to the delegate constructed last, until that one is destroyed.
AppDelegate* g_delegate = nullptr;
}

AppDelegate::AppDelegate(MainContentFactory mainContent) : mainContent_(std::move(mainContent)) {
    g_delegate = this;
    aboutAction_ = new QAction(QStringLiteral("&About %1").arg(kProductName), this);
    aboutAction_->setMenuRole(QAction::AboutRole);
    connect(aboutAction_, &QAction::triggered, this, [this] { ShowAboutView(); });
    quitAction_ = new QAction(QStringLiteral("&Quit"), this);
    quitAction_->setMenuRole(QAction::QuitRole);
    quitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // One action for every window's menu: the shortcut has a single owner wherever it is typed.
    quitAction_->setShortcutContext(Qt::ApplicationShortcut);
    connect(quitAction_, &QAction::triggered, this, [this] { terminate(); });
    exit_ = [](int status) { QCoreApplication::exit(status); };
}

AppDelegate::~AppDelegate() {
    // A delegate made later may have taken the pointer over, and then it must stay.
    if (g_delegate == this) {
        g_delegate = nullptr;
    }
    // The QPointer turns null once applicationWillTerminate() has deleted the item, so this second
    // delete is harmless.
    delete item_;
}

AppDelegate* AppDelegate::shared() {
    return g_delegate;
}

void AppDelegate::applicationDidFinishLaunching() {
    std::weak_ptr<void> target = timerTarget_;
    timer_ = XTimer::scheduledTimerWithTimeInterval(
        300.0, target, [this](const std::shared_ptr<void>&, const std::any&) { TimerSelector(); },
        {}, true);
    // Idle from the start; beginRefreshToken() sets it going.
    timer_->stop();
    // The member already starts as true; the call also passes the value on to Qt.
    setAutoClose(true);
    QApplication::setWindowIcon(platform::ui::ImageAssets::icon("loginIcon-OVN"));

    // The tray item stands in for the status-bar item; a desktop without a tray gets none.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        item_ = new QSystemTrayIcon();
        QIcon icon = platform::ui::ImageAssets::icon("meunItemIcon_ostrevan");
        item_->setIcon(icon);
        item_->setToolTip(QString::fromLatin1(kProductName));
        // The activation reason is dropped, so a click, a double click and a context request all
        // act alike.
        connect(item_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason) { itemAction(); });
        item_->show();
    }
}

void AppDelegate::applicationWillTerminate() {
    if (item_) {
        item_->hide();
        delete item_;
    }
}

void AppDelegate::setAutoClose(bool value) {
    autoClose_ = value;
    // Without an application object only the flag is stored, and Qt's own setting stays as it was.
    if (qApp) {
        QApplication::setQuitOnLastWindowClosed(value);
    }
}

// Which window counts depends on autoClose_. While it is true this is the login window, or null if
// none was set; while it is false the main window is returned, and built first if need be.
ZQWindow* AppDelegate::frontWindow() {
    if (autoClose_) {
        return loginWindow_ ? loginWindow_->window() : nullptr;
    }
    return mainWindow()->window();
}

void AppDelegate::itemAction() {
    DLog("itemAction");
    if (ZQWindow* window = frontWindow()) {
        window->makeKeyAndOrderFront();
    } else if (QWidget* active = QApplication::activeWindow()) {
        active->raise();
    }
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
    if (!autoClose_) {
        DLog("hasVisibleWindows:" + std::to_string(hasVisibleWindows ? 1 : 0));
    }
    if (ZQWindow* window = frontWindow()) {
        window->makeKeyAndOrderFront();
    }
    return true;
}

ZQHomeWindowController* AppDelegate::mainWindow() {
    if (!mainWindow_) {
        // The factory must return a real object, since it is used unchecked. It runs again only if
        // setMainWindow() has cleared the controller.
        ZQBaseVC* home = mainContent_();
        auto window = std::make_unique<BaseWindow>(400, 200);
        window->setContentViewController(home);
        home->viewDidLoad();
        window->setWindowTitle(QString::fromLatin1(kProductName));
        addApplicationMenu(window.get());
        mainWindow_ = std::make_unique<ZQHomeWindowController>(std::move(window));
    }
    return mainWindow_.get();
}

void AppDelegate::setMainWindow(std::unique_ptr<ZQHomeWindowController> controller) {
    mainWindow_ = std::move(controller);
}

WindowController* AppDelegate::appAboutWindow() {
    if (!appAboutWindow_) {
        auto window = std::make_unique<ZQAboutBaseWindow>(400, 400);
        auto* about = new ZQAboutAppVC();
        window->setContentViewController(about);
        about->viewDidLoad();
        window->setWindowTitle(QStringLiteral("About %1").arg(kProductName));
        addApplicationMenu(window.get());
        appAboutWindow_ = std::make_unique<WindowController>(std::move(window));
    }
    return appAboutWindow_.get();
}

void AppDelegate::setAppAboutWindow(std::unique_ptr<WindowController> controller) {
    appAboutWindow_ = std::move(controller);
}

std::unique_ptr<WindowController> AppDelegate::makePageWindow(const char* titleKey, bool privacy) {
    const std::string title = CameraLocalizedString(titleKey);
    auto facade = PlayViewDataManager::sharedInstance();
    const std::string address = privacy ? facade->getprivacyUrl() : facade->getAgreementUrl();
    // An empty address becomes "no value", so the page can tell a missing address from a real one.
    // The window is still made and titled.
    const auto url = address.empty() ? std::nullopt : std::optional<std::string>(address);
    auto* page = new CommonWebVC(title, url);
    page->loadUrl(url);
    auto window = std::make_unique<ZQWindow>(400, 400);
    window->setContentViewController(page);
    page->viewDidLoad();
    window->setWindowTitle(QString::fromStdString(title));
    addApplicationMenu(window.get());
    return std::make_unique<WindowController>(std::move(window));
}

WindowController* AppDelegate::privacyWindow() {
    if (!privacyWindow_) {
        privacyWindow_ = makePageWindow("me_about_privacy_policy", true);
    }
    return privacyWindow_.get();
}

void AppDelegate::setPrivacyWindow(std::unique_ptr<WindowController> controller) {
    privacyWindow_ = std::move(controller);
}

WindowController* AppDelegate::termofUseWindow() {
    if (!termofUseWindow_) {
        termofUseWindow_ = makePageWindow("login_agreement_tap_string", false);
    }
    return termofUseWindow_.get();
}

void AppDelegate::setTermofUseWindow(std::unique_ptr<WindowController> controller) {
    termofUseWindow_ = std::move(controller);
}

void AppDelegate::beginRefreshToken() {
    if (timer_) {
        timer_->reStart();
    }
}

void AppDelegate::stopRefreshToken() {
    if (timer_) {
        timer_->stop();
    }
}

void AppDelegate::ShowAboutView() {
    showAppAboutInCurrentWindow();
}

QMenuBar* AppDelegate::addApplicationMenu(ZQWindow* window) {
    auto* bar = new QMenuBar(window);
    // Adding an action to a menu does not hand over ownership, so all windows share the delegate's
    // two actions and destroying one window leaves them intact.
    bar->addMenu(QStringLiteral("&File"))->addAction(quitAction_);
    bar->addMenu(QStringLiteral("&Help"))->addAction(aboutAction_);
    window->setMenuBar(bar);
    return bar;
}

void AppDelegate::addShutdownStep(ShutdownStep step) {
    // An empty step is dropped here because calling it in runShutdownStep() would throw.
    if (step) {
        shutdownSteps_.push_back(std::move(step));
    }
}

void AppDelegate::terminate() {
    if (terminating_) {
        return;
    }
    // Set before the first step runs, so a quit requested from inside a step is ignored as well.
    terminating_ = true;
    runShutdownStep(0);
}

void AppDelegate::runShutdownStep(size_t index) {
    // The size is read afresh each time, so a step added during shutdown still runs. With two
    // steps the indexes go 0, 1, and 2 ends the program.
    if (index >= shutdownSteps_.size()) {
        applicationWillTerminate();
        if (exit_) {
            exit_(0);
        }
        return;
    }
    std::weak_ptr<int> alive = alive_;
    // Shared, because the callback may be copied and all its copies must see the same flag.
    auto called = std::make_shared<bool>(false);
    // Copied out of the vector, since a step that adds another could reallocate the storage while
    // it is running.
    const ShutdownStep step = shutdownSteps_[index];
    step([this, alive, called, index] {
        // A step that reports twice, or after the delegate is gone, moves nothing on.
        if (*called || alive.expired()) {
            return;
        }
        *called = true;
        runShutdownStep(index + 1);
    });
}

void AppDelegate::showLoginAfterSignOut() {
    if (!loginWindow_) {
        return;
    }
    // The login form forgets what it should; asked by name, so the shell does not include the
    // window it shows.
    if (QWidget* form = loginWindow_->window()->contentViewController()) {
        // A direct call, so the form has finished clearing before its window comes forward.
        QMetaObject::invokeMethod(form, "signedOut", Qt::DirectConnection);
    }
    loginWindow_->window()->center();
    loginWindow_->window()->makeKeyAndOrderFront();
}

void AppDelegate::showAppAboutInCurrentWindow() {
    ZQWindow* about = appAboutWindow()->window();
    // A child window stays above its parent: reparent it as a tool window of the parent.
    QWidget* parent = nullptr;
    if (Login::isLogin()) {
        // Signed in, the about window belongs to the main window, which is built here if it does
        // not exist yet. Otherwise it belongs to the login window, or to none.
        parent = mainWindow()->window();
    } else if (loginWindow_) {
        parent = loginWindow_->window();
    }
    const Qt::WindowFlags flags = about->windowFlags();
    if (about->parentWidget() != parent) {
        // setParent() without flags would turn the window into an embedded child widget, so its
        // own flags are passed back in. Reparenting also hides it, which is why showWindow() has
        // to come afterwards.
        about->setParent(parent, flags);
    }
    about->center();
    appAboutWindow()->showWindow(parent);
}

void AppDelegate::showPrivacyWindow() {
    ZQWindow* window = privacyWindow()->window();
    // Centred on every call, so a window the user has moved returns to the middle.
    window->center();
    window->makeKeyAndOrderFront();
}

void AppDelegate::showTermoOfUseWindow() {
    ZQWindow* window = termofUseWindow()->window();
    window->center();
    window->makeKeyAndOrderFront();
}
