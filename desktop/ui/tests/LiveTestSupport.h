// The signed-in home frame with the camera and quad tabs, a fake plugin and a virtual clock:
// the world of the live screens' tests.
#pragma once

// Before Qt: the fake plugin has a method that Qt's "emit" keyword would swallow.
#include "desktop/core/testing/FakePlugin.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <chrono>

#include "desktop/core/Api.h"
#include "desktop/core/DioManager.h"
#include "desktop/core/device_utils.h"
#include "desktop/ui/HomeController.h"
#include "desktop/ui/LiveTabs.h"
#include "desktop/ui/PreviewImages.h"
#include "desktop/ui/TabStatus.h"
#include "desktop/ui/tests/UiTestSupport.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Dispatch.h"

namespace nimbrel::testsupport {

class LiveFixture : public CloudUiFixture {
  protected:
    void SetUp() override {
        CloudUiFixture::SetUp();
        plugin = testing::FakePlugin::install();
        installLiveTabs();
    }
    void TearDown() override {
        // Requests still under way (wake-ups of battery cameras, pictures) are cancelled before
        // the clock goes back to the real one, which lets timers of the virtual one fire.
        DioManager::getInstance().cancelAll();
        platform::Clock::setCurrent(nullptr);
        // No picture download is left running when the world goes away.
        pumpUntil([] { return PreviewImages::pending() == 0; });
        DioManager::getInstance().cancelAll();
        settle(std::chrono::milliseconds(100));
        CloudUiFixture::TearDown();
        for (int i = 0; i < HomeTabs::kCount; ++i) {
            HomeTabs::setPageFactory(i, {});
            HomeTabs::setControllerLookup(i, {});
        }
        device_utils::clearConnectionRecords();
        testing::FakePlugin::uninstall();
    }

    // Home opened on the camera tab, the device list loaded; then the clock stands still.
    void openHome() {
        signIn();
        openApp();
        window_->resize(1280, 720);
        MyApp::instance()->setGeometry(window_->rect());
        MyApp::instance()->replaceRoutes(AppPages::kHome);
        ASSERT_TRUE(pumpUntil([] { return AppSession::deviceInfos.has_value(); }));
        settle(std::chrono::milliseconds(50));
        platform::Clock::setCurrent(&clock);
    }

    // Moves the virtual clock one second at a time, running what falls due.
    void tick(int seconds = 1) {
        for (int i = 0; i < seconds; ++i) {
            clock.advance(std::chrono::seconds(1));
            for (int k = 0; k < 3; ++k) {
                platform::dispatch::drainMainQueue();
            }
        }
    }
    // Lets answers and events already posted arrive.
    void flush() {
        for (int k = 0; k < 4; ++k) {
            platform::dispatch::drainMainQueue();
        }
    }

    // A connection report of the plugin: state and mode.
    void report(const std::string& id, int state, int mode = 2) {
        plugin->emitMessage(id, device_utils::kMsgConnectState, std::to_string(state),
                            std::to_string(mode));
        flush();
    }

    std::vector<Json> argsOf(const std::string& method) const {
        std::vector<Json> out;
        for (const auto& call : plugin->callsOf(method)) {
            out.push_back(call.arguments);
        }
        return out;
    }

    // The colour of a window pixel, as drawn now.
    QImage grabWindow() {
        QApplication::processEvents();
        return window_->grab().toImage();
    }

    std::shared_ptr<testing::FakePlugin> plugin;
    platform::ManualClock clock;
};

// Whether `actual` is within `tolerance` of the bar colour `rgb` in each channel.
inline bool nearColour(QRgb actual, uint32_t rgb, int tolerance = 24) {
    return std::abs(qRed(actual) - static_cast<int>((rgb >> 16) & 0xFF)) <= tolerance &&
           std::abs(qGreen(actual) - static_cast<int>((rgb >> 8) & 0xFF)) <= tolerance &&
           std::abs(qBlue(actual) - static_cast<int>(rgb & 0xFF)) <= tolerance;
}

}  // namespace nimbrel::testsupport
