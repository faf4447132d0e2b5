// A private world for the screens' tests: the Qt application on the offscreen platform with
// the main queue pumped inside its loop, preferences in a temporary folder, an in-memory
// keychain, the client's resources, English texts, and a window holding the root screen.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QScrollArea>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "desktop/core/Api.h"
#include "desktop/core/AppSession.h"
#include "desktop/core/DioManager.h"
#include "desktop/core/EnvConfig.h"
#include "desktop/core/device_utils.h"
#include "desktop/texts/l10n.h"
#include "desktop/ui/AppPages.h"
#include "desktop/ui/Controllers.h"
#include "desktop/ui/MyApp.h"
#include "desktop/ui/NmbToast.h"
#include "desktop/ui/WindowManager.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/MainQueuePump.h"
#include "platform/ui/Resources.h"
#include "testbed/cloud/CloudServer.h"

namespace nimbrel::testsupport {

inline QApplication& application() {
    static int argc = 1;
    static char name[] = "nimbrel_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    static platform::ui::MainQueuePump* pump = new platform::ui::MainQueuePump(app);
    (void)pump;
    return *app;
}

// Runs Qt's events and the main queue until `done` holds or `timeout` passes.
inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(2);
    }
    return true;
}

// The scroll area `widget` lies in, if any.
inline QScrollArea* enclosingScrollArea(QWidget* widget) {
    for (QWidget* up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            return scroll;
        }
    }
    return nullptr;
}

inline void settle(std::chrono::milliseconds time = std::chrono::milliseconds(100)) {
    pumpUntil([] { return false; }, time);
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class UiFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        application();
        dir_ = std::filesystem::temp_directory_path() /
               ("nimbrel-ui-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        oldDir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        defaults_ = std::make_shared<platform::UserDefaults>(dir_ / "preferences.json");
        platform::UserDefaults::setStandard(defaults_);
        keychain_ = std::make_shared<platform::MemoryKeychain>();
        platform::Keychain::setShared(keychain_);
        platform::ui::Resources::setRoot(NIMBREL_DESK_RESOURCES_DIR);
        AppLocalizationDelegate().load(Locale{"en", std::nullopt, std::nullopt});
        AppSession::resetAll();
        // As the client's entry point does.
        device_utils::install();
    }

    void TearDown() override {
        window_.reset();
        Controllers::removeAll();
        NmbToast::clear();
        settle(std::chrono::milliseconds(20));
        platform::Keychain::setShared(nullptr);
        platform::UserDefaults::setStandard(nullptr);
        AppSession::resetAll();
        std::filesystem::current_path(oldDir_);
        std::filesystem::remove_all(dir_);
    }

    // The window with the root screen on "/login".
    MyApp* openApp() {
        window_ = std::make_unique<QWidget>();
        WindowManager::instance().attach(window_.get());
        auto* app = new MyApp(window_.get());
        AppPages::setHost(app);
        app->setGeometry(window_->rect());
        app->show();
        return app;
    }

    template <class T>
    T* find(const char* name) const {
        return window_ ? window_->findChild<T*>(name) : nullptr;
    }

    std::filesystem::path dir_, oldDir_;
    std::shared_ptr<platform::UserDefaults> defaults_;
    std::shared_ptr<platform::MemoryKeychain> keychain_;
    std::unique_ptr<QWidget> window_;
};

// The same with a private fake cloud that the client is pointed at.
class CloudUiFixture : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        cloud = std::make_unique<testbed::CloudServer>();
        platform::HttpConfig config;
        config.extraCaFiles.push_back(cloud->caFile());
        DioManager::configure(config);
        EnvConfig::setPortals(cloud->url() + "/nimbrel/uac", cloud->url() + "/nimbrel/sdc");
    }
    void TearDown() override {
        UiFixture::TearDown();
        EnvConfig::resetPortals();
        // As the client's stop does: no request is left on the network thread when the program
        // ends, where the exit handlers would free the TLS library's state under it.
        DioManager::getInstance().shutdown();
        DioManager::configure({});
        cloud.reset();
    }
    // Signs in to the fake cloud as `user` (its account takes any name) and keeps the name.
    void signIn(const std::string& user = "ann@example.com") {
        AppSession::agentName = "test-pc";
        AppSession::agentToken = "7d0b5a0e-3f5c-4c1e-9a51-0c2f8e7a1b42";
        bool done = false;
        std::optional<std::string> error;
        Api::signIn(
            user, "correct horse \xC3\xBC", "DE", "EU",
            [&](const std::optional<std::string>& e) {
                error = e.value_or("?");
                done = true;
            },
            [&](const SignInBean&) { done = true; });
        ASSERT_TRUE(pumpUntil([&] { return done; }));
        ASSERT_FALSE(error) << *error;
        AppSession::userName = user;
    }

    std::unique_ptr<testbed::CloudServer> cloud;
};

}  // namespace nimbrel::testsupport
