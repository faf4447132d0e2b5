// The desktop client as its host runs it, for the runner's tests: libnimbrel_desk.so loaded
// through its one entry point into the test program, started in a window of the test's with a
// plugin and a private fake cloud's desktop profile, and signed in through its own widgets.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>

#include "desktop/ui/nimbrel_desk.h"
#include "testbed/cloud/CloudServer.h"

namespace nimbrel::runner::testing {

// The one application of the test program.
inline QApplication& application() {
    static int argc = 1;
    static char name[] = "nimbrel_runner_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs the event loop until `done` holds; false after the time-out.
inline bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

// The client's entry table from the library at `path` (kept open in `library`).
inline void loadDesk(const char* path, void*& library, const NimbrelDeskApi*& api) {
    library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto entry =
        reinterpret_cast<const NimbrelDeskApi* (*)(uint32_t)>(dlsym(library, "nimbrel_desk_entry"));
    ASSERT_NE(entry, nullptr);
    api = entry(NIMBREL_DESK_ABI_VERSION);
    ASSERT_NE(api, nullptr);
}

// Starts the client in `window` with `plugin` against the portals below `server`
// ("https://host:port", trusted through `caFile`) and waits for its login screen to take
// typing. `started` is set once the client runs (it must be stopped).
inline void startDeskAt(const NimbrelDeskApi* api, QWidget* window, const NimbrelDeskPlugin* plugin,
                        const std::string& server, const std::string& caFile, bool& started) {
    const std::string uac = server + "/nimbrel/uac";
    const std::string sdc = server + "/nimbrel/sdc";
    const char* caFiles[] = {caFile.c_str(), nullptr};
    NimbrelDeskStart start{};
    start.abi_version = NIMBREL_DESK_ABI_VERSION;
    start.window = window;
    start.plugin = plugin;
    start.uac_portal = uac.c_str();
    start.sdc_portal = sdc.c_str();
    start.extra_ca_files = caFiles;
    ASSERT_EQ(api->start(&start), 0);
    started = true;
    ASSERT_TRUE(pumpUntil([&] { return window->findChild<QWidget*>("LoginView") != nullptr; },
                          std::chrono::seconds(5)));
    // The screen takes typing once it is ready (one turn after it is built).
    pumpUntil([] { return false; }, std::chrono::milliseconds(100));
}

// The same against `cloud`'s desktop profile.
inline void startDesk(const NimbrelDeskApi* api, QWidget* window, const NimbrelDeskPlugin* plugin,
                      const testbed::CloudServer& cloud, bool& started) {
    startDeskAt(api, window, plugin, cloud.url(), cloud.caFile(), started);
}

// Fills in the login screen of the client in `window` and clicks "sign in".
inline void submitSignIn(QWidget* window, const std::string& user, const std::string& password,
                         bool remember) {
    auto* userField = window->findChild<QLineEdit*>("userNameField");
    auto* passwordField = window->findChild<QLineEdit*>("passwordField");
    ASSERT_TRUE(userField && passwordField);
    userField->clear();
    passwordField->clear();
    QTest::keyClicks(userField, QString::fromStdString(user));
    // Typed as an input method would (key clicks carry ASCII only).
    passwordField->setFocus();
    passwordField->insert(QString::fromUtf8(password.c_str()));
    auto* box = window->findChild<QCheckBox*>("rememberBox");
    ASSERT_NE(box, nullptr);
    if (box->isChecked() != remember) {
        QTest::mouseClick(box, Qt::LeftButton);
    }
    ASSERT_EQ(box->isChecked(), remember);
    auto* button = window->findChild<QPushButton*>("signInButton");
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

// Signs in through the login screen of the client in `window` and waits for the home frame.
inline void signInAs(QWidget* window, const std::string& user, const std::string& password,
                     bool remember) {
    submitSignIn(window, user, password, remember);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(pumpUntil([&] { return window->findChild<QWidget*>("HomeView") != nullptr; },
                          std::chrono::seconds(20)))
        << "the home frame did not open";
}

}  // namespace nimbrel::runner::testing
