// The selected camera's live view: the play flow, the player's events, the bottom bar's buttons,
// the quality picker, the countdown of battery cameras, the local folders and the snapshot
// animation.
#include <QCursor>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QUrl>

#include "macos/app/SideTabView.h"
#include "macos/facade/PlayViewDataManager.h"
#include "macos/home/HomePlayFlow.h"
#include "macos/home/HomeTexts.h"
#include "macos/home/ZQHomeVC.h"
#include "macos/kit/CountDownManager.h"
#include "macos/kit/UserProfileManager.h"
#include "macos/live/CameraDataBridge.h"
#include "macos/live/CameraStatusManager.h"
#include "macos/live/TQHandleAVData.h"
#include "macos/live/ZQConnectionManager.h"
#include "macos/live/ui/CountDownView.h"
#include "macos/live/ui/PtzControlView.h"
#include "macos/live/ui/RecordTimeView.h"
#include "macos/live/ui/ZQIndicatorView.h"
#include "macos/live/ui/ZQResolutionView.h"
#include "macos/registry/DevicesManager.h"
#include "macos/support/AppVariable.h"
#include "macos/support/CameraUtils.h"
#include "macos/support/DLog.h"
#include "platform/dispatch/Dispatch.h"

// Takes the selected camera from its known status to a running picture, and answers the player's
// events and the bottom bar's buttons. A play request is queued to the main thread, where the
// camera's state is collected and decidePlayFlow picks a step: show a message, play, or connect
// first. A connect does not play by itself; the next status update of the selected camera sends it
// through the same flow. The start event begins the countdown for battery and relayed cameras, and
// the stop event puts countdown, recording timer and icons back to idle.
std::string ZQHomeVC::selectedCameraID() const {
    // Empty when nothing is selected, and also when the list has shrunk below the remembered
    // index.
    if (currentSelIndex_ < 0 ||
        currentSelIndex_ >= static_cast<std::int64_t>(cameraModelList_.size())) {
        return {};
    }
    return cameraModelList_[static_cast<size_t>(currentSelIndex_)].cameraID;
}

// Judges the camera stored in AppVariable, not the selected row, so that id has to be set before
// the play flow asks. No stored camera counts as not battery.
bool ZQHomeVC::currentCamIsBatteryDevice() const {
    const auto id = AppVariable::sharedInstance().currentCameraId();
    if (!id) {
        return false;
    }
    const int type = CameraDataBridge::CameraType(*id);
    return type == 4 || type == 5;
}

// Queued even when called on the main thread, so the caller finishes its own changes first. The id
// is copied into the block.
void ZQHomeVC::getPlayUrlWithCameraID(const std::string& id) {
    std::weak_ptr<ZQHomeVC*> alive = alive_;
    platform::dispatch::mainQueue().async([alive, id] {
        if (auto self = alive.lock(); self && *self) {
            (*self)->getPlayUrlWithCameraIDOnMainThread(id);
        }
    });
}

void ZQHomeVC::hideCountDownIfShown() {
    // The view is made on first use and may not exist yet.
    if (countDown_ && countDown_->isVisible()) {
        countDown_->hide();
    }
}

void ZQHomeVC::repairCutOffRecordings() {
    auto profile = UserProfileManager::shareInstance();
    const std::string movies = profile ? profile->cameraVideoRecordPath() : std::string();
    if (movies.empty()) {
        return;
    }
    // The block carries the path alone and nothing of the window, so it may run on even after the
    // window has gone.
    platform::dispatch::globalQueue(platform::dispatch::Priority::Background).async([movies] {
        TQHandleAVData::repairCutOffRecordings(movies);
    });
}

// May be called when nothing records: it then changes nothing on the button. updateIconAtIndex
// flips the icon, so without the check an idle record button would turn to recording.
void ZQHomeVC::resetRecordingLook() {
    if (timeView_) {
        timeView_->hide();
        timeView_->disMissRecordView();
    }
    if (controlView_->isSelectedAt(3)) {
        controlView_->updateIconAtIndex(3);
    }
}

void ZQHomeVC::getPlayUrlWithCameraIDOnMainThread(const std::string& id) {
    HomePlayInputs in;
    in.viewType = viewType_;
    // Any new attempt on the camera tab ends the countdown of the stream before it; otherwise that
    // count could reach its end and stop the new one.
    if (in.viewType == 1) {
        CountDownManager::cancel();
        hideCountDownIfShown();
    }
    in.statusOK = cameraStatusIsOK(id);
    // With no record for the camera the two share flags keep their defaults.
    if (auto info = DevicesManager::sharedInstance()->cameraInfomation(id)) {
        if (auto con = info->conDevice()) {
            in.isShareDevice = con->isShareDevice();
            in.isShareVaild = con->isShareVaild();
        }
    }
    in.cloudOnline = PlayViewDataManager::sharedInstance()->CameraIsOnline(id);
    in.battery = currentCamIsBatteryDevice();
    auto connections = ZQConnectionManager::shareInstance();
    // 2 is connected and 1 is still connecting; 0 stands in when there is no connection manager.
    in.connection = connections ? connections->statusForCamera(id) : 0;

    std::weak_ptr<ZQHomeVC*> alive = alive_;
    ZQIndicatorView* status = player_->StatusView();
    // The status view keeps this for a later press, hence the weak hold on the window.
    const auto retry = [alive] {
        if (auto self = alive.lock(); self && *self) {
            (*self)->cameraRetryAction();
        }
    };
    // Play and Wake leave the switch and go on below; the other steps return after showing what
    // there is to show.
    switch (decidePlayFlow(in)) {
        case HomePlayStep::OtherTab:
            return;
        case HomePlayStep::NotReady:
            // The camera's records could not be read (its gateway failed, or its owner no longer
            // shares it): a retry reads the list again.
            if (status) {
                status->showStatus(4, CameraLocalizedString(in.isShareDevice && !in.isShareVaild
                                                                ? "home_deleted_by_owner"
                                                                : "play_error_no_info"));
                status->setBtnPressed([alive] {
                    if (auto self = alive.lock(); self && *self) {
                        (*self)->ZQCameraCellRefreshAction();
                    }
                });
            }
            return;
        case HomePlayStep::DeletedByOwner:
            hudKey("home_deleted_by_owner");
            if (status) {
                status->showStatus(4, CameraLocalizedString("home_deleted_by_owner"));
                status->setBtnPressed(retry);
            }
            return;
        case HomePlayStep::Offline:
            // An offline camera's player is stopped before the status is chosen, including when it
            // is only reconnecting.
            player_->PlayerStop();
            if (status) {
                // Online in the cloud and its connection still being made: it is connecting.
                if (in.cloudOnline == 2 && in.connection == 1) {
                    // No retry is offered here, since an attempt is already running. Cloud state 2
                    // with connection 0 gets the offline text and the retry instead.
                    status->showStatus(1, CameraLocalizedString("home_connecting"));
                    return;
                }
                status->showStatus(4, CameraLocalizedString("play_error_offline"));
                status->setBtnPressed(retry);
            }
            return;
        case HomePlayStep::Play:
        case HomePlayStep::Wake:
            break;
    }
    auto& qualities = CameraStatusManager::shareInstance();
    // A default quality is stored only when there is none yet, so the user's own choice survives.
    // An empty default is not stored.
    if (!qualities.readResolutionWithDid(id)) {
        const auto fallback =
            PlayViewDataManager::sharedInstance()->getDefaultCameraReslutionNum(id);
        if (fallback && !fallback->empty()) {
            qualities.updateResolution(*fallback, id);
        }
    }
    // The connection decides here, not whether the step was Play or Wake: anything but 2 has to
    // connect first.
    if (in.connection == 2) {
        if (status) {
            status->showStatus(1, CameraLocalizedString("play_preraring"));
        }
        // VideoPlayerEventVideoStart looks for this 3 before it considers a countdown.
        liveType_ = 3;
        player_->reSetPlayParam();
        player_->playVideoWithCameraId(id);
        player_->addNeededUI();
        resolutionView_->loadCameraParamWithCameraID(id);
        resolutionView_->show();
        ptzView_->setCameraID(id);
    } else {
        if (status) {
            status->showStatus(1, CameraLocalizedString("play_establishing_channel"));
        }
        if (connections) {
            // No picture is requested here. When the connection reaches 2, updateViewModel runs
            // this flow again for the selected camera and the branch above plays it.
            connections->batterySingleBeginConnect(id);
        }
    }
}

// Works on the row selected at the time of the press, not on the camera the message was shown for.
// It reconnects and shows progress; playback follows from the status update.
void ZQHomeVC::cameraRetryAction() {
    const std::string id = selectedCameraID();
    if (id.empty()) {
        return;
    }
    auto connections = ZQConnectionManager::shareInstance();
    if (connections) {
        // A fresh connect, or for a battery camera a fresh wake-up and connect.
        connections->disConnectRecord(id);
        const int type = CameraDataBridge::CameraType(id);
        if (type == 4 || type == 5) {
            connections->batterySingleBeginConnect(id);
        } else {
            connections->connectWithCameraID(id);
        }
    }
    if (ZQIndicatorView* status = player_->StatusView()) {
        status->showStatus(1, CameraLocalizedString("home_connecting"));
    }
}

// One button for both directions. Pausing is done here at once, while playing goes through the
// queued play flow, so the pause icon appears only when the start event arrives.
void ZQHomeVC::BottomControlViewPlayAction() {
    const std::string id = selectedCameraID();
    if (id.empty()) {
        return;
    }
    auto connections = ZQConnectionManager::shareInstance();
    // A camera that is not connected gets a message and no connect attempt; that is the retry
    // button's work.
    if (!connections || connections->statusForCamera(id) != 2) {
        hudKey("play_msg_not_play");
        return;
    }
    if (player_->isPlaying()) {
        // The recording is ended before the pause, because the record action refuses to do
        // anything once the player is no longer playing.
        if (player_->isVideoRecording()) {
            BottomControlViewRecordAction();
        }
        player_->PlayerPause();
        // A paused stream needs no time limit, and a count left running would stop the player at
        // its end.
        CountDownManager::cancel();
        hideCountDownIfShown();
        controlView_->playIcon();
    } else {
        getPlayUrlWithCameraID(id);
        hideCountDownIfShown();
    }
}

void ZQHomeVC::BottomControlViewSnapAction() {
    if (!player_->isPlaying()) {
        hudKey("play_msg_not_play");
        return;
    }
    if (auto profile = UserProfileManager::shareInstance()) {
        player_->saveSnnapShotPath(profile->cameraSnapPath(), 0, 0);
    }
}

void ZQHomeVC::BottomControlViewMuteAction() {
    if (!player_->isPlaying()) {
        hudKey("play_msg_not_play");
        return;
    }
    if (player_->isPlayerAudioPlaying()) {
        player_->stopAudio();
    } else {
        player_->playAudio();
    }
    // Flips the icon whichever way the sound went, so it must run once for each press.
    controlView_->updateIconAtIndex(0);
}

// The first press starts a recording and the next one stops it. Other methods call this to end a
// recording and must check isVideoRecording first, or they would start one.
void ZQHomeVC::BottomControlViewRecordAction() {
    if (!player_->isPlaying()) {
        hudKey("play_msg_not_play");
        return;
    }
    if (player_->isVideoRecording()) {
        // The result tells whether a file was kept; the timer and button are reset either way.
        const bool kept = player_->stopVideoRecording();
        resetRecordingLook();
        if (kept) {
            sideTab_->beginShakeAnimation();  // the recordings folder's button: it is there
        } else {
            // Stopped before its first picture: nothing was kept, which is not a success.
            hudKey("play_record_failed");
        }
        return;
    }
    auto profile = UserProfileManager::shareInstance();
    if (!profile || !player_->beginRecord(profile->cameraVideoRecordPathWithFileName())) {
        // Nothing records: the button and the timer stay idle.
        hudKey("play_record_failed");
        return;
    }
    // Checked because the update flips the icon: a button already showing a recording would go
    // back to idle.
    if (!controlView_->isSelectedAt(3)) {
        controlView_->updateIconAtIndex(3);
    }
    // The accessor makes the view when needed, which is why the member can be used directly in the
    // lines after it.
    timeView()->show();
    timeView_->raise();
    timeView_->showRecordView();
    timeView_->beginSecondsAdd();
}

void ZQHomeVC::VideoPlayerEventRecordFailed() {
    // Told as a recording that could not start is told: the button and the timer go idle.
    resetRecordingLook();
    hudKey("play_record_failed");
}

// Saves the choice, shows it and then tells the connection, in that order. Without a playing
// stream the choice is refused and not saved.
void ZQHomeVC::didChangeResolution(const std::string& quality) {
    if (!player_->isPlaying()) {
        hudKey("play_msg_not_play");
        return;
    }
    const auto id = AppVariable::sharedInstance().currentCameraId();
    if (!id) {
        return;
    }
    CameraStatusManager::shareInstance().updateResolution(quality, *id);
    resolutionView_->loadResolution(quality);
    if (auto connections = ZQConnectionManager::shareInstance()) {
        connections->changeResolution(*id, quality);
    }
    // A running recording is ended with the change, so its file does not continue in the new
    // quality. The player is known to be playing here, as the record action requires.
    if (player_->isVideoRecording()) {
        BottomControlViewRecordAction();
    }
}

void ZQHomeVC::VideoPlayerEventMouseIn() {
    const auto id = AppVariable::sharedInstance().currentCameraId();
    // The answer is text, and anything but "1", a missing value included, keeps the pad hidden.
    if (id && PlayViewDataManager::sharedInstance()->cameraIsSupportPtz(*id) == "1") {
        ptzView_->show();
        ptzView_->raise();
    }
}

void ZQHomeVC::VideoPlayerEventMouseOut() {
    // Onto the pad, which lies over the player: it stays until the pointer leaves both.
    if (ptzView_->isVisible() && pointerIsOver(ptzView_)) {
        return;
    }
    ptzView_->hide();
}

bool ZQHomeVC::pointerIsOver(const QWidget* widget) {
    // The cursor position is in screen coordinates and rect() starts at the widget's own corner,
    // so the point is converted first. A hidden widget keeps its rectangle, hence the visibility
    // test.
    return widget && widget->isVisible() &&
           widget->rect().contains(widget->mapFromGlobal(QCursor::pos()));
}

void ZQHomeVC::VideoPlayerEventVideoStart() {
    std::weak_ptr<ZQHomeVC*> alive = alive_;
    platform::dispatch::mainQueue().async([alive] {
        auto self = alive.lock();
        if (!self || !*self) {
            return;
        }
        ZQHomeVC& home = **self;
        if (home.liveType_ == 3) {
            const auto id = AppVariable::sharedInstance().currentCameraId().value_or("");
            auto connections = ZQConnectionManager::shareInstance();
            const auto record = connections ? connections->modelFoeCameraID(id) : std::nullopt;
            // Only relayed connections and battery cameras are limited in time; a direct
            // connection to another camera plays without a countdown.
            if ((record && record->isRelayType) || home.currentCamIsBatteryDevice()) {
                home.beginCountDown();
            }
        }
        home.screenResize();
        home.controlView_->pauseIcon();
    });
}

void ZQHomeVC::VideoPlayerEventVideoStoped() {
    CountDownManager::cancel();
    // A view showing "12" belongs to a stream that has now ended and is hidden. One showing "0"
    // stays: the countdown itself stopped the stream, and the view is left for the user to answer.
    if (countDown_ && countDown_->isVisible() && std::atoi(countDown_->countMsg().c_str()) > 0) {
        countDown_->hide();
    }
    // Whatever stopped the stream, the recording ended with it: timer and icon back to idle.
    if (timeView_ && timeView_->isVisible()) {
        if (auto profile = UserProfileManager::shareInstance()) {
            profile->renameVideoFileName();
        }
    }
    resetRecordingLook();
    controlView_->playIcon();
    if (islogOut_) {
        if (ZQIndicatorView* status = player_->StatusView()) {
            status->hideLoadingView();
        }
    }
}

void ZQHomeVC::VideoPlayerEventRetryAction() {
    cameraRetryAction();
    hideCountDownIfShown();
}

void ZQHomeVC::beginCountDown() {
    // Battery cameras get the short count, relayed ones ten times as much.
    const std::int64_t total = currentCamIsBatteryDevice() ? 60 : 600;
    std::weak_ptr<ZQHomeVC*> alive = alive_;
    CountDownManager::sharedManager().beginCountDown(
        total,
        [alive](std::int64_t left) {
            auto self = alive.lock();
            // Counts above 20 pass unseen: of 600, the view first appears at 20 and then shows
            // each value it is given.
            if (!self || !*self || left > 20) {
                return;
            }
            CountDownView* view = (*self)->countDown();
            view->show();
            view->raise();
            view->setCountMsg(std::to_string(left));
        },
        [alive] {
            // The "0" is written before the player is stopped, because the stop event hides a view
            // whose count is still above zero.
            auto self = alive.lock();
            if (!self || !*self) {
                return;
            }
            (*self)->countDown()->setCountMsg("0");
            (*self)->player_->PlayerStop();
        });
}

void ZQHomeVC::countAction() {
    // Above zero the stream is still running, so the count starts again from its full length. At
    // zero the stream was stopped, and the camera is connected anew.
    if (std::atoi(countDown()->countMsg().c_str()) > 0) {
        CountDownManager::cancel();
        beginCountDown();
    } else {
        cameraRetryAction();
    }
    countDown_->hide();
}

void ZQHomeVC::openLocalFileFold(std::int64_t kind) {
    // A kind without a folder opens nothing.
    if (const auto folder = localFolderOfKind(kind)) {
        openFolder(*folder);
    }
}

void ZQHomeVC::snapAnimationWithNsimage(const QImage& picture) {
    // The picture flies towards the side bar inside the player area, which clips it: it never
    // passes over the camera list.
    const QRect target(
        playHolderView_->mapFromGlobal(leftBackgroundView_->mapToGlobal(QPoint(36, 40))),
        QSize(1, 1));
    const QRect start(playerRect_);
    auto* flying = new QLabel(playHolderView_);
    flying->setScaledContents(true);
    flying->setPixmap(QPixmap::fromImage(picture));
    flying->setGeometry(start);
    flying->show();
    flying->raise();
    // Opacity of a child widget needs an effect, since windowOpacity works on windows only. The
    // label takes ownership of it in setGraphicsEffect.
    auto* opacity = new QGraphicsOpacityEffect(flying);
    opacity->setOpacity(1.0);
    flying->setGraphicsEffect(opacity);
    auto* group = new QParallelAnimationGroup(flying);
    // Neither animation sets a start value, so each begins from the current one: the geometry and
    // the opacity of 1.0 set above must be in place before start().
    auto* move = new QPropertyAnimation(flying, "geometry", group);
    move->setDuration(800);
    move->setEndValue(target);
    auto* fade = new QPropertyAnimation(opacity, "opacity", group);
    fade->setDuration(800);
    fade->setEndValue(0.3);
    group->addAnimation(move);
    group->addAnimation(fade);
    // The label owns the group and the effect, so deleting it frees the whole animation. It is
    // deferred because the signal comes from the group, which would be destroyed while still
    // emitting.
    connect(group, &QParallelAnimationGroup::finished, flying, &QObject::deleteLater);
    group->start();
}
