/*
 * Plays one camera's live stream in a tile and keeps its bars, badge and overlays in step with it.
 * Starts, whether from a button, a retry, a new camera or a connection notice, meet in
 * beginPlayLiveStreamReconnecting, which plays, asks for a connection and waits, or gives up. The
 * player answers through the VideoPlayerEvent methods: the first frame switches the play icon and
 * may start the relay countdown, and a stop undoes both. cameraID_ decides whose notices count,
 * startWhenConnected_ whether a connection may start the stream, and resolutionShown_ and
 * isFullscreen_ what is visible.
 */
#include "macos/quad/SmallScreenPlayer.h"

#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <charconv>

#include "macos/kit/CameraStatusView.h"
#include "macos/kit/ColorHex.h"
#include "macos/kit/CountDownManager.h"
#include "macos/kit/ZQButton.h"
#include "macos/live/ZQConnectionManager.h"
#include "macos/live/ui/CountDownView.h"
#include "macos/live/ui/PtzControlView.h"
#include "macos/live/ui/ZQResolutionView.h"
#include "macos/quad/QuadLooks.h"
#include "macos/quad/QuadTileFit.h"
#include "macos/support/CameraUtils.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/ImageAssets.h"

namespace {

constexpr int kBarButton = 28;
constexpr int kPtzSize = 100;
constexpr int kCountWidth = 210;
constexpr int kCountHeight = 25;

// Connection record states (CameraConnectionModel::status).
constexpr int kConnecting = 1;
constexpr int kConnected = 2;
constexpr int kConnectFailed = 3;
constexpr int kConnectOffline = 4;
constexpr int kDisconnected = 6;

std::string text(std::string_view key) {
    return CameraUtils::localizedString(key);
}

}  // namespace

SmallScreenPlayer::SmallScreenPlayer(QWidget* parent)
    : SmallScreenPlayer(QuadTilePlayer::makeDefault(), QuadTileCameras::makeDefault(), parent) {}

// The order of the body matters. configView makes the widgets that configAddCameraView lays out
// through layoutTile, and the start comes last because it touches the panel, the pad and the
// resolution selector. Without a camera that start returns early and the add panel stays up.
SmallScreenPlayer::SmallScreenPlayer(std::unique_ptr<QuadTilePlayer> player,
                                     std::shared_ptr<QuadTileCameras> cameras, QWidget* parent,
                                     std::optional<std::string> cameraID)
    : QWidget(parent),
      player_(std::move(player)),
      cameras_(std::move(cameras)),
      cameraID_(std::move(cameraID)),
      countTimer_(CountDownInstance::init()) {
    quadFill(this, colorWithRGB(0x333333));
    auto& center = platform::NotificationCenter::defaultCenter();
    QPointer<SmallScreenPlayer> weak(this);
    tokens_.push_back(center.addObserver(kQuadScreenPlayerShouldStopRender,
                                         [weak](const platform::Notification& n) {
                                             if (weak)
                                                 weak->shouldStopRender(n.object);
                                         }));
    // The connection manager posts its notices from the SDK's threads too.
    for (const char* name : {kShouldUpdateOnlineStatusKey, kDisconnectionKey}) {
        tokens_.push_back(center.addObserver(name, [weak](const platform::Notification& n) {
            // The pointer form of any_cast gives null unless the payload is exactly a std::string,
            // so other payloads are dropped here. The id is then copied into the queued block,
            // which runs after this notification has gone.
            const auto* did = std::any_cast<std::string>(&n.object);
            if (!did)
                return;
            platform::dispatch::mainQueue().async([weak, id = *did] {
                if (weak)
                    weak->connectionNotice(id);
            });
        }));
    }
    configView();
    configAddCameraView();
    if (cameraID_) {
        deviceNameLabel_->setText(QString::fromStdString(cameras_->displayName(*cameraID_)));
        updateStatusView();
    }
    beginPlayLiveStream();
}

// The body runs before the members are destroyed, so player_ still exists here. Clearing the
// delegate keeps it from reporting to a half-destroyed tile while it is torn down itself, and
// cancelling the timer matters because countTimer_ is shared and may outlive the tile.
SmallScreenPlayer::~SmallScreenPlayer() {
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const auto& token : tokens_) {
        center.removeObserver(token);
    }
    countTimer_->cancel();
    player_->setDelegate(nullptr);
}

// Building -------------------------------------------------------------------------------------

void SmallScreenPlayer::configView() {
    playHolderView_ = new QWidget(this);

    topView_ = new QWidget(this);
    quadFill(topView_, colorWithRGB(0x333333));
    deviceNameLabel_ = quadLabel(topView_, 14, true, Qt::white, Qt::AlignLeft);
    detailBtn_ = quadImageButton(topView_, 24, "camera_detail", [this] { detailBtnPressed(); });
    statusView_ = new CameraStatusView(topView_);
    statusView_->setFixedSize(64, 20);
    statusView_->updateStatus(5);

    bottomView_ = new QWidget(this);
    quadFill(bottomView_, colorWithRGB(0x333333));
    playBtn_ =
        quadImageButton(bottomView_, kBarButton, "icon_play_dark_", [this] { playBtnPressed(); });
    // Set by hand because quadImageButton drew the first picture; later changes go through
    // playBtnStatus and pauseBtnStatus, which keep name and picture together.
    playIcon_ = "icon_play_dark_";
    audioBtn_ = quadImageButton(bottomView_, kBarButton, "icon_speaker-off_dark_",
                                [this] { audioBtnPressed(); });
    audioIcon_ = "icon_speaker-off_dark_";
    deleBtn_ =
        quadImageButton(bottomView_, kBarButton, "icon_delete_mid_", [this] { deleBtnPressed(); });

    // Needs playHolderView_, which becomes the parent of both the video view and the pad.
    setupPlayer();

    // A child of the tile, not of bottomView_, so hiding the bottom bar does not hide it: the
    // fullscreen and mouse handlers must switch it separately.
    resolutionView_ = new ZQResolutionView(cameraID_.value_or(""), this);
    resolutionView_->hide();
    QPointer<SmallScreenPlayer> weak(this);
    resolutionView_->setDidSel([weak](const std::string& quality) {
        if (weak)
            weak->didChangeResolution(quality);
    });
}

void SmallScreenPlayer::setupPlayer() {
    QWidget* view = player_->view();
    view->setParent(playHolderView_);
    view->setGeometry(0, 0, 100, 100);
    view->show();
    player_->setDelegate(this);
    // A provisional 16:9 size, as 370 * 0.5625 is about 208. updatePlayerLayout replaces it with
    // the fitted size.
    player_->updateTrackingArea(QRect(0, 0, 370, 208));
    // Made without a camera: it gets the tile's camera whenever the tile gets one.
    ptzView_ = new PtzControlView(QRect(0, 0, kPtzSize, kPtzSize), "", playHolderView_);
    ptzView_->hide();
    player_->resizeVideoViewHeight(370, 208);
}

void SmallScreenPlayer::configAddCameraView() {
    // A fresh panel is built on every call. The old one is deleted only from the event loop, since
    // the call may come from within one of its own events, and it is hidden at once so that it
    // does not show until then.
    if (addCameraView_) {
        addCameraView_->hide();
        addCameraView_->deleteLater();
    }
    addCameraView_ = new QWidget(this);
    quadFill(addCameraView_, Qt::white);
    auto* add = quadImageButton(addCameraView_, 48, "icon_add", [this] { addBtnPressed(); });
    add->setHasBorder(true);
    add->setBorderNormalWidth(1);
    add->setBorderNormalColor(colorWithRGB(0xCFD8DC));
    add->setCornerNormalRadius(24);
    add->setBackgroundNormalColor(Qt::white);
    add->updateButtonApperaceWithState(0);
    auto* label = quadLabel(addCameraView_, 14, false, colorWithRGB(0x61727A), Qt::AlignHCenter);
    label->setText(QString::fromStdString(text("quadScreen_add_camera")));
    // layoutTile relies on this order: the button at 0, the label at 1.
    addArray_ = {add, label};
    addCameraView_->show();
    layoutTile();
}

// Layout ---------------------------------------------------------------------------------------

void SmallScreenPlayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutTile();
}

void SmallScreenPlayer::layoutTile() {
    const int w = width();
    const int h = height();
    topView_->setGeometry(0, 0, w, kTopHeight);
    // The name gives way first when the tile is narrow. For a width of 300 it gets at most 300 -
    // 133 = 167, so the detail button spans 180 to 204 and the badge starts at 212, 8 to its
    // right. The max keeps the width from going negative in a tile not yet laid out.
    const int nameWidth =
        std::min(deviceNameLabel_->sizeHint().width(), std::max(0, w - 5 - 8 - 24 - 24 - 64 - 8));
    deviceNameLabel_->setGeometry(5, kTopHeight / 2 + 1 - 10, nameWidth, 20);
    detailBtn_->move(5 + nameWidth + 8, (kTopHeight - 24) / 2);
    statusView_->move(w - 24 - 64, (kTopHeight - 20) / 2);

    bottomView_->setGeometry(0, h - kBottomHeight, w, kBottomHeight);
    const int buttonY = (kBottomHeight - kBarButton) / 2;
    playBtn_->move(24, buttonY);
    audioBtn_->move(24 + kBarButton + 15, buttonY);
    deleBtn_->move(w - 24 - kBarButton, buttonY);

    // In fullscreen the video area takes the whole tile and the bars lie over it, which is why the
    // holder is lowered below them. Otherwise it sits between them: a height of 300 leaves 300 -
    // 32 - 40 = 228.
    if (isFullscreen_) {
        playHolderView_->setGeometry(0, 0, w, h);
    } else {
        playHolderView_->setGeometry(0, kTopHeight, w, std::max(0, h - kTopHeight - kBottomHeight));
    }
    playHolderView_->lower();
    layoutPlayArea();

    if (addCameraView_) {
        addCameraView_->setGeometry(0, 0, w, h);
        addCameraView_->raise();
        QWidget* add = addArray_.empty() ? nullptr : addArray_[0];
        if (add) {
            add->move((w - 48) / 2, (h - 48) / 2);
            addArray_[1]->setGeometry(0, (h - 48) / 2 + 48 + 15, w, 20);
        }
    }
    // An expanded selector keeps its geometry, so a relayout does not shrink it while the user is
    // choosing. Collapsed, it ends 76 from the right edge, 24 before the remove button.
    if (!resolutionView_->isExpand()) {
        resolutionView_->setGeometry(w - 76 - 60, h - 7 - ZQResolutionView::kCollapsedHeight, 60,
                                     ZQResolutionView::kCollapsedHeight);
    }
    resolutionView_->raise();
}

void SmallScreenPlayer::layoutPlayArea() {
    const int w = playHolderView_->width();
    const int h = playHolderView_->height();
    QRect video;
    // Until updatePlayerLayout has been called once, the video takes the full width and is centred
    // vertically. In a 500 by 242 area it would be 281.25 high and the holder would cut off its
    // top and bottom; the fit makes it about 430 by 242 instead.
    if (fitted_) {
        const QuadTileFit fit = QuadTileFit::fit(w, h);
        video = QRectF(fit.x, fit.y, fit.width, fit.height).toRect();
    } else {
        video = QRectF(0, (h - 0.5625 * w) / 2, w, 0.5625 * w).toRect();
    }
    player_->view()->setGeometry(video);
    // The larger lift clears the 40 high bottom bar, which lies over the video in fullscreen.
    const int ptzLift = isFullscreen_ ? 44 : 12;
    ptzView_->setGeometry(video.x() + 12, video.y() + video.height() - ptzLift - kPtzSize, kPtzSize,
                          kPtzSize);
    ptzView_->raise();
    if (countDown_) {
        // Depends on whether the bars are visible right now, so whoever shows or hides them in
        // fullscreen must lay out again. The countdown then moves between 47 and 15 above the
        // bottom edge.
        const bool barsShown = isFullscreen_ && topView_->isVisible();
        const int lift = barsShown ? 47 : 15;
        countDown_->setGeometry((w - kCountWidth) / 2, h - lift - kCountHeight, kCountWidth,
                                kCountHeight);
        countDown_->raise();
    }
}

void SmallScreenPlayer::updatePlayerLayout(QSize) {
    // Stays set for the life of the tile, so later resizes through layoutPlayArea keep the fitted
    // shape.
    fitted_ = true;
    const QuadTileFit fit = QuadTileFit::fit(playHolderView_->width(), playHolderView_->height());
    layoutPlayArea();
    player_->updateTrackingArea(QRectF(0, 0, fit.trackingWidth, fit.trackingHeight).toRect());
    player_->resizeVideoViewHeight(fit.resizeWidth, fit.resizeHeight);
}

// The flag is set first because layoutTile reads it. Entering fullscreen hides the bars until the
// pointer comes in; leaving shows them again. The selector appears only if a camera has been
// loaded into it.
void SmallScreenPlayer::isFullscreenModel(bool fullscreen) {
    isFullscreen_ = fullscreen;
    topView_->setVisible(!fullscreen);
    bottomView_->setVisible(!fullscreen);
    resolutionView_->setVisible(!fullscreen && resolutionShown_);
    layoutTile();
}

// Camera ---------------------------------------------------------------------------------------

void SmallScreenPlayer::playWithCameraID(const std::string& cameraID) {
    // Both conditions are needed: the same camera in a stopped tile falls through and is started
    // again.
    if (cameraID_ == cameraID && player_->isPlaying()) {
        return;
    }
    cameraID_ = cameraID;
    // The pad turns this tile's camera from now on.
    ptzView_->setCameraID(cameraID);
    deviceNameLabel_->setText(QString::fromStdString(cameras_->displayName(cameraID)));
    // The name label's width comes from its text, so the bar is laid out again after the text
    // changes.
    layoutTile();
    updateStatusView();
    beginPlayLiveStream();
}

void SmallScreenPlayer::updateStatusView() {
    if (!cameraID_)
        return;
    // The badge code is picked in layers: 5 unless the cloud state says otherwise, then the
    // connection record refines cloud state 2, and a withdrawn share overrides everything. For
    // example, cloud state 2 with a record in kConnectOffline gives 2, the same badge as cloud
    // state 1.
    std::int64_t s = 5;
    switch (cameras_->cameraIsOnline(*cameraID_)) {
        case 1:
            s = 2;
            break;
        case 2: {
            s = 1;
            // While the cloud calls it online, the connection says more.
            const auto record = cameras_->modelFoeCameraID(*cameraID_);
            if (record && record->status == kConnecting)
                s = 5;
            if (record && record->status == kConnectOffline)
                s = 2;
            break;
        }
        case 4:
            s = 4;
            break;
        default:
            break;
    }
    if (cameras_->shareWithdrawn(*cameraID_))
        s = 6;
    statusView_->updateStatus(s);
}

void SmallScreenPlayer::connectionNotice(const std::string& did) {
    // Notices about other cameras arrive here too. The badge is refreshed for a matching one in
    // any case, but the stream starts only if this tile asked for the connection and is still
    // waiting.
    if (!cameraID_ || *cameraID_ != did)
        return;
    updateStatusView();
    if (!startWhenConnected_ || player_->isPlaying())
        return;
    const auto record = cameras_->modelFoeCameraID(did);
    if (!record)
        return;
    if (record->status == kConnected) {
        beginPlayLiveStream();
    } else if (record->status == kConnectFailed || record->status == kConnectOffline ||
               record->status == kDisconnected) {
        // Still waiting for the connection: should it come up later, the stream starts then.
        player_->showStatus(4,
                            text(record->status == kConnectOffline ? "play_error_offline"
                                                                   : "play_network_interruption"));
        QPointer<SmallScreenPlayer> weak(this);
        player_->setStatusRetry([weak] {
            if (weak)
                weak->cameraRetryAction();
        });
    }
}

void SmallScreenPlayer::beginPlayLiveStream() {
    beginPlayLiveStreamReconnecting(false);
}

// Each attempt begins by dropping what the last one left: its timer, which could otherwise stop
// the new stream, and its wait for a connection. An unset id and an empty one both count as no
// camera.
void SmallScreenPlayer::beginPlayLiveStreamReconnecting(bool reconnect) {
    stopCountDown();
    startWhenConnected_ = false;
    if (!cameraID_ || cameraID_->empty())
        return;
    const std::string did = *cameraID_;
    if (addCameraView_)
        addCameraView_->hide();
    if (cameras_->cameraStatusIsOK(did) != 1)
        return;
    if (cameras_->CameraIsOnline(did) != 2) {
        stopPlayer();
        player_->showStatus(4, text("play_error_offline"));
        QPointer<SmallScreenPlayer> weak(this);
        player_->setStatusRetry([weak] {
            if (weak)
                weak->cameraRetryAction();
        });
        return;
    }
    std::optional<std::string> quality = cameras_->readResolutionWithDid(did);
    // Nothing below uses the value itself. The block only saves the default for a camera without a
    // stored choice, and play goes on even if there is no default.
    if (!quality) {
        quality = cameras_->getDefaultCameraReslutionNum(did);
        if (quality)
            cameras_->updateResolution(*quality, did);
    }
    const auto record = cameras_->modelFoeCameraID(did);
    if (record && record->status == kConnected) {
        player_->showStatus(1, text("play_preraring"));
        player_->reSetPlayParam();
        // The button shows the play image again until the first frame arrives, when
        // VideoPlayerEventVideoStart switches it to stop.
        resetSoundAndIcons();
        player_->playVideoWithCameraId(did);
        resolutionView_->loadCameraParamWithCameraID(did);
        resolutionShown_ = true;
        resolutionView_->setVisible(!isFullscreen_);
        ptzView_->setCameraID(did);
        return;
    }
    const bool battery = cameras_->isBatteryCamera(did);
    if (!battery && !reconnect) {
        // Not connected yet: nothing starts; play or retry tries again.
        return;
    }
    // A connection already on its way is not requested twice; the tile just waits for it. A
    // missing record counts as not connecting.
    if (!record || record->status != kConnecting) {
        if (battery) {
            cameras_->wakeAndConnect(did);
        } else {
            cameras_->connect(did);
        }
    }
    // Setting this after the request loses nothing: connectionNotice comes through the main queue,
    // so a notice posted during the request is handled later.
    startWhenConnected_ = true;
    player_->showStatus(1, text("play_preraring"));
}

void SmallScreenPlayer::cameraRetryAction() {
    if (!cameraID_)
        return;
    // Drops the old connection before the new attempt. Passing true then lets a camera without a
    // battery reach connect() as well, where a plain start would return.
    cameras_->disConnect(*cameraID_);
    beginPlayLiveStreamReconnecting(true);
}

// Leaves the countdown alone, so callers decide: playBtnPressed cancels it first, while the end of
// the countdown keeps its overlay up.
void SmallScreenPlayer::stopPlayer() {
    player_->PlayerStop();
    resetSoundAndIcons();
}

void SmallScreenPlayer::resetSoundAndIcons() {
    // The flag is cleared directly because mute() does nothing when no stream plays.
    isAudioPlaying_ = false;
    setAudioIcon("icon_speaker-off_dark_");
    playBtnStatus();
    ptzView_->hide();
}

void SmallScreenPlayer::resetPlayer() {
    stopCountDown();
    startWhenConnected_ = false;
    if (player_->isPlaying()) {
        player_->PlayerStop();
    }
    resetSoundAndIcons();
    // From here on connection notices no longer match this tile.
    cameraID_.reset();
    ptzView_->setCameraID("");
    configAddCameraView();
}

void SmallScreenPlayer::showAddCameraBtn() {
    // Switches only the button and label; the white panel itself stays as it is.
    for (QWidget* control : addArray_)
        control->show();
}

void SmallScreenPlayer::hideAddCameraBtn() {
    for (QWidget* control : addArray_)
        control->hide();
}

// Controls -------------------------------------------------------------------------------------

void SmallScreenPlayer::playBtnPressed() {
    if (!player_->isPlaying()) {
        beginPlayLiveStream();
        return;
    }
    stopCountDown();
    stopPlayer();
}

void SmallScreenPlayer::playBtnStatus() {
    playIcon_ = "icon_play_dark_";
    quadSetImage(playBtn_, playIcon_);
}

void SmallScreenPlayer::pauseBtnStatus() {
    playIcon_ = "icon_stop_dark_";
    quadSetImage(playBtn_, playIcon_);
}

void SmallScreenPlayer::setAudioIcon(const char* name) {
    audioIcon_ = name;
    quadSetImage(audioBtn_, audioIcon_);
}

void SmallScreenPlayer::audioBtnPressed() {
    // Only tells the page, with an empty id when there is no camera. The icon and flag change when
    // the page calls playAudio or mute.
    if (audioAction_)
        audioAction_(cameraID_.value_or(""));
}

void SmallScreenPlayer::deleBtnPressed() {
    if (deleCamera_)
        deleCamera_(cameraID_.value_or(""));
}

void SmallScreenPlayer::detailBtnPressed() {
    if (cameraDetail_)
        cameraDetail_(cameraID_.value_or(""));
}

void SmallScreenPlayer::addBtnPressed() {
    if (addCamera_)
        addCamera_();
}

void SmallScreenPlayer::playAudio() {
    if (!player_->isPlaying())
        return;
    player_->playAudio();
    isAudioPlaying_ = true;
    setAudioIcon("icon_speaker-on_dark_");
}

void SmallScreenPlayer::mute() {
    if (!player_->isPlaying() || !isAudioPlaying_)
        return;
    player_->stopAudio();
    setAudioIcon("icon_speaker-off_dark_");
    isAudioPlaying_ = false;
}

void SmallScreenPlayer::didChangeResolution(const std::string& quality) {
    // Without a running stream the choice is refused with a message and nothing is saved.
    if (!player_->isPlaying() || !cameraID_) {
        cameras_->showHud(window(), text("play_msg_not_play"));
        return;
    }
    cameras_->updateResolution(quality, *cameraID_);
    resolutionView_->loadResolution(quality);
    cameras_->changeResolution(*cameraID_, quality);
}

void SmallScreenPlayer::shouldStopRender(const std::any& object) {
    const auto* value = std::any_cast<std::string>(&object);
    if (!value)
        return;
    if (*value == "yes")
        player_->videoShouldStopRender(true);
    if (*value == "no")
        player_->videoShouldStopRender(false);
}

// Relay countdown ------------------------------------------------------------------------------

CountDownView& SmallScreenPlayer::countDownView() {
    if (!countDown_) {
        countDown_ = new CountDownView(playHolderView_);
        QPointer<SmallScreenPlayer> weak(this);
        countDown_->setBtnPressed([weak] {
            if (weak)
                weak->countAction();
        });
        countDown_->hide();
        // layoutPlayArea skips the overlay while it does not exist, so it must be placed once
        // after it is made.
        layoutPlayArea();
    }
    return *countDown_;
}

bool SmallScreenPlayer::countDownShown() const {
    return countDown_ && countDown_->isVisible();
}

void SmallScreenPlayer::stopCountDown() {
    countTimer_->cancel();
    if (countDownShown())
        countDown_->hide();
}

void SmallScreenPlayer::beginCountDown() {
    QPointer<SmallScreenPlayer> weak(this);
    countTimer_->beginCountDown(
        kRelaySeconds,
        [weak](std::int64_t left) {
            // Ticks from 600 down to 21 draw nothing; the overlay is first made and shown at 20.
            if (!weak || left > kCountDownShownFrom)
                return;
            CountDownView& view = weak->countDownView();
            view.setCountMsg(std::to_string(left));
            view.show();
            weak->layoutPlayArea();
        },
        [weak] {
            if (!weak)
                return;
            // The "0" must be set before the stop. VideoPlayerEventVideoStoped hides the overlay
            // only when countLeft() is above 0, so it stays up, and countAction reads the 0 as a
            // request to start again.
            weak->countDownView().setCountMsg("0");
            weak->countDownView().show();
            weak->stopPlayer();
        });
}

std::int64_t SmallScreenPlayer::countLeft() const {
    if (!countDown_)
        return 0;
    const std::string& msg = countDown_->countMsg();
    std::int64_t value = 0;
    // Reads leading digits: "17" gives 17, while an empty message is an error and gives 0.
    const auto [end, error] = std::from_chars(msg.data(), msg.data() + msg.size(), value);
    return error == std::errc() ? value : 0;
}

void SmallScreenPlayer::countAction() {
    if (!countDown_)
        return;
    // With time left the stream still runs, so only the timer restarts: a press at 17 gives a full
    // 600 again and the overlay returns at 20. At 0 the stream has ended and must be started anew;
    // its countdown begins with the next first frame.
    if (countLeft() > 0) {
        countTimer_->cancel();
        beginCountDown();
        countDown_->hide();
    } else {
        beginPlayLiveStream();
        countDown_->hide();
    }
}

// Player events --------------------------------------------------------------------------------

void SmallScreenPlayer::VideoPlayerEventVideoStart() {
    // The player's render thread: the tile's work goes to the main queue.
    QPointer<SmallScreenPlayer> weak(this);
    platform::dispatch::mainQueue().async([weak] {
        if (!weak)
            return;
        weak->pauseBtnStatus();
        if (!weak->cameraID_ || weak->cameraID_->empty())
            return;
        // The record is read at the first frame, so the 600 seconds count from the picture and not
        // from the request. Streams that are not relayed get no countdown.
        const auto record = weak->cameras_->modelFoeCameraID(*weak->cameraID_);
        if (record && record->isRelayType)
            weak->beginCountDown();
    });
}

void SmallScreenPlayer::VideoPlayerEventVideoStoped() {
    playBtnStatus();
    countTimer_->cancel();
    if (countDownShown() && countLeft() > 0)
        countDown_->hide();
}

void SmallScreenPlayer::VideoPlayerEventRetryAction() {
    cameraRetryAction();
}

void SmallScreenPlayer::VideoPlayerEventMouseIn() {
    if (isFullscreen_) {
        topView_->show();
        bottomView_->show();
        resolutionView_->setVisible(resolutionShown_);
        // Laid out again because the visible bars lift the countdown.
        layoutTile();
    }
    // The pad only while this tile's camera plays.
    if (cameraID_ && player_->isPlaying() && cameras_->cameraIsSupportPtz(*cameraID_) == "1") {
        ptzView_->show();
        ptzView_->raise();
    }
}

void SmallScreenPlayer::VideoPlayerEventMouseOut() {
    if (isFullscreen_) {
        topView_->hide();
        bottomView_->hide();
        resolutionView_->hide();
        layoutTile();
    }
    // Outside fullscreen only the pad goes; the bars stay.
    ptzView_->hide();
}
