/*
 * Adapts VideoPlayerVC to the HomePlayer interface by passing calls on to one wrapped player. The
 * constructor makes that player as a child of the given widget and sets private-stream mode at
 * once, so the mode is in force before a caller can start a stream. Recording results go back
 * unchanged.
 */
#include "macos/home/HomePlayer.h"

#include "macos/live/ui/VideoPlayerVC.h"

namespace {

class VideoPlayerHomePlayer : public HomePlayer {
  public:
    explicit VideoPlayerHomePlayer(QWidget* parent) : player_(new VideoPlayerVC(parent)) {
        player_->setIsPrivateStream(true);
    }

    QWidget* view() override { return player_; }
    void setDelegate(VideoPlayerDelegate* delegate) override { player_->setDelegate(delegate); }
    ZQIndicatorView* StatusView() override { return player_->StatusView(); }
    bool isPlaying() const override { return player_->isPlaying(); }
    void reSetPlayParam() override { player_->reSetPlayParam(); }
    // Not a plain pass-through: the id is set on the player before playback starts, and both calls
    // must name the same camera.
    void playVideoWithCameraId(const std::string& id) override {
        player_->setCameraID(id);
        player_->playVideoWithCameraId(id);
    }
    void addNeededUI() override { player_->addNeededUI(); }
    void PlayerStop() override { player_->PlayerStop(); }
    void clearPicture() override { player_->clearPicture(); }
    void PlayerPause() override { player_->PlayerPause(); }
    void Disable() override { player_->Disable(); }
    void resetPlayerStatus() override { player_->resetPlayerStatus(); }
    bool isPlayerAudioPlaying() const override { return player_->isPlayerAudioPlaying(); }
    void playAudio() override { player_->playAudio(); }
    void stopAudio() override { player_->stopAudio(); }
    bool beginRecord(const std::string& path) override { return player_->beginRecord(path); }
    bool stopVideoRecording() override { return player_->stopVideoRecording(); }
    bool isVideoRecording() const override { return player_->isVideoRecording(); }
    void saveSnnapShotPath(const std::string& path, unsigned width, unsigned height) override {
        player_->saveSnnapShotPath(path, width, height);
    }
    // Height comes first here, while saveSnnapShotPath takes width first; both are plain integers,
    // so a swap would compile unnoticed.
    void resizeVideoViewHeight(int height, int width) override {
        player_->resizeVideoViewHeight(height, width);
    }
    void videoShouldStopRender(bool stop) override { player_->videoShouldStopRender(stop); }
    void updateTrackingArea(QRect rect) override { player_->updateTrackingArea(rect); }

  private:
    // Destroying the adapter leaves the player alive, and once the parent is gone this pointer
    // must not be used.
    VideoPlayerVC* player_;  // owned by its Qt parent
};

}  // namespace

std::unique_ptr<HomePlayer> makeVideoPlayerHomePlayer(QWidget* parent) {
    return std::make_unique<VideoPlayerHomePlayer>(parent);
}
