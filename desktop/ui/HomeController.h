// The home frame's controller: starts the native plugin when the frame opens, resets a tab's
// live work when the user leaves it, keeps the full-screen flag, and runs the sign-out back to
// the login screen.
#pragma once

#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "desktop/core/Observable.h"
#include "desktop/ui/Controllers.h"
#include "desktop/ui/WindowManager.h"

namespace nimbrel {

struct NimbrelHomeTab {
    int index;
    std::string title;
    std::string normalIcon;
    std::string selectedIcon;
};

enum class AccountValue { account, about, signout };

class HomeController : public Controller, public WindowListener {
  public:
    // How long closing the window waits for the sign-out request before it ends anyway.
    static constexpr int kQuitSignoutLimitMs = 5000;

    Observable<bool> loading{false};
    Observable<int> currentTabIndex{0};
    Observable<bool> fullScreen{false};
    std::vector<NimbrelHomeTab> tabs;
    // The tab bar's selected index; the tab listener follows it.
    Observable<int> tabController{0};

    void onInit() override;
    void onClose() override;

    void fullscreen();
    void logout();
    // The window's "Confirm": the same sign-out, bounded in time, then the program ends.
    void logoutAndQuit();

    void onWindowUnmaximize() override;

  private:
    void _initSdk();
    void onTabChanged(int index);
    // Everything after the sign-out request: plugin teardown, session cleared.
    void signedOut();
    int tabWatch_ = 0;
    bool signingOut_ = false;
    bool quitWhenSignedOut_ = false;
    std::shared_ptr<bool> closed_ = std::make_shared<bool>(false);
};

}  // namespace nimbrel
