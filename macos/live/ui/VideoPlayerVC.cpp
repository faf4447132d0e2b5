// Before Qt, whose "emit" keyword would empty the log's own emit().
#include "macos/support/DLog.h"

#include "macos/live/ui/VideoPlayerVC.h"

#include <QEvent>
#include <QMouseEvent>
#include <QResizeEvent>

#include "macos/live/TQHandleAVData.h"
#include "macos/live/ui/LivePlayerCore.h"
#include "macos/live/ui/LiveVideoView.h"
#include "macos/live/ui/ZQIndicatorView.h"
#include "macos/support/CameraUtils.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/http/WebUrl.h"

namespace {

// Plays clips through libVLC and keeps what both modes share: the layout, the status overlay and
// the mouse tracking. Public calls get the libVLC player from clip(), which builds the surface on
// first use and may give null in a live player, so callers check it first. libVLC answers through
// onState, onTimeChanged and onSnapshot. There forceStop_, retryCount_ and showNoRetry_, set by
// the earlier calls, decide between a silent replay, a retry offer and a plain stop.
std::vector<std::string>& extraOptions() {
    static std::vector<std::string> options;
    return options;
}

bool isStopState(VLCMediaPlayerState state) {
    return state == VLCMediaPlayerState::stopped || state == VLCMediaPlayerState::ended;
}

}  // namespace

// Replaces the former list as a whole; players already made keep the options they started with.
void VideoPlayerVC::setExtraInstanceOptions(std::vector<std::string> options) {
    extraOptions() = std::move(options);
}

const std::vector<std::string>& VideoPlayerVC::mediaOptions() {
    static const std::vector<std::string> options{"rtsp-tcp", "rtsp-frame-buffer-size=3000000"};
    return options;
}

VideoPlayerVC::VideoPlayerVC(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    // Without tracking, Qt sends move events only while a button is pressed. Children do not
    // inherit the setting, so each view sets it again.
    setMouseTracking(true);

    playView_ = new QWidget(this);
    playView_->setMouseTracking(true);
    playView_->installEventFilter(this);

    statusView_ = new ZQIndicatorView(this);
    layoutViews();
}

VideoPlayerVC::~VideoPlayerVC() {
    // The QPointer held by the callbacks is cleared only in the base class destructor, after the
    // members are gone. Emptying the events first keeps a late one from reaching a half-destroyed
    // player.
    if (player_) {
        player_->setEvents({});
    }
    tearDownLive();
}

void VideoPlayerVC::showEvent(QShowEvent* event) {
    ensureSurface();
    QWidget::showEvent(event);
}

// The mode is read here once: changing isPrivateStream after the first build no longer changes the
// surface. The flag is set before building, so a nested call returns at once.
void VideoPlayerVC::ensureSurface() {
    if (surfaceBuilt_) {
        return;
    }
    surfaceBuilt_ = true;
    if (isPrivateStream_) {
        buildLiveSurface();
    } else {
        buildClipSurface();
    }
    layoutViews();
}

void VideoPlayerVC::buildClipSurface() {
    // libVLC's pictures are drawn by the view as its own content: a native window here would
    // break every OpenGL surface of the same top-level window.
    videoView_ = new VLCVideoView(playView_);
    videoView_->setMouseTracking(true);
    videoView_->installEventFilter(this);
    // A child made after its parent was shown stays hidden until it is shown itself.
    if (isVisible()) {
        videoView_->show();
    }

    player_ = makeClipPlayer();
    player_->setPictureSink(videoView_->sink());
    VLCMediaPlayer::Events events;
    QPointer<VideoPlayerVC> self(this);
    events.stateChanged = [self](VLCMediaPlayerState state) {
        if (self) {
            self->onState(state);
        }
    };
    events.timeChanged = [self] {
        if (self) {
            self->onTimeChanged();
        }
    };
    events.snapshotTaken = [self](std::string file) {
        if (self) {
            self->onSnapshot(file);
        }
    };
    player_->setEvents(std::move(events));
}

std::unique_ptr<VLCMediaPlayer> VideoPlayerVC::makeClipPlayer() {
    std::vector<std::string> instanceOptions{"--no-snapshot-preview"};
    instanceOptions.insert(instanceOptions.end(), extraOptions().begin(), extraOptions().end());
    return std::make_unique<VLCMediaPlayer>(std::move(instanceOptions));
}

VLCMediaPlayer* VideoPlayerVC::clip() {
    ensureSurface();
    return player_.get();
}

VLCMediaPlayer& VideoPlayerVC::player() {
    ensureSurface();
    if (!player_) {
        // A live player has no clip surface; this one is idle and drawn nowhere.
        player_ = makeClipPlayer();
    }
    return *player_;
}

// For a clip this turns true with the first picture, not with the play call; isPlaying() asks
// libVLC instead.
bool VideoPlayerVC::isplaying() const {
    return live_ && liveBranch() ? live_->isplaying.load() : isplaying_;
}

void VideoPlayerVC::playWithUrl(const std::string& url) {
    // The disable check comes first, so a disabled player does not even build its surface.
    if (playerDisable_ || !clip()) {
        return;
    }
    // A forced stop or used-up replays left from the last clip would otherwise make this clip's
    // first stop final.
    forceStop_ = false;
    retryCount_ = 0;
    currentPlayUrl_ = url;
    // Every clip announces its first picture.
    isplaying_ = false;
    if (!platform::isWebUrl(url)) {
        DLog("clip address refused (not http or https): " + url);
        return;
    }
    player_->setMediaUrl(url, mediaOptions());
    player_->play();
    showHUD();
}

void VideoPlayerVC::replayCurrentURL() {
    playWithUrl(currentPlayUrl_);
}

void VideoPlayerVC::playWithLocalPath(const std::string& path) {
    if (!clip()) {
        return;
    }
    if (player_->isPlaying()) {
        player_->stop();
    }
    player_->setMediaPath(path, {});
    player_->play();
}

void VideoPlayerVC::PlayerStop() {
    if (liveBranch()) {
        livePlayerStop();
        return;
    }
    if (!clip()) {
        return;
    }
    // Set before the stop, so that stopped() finds it when the stop is reported and ends the clip
    // instead of replaying it.
    forceStop_ = true;
    if (player_->isPlaying()) {
        player_->stop();
    }
}

void VideoPlayerVC::alertPlayerReset() {
    if (!clip()) {
        return;
    }
    // onState drops a stop that follows a stop, so a flag set now would stay and swallow the
    // replay offer of the next clip. A player that has reported nothing yet takes this branch too,
    // as lastState_ begins as stopped.
    if (isStopState(lastState_)) {
        // Nothing runs, so no stop will be reported: take the offered replay away now.
        hideHUD();
    } else {
        // Used up by commonRetryAction when the stop below is reported: that one stop then shows
        // no replay control.
        showNoRetry_ = true;
    }
    player_->stop();
}

void VideoPlayerVC::Disable() {
    // playWithUrl returns early from here on; nothing sets the flag back.
    playerDisable_ = true;
    if (clip()) {
        player_->stop();
    }
}

// A toggle for clips: a playing one pauses, a paused one goes on, and other states are left alone.
// A live stream is stopped instead.
void VideoPlayerVC::PlayerPause() {
    if (liveBranch()) {
        livePlayerPause();
        return;
    }
    if (!clip()) {
        return;
    }
    if (player_->isPlaying()) {
        player_->pause();
    } else if (player_->state() == VLCMediaPlayerState::paused) {
        player_->play();
    }
}

bool VideoPlayerVC::isPlaying() const {
    if (liveBranch()) {
        return live_ && live_->isplaying;
    }
    return player_ && player_->isPlaying();
}

// The live branch ignores width and height. In both modes the written file ends up in
// postSnapshotPicture.
void VideoPlayerVC::saveSnnapShotPath(const std::string& path, unsigned width, unsigned height) {
    if (liveBranch()) {
        liveSnapshot(path);
        return;
    }
    if (!clip() || !player_->saveVideoSnapshotAt(path, width, height)) {
        DLog("snapshot not taken");
    }
}

void VideoPlayerVC::PlayerSaveScreenShot(const std::string& path) {
    saveSnnapShotPath(path, 0, 0);
}

void VideoPlayerVC::PlayerSetMute(bool mute) {
    if (clip()) {
        player_->setMuted(mute);
    }
}

// Takes effect with the next mouse move or leave; changing the rectangle reports nothing by
// itself.
void VideoPlayerVC::updateTrackingArea(QRect rect) {
    trackingArea_ = rect;
}

// The first time change with a video output counts as the first picture. isplaying_ then stays set
// through automatic replays, so the host hears of one start per playWithUrl and the replay count
// is not reset again.
void VideoPlayerVC::onTimeChanged() {
    if (!isplaying_ && player_->hasVideoOut()) {
        isplaying_ = true;
        retryCount_ = 0;
        hideHUD();
        if (delegate_) {
            delegate_->VideoPlayerEventVideoStart();
        }
    }
}

void VideoPlayerVC::onState(VLCMediaPlayerState state) {
    // The end of a clip followed by a stop would otherwise spend two replays on one ending.
    const bool repeated = isStopState(state) && isStopState(lastState_);
    lastState_ = state;
    if (repeated) {
        return;
    }
    if (isAlertPlayer_) {
        DLog("******" + std::string(VLCMediaPlayerStateName(static_cast<int>(state))));
        switch (state) {
            case VLCMediaPlayerState::stopped:
            case VLCMediaPlayerState::ended:
                // Hidden before commonRetryAction, which may show the replay control; the other
                // order would take it away again.
                hideHUD();
                if (delegate_) {
                    delegate_->VideoPlayerEventVideoStoped();
                }
                commonRetryAction();
                break;
            case VLCMediaPlayerState::error:
            case VLCMediaPlayerState::playing:
            case VLCMediaPlayerState::paused:
            case VLCMediaPlayerState::esAdded:
                hideHUD();
                break;
            case VLCMediaPlayerState::buffering:
            case VLCMediaPlayerState::opening:
                break;
        }
        return;
    }
    if (state == VLCMediaPlayerState::stopped || state == VLCMediaPlayerState::ended) {
        stopped();
    }
}

// With no forced stop, stops at counts 0, 1 and 2 each replay and raise the count to 3; the fourth
// stop finds 3 > 2 and is reported to the host with the retry offer.
void VideoPlayerVC::stopped() {
    if (forceStop_ || retryCount_ > 2) {
        isplaying_ = false;
        if (delegate_) {
            delegate_->VideoPlayerEventVideoStoped();
        }
        commonRetryAction();
        return;
    }
    replay();
}

// Does not go through playWithUrl, which would set the count back to 0 and let a dead address
// replay for ever.
void VideoPlayerVC::replay() {
    player_->setMediaUrl(currentPlayUrl_, mediaOptions());
    player_->play();
    ++retryCount_;
}

void VideoPlayerVC::commonRetryAction() {
    if (isAlertPlayer_) {
        if (showNoRetry_) {
            showNoRetry_ = false;
        } else {
            statusView_->showStatus(4, CameraLocalizedString("play_replay"));
        }
    } else {
        statusView_->showStatus(4, CameraLocalizedString("play_network_interruption"));
    }
    QPointer<VideoPlayerVC> weak(this);
    // The button only tells the host, which decides what to play. The delegate is read at the
    // press, so one cleared or replaced meanwhile is respected.
    statusView_->setBtnPressed([weak] {
        if (weak && weak->delegate_) {
            weak->delegate_->VideoPlayerEventRetryAction();
        }
    });
}

void VideoPlayerVC::onSnapshot(const std::string& file) {
    postSnapshotPicture(file);
}

// Uses QImage because, unlike QPixmap, it may be loaded outside the GUI thread. A missing or
// unreadable file is logged and nothing is posted.
void VideoPlayerVC::postSnapshotPicture(const std::string& file) {
    QImage picture(QString::fromStdString(file));
    if (picture.isNull()) {
        DLog("snapshot without a picture: " + file);
        return;
    }
    platform::NotificationCenter::defaultCenter().post(kShowSnapAnimationNotificationName, picture);
}

void VideoPlayerVC::showHUD() {
    statusView_->showStatus(1, CameraLocalizedString("play_preraring"));
    layoutViews();
}

void VideoPlayerVC::hideHUD() {
    statusView_->hideLoadingView();
}

void VideoPlayerVC::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutViews();
}

// Also runs from the constructor, before either surface exists, hence the null checks. The clip
// view is placed in playView_'s coordinates, the live view in the player's own.
void VideoPlayerVC::layoutViews() {
    playView_->setGeometry(rect());
    if (videoView_) {
        videoView_->setGeometry(playView_->rect());
    }
    if (liveView_) {
        liveView_->setGeometry(rect());
    }
    layoutZoomIndicator();
    statusView_->fitInto(rect());
    // The live view and the lens indicator are made after the overlay, and Qt stacks newer
    // siblings on top, so the overlay is raised again with each layout.
    statusView_->raise();
}

// Moves over a child view arrive in that view's coordinates and are mapped to the player's, in
// which the tracking area is tested. The event is only observed and then passed to the base class.
bool VideoPlayerVC::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        auto* widget = static_cast<QWidget*>(watched);
        trackMouse(widget->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint()));
    } else if (event->type() == QEvent::Leave && watched == videoView_) {
        trackMouse(QPoint(-1, -1));
    }
    return QWidget::eventFilter(watched, event);
}

void VideoPlayerVC::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    trackMouse(QPoint(-1, -1));
}

// Reports changes only. With an area of 100 x 50 at the origin, moves to (10, 10) and (20, 10)
// give one MouseIn, and the (-1, -1) sent on leaving gives one MouseOut. The default empty
// rectangle contains no point, so nothing is reported until an area is set.
void VideoPlayerVC::trackMouse(QPoint position) {
    const bool inside = trackingArea_.contains(position);
    if (inside == mouseInside_) {
        return;
    }
    mouseInside_ = inside;
    if (delegate_) {
        if (inside) {
            delegate_->VideoPlayerEventMouseIn();
        } else {
            delegate_->VideoPlayerEventMouseOut();
        }
    }
}
