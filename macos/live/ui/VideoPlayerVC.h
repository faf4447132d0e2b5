#pragma once
// The one video player of the program, with the status overlay over it. Its surface is built
// when it is first shown or used, by the mode its creator set:
//  - live (isPrivateStream, also quad tiles): a camera's stream played by the live layer
//    (`LivePlay`, which owns the feed and the pipeline) into the player's sink, its pictures
//    shown as NV12 on an OpenGL view, with the lens indicator for two-lens cameras;
//  - clip: media from http or https addresses through libVLC, its pictures drawn by a plain
//    widget (VLCVideoView).
//    In alert mode (the alerts pane's player) a stop offers the "replay" control at once; any
//    other clip player replays a clip that stops by itself up to three times before it offers
//    a retry. The end of a clip counts as a stop for the replay and retry rules. Addresses of
//    any other scheme are refused with a log line and nothing is played.
//
// The host calls everything on the main thread; libVLC's events, live pictures and the live
// delegate events arrive there too (VideoPlayerEventVideoStart is posted to the main queue).

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "macos/live/ui/ZoomIndicatorView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/VLCMediaPlayer.h"
#include "platform/ui/VLCVideoView.h"

class LivePlay;
class LivePlayerCore;
class LiveVideoView;
class TQHandleAVData;
class ZQIndicatorView;

// The player's events; a host overrides those it wants.
class VideoPlayerDelegate {
  public:
    virtual ~VideoPlayerDelegate() = default;
    virtual void VideoPlayerEventMouseIn() {}
    virtual void VideoPlayerEventMouseOut() {}
    virtual void VideoPlayerEventVideoStart() {}
    virtual void VideoPlayerEventRetryAction() {}
    virtual void VideoPlayerEventVideoStoped() {}
    // A recording that could not get a single picture was given up (on the main queue).
    virtual void VideoPlayerEventRecordFailed() {}
};

class VideoPlayerVC : public QWidget, public ZoomIndicatorViewDelegate {
    Q_OBJECT
  public:
    // Posted with the snapshot picture (a QImage) as the object.
    static constexpr const char* kShowSnapAnimationNotificationName =
        "kShowSnapAnimationNotificationName";

    explicit VideoPlayerVC(QWidget* parent = nullptr);
    ~VideoPlayerVC() override;

    // The mode, set by the creator before the player is used and kept for its whole life:
    // the home window's live player sets isPrivateStream, a quad tile sets isQuadPlayer and
    // isPrivateStream (quad mode starts no sound by itself), the alerts pane sets isAlertPlayer.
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
    // Sound of the live stream. playAudioWithCameraId does nothing in quad mode (the start and a
    // wake answer call it); playAudio, the host's request while playing, plays in every mode.
    void playAudioWithCameraId(const std::string& cameraId);
    void playAudio();
    void stopAudio();
    bool isPlayerAudioPlaying() const;
    // Local recording into `path`; false (and nothing recording) when it cannot start.
    bool beginRecord(const std::string& path);
    // False when the recording stopped held no picture (it left no file).
    bool stopVideoRecording();
    bool isVideoRecording() const;
    // Stores the camera's preview picture.
    void saveVideoPreview();
    // Adds the lens indicator one second later when the camera has two lenses.
    void addNeededUI();
    // Sign-out: stops the stream and its sound, finishes a recording, removes the player's
    // callbacks from the connection manager; the next start registers them again.
    void resetPlayerStatus();
    // The key under which the player's callbacks are registered with the connection manager
    // (for `removeDataCallBack`); none in clip mode.
    std::shared_ptr<void> callbackOwner() const;
    bool currentCamIsBatteryDevice() const;
    // The pipeline of the player's live play, made on the first call.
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
    // The lens indicator's choice: 1 switches the camera to the wide lens, 2 to the long one.
    void ZoomIndicatorViewDidSeledtedIndex(int index, bool isManualTap) override;

    // ---- Clip mode, and both (live when a camera is being played) ----
    void playWithUrl(const std::string& url);
    void replayCurrentURL();
    void playWithLocalPath(const std::string& path);
    void PlayerStop();
    void alertPlayerReset();
    void Disable();
    void PlayerPause();
    bool isPlaying() const;
    // Live: takes the shown picture away (the player's background shows) until the next picture
    // arrives, so that a camera being selected never shows the one before.
    void clearPicture();
    // Writes the current picture into `path` (0 x 0: the picture's own size); the picture is
    // posted when libVLC reports the file.
    void saveSnnapShotPath(const std::string& path, unsigned width, unsigned height);
    void PlayerSaveScreenShot(const std::string& path);
    void PlayerSetMute(bool mute);
    void updateTrackingArea(QRect rect);

    // The libVLC player (a live player has no clip surface: asking makes an idle one).
    VLCMediaPlayer& player();
    ZQIndicatorView* StatusView() const { return statusView_; }
    // The clip's picture (none in a live player).
    VLCVideoView* videoView() const { return videoView_; }

    // State, for the hosts and tests.
    bool isplaying() const;
    bool playerDisable() const { return playerDisable_; }
    bool showNoRetry() const { return showNoRetry_; }
    std::int64_t retryCount() const { return retryCount_; }
    bool forceStop() const { return forceStop_; }
    const std::string& currentPlayUrl() const { return currentPlayUrl_; }

    static const std::vector<std::string>& mediaOptions();
    // libVLC instance options added for players made from now on: tests without a sound
    // device ask for silence ("--no-audio"), since a missing device stalls the clip's clock;
    // the demo adds its test CA's folder ("--gnutls-dir-trust=DIR").
    static void setExtraInstanceOptions(std::vector<std::string> options);

    // Live: the picture sink the other threads reach (none in clip mode) and the picture view.
    LivePlayerCore* liveCore() const { return live_.get(); }
    LiveVideoView* liveView() const { return liveView_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    // What the picture sink tells the player, on the main thread.
    class LiveEvents;
    // Sound on: the audio start command and the pipeline's sound.
    void startLiveAudio(const std::string& cameraId);
    // Builds the surface of the mode once ("view load").
    void ensureSurface();
    void buildClipSurface();
    void buildLiveSurface();
    void tearDownLive();
    static std::unique_ptr<VLCMediaPlayer> makeClipPlayer();
    void livePlayerStop();
    // Sends the stop commands and stops the pipeline, whatever the playing flag says.
    void stopLiveStream(const std::string& cameraId);
    void livePlayerPause();
    void liveSnapshot(const std::string& folder);
    // The libVLC player of a clip player; none in a live one.
    VLCMediaPlayer* clip();
    bool liveBranch() const { return !playCameraID_.empty(); }
    LivePlayerCore& core();
    // The live layer's play of the camera, made with the sink.
    LivePlay& livePlay();
    void addCallBackProcessData();
    void removeCallBacks();
    void firstFrameShown();
    void displayPixelBuffer();
    // The camera's video gives no picture (shown: status 4 with "play_no_picture", whose retry
    // starts the stream again), or pictures came back (the status goes, if it is still ours).
    void showNoPicture(bool shown);
    void saveSnap();
    void addZoomIndicatorView();
    void getCurrentDualLensConfig();
    void loadCurrentLensParam(int lensType);
    void layoutZoomIndicator();
    void onState(VLCMediaPlayerState state);
    void onTimeChanged();
    void onSnapshot(const std::string& file);
    // Loads the picture file and posts it (any thread).
    static void postSnapshotPicture(const std::string& file);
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
    std::string cameraID_;
    std::string playCameraID_;
    ZoomIndicatorView* zoomIndicator_ = nullptr;
    std::shared_ptr<LivePlayerCore> live_;
    std::shared_ptr<LivePlay> play_;
    LiveVideoView* liveView_ = nullptr;
    bool surfaceBuilt_ = false;
    // A live start was sent and no stop since.
    bool streamRequested_ = false;
    // The overlay shows the "no picture" status.
    bool noPictureShown_ = false;
    platform::ObserverToken lensToken_;
    VideoPlayerDelegate* delegate_ = nullptr;
    QWidget* playView_ = nullptr;
    VLCVideoView* videoView_ = nullptr;
    ZQIndicatorView* statusView_ = nullptr;
    std::unique_ptr<VLCMediaPlayer> player_;
    bool isplaying_ = false;
    // The live view is hidden by clearPicture until the next picture.
    bool pictureCleared_ = false;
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
