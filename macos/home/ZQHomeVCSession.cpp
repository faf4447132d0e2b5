// Sign-out, network loss and return, update prompts, the end of the program, and the two
// full-screen levels with the pause signals around them.
#include <QUrl>

#include "macos/account/UACNetManager.h"
#include "macos/alerts/ui/AlertsVC.h"
#include "macos/app/AppDelegate.h"
#include "macos/app/StartupManager.h"
#include "macos/home/HomeListView.h"
#include "macos/home/HomeTexts.h"
#include "macos/home/ZQHomeVC.h"
#include "macos/kit/CountDownManager.h"
#include "macos/kit/UserProfileManager.h"
#include "macos/live/ZQConnectionManager.h"
#include "macos/live/ui/CountDownView.h"
#include "macos/net/SDCPortalNetManager.h"
#include "macos/registry/DevicesManager.h"
#include "macos/session/Login.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/http/Reachability.h"

// Nothing is changed until the sheet is confirmed: logOutAction is only handed over as its
// callback, so cancelling leaves list, player and login as they were.
void ZQHomeVC::logOut() {
    showSheet(hometext::text("signout_confirm_msg").toStdString(),
              hometext::text("signout_confirm_desc").toStdString(), true,
              [this] { logOutAction(); });
}

// Signs out in two stages: player, lists, labels and connections are cleared at once, while the
// login and the tokens go 100 ms later on the main queue.
void ZQHomeVC::logOutAction() {
    // This takes the record button's own path and has to come before PlayerStop, so that the
    // recording is ended as a recording and not cut off with the stream.
    if (player_->isPlaying() && player_->isVideoRecording()) {
        BottomControlViewRecordAction();
    }
    player_->PlayerStop();
    CountDownManager::cancel();
    hideCountDownIfShown();
    // The play button shows play whatever it showed.
    controlView_->playIcon();
    resetRecordingLook();
    islogOut_ = true;
    // Both lists are emptied before reloadData, because the reload builds the rows from them; in
    // the other order the old account's rows would stay on screen.
    cameraModelList_.clear();
    alertSummaryList_.clear();
    tableView_->reloadData();
    if (alertScreen_) {
        alertScreen_->logoutAction();
    }
    deviceCountLabel_->clear();
    deviceNameLabel_->clear();
    showListFailed(false);
    UserProfileManager::resetInstance();
    player_->resetPlayerStatus();
    if (auto connections = ZQConnectionManager::shareInstance()) {
        connections->Clean();
    }
    DevicesManager::sharedInstance()->clearAccountCameras();
    AppDelegate* delegate = AppDelegate::shared();
    if (delegate) {
        delegate->setAutoClose(true);
    }
    std::weak_ptr<ZQHomeVC*> alive = alive_;
    platform::dispatch::after(std::chrono::milliseconds(100), platform::dispatch::mainQueue(),
                              [alive] {
                                  // The delegate is looked up again instead of captured, since it
                                  // may be gone by the time the delay is over.
                                  AppDelegate* delegate = AppDelegate::shared();
                                  if (delegate) {
                                      delegate->stopRefreshToken();
                                  }
                                  Login::doLogout();
                                  // No request after sign-out carries this account's tokens.
                                  UACNetManager::sharedInstance().dropTokens();
                                  if (delegate) {
                                      delegate->showLoginAfterSignOut();
                                  }
                                  // Only hiding the window depends on it still existing; the
                                  // sign-out steps above run even if it was destroyed during the
                                  // delay.
                                  if (auto self = alive.lock(); self && *self) {
                                      (*self)->window()->hide();
                                  }
                              });
}

// Uses the same sign-out as logOut, but passes false where logOut passes true for a sheet that can
// be cancelled.
void ZQHomeVC::logOutFromOtherDevice(const std::string& message) {
    showSheet(message, std::string(), false, [this] { logOutAction(); });
}

void ZQHomeVC::appVersionUpdate() {
    StartupManager& policy = StartupManager::shareInstance();
    if (!policy.isNeedUpdate()) {
        return;
    }
    // The address is a local copy captured by value: the sheet is answered later, when the policy
    // may already hold another one.
    const std::string address = policy.updateUrl();
    const std::string message = hometext::text("dialog_new_version").toStdString();
    const std::string tips = hometext::text("home_force_tips").toStdString();
    if (policy.isForceUpdate()) {
        // A forced update disables the player as soon as the prompt is raised, not when it is
        // answered.
        player_->Disable();
        showSheet(message, tips, false, [this, address] {
            // The address is handed over first because terminate starts the end of the program;
            // terminate follows whatever openUrl did with it.
            openUrl(address);
            if (AppDelegate* delegate = AppDelegate::shared()) {
                delegate->terminate();
            }
        });
        return;
    }
    showSheet(message, tips, true, [this, address] { openUrl(address); });
}

void ZQHomeVC::beginNetworkMonitor() {
    // Has to be reset before startMonitoring, so that processWifiStatus again takes the next
    // report as the starting state and not as a change.
    networkMonitorBegin_ = false;
    std::weak_ptr<ZQHomeVC*> alive = alive_;
    auto& monitor = platform::Reachability::shared();
    // The monitor is shared and can outlive this window, so the handler holds a weak pointer and
    // drops reports that come after the window is gone.
    monitor.setStatusHandler([alive](platform::ReachabilityStatus status, bool) {
        if (auto self = alive.lock(); self && *self) {
            (*self)->processWifiStatus(static_cast<int>(status));
        }
    });
    monitor.startMonitoring();
}

// Reports of 2, 0, 2 give: nothing, networkDown, networkRecovery. Going from 1 to 2 without a loss
// between also runs networkRecovery; values outside -1 to 2 are ignored.
void ZQHomeVC::processWifiStatus(int status) {
    if (!networkMonitorBegin_) {
        // The first report describes the state found at the start.
        networkMonitorBegin_ = true;
        return;
    }
    if (status == -1 || status == 0) {
        networkDown();
    } else if (status == 1 || status == 2) {
        networkRecovery();
    }
}

void ZQHomeVC::networkDown() {
    player_->PlayerStop();
    if (auto connections = ZQConnectionManager::shareInstance()) {
        connections->DisconnectAllcam();
    }
}

// Cameras are reconnected only after the start-up data has been fetched anew and stored. If the
// fetch fails the method ends there, and the next report of 1 or 2 asks again. The callback uses
// shared objects only, so it needs no check that the window is alive.
void ZQHomeVC::networkRecovery() {
    SDCPortalNetManager::sharedInstance().appStartUp(
        [](std::optional<StartUpModel> model, std::optional<ErrorModel> error) {
            if (error || !model) {
                return;
            }
            StartupManager::shareInstance().setModel(model);
            if (auto connections = ZQConnectionManager::shareInstance()) {
                connections->connctAllCAm();
            }
        });
}

void ZQHomeVC::finishBeforeExit() {
    // A recording in progress is finished, so its file is complete.
    if (player_->isVideoRecording()) {
        // Called directly and without asking isPlaying, unlike in logOutAction, so a recording
        // whose stream is paused is finished too.
        player_->stopVideoRecording();
        resetRecordingLook();
    }
    player_->PlayerStop();
    if (multiScreen_) {
        multiScreen_->stopAll();
    }
    if (alertScreen_) {
        alertScreen_->stopPlay();
    }
}

// Only the closing of this view's own main window, outside full screen mode, ends the program;
// null, other windows and hosts that are not a BaseWindow are ignored.
void ZQHomeVC::endApp(QWidget* closingWindow) {
    if (full_.isFullScreenMode || !closingWindow || closingWindow != window() ||
        !dynamic_cast<BaseWindow*>(closingWindow)) {
        return;
    }
    // The shutdown steps (finishBeforeExit among them) run before the program ends.
    if (AppDelegate* delegate = AppDelegate::shared()) {
        delegate->terminate();
    } else {
        finishBeforeExit();
    }
}

void ZQHomeVC::BottomControlViewFullScreenAction() {
    // button() both picks the action and moves the flags, so it must be called once per press.
    // From normal it answers ToggleWindow and already sets isPlayerFull, which
    // updateFullscreenStatus then reads.
    switch (full_.button()) {
        case HomeFullScreen::Button::ToggleWindow:
            // Without a host window, window() is this view itself; the window is then left alone,
            // but the columns still follow the flags.
            if (QWidget* main = window(); main && main != this) {
                if (main->isFullScreen()) {
                    main->showNormal();
                } else {
                    main->showFullScreen();
                }
            }
            updateFullscreenStatus();
            break;
        case HomeFullScreen::Button::Apply:
            updateFullscreenStatus();
            break;
        case HomeFullScreen::Button::Nothing:
            break;
    }
}

void ZQHomeVC::updateFullscreenStatus() {
    playerIsEnterFull(full_.isPlayerFull);
    controlView_->updateIconAtIndex(4);
    if (viewType_ == 2 && multiScreen_) {
        multiScreen_->updateFullscreenIcon();
        multiScreen_->playerFullscreenModel(full_.isPlayerFull);
    }
    if (viewType_ == 3 && alertScreen_) {
        alertScreen_->updateFullscreenIcon();
        alertScreen_->playerFullscreenModel(full_.isPlayerFull);
    }
}

void ZQHomeVC::playerIsEnterFull(bool full) {
    columnsCollapsed_ = full;
    // With the columns shown the minimum is 312 + 741 = 1053 wide, collapsed it is 741; the height
    // stays 632.
    setMinimumSize((full ? 0 : kLeftWidth + kListWidth) + kMinPlayerWidth,
                   kTitleHeight + kMinPlayerHeight + kBarHeight);
    layoutViews();
    std::weak_ptr<ZQHomeVC*> alive = alive_;
    // Put off to a later turn of the main queue, so the video is fitted after the new layout and
    // not in the middle of it.
    platform::dispatch::mainQueue().async([alive] {
        if (auto self = alive.lock(); self && *self) {
            (*self)->screenResize();
        }
    });
}

// Each call with true needs a later one with false, or both the live player and the quad tiles
// stay without rendering.
void ZQHomeVC::pauseSignals(bool on) {
    player_->videoShouldStopRender(on);
    notifyQuadPlayer(on);
}

void ZQHomeVC::notifyQuadPlayer(bool stop) {
    // The payload has to be a std::string: the conditional alone gives a const char*, and an
    // observer's any_cast to std::string would throw on that.
    platform::NotificationCenter::defaultCenter().post("kQuadScreenPlayerShouldStopRender",
                                                       std::string(stop ? "yes" : "no"));
}

void ZQHomeVC::WillEnterFullScreen() {
    full_.willEnter();
    pauseSignals(true);
}

void ZQHomeVC::DidEnterFullScreen() {
    full_.didEnter();
    pauseSignals(false);
}

void ZQHomeVC::WillExitFullScreen() {
    // Covers leaving by the window's own control. When the button starts the exit, button() has
    // already cleared isPlayerFull and updateFullscreenStatus updates the icon, so skipping this
    // block avoids a second update.
    if (full_.isPlayerFull) {
        controlView_->updateIconAtIndex(4);
        if (viewType_ == 2 && multiScreen_) {
            multiScreen_->updateFullscreenIcon();
            multiScreen_->playerFullscreenModel(false);
        }
        if (viewType_ == 3 && alertScreen_) {
            alertScreen_->updateFullscreenIcon();
            alertScreen_->playerFullscreenModel(false);
        }
    }
    full_.willExit();
    // The columns always return when the window leaves full screen.
    playerIsEnterFull(false);
    pauseSignals(true);
}

void ZQHomeVC::DidExitFullScreen() {
    full_.didExit();
    pauseSignals(false);
}

void ZQHomeVC::escKeyDownAction() {
    // Esc takes the same step as the button, and the check keeps it from entering full screen:
    // from normal, button() would answer ToggleWindow.
    if (full_.isWindowFull) {
        BottomControlViewFullScreenAction();
    }
}

void ZQHomeVC::windowBeginResize() {
    // In full screen mode the Will and Did methods send the pause signals themselves, so a resize
    // there must not add its own pair.
    if (!full_.isFullScreenMode) {
        pauseSignals(true);
    }
}

void ZQHomeVC::windowEndResize() {
    // Uses the same condition as windowBeginResize, so that a pause sent there is taken back here.
    if (!full_.isFullScreenMode) {
        pauseSignals(false);
    }
}
