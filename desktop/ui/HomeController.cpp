#include "desktop/ui/HomeController.h"

#include "desktop/core/Api.h"
#include "desktop/core/AppSession.h"
#include "desktop/core/DioManager.h"
#include "desktop/core/NimbrelP2p.h"
#include "desktop/core/device_utils.h"
#include "desktop/texts/l10n.h"
#include "desktop/ui/AppPages.h"
#include "desktop/ui/TabStatus.h"
#include "platform/dispatch/Dispatch.h"

namespace nimbrel {

void HomeController::onInit() {
    WindowManager::instance().addListener(this);
    const S s = S::current();
    tabs = {
        {HomeTabs::kCamera, s.home_camera(), "icon_device_mid_", "icon_device_color_"},
        {HomeTabs::kQuad, s.home_quad(), "icon_quad-screen_mid_", "icon_quad-screen_color_"},
        {HomeTabs::kAlert, s.home_alert(), "icon_inbox_mid_", "icon_inbox_color_"},
    };
    tabWatch_ = tabController.watch([this](int index) { onTabChanged(index); });
    _initSdk();
}

void HomeController::onClose() {
    *closed_ = true;
    WindowManager::instance().removeListener(this);
    tabController.unwatch(tabWatch_);
}

void HomeController::_initSdk() {
    // Neither is waited for; a failed start reaches the crash log through the binding.
    NimbrelP2p::p2pInit();
    NimbrelP2p::registerMsgCallback(device_utils::msgCallback());
}

void HomeController::onTabChanged(int index) {
    if (index != currentTabIndex.get()) {
        NimbrelP2p::destroyPlay("");
        if (TabStatusMixin* leaving = HomeTabs::controller(currentTabIndex.get())) {
            leaving->reset();
        }
        if (TabStatusMixin* entering = HomeTabs::controller(index)) {
            entering->onEnter();
        }
    }
    currentTabIndex.set(index);
}

void HomeController::fullscreen() {
    // The flag moves first: a window restored reports it at once (onWindowUnmaximize), which
    // must not be undone by the toggle after it.
    const bool entering = !fullScreen.get();
    fullScreen.set(entering);
    if (entering) {
        WindowManager::instance().maximize();
    } else {
        WindowManager::instance().unmaximize();
    }
}

void HomeController::onWindowUnmaximize() {
    fullScreen.set(false);
}

void HomeController::logout() {
    if (signingOut_) {
        return;
    }
    signingOut_ = true;
    loading.set(true);
    auto closed = closed_;
    Api::signout([this, closed] {
        if (*closed) {
            return;
        }
        signedOut();
        if (quitWhenSignedOut_) {
            AppPages::quit(0);
            return;
        }
        AppPages::offAllNamed(AppPages::kLogin);
    });
}

void HomeController::logoutAndQuit() {
    if (signingOut_) {
        // A sign-out is already under way: end the program when it is done, or at the limit.
        quitWhenSignedOut_ = true;
        platform::dispatch::after(std::chrono::milliseconds(kQuitSignoutLimitMs),
                                  platform::dispatch::mainQueue(), [] { AppPages::quit(0); });
        return;
    }
    signingOut_ = true;
    loading.set(true);
    // Whichever comes first, the request's end or the limit, finishes the sign-out once.
    auto finished = std::make_shared<bool>(false);
    auto closed = closed_;
    auto finish = [this, finished, closed] {
        if (*finished) {
            return;
        }
        *finished = true;
        if (!*closed) {
            signedOut();
        }
        AppPages::quit(0);
    };
    Api::signout(finish);
    platform::dispatch::after(std::chrono::milliseconds(kQuitSignoutLimitMs),
                              platform::dispatch::mainQueue(), finish);
}

void HomeController::signedOut() {
    // Nothing of the signed-out account goes on: its requests are cancelled, and its wake-up
    // series end with the session.
    DioManager::getInstance().cancelAll();
    NimbrelP2p::destroyPlay("");
    NimbrelP2p::unRegisterMsgCallback();
    NimbrelP2p::p2pUnInit();
    AppSession::clearAccount();
    device_utils::clearConnectionRecords();
    loading.set(false);
}

}  // namespace nimbrel
