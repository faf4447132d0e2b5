#pragma once
// The home window's live player as the window drives it: the player's own operations, one for
// one, behind an interface so that the window can be exercised with a recording stand-in. The
// program's player is VideoPlayerVC in private-stream mode (makeVideoPlayerHomePlayer).

#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class VideoPlayerDelegate;
class ZQIndicatorView;

class HomePlayer {
  public:
    virtual ~HomePlayer() = default;

    // The player's view, placed by the window in its player area.
    virtual QWidget* view() = 0;
    virtual void setDelegate(VideoPlayerDelegate* delegate) = 0;
    virtual ZQIndicatorView* StatusView() = 0;

    virtual bool isPlaying() const = 0;
    virtual void reSetPlayParam() = 0;
    virtual void playVideoWithCameraId(const std::string& cameraId) = 0;
    virtual void addNeededUI() = 0;
    virtual void PlayerStop() = 0;
    // The shown picture goes until the next one arrives.
    virtual void clearPicture() = 0;
    virtual void PlayerPause() = 0;
    virtual void Disable() = 0;
    virtual void resetPlayerStatus() = 0;

    virtual bool isPlayerAudioPlaying() const = 0;
    virtual void playAudio() = 0;
    virtual void stopAudio() = 0;

    // False (and nothing recording) when the recording cannot start.
    virtual bool beginRecord(const std::string& path) = 0;
    // False when the recording stopped held no picture (it left no file).
    virtual bool stopVideoRecording() = 0;
    virtual bool isVideoRecording() const = 0;

    virtual void saveSnnapShotPath(const std::string& path, unsigned width, unsigned height) = 0;
    virtual void resizeVideoViewHeight(int height, int width) = 0;
    virtual void videoShouldStopRender(bool stop) = 0;
    virtual void updateTrackingArea(QRect rect) = 0;
};

using HomePlayerFactory = std::function<std::unique_ptr<HomePlayer>(QWidget* parent)>;

// The program's live player: a VideoPlayerVC switched to private-stream mode.
std::unique_ptr<HomePlayer> makeVideoPlayerHomePlayer(QWidget* parent);
