// The live modes of the player: the camera's stream played by the live layer's `LivePlay` into
// the player's picture sink, the lens indicator of two-lens cameras.
// Before Qt, whose "emit" keyword would empty the log's own emit().
#include "macos/support/DLog.h"

#include "macos/live/ui/VideoPlayerVC.h"

#include <QImage>
#include <cstdlib>

#include "macos/kit/DQCacheFileManager.h"
#include "macos/live/CameraDataBridge.h"
#include "macos/live/CameraFacadeLink.h"
#include "macos/live/CameraStatusManager.h"
#include "macos/live/LivePlay.h"
#include "macos/live/TQHandleAVData.h"
#include "macos/live/ZQConnectionManager.h"
#include "macos/live/ui/LivePlayerCore.h"
#include "macos/live/ui/LiveVideoView.h"
#include "macos/live/ui/ZQIndicatorView.h"
#include "macos/support/CameraUtils.h"
#include "platform/dispatch/Dispatch.h"

using namespace std::chrono_literals;

namespace {

constexpr int kZoomWidth = 100;
constexpr int kZoomHeight = 50;

// The debug file the player keeps in the caches folder, made once with its first line.
void makeDebugFile() {
    const std::string folder = DQCacheFileManager::cacheDirectoryPath() + "/debug";
    if (DQCacheFileManager::isFileExists(folder))
        return;
    if (auto made = DQCacheFileManager::newFilePathCacheWithName("debug")) {
        DQCacheFileManager::writeFileWithFilePath(*made + "/debug.txt", "debug:\n");
    }
}

}  // namespace

// The sink's words to the player, each dropped when the player has gone meanwhile.
class VideoPlayerVC::LiveEvents : public LivePlayerView {
  public:
    explicit LiveEvents(VideoPlayerVC* player) : player_(player) {}
    void firstFrameShown() override { with(&VideoPlayerVC::firstFrameShown); }
    void displayPixelBuffer() override { with(&VideoPlayerVC::displayPixelBuffer); }
    void showNoPicture(bool shown) override { with(&VideoPlayerVC::showNoPicture, shown); }
    void cameraWoke(const std::string& cameraID) override {
        with(&VideoPlayerVC::playVideoWithCameraId, cameraID);
        with(&VideoPlayerVC::playAudioWithCameraId, cameraID);
    }
    void recordFailed() override {
        if (player_ && player_->delegate_)
            player_->delegate_->VideoPlayerEventRecordFailed();
    }

  private:
    template <typename Fn, typename... Args>
    void with(Fn fn, const Args&... args) {
        if (player_)
            (player_.data()->*fn)(args...);
    }
    QPointer<VideoPlayerVC> player_;
};

LivePlayerCore& VideoPlayerVC::core() {
    if (!live_) {
        live_ = std::make_shared<LivePlayerCore>(std::make_shared<LiveEvents>(this));
        play_ = std::make_shared<LivePlay>(live_);
    }
    return *live_;
}

LivePlay& VideoPlayerVC::livePlay() {
    core();
    return *play_;
}

void VideoPlayerVC::buildLiveSurface() {
    core();
    liveView_ = new LiveVideoView(this);
    liveView_->setMouseTracking(true);
    liveView_->installEventFilter(this);
    std::weak_ptr<LivePlayerCore> weak = live_;
    liveView_->setPainted([weak] {
        if (auto core = weak.lock())
            core->framePainted();
    });
    if (isVisible())
        liveView_->show();
    QPointer<VideoPlayerVC> self(this);
    platform::dispatch::after(1000ms, platform::dispatch::mainQueue(), [self] {
        if (self)
            self->addZoomIndicatorView();
    });
    makeDebugFile();
    // The camera's answer to a lens query; the indicator follows it on the main queue.
    std::weak_ptr<LivePlayerCore> lensCore = live_;
    lensToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kduolensCamGetCurrentLensKey, [lensCore, self](const platform::Notification& n) {
            auto core = lensCore.lock();
            const auto* text = std::any_cast<std::string>(&n.object);
            if (!core || text == nullptr)
                return;
            const int lens = core->lensTypeFor(*text);
            if (lens == 0)
                return;
            platform::dispatch::mainQueue().async([self, lens] {
                if (self)
                    self->loadCurrentLensParam(lens);
            });
        });
}

void VideoPlayerVC::tearDownLive() {
    if (!live_)
        return;
    platform::NotificationCenter::defaultCenter().removeObserver(lensToken_);
    // The stream stops (also one asked for whose first picture has not come) and a recording
    // in progress is finished before the player goes.
    play_->stopRecord();
    live_->isplaying = false;
    if (streamRequested_ && !playCameraID_.empty())
        stopLiveStream(playCameraID_);
    removeCallBacks();
    live_->detach();
    play_->end();
    play_.reset();
    live_.reset();
}

std::shared_ptr<void> VideoPlayerVC::callbackOwner() const {
    return play_;
}

TQHandleAVData& VideoPlayerVC::handleAVController() {
    return livePlay().pipeline();
}

void VideoPlayerVC::playVideoWithCameraId(const std::string& cameraId) {
    ensureSurface();
    stopVideoWithCameraID(cameraId);
    playCameraID_ = cameraId;
    LivePlayerCore& live = core();
    const LivePlayTarget target{cameraId, CameraDataBridge::isBatteryCam(cameraId)};
    live.setTarget(target);
    play_->setTarget(target);
    live.haveVideoOut = false;
    live.noPicture = false;
    // Made now, so that it exists before any callback can reach it.
    play_->pipeline();
    const std::string resolution =
        CameraStatusManager::shareInstance().readResolutionWithDid(cameraId).value_or("");
    addCallBackProcessData();
    bool startSent = false;
    if (auto manager = ZQConnectionManager::shareInstance()) {
        startSent = manager->playPrivateStreamWithCameraID(cameraId, resolution);
        streamRequested_ = true;
    } else {
        DLog("no connection manager: live view of " + cameraId + " not started");
    }
    live.isplaying = false;
    play_->startVideo();
    // A camera whose pictures never come (none at all, or none that can be shown) is then
    // said so like one whose pictures stop, instead of leaving the loading status up for ever.
    if (startSent)
        play_->pipeline().streamStartSent();
    if (cameraFacade()->cameraIsSupportMicrophone(cameraId)) {
        playAudioWithCameraId(cameraId);
    }
}

void VideoPlayerVC::addCallBackProcessData() {
    // The play registers its message callback and its feed, once: the camera's frames go from
    // the connection manager to the play's pipeline; this widget sees the decoded pictures only.
    if (auto manager = ZQConnectionManager::shareInstance())
        livePlay().attach(manager);
}

void VideoPlayerVC::removeCallBacks() {
    if (play_)
        play_->detach();
}

void VideoPlayerVC::stopVideoWithCameraID(const std::string& cameraId) {
    if (!live_ || !live_->isplaying.exchange(false))
        return;
    stopLiveStream(cameraId);
}

void VideoPlayerVC::stopLiveStream(const std::string& cameraId) {
    streamRequested_ = false;
    // The stop commands go out here, in order with a start that follows at once: sent from
    // another queue they could reach the camera after that start and end the new stream.
    if (auto manager = ZQConnectionManager::shareInstance()) {
        manager->stopPlayPrivateStreamWithCameraID(cameraId);
        if (live_->isAudioPlaying.exchange(false))
            manager->stopAudio(cameraId);
    } else {
        live_->isAudioPlaying = false;
    }
    play_->stopSound();
    play_->stopVideo();
}

void VideoPlayerVC::livePlayerStop() {
    if (!live_ || !live_->isplaying)
        return;
    stopVideoWithCameraID(playCameraID_);
    play_->stopVideo();
    if (live_->isAudioPlaying)
        stopAudio();
}

void VideoPlayerVC::livePlayerPause() {
    stopVideoWithCameraID(playCameraID_);
    if (live_ && live_->isAudioPlaying)
        stopAudio();
}

void VideoPlayerVC::reSetPlayParam() {
    if (live_)
        live_->isplaying = false;
    isplaying_ = false;
    PlayerStop();
}

void VideoPlayerVC::initParam() {
    if (live_)
        live_->isplaying = false;
    isplaying_ = false;
}

void VideoPlayerVC::playAudioWithCameraId(const std::string& cameraId) {
    // A quad tile's player starts no sound by itself (a start or a wake answer would otherwise
    // play four cameras at once); the tile asks for it through playAudio.
    if (isQuadPlayer_)
        return;
    startLiveAudio(cameraId);
}

void VideoPlayerVC::startLiveAudio(const std::string& cameraId) {
    LivePlayerCore& live = core();
    live.isAudioPlaying = true;
    if (auto manager = ZQConnectionManager::shareInstance())
        manager->startAudio(cameraId);
    play_->startSound();
}

bool VideoPlayerVC::isPlayerAudioPlaying() const {
    return live_ && live_->isAudioPlaying;
}

void VideoPlayerVC::playAudio() {
    // The user's own request, in quad mode too: the quad page keeps sound on one tile at most.
    if (isplaying())
        startLiveAudio(playCameraID_);
}

void VideoPlayerVC::stopAudio() {
    if (!live_ || !live_->isAudioPlaying.exchange(false))
        return;
    if (auto manager = ZQConnectionManager::shareInstance())
        manager->stopAudio(playCameraID_);
    play_->stopSound();
}

void VideoPlayerVC::liveSnapshot(const std::string& folder) {
    // Posted on the thread that wrote the file.
    livePlay().capturePicture(folder, &VideoPlayerVC::postSnapshotPicture);
}

bool VideoPlayerVC::beginRecord(const std::string& path) {
    // A recording given up without a picture reaches the delegate through the sink.
    const int32_t result = livePlay().startRecord(path);
    if (result != 0)
        DLog("recording not started: " + std::to_string(result));
    return result == 0;
}

bool VideoPlayerVC::stopVideoRecording() {
    return !play_ || play_->stopRecord() == 0;
}

bool VideoPlayerVC::isVideoRecording() const {
    return play_ && play_->isRecording();
}

void VideoPlayerVC::saveVideoPreview() {
    livePlay().savePreview();
}

void VideoPlayerVC::saveSnap() {
    if (live_ && live_->isplaying && live_->haveVideoOut)
        saveVideoPreview();
}

void VideoPlayerVC::firstFrameShown() {
    if (delegate_)
        delegate_->VideoPlayerEventVideoStart();
    statusView_->hideLoadingView();
    QPointer<VideoPlayerVC> self(this);
    platform::dispatch::after(500ms, platform::dispatch::mainQueue(), [self] {
        if (self)
            self->saveSnap();
    });
}

void VideoPlayerVC::clearPicture() {
    // A picture of the stopped stream still in the mailbox, its paint queued, is dropped: taken
    // later it would bring the view back with the former camera's picture.
    if (live_)
        live_->takeFrame();
    if (liveView_ == nullptr || pictureCleared_)
        return;
    pictureCleared_ = true;
    liveView_->hide();
    if (live_)
        live_->framePainted();
}

void VideoPlayerVC::showNoPicture(bool shown) {
    if (!shown) {
        if (noPictureShown_ && statusView_ != nullptr)
            statusView_->hideLoadingView();
        noPictureShown_ = false;
        return;
    }
    if (statusView_ == nullptr || playCameraID_.empty())
        return;
    DLog("no picture from " + playCameraID_);
    statusView_->showStatus(4, CameraLocalizedString("play_no_picture"));
    noPictureShown_ = true;
    QPointer<VideoPlayerVC> self(this);
    statusView_->setBtnPressed([self] {
        if (self && !self->playCameraID_.empty()) {
            self->showNoPicture(false);
            self->playVideoWithCameraId(self->playCameraID_);
        }
    });
}

void VideoPlayerVC::displayPixelBuffer() {
    if (!live_)
        return;
    std::shared_ptr<const NV12Frame> frame = live_->takeFrame();
    if (!frame)
        return;
    if (pictureCleared_ && liveView_) {
        pictureCleared_ = false;
        liveView_->show();
    }
    // A hidden view paints nothing: the picture is dropped and the next one let in.
    if (liveView_ == nullptr || !liveView_->isVisible()) {
        live_->framePainted();
        return;
    }
    // The size the next pictures are shown at: a small view gets them at about that size.
    const qreal ratio = liveView_->devicePixelRatioF();
    live_->setShownSize(static_cast<int>(liveView_->width() * ratio),
                        static_cast<int>(liveView_->height() * ratio));
    liveView_->renderWithPixelBuffer(std::move(frame));
}

void VideoPlayerVC::resetPlayerStatus() {
    if (!live_)
        return;
    // Signing out: the stream, its sound and a recording end with the account.
    play_->stopRecord();
    live_->isplaying = false;
    if (streamRequested_ && !playCameraID_.empty())
        stopLiveStream(playCameraID_);
    removeCallBacks();
}

bool VideoPlayerVC::currentCamIsBatteryDevice() const {
    const int type = CameraDataBridge::currentCameraType();
    return type == 4 || type == 5;
}

// --- dual lens

void VideoPlayerVC::addNeededUI() {
    QPointer<VideoPlayerVC> self(this);
    platform::dispatch::after(1000ms, platform::dispatch::mainQueue(), [self] {
        if (self)
            self->addZoomIndicatorView();
    });
}

void VideoPlayerVC::addZoomIndicatorView() {
    if (playCameraID_.empty() || !cameraFacade()->cameraIsSupportdualLens(playCameraID_)) {
        if (zoomIndicator_ != nullptr) {
            zoomIndicator_->setDelegate(nullptr);
            delete zoomIndicator_;
            zoomIndicator_ = nullptr;
        }
        return;
    }
    if (zoomIndicator_ == nullptr) {
        ZoomIndicatorCapability capability;
        capability.dualLens = true;
        capability.dualLensZoomVerge = std::strtol(
            cameraFacade()->DuoLensCamZoomVerge(playCameraID_).value_or("0").c_str(), nullptr, 10);
        capability.switchPoint = CameraDataBridge::DuoLensCamZoomVerge(playCameraID_);
        zoomIndicator_ = new ZoomIndicatorView(playCameraID_, capability, this);
        zoomIndicator_->setDelegate(this);
        layoutZoomIndicator();
        zoomIndicator_->show();
        zoomIndicator_->raise();
    }
    getCurrentDualLensConfig();
}

void VideoPlayerVC::layoutZoomIndicator() {
    if (zoomIndicator_ == nullptr)
        return;
    zoomIndicator_->setGeometry((width() - kZoomWidth) / 2, height() - kZoomHeight, kZoomWidth,
                                kZoomHeight);
}

void VideoPlayerVC::getCurrentDualLensConfig() {
    if (auto manager = ZQConnectionManager::shareInstance())
        manager->getCurrentLensWiththDeviceID(playCameraID_);
}

void VideoPlayerVC::loadCurrentLensParam(int lensType) {
    if (zoomIndicator_ != nullptr)
        zoomIndicator_->currentType(lensType);
}

void VideoPlayerVC::ZoomIndicatorViewDidSeledtedIndex(int index, bool) {
    auto manager = ZQConnectionManager::shareInstance();
    if (!manager)
        return;
    if (index == 1) {
        manager->SwitchToSFocus(playCameraID_);
    } else if (index == 2) {
        manager->SwitchToLFocus(playCameraID_);
    }
}

void VideoPlayerVC::resizeVideoViewHeight(int, int) {}
void VideoPlayerVC::videoShouldStopRender(bool) {}
void VideoPlayerVC::changeResolutionIsFHD(bool) {}
