#pragma once
// What a quad tile uses of the layers below it, as two small interfaces: its live player and
// the camera questions and connection requests it asks. A tile made without them uses the
// program's own (`VideoPlayerVC` in quad mode; the facade, the registry, the resolution store
// and the connection manager); tests hand a tile recording stand-ins instead.

#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;
class VideoPlayerDelegate;
struct CameraConnectionModel;

// The live player of one tile.
class QuadTilePlayer {
  public:
    virtual ~QuadTilePlayer() = default;

    // The player's view; the tile puts it into its play area.
    virtual QWidget* view() = 0;
    virtual void setDelegate(VideoPlayerDelegate* delegate) = 0;
    virtual bool isPlaying() const = 0;
    virtual void PlayerStop() = 0;
    virtual void reSetPlayParam() = 0;
    virtual void playVideoWithCameraId(const std::string& cameraId) = 0;
    virtual void playAudio() = 0;
    virtual void stopAudio() = 0;
    virtual void updateTrackingArea(QRect rect) = 0;
    virtual void resizeVideoViewHeight(int width, int height) = 0;
    virtual void videoShouldStopRender(bool stop) = 0;
    // The player's status overlay: 1 or 2 the loading animation, 4 the retry control.
    virtual void showStatus(std::int32_t status, const std::string& msg) = 0;
    virtual void setStatusRetry(std::function<void()> retry) = 0;

    // A quad-mode `VideoPlayerVC` (quad player, private stream).
    static std::unique_ptr<QuadTilePlayer> makeDefault();
};

// What a tile asks about its camera, and the connection requests it makes.
class QuadTileCameras {
  public:
    virtual ~QuadTileCameras() = default;

    // The registry's display name; empty when there is none.
    virtual std::string displayName(const std::string& did) = 0;
    // Shared with this account and the share withdrawn.
    virtual bool shareWithdrawn(const std::string& did) = 0;
    // 1 when the device record is loaded.
    virtual std::int64_t cameraStatusIsOK(const std::string& did) = 0;
    // The online state (2 online, 8 hibernating; 1 without a record).
    virtual std::int64_t CameraIsOnline(const std::string& did) = 0;
    // The cloud status (1 offline, 2 online, 4 upgrading; 1 without a record).
    virtual std::int64_t cameraIsOnline(const std::string& did) = 0;
    virtual std::optional<std::string> getDefaultCameraReslutionNum(const std::string& did) = 0;
    virtual std::optional<std::string> cameraIsSupportPtz(const std::string& did) = 0;
    // Kinds 3 to 6: the camera sleeps until it is woken.
    virtual bool isBatteryCamera(const std::string& did) = 0;

    virtual std::optional<std::string> readResolutionWithDid(const std::string& did) = 0;
    virtual void updateResolution(const std::string& quality, const std::string& did) = 0;

    virtual std::optional<CameraConnectionModel> modelFoeCameraID(const std::string& did) = 0;
    // The connection record's `disConnect`: idle, its local-network probe reset.
    virtual void disConnect(const std::string& did) = 0;
    // An explicit new connection (the record's back-off starts again).
    virtual void connect(const std::string& did) = 0;
    // Wakes a sleeping battery camera and connects it.
    virtual void wakeAndConnect(const std::string& did) = 0;
    virtual void changeResolution(const std::string& did, const std::string& quality) = 0;

    // The interface kit's message window over `window`.
    virtual void showHud(QWidget* window, const std::string& message) = 0;

    static std::shared_ptr<QuadTileCameras> makeDefault();
};
