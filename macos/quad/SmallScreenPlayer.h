#pragma once
// One of the quad page's four tiles: a small live player in quad mode framed by a top bar
// (name, detail button, status badge), a bottom bar (play/stop, sound, remove, resolution), a
// pan-tilt pad over the video while the pointer is over a pan-tilt camera that plays, the
// relay countdown (a stream through a relay stops 600 s after its first frame unless the user
// continues it) and a white add-camera panel over the tile while it has no camera.
//
// The tile starts a stream only for a camera whose device record is loaded, which is online
// and whose connection is up. It never connects a camera itself, with one exception: a battery
// camera sleeps until it is woken, so the tile wakes and connects it when it starts and plays
// it once the connection is up. The badge follows the connection manager's notices for the
// tile's camera. The user's requests (add a camera, remove this one, open its single view,
// switch its sound) go to the page through four callbacks. Main thread only; the player's
// first-frame report and the connection notices are moved onto the main queue.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "macos/live/ui/VideoPlayerVC.h"
#include "macos/quad/QuadTileLinks.h"
#include "platform/foundation/NotificationCenter.h"

class CameraStatusView;
class CountDownInstance;
class CountDownView;
class PtzControlView;
class QLabel;
class ZQButton;
class ZQResolutionView;

class SmallScreenPlayer : public QWidget, public VideoPlayerDelegate {
    Q_OBJECT
  public:
    static constexpr const char* kQuadScreenPlayerShouldStopRender =
        "kQuadScreenPlayerShouldStopRender";
    static constexpr std::int64_t kRelaySeconds = 600;
    static constexpr std::int64_t kCountDownShownFrom = 20;
    static constexpr int kTopHeight = 32;
    static constexpr int kBottomHeight = 40;

    // A tile on the program's own player and camera services.
    explicit SmallScreenPlayer(QWidget* parent = nullptr);
    // A tile on the given player and services; with `cameraID` the tile starts that camera.
    SmallScreenPlayer(std::unique_ptr<QuadTilePlayer> player,
                      std::shared_ptr<QuadTileCameras> cameras, QWidget* parent = nullptr,
                      std::optional<std::string> cameraID = std::nullopt);
    ~SmallScreenPlayer() override;

    void setAddCamera(std::function<void()> block) { addCamera_ = std::move(block); }
    void setDeleCamera(std::function<void(const std::string&)> block) {
        deleCamera_ = std::move(block);
    }
    void setCameraDetail(std::function<void(const std::string&)> block) {
        cameraDetail_ = std::move(block);
    }
    void setAudioAction(std::function<void(const std::string&)> block) {
        audioAction_ = std::move(block);
    }

    // Shows and plays a camera; the camera it already plays goes on untouched.
    void playWithCameraID(const std::string& cameraID);
    // Stops the stream and empties the tile.
    void resetPlayer();
    void showAddCameraBtn();
    void hideAddCameraBtn();
    const std::optional<std::string>& currentCameraID() const { return cameraID_; }
    bool isVideoAudioPlaying() const { return isAudioPlaying_; }
    void playAudio();
    void mute();
    // Re-fits the video to the play area (the size itself is not used).
    void updatePlayerLayout(QSize size);
    void isFullscreenModel(bool fullscreen);

    // The controls' actions (the buttons run them; tests call them too).
    void playBtnPressed();
    void audioBtnPressed();
    void deleBtnPressed();
    void detailBtnPressed();
    void addBtnPressed();
    void cameraRetryAction();
    void countAction();
    void didChangeResolution(const std::string& quality);
    void shouldStopRender(const std::any& object);

    // VideoPlayerDelegate.
    void VideoPlayerEventVideoStart() override;
    void VideoPlayerEventVideoStoped() override;
    void VideoPlayerEventRetryAction() override;
    void VideoPlayerEventMouseIn() override;
    void VideoPlayerEventMouseOut() override;

    // What the tile shows, for the page and tests.
    bool isFullscreen() const { return isFullscreen_; }
    QuadTilePlayer& player() const { return *player_; }
    QWidget* topView() const { return topView_; }
    QWidget* bottomView() const { return bottomView_; }
    QWidget* playHolderView() const { return playHolderView_; }
    QLabel* deviceNameLabel() const { return deviceNameLabel_; }
    CameraStatusView* statusView() const { return statusView_; }
    ZQButton* playBtn() const { return playBtn_; }
    ZQButton* audioBtn() const { return audioBtn_; }
    ZQButton* deleBtn() const { return deleBtn_; }
    ZQButton* detailBtn() const { return detailBtn_; }
    QWidget* addCameraView() const { return addCameraView_; }
    const std::vector<QWidget*>& addArray() const { return addArray_; }
    // None before its first use.
    CountDownView* countDown() const { return countDown_; }
    ZQResolutionView* resolutionView() const { return resolutionView_; }
    PtzControlView* ptzView() const { return ptzView_; }
    // The image names the play/stop and sound buttons show now.
    const std::string& playIcon() const { return playIcon_; }
    const std::string& audioIcon() const { return audioIcon_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void configView();
    void setupPlayer();
    void configAddCameraView();
    void layoutTile();
    void layoutPlayArea();
    void updateStatusView();
    void beginPlayLiveStream();
    // `reconnect`: a retry, which asks for a new connection when the camera has none.
    void beginPlayLiveStreamReconnecting(bool reconnect);
    // The countdown overlay's message as seconds; 0 when it holds no number.
    std::int64_t countLeft() const;
    void beginCountDown();
    void stopCountDown();
    void playBtnStatus();
    void pauseBtnStatus();
    void setAudioIcon(const char* name);
    // The sound flag and both icons as after a stop.
    void resetSoundAndIcons();
    void stopPlayer();
    CountDownView& countDownView();
    void connectionNotice(const std::string& did);
    bool countDownShown() const;

    std::unique_ptr<QuadTilePlayer> player_;
    std::shared_ptr<QuadTileCameras> cameras_;
    std::optional<std::string> cameraID_;
    bool isAudioPlaying_ = false;
    bool isFullscreen_ = false;
    // A battery camera this tile woke: its stream starts when its connection comes up.
    bool startWhenConnected_ = false;
    bool fitted_ = false;
    // The resolution selector has been loaded with a camera: shown with the bars from then on.
    bool resolutionShown_ = false;

    QWidget* topView_ = nullptr;
    QWidget* bottomView_ = nullptr;
    QWidget* playHolderView_ = nullptr;
    QLabel* deviceNameLabel_ = nullptr;
    CameraStatusView* statusView_ = nullptr;
    ZQButton* detailBtn_ = nullptr;
    ZQButton* playBtn_ = nullptr;
    ZQButton* audioBtn_ = nullptr;
    ZQButton* deleBtn_ = nullptr;
    QWidget* addCameraView_ = nullptr;
    std::vector<QWidget*> addArray_;
    CountDownView* countDown_ = nullptr;
    std::shared_ptr<CountDownInstance> countTimer_;
    ZQResolutionView* resolutionView_ = nullptr;
    PtzControlView* ptzView_ = nullptr;
    std::string playIcon_;
    std::string audioIcon_;

    std::function<void()> addCamera_;
    std::function<void(const std::string&)> deleCamera_;
    std::function<void(const std::string&)> cameraDetail_;
    std::function<void(const std::string&)> audioAction_;

    std::vector<platform::ObserverToken> tokens_;
};
