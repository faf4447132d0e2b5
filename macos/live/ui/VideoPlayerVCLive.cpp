// The live modes of the player: the camera's stream through the connection manager, its
// pictures and sound through the player's own pipeline.
#include "macos/live/ui/VideoPlayerVC.h"

#include "macos/live/TQHandleAVData.h"

void VideoPlayerVC::playVideoWithCameraId(const std::string& cameraId) {
    playCameraID_ = cameraId;
    isplaying_ = false;
}

void VideoPlayerVC::stopVideoWithCameraID(const std::string& cameraId) {
    if (cameraId == playCameraID_) isplaying_ = false;
}

void VideoPlayerVC::reSetPlayParam() {
    isplaying_ = false;
    PlayerStop();
}

void VideoPlayerVC::initParam() { isplaying_ = false; }

void VideoPlayerVC::playAudioWithCameraId(const std::string& cameraId) {
    if (isQuadPlayer_) return;
    (void)cameraId;
    isAudioPlaying_ = true;
}

void VideoPlayerVC::playAudio() {
    if (isplaying_) playAudioWithCameraId(playCameraID_);
}

void VideoPlayerVC::stopAudio() { isAudioPlaying_ = false; }

bool VideoPlayerVC::beginRecord(const std::string& path) {
    return handleAVController().startLocalRecord(path) >= 0;
}

void VideoPlayerVC::stopVideoRecording() { handleAVController().stopLocalRecord(); }

bool VideoPlayerVC::isVideoRecording() const { return handleAV_ && handleAV_->isRecording(); }

void VideoPlayerVC::saveVideoPreview() { handleAVController().saveLivePreView(); }

void VideoPlayerVC::addNeededUI() {}

void VideoPlayerVC::resetPlayerStatus() {}

bool VideoPlayerVC::currentCamIsBatteryDevice() const { return false; }

TQHandleAVData& VideoPlayerVC::handleAVController() {
    if (!handleAV_) handleAV_ = std::make_unique<TQHandleAVData>(playCameraID_);
    return *handleAV_;
}

void VideoPlayerVC::resizeVideoViewHeight(int, int) {}
void VideoPlayerVC::videoShouldStopRender(bool) {}
void VideoPlayerVC::changeResolutionIsFHD(bool) {}
