/*
 * Builds the login window by hand around a launched delegate and lets a test discard it and build
 * it again over the same stored defaults and passwords. SetUp() makes only the delegate, so
 * start() must run before type() or any use of vc_. Each start() replaces vc_ and login_, so
 * pointers taken from an earlier window must not be used afterwards.
 */
#pragma once
// A login window as the program makes it (controller, window, delegate), rebuilt on demand to
// stand for the next start of the program.

#include <memory>

#include "AppTestEnv.h"
#include "macos/app/AppDelegate.h"
#include "macos/app/ViewController.h"
#include "macos/app/WindowClasses.h"
#include "macos/kit/MLHudAlert.h"

class LoginTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        delegate_ = std::make_unique<AppDelegate>(shellHomeFactory());
        delegate_->applicationDidFinishLaunching();
    }
    void TearDown() override {
        login_.reset();
        delegate_.reset();
        AppTest::TearDown();
    }

    // A new start of the login window.
    ViewController* start() {
        login_.reset();
        settle(std::chrono::milliseconds(10));
        auto window = std::make_unique<CustomWindow>(360, 500);
        vc_ = new ViewController();
        window->setContentViewController(vc_);
        login_ = std::make_shared<WindowController>(std::move(window));
        vc_->setWindowController(login_);
        // The status is recorded instead of ending the test process. start() does not clear it, so
        // a value from an earlier window stays.
        vc_->setExitHandler([this](int status) { exitStatus_ = status; });
        vc_->viewDidLoad();
        login_->window()->show();
        settle(std::chrono::milliseconds(10));
        return vc_;
    }

    void type(const std::string& account, const std::string& password) {
        vc_->AccountTextField()->setText(QString::fromStdString(account));
        vc_->PasswordTextField()->setText(QString::fromStdString(password));
    }

    // Judged by the target opacity, so a message counts while it is still fading in.
    static std::string message() {
        MLHudAlert* hud = MLHudAlert::shared();
        return hud && hud->messageField() && hud->targetOpacity() > 0
                   ? hud->messageField()->text().toStdString()
                   : std::string();
    }

    std::unique_ptr<AppDelegate> delegate_;
    std::shared_ptr<WindowController> login_;
    ViewController* vc_ = nullptr;
    std::optional<int> exitStatus_;
};
