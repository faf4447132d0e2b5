#pragma once
// The clip player: a view that plays media from http or https addresses through libVLC, drawn
// into a native child window, with the status overlay over it. In alert mode (the alerts
// pane's player) a stop offers the "replay" control at once; any other clip player replays a
// clip that stops by itself up to three times before it offers a retry.
//
// Everything runs on the main thread; libVLC's events arrive there. The end of a clip counts
// as a stop for the replay and retry rules. Addresses of any other scheme are refused with a
// log line and nothing is played.

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/VLCMediaPlayer.h"

class TQHandleAVData;
class ZQIndicatorView;
class ZoomIndicatorView;

// The player's events; a host overrides those it wants.
class VideoPlayerDelegate {
  public:
    virtual ~VideoPlayerDelegate() = default;
    virtual void VideoPlayerEventMouseIn() {}
    virtual void VideoPlayerEventMouseOut() {}
    virtual void VideoPlayerEventVideoStart() {}
    virtual void VideoPlayerEventRetryAction() {}
    virtual void VideoPlayerEventVideoStoped() {}
};

class VideoPlayerVC : public QWidget {
    Q_OBJECT
  public:
    // Posted with the snapshot picture (a QImage) as the object.
    static constexpr const char* kShowSnapAnimationNotificationName =
        "kShowSnapAnimationNotificationName";

    explicit VideoPlayerVC(QWidget* parent = nullptr);
    ~VideoPlayerVC() override;

    // The mode, set by the creator before the player is used and kept for its whole life:
    // the home window's live player sets isPrivateStream, a quad tile sets isQuadPlayer and
    // isPrivateStream (quad mode never plays sound), the alerts pane sets isAlertPlayer.
    // isPrivateStream alone decides the surface: live pictures, or clips through libVLC.
    void setIsAlertPlayer(bool value) { isAlertPlayer_ = value; }
    bool isAlertPlayer() const { return isAlertPlayer_; }
    void setIsPrivateStream(bool value) { isPrivateStream_ = value; }
    bool isPrivateStream() const { return isPrivateStream_; }
    void setIsQuadPlayer(bool value) { isQuadPlayer_ = value; }
    bool isQuadPlayer() const { return isQuadPlayer_; }
    // The delegate must outlive the player or be cleared first.
    void setDelegate(VideoPlayerDelegate* delegate) { delegate_ = delegate; }

    // ---- Live modes ----
    // Starts the camera's live stream through the connection manager and shows its pictures.
    void playVideoWithCameraId(const std::string& cameraId);
    // Stops that camera's live stream.
    void stopVideoWithCameraID(const std::string& cameraId);
    // Clears the playing flag, then stops.
    void reSetPlayParam();
    void initParam();
    // Sound of the live stream (nothing in quad mode).
    void playAudioWithCameraId(const std::string& cameraId);
    void playAudio();
    void stopAudio();
    bool isPlayerAudioPlaying() const { return isAudioPlaying_; }
    // Local recording into `path`; false (and nothing recording) when it cannot start.
    bool beginRecord(const std::string& path);
    void stopVideoRecording();
    bool isVideoRecording() const;
    // Stores the camera's preview picture.
    void saveVideoPreview();
    // Adds the lens indicator one second later when the camera has two lenses.
    void addNeededUI();
    // The next start registers the player's callbacks with the connection manager again.
    void resetPlayerStatus();
    bool currentCamIsBatteryDevice() const;
    // The player's pipeline, made on the first call.
    TQHandleAVData& handleAVController();
    // Accepted without effect.
    void resizeVideoViewHeight(int height, int width);
    void videoShouldStopRender(bool stop);
    void changeResolutionIsFHD(bool fhd);
    // The application's current camera when the host started the live view; never read by the
    // player itself.
    void setCameraID(const std::string& id) { cameraID_ = id; }
    const std::string& cameraID() const { return cameraID_; }
    // The camera being played live; empty in clip mode.
    const std::string& playCameraID() const { return playCameraID_; }
    ZoomIndicatorView* zoomIndicator() const { return zoomIndicator_; }

    // ---- Clip mode, and both (live when a camera is being played) ----
    void playWithUrl(const std::string& url);
    void replayCurrentURL();
    void playWithLocalPath(const std::string& path);
    void PlayerStop();
    void alertPlayerReset();
    void Disable();
    void PlayerPause();
    bool isPlaying() const;
    // Writes the current picture into `path` (0 x 0: the picture's own size); the picture is
    // posted when libVLC reports the file.
    void saveSnnapShotPath(const std::string& path, unsigned width, unsigned height);
    void PlayerSaveScreenShot(const std::string& path);
    void PlayerSetMute(bool mute);
    void updateTrackingArea(QRect rect);

    VLCMediaPlayer& player() { return *player_; }
    ZQIndicatorView* StatusView() const { return statusView_; }
    QWidget* videoView() const { return videoView_; }

    // State, for the hosts and tests.
    bool isplaying() const { return isplaying_; }
    bool playerDisable() const { return playerDisable_; }
    bool showNoRetry() const { return showNoRetry_; }
    std::int64_t retryCount() const { return retryCount_; }
    bool forceStop() const { return forceStop_; }
    const std::string& currentPlayUrl() const { return currentPlayUrl_; }

    static const std::vector<std::string>& mediaOptions();
    // libVLC instance options added for players made from now on. Tests under Xvfb without a
    // sound device use them: the plain X11 video output ("--gl=none", "--gles2=none"; setting
    // the window resets libVLC's own output choice) and silent audio ("--aout=dummy"), since a
    // missing device or a software OpenGL stalls the clip's clock.
    static void setExtraInstanceOptions(std::vector<std::string> options);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void onState(VLCMediaPlayerState state);
    void onTimeChanged();
    void onSnapshot(const std::string& file);
    void stopped();
    void replay();
    void commonRetryAction();
    void showHUD();
    void hideHUD();
    void trackMouse(QPoint position);
    void layoutViews();

    bool isAlertPlayer_ = false;
    bool isPrivateStream_ = false;
    bool isQuadPlayer_ = false;
    bool isAudioPlaying_ = false;
    std::string cameraID_;
    std::string playCameraID_;
    ZoomIndicatorView* zoomIndicator_ = nullptr;
    std::unique_ptr<TQHandleAVData> handleAV_;
    VideoPlayerDelegate* delegate_ = nullptr;
    QWidget* playView_ = nullptr;
    QWidget* videoView_ = nullptr;
    ZQIndicatorView* statusView_ = nullptr;
    std::unique_ptr<VLCMediaPlayer> player_;
    bool isplaying_ = false;
    bool playerDisable_ = false;
    bool showNoRetry_ = false;
    std::int64_t retryCount_ = 0;
    bool forceStop_ = false;
    std::string currentPlayUrl_;
    // The last state libVLC reported: it reports the end of a clip and then a stop, and a stop
    // of an idle player too; only the first of such a run counts.
    VLCMediaPlayerState lastState_ = VLCMediaPlayerState::stopped;
    QRect trackingArea_;
    bool mouseInside_ = false;
};
