/*
 * Sets up one Qt application for the whole test run and fresh process-wide stores for each test.
 * The global environment creates the application, pump and strings before the first test and drops
 * them after the last. Each test then points the home folder, user defaults, keychain and URL
 * openers at its own replacements, and lets pending work finish before taking them away. No event
 * loop runs, so waitFor() and settle() turn Qt's events and the main queue by hand.
 */
#include "AppTestEnv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdlib>
#include <random>

#include "macos/app/ShellHomeVC.h"
#include "macos/kit/UserProfileManager.h"
#include "macos/session/TokenHolder.h"
#include "macos/support/CameraUtils.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/MainQueuePump.h"
#include "platform/ui/Resources.h"
#include "platform/ui/UrlOpener.h"

namespace {

// QApplication keeps references to argc and argv and may change them, so they are writable and
// outlive it.
int argc = 1;
char name[] = "zq_app_tests";
char* argv[] = {name, nullptr};
std::unique_ptr<QApplication> app;
std::unique_ptr<platform::ui::MainQueuePump> pump;

class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // The formats locale decides the default country; strings come from the program.
        setenv("LC_ALL", "en_US.UTF-8", 1);
        setenv("TZ", "UTC", 1);
        app = std::make_unique<QApplication>(argc, argv);
        // Tests close windows all the time; closing the last one must not ask the application to
        // quit.
        QApplication::setQuitOnLastWindowClosed(false);
        pump = std::make_unique<platform::ui::MainQueuePump>();
        platform::ui::Resources::setRoot(std::filesystem::path(ZQ_SOURCE_DIR) / "macos" /
                                         "resources");
        loadLocalizedStringsTable(std::string(ZQ_SOURCE_DIR) + "/macos/resources/strings/en.json");
    }
    void TearDown() override {
        // Reverse of the creation order: the pump goes while the application still exists.
        pump.reset();
        app.reset();
    }
};

// Registered during static initialisation, since GoogleTest needs it before the tests start;
// GoogleTest then owns and deletes the object.
[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

void AppTest::SetUp() {
    // The random suffix keeps test processes running at the same time out of each other's folders.
    home_ = std::filesystem::temp_directory_path() /
            ("zq-app-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(home_ / "config");
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    defaults_ = std::make_shared<platform::UserDefaults>(home_ / "defaults.json");
    platform::UserDefaults::setStandard(defaults_);
    keychain_ = std::make_shared<platform::MemoryKeychain>();
    platform::Keychain::setShared(keychain_);
    // Must follow the keychain swap: the holder is shared by the whole process and would otherwise
    // keep the tokens of the previous test.
    TokenHolder::shared().load();
    // Both openers capture this fixture, so TearDown() has to clear them before it is destroyed.
    platform::ui::UrlOpener::setHandler([this](const QUrl& url) {
        opened_.push_back(url);
        return true;
    });
    ShellHomeVC::setFolderOpener([this](const QUrl& url) { opened_.push_back(url); });
    UserProfileManager::resetInstance();
}

void AppTest::TearDown() {
    // Work still queued runs now, while the stores and openers it may use are in place; the second
    // call below deals with what closing the windows leaves behind.
    settle();
    QApplication::closeAllWindows();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        w->hide();
    }
    settle();
    UserProfileManager::resetInstance();
    platform::ui::UrlOpener::setHandler({});
    ShellHomeVC::setFolderOpener({});
    platform::UserDefaults::setStandard(nullptr);
    platform::Keychain::setShared(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
}

// The condition is tested before the clock, so one that already holds succeeds even with a zero
// time-out.
bool AppTest::waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout.count()) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents() alone leaves deleteLater() requests pending when no event loop runs, so
        // they are delivered explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::dispatch::drainMainQueue();
        QThread::msleep(2);
    }
    return true;
}

// Has no condition to end it early: each call takes at least the full time given.
void AppTest::settle(std::chrono::milliseconds time) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < time.count()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::dispatch::drainMainQueue();
        QThread::msleep(2);
    }
}

AppDelegate::MainContentFactory shellHomeFactory() {
    return [] { return new ShellHomeVC(); };
}
