/*
 * Connects a quad tile's two interfaces to the program's live player and camera services. The
 * player side forwards each call to one widget, which the tile's play area may own and destroy
 * first, so calls after that do nothing. The camera side keeps no state: it fetches the shared
 * service on each call and, where that can be null, gives a fixed answer or drops the request. A
 * tile gets both through the makeDefault functions at the end.
 */
#include "macos/quad/QuadTileLinks.h"

#include <QPointer>

#include "macos/facade/PlayViewDataManager.h"
#include "macos/kit/MLHudAlert.h"
#include "macos/live/CameraDataBridge.h"
#include "macos/live/CameraStatusManager.h"
#include "macos/live/ZQConnectionManager.h"
#include "macos/live/ui/VideoPlayerVC.h"
#include "macos/live/ui/ZQIndicatorView.h"
#include "macos/registry/DevicesManager.h"

namespace {

// Forwards to one VideoPlayerVC whose ownership moves: it starts without a parent and belongs to
// this object until the tile gives it one.
class VideoPlayerTilePlayer final : public QuadTilePlayer {
  public:
    VideoPlayerTilePlayer() {
        player_ = new VideoPlayerVC();
        player_->setIsQuadPlayer(true);
        player_->setIsPrivateStream(true);
    }
    // The view belongs to the tile's play area once the tile has put it there; a player never
    // put anywhere is ours to delete.
    ~VideoPlayerTilePlayer() override {
        if (player_ && !player_->parent())
            delete player_.data();
    }

    // Null once the widget has been destroyed.
    QWidget* view() override { return player_; }
    void setDelegate(VideoPlayerDelegate* delegate) override {
        if (player_)
            player_->setDelegate(delegate);
    }
    bool isPlaying() const override { return player_ && player_->isPlaying(); }
    void PlayerStop() override {
        if (player_)
            player_->PlayerStop();
    }
    void reSetPlayParam() override {
        if (player_)
            player_->reSetPlayParam();
    }
    void playVideoWithCameraId(const std::string& cameraId) override {
        if (player_)
            player_->playVideoWithCameraId(cameraId);
    }
    void playAudio() override {
        if (player_)
            player_->playAudio();
    }
    void stopAudio() override {
        if (player_)
            player_->stopAudio();
    }
    void updateTrackingArea(QRect rect) override {
        if (player_)
            player_->updateTrackingArea(rect);
    }
    void resizeVideoViewHeight(int width, int height) override {
        // The player's operation takes the width first, whatever its parameter names say.
        if (player_)
            player_->resizeVideoViewHeight(width, height);
    }
    void videoShouldStopRender(bool stop) override {
        if (player_)
            player_->videoShouldStopRender(stop);
    }
    // The overlay is checked separately from the player; without one the status is dropped, not
    // kept for later.
    void showStatus(std::int32_t status, const std::string& msg) override {
        if (player_ && player_->StatusView())
            player_->StatusView()->showStatus(status, msg);
    }
    // The callback is handed straight to the overlay and not stored here, so a call made while
    // there is no overlay has no effect later.
    void setStatusRetry(std::function<void()> retry) override {
        if (player_ && player_->StatusView())
            player_->StatusView()->setBtnPressed(std::move(retry));
    }

  private:
    // Becomes null by itself when the play area deletes the widget. This is what makes the null
    // tests above work and keeps the destructor from deleting it twice.
    QPointer<VideoPlayerVC> player_;
};

// Holds no members, so separate instances answer alike and one may be shared by several tiles.
class ProgramTileCameras final : public QuadTileCameras {
  public:
    std::string displayName(const std::string& did) override {
        // The camera list's name: the alias, else the id.
        auto registry = DevicesManager::sharedInstance();
        // A missing registry, a missing record and an empty alias all end in the same fallback, so
        // the result is empty only for an empty id.
        auto info = registry ? registry->cameraInfomation(did) : nullptr;
        const std::string alias = info ? info->devAliasName().value_or("") : std::string();
        return alias.empty() ? did : alias;
    }
    // True only for a known camera that is shared and whose share is no longer valid. An unknown
    // camera, or one without a connection device, counts as not withdrawn.
    bool shareWithdrawn(const std::string& did) override {
        auto registry = DevicesManager::sharedInstance();
        if (!registry)
            return false;
        auto info = registry->cameraInfomation(did);
        auto link = info ? info->conDevice() : nullptr;
        return link && link->isShareDevice() && !link->isShareVaild();
    }
    // Without the facade the answer is 0, the same as for a record that is not loaded.
    std::int64_t cameraStatusIsOK(const std::string& did) override {
        auto f = PlayViewDataManager::sharedInstance();
        return f && f->cameraStatusIsOK(did) ? 1 : 0;
    }
    // Differs from the next method only in its capital C, but the two use different scales: here 8
    // means hibernating, there 4 means upgrading. Both give 1 without the facade, the value for a
    // missing record.
    std::int64_t CameraIsOnline(const std::string& did) override {
        auto f = PlayViewDataManager::sharedInstance();
        return f ? f->CameraIsOnline(did) : 1;
    }
    std::int64_t cameraIsOnline(const std::string& did) override {
        auto f = PlayViewDataManager::sharedInstance();
        return f ? f->cameraIsOnline(did) : 1;
    }
    std::optional<std::string> getDefaultCameraReslutionNum(const std::string& did) override {
        auto f = PlayViewDataManager::sharedInstance();
        return f ? f->getDefaultCameraReslutionNum(did) : std::nullopt;
    }
    std::optional<std::string> cameraIsSupportPtz(const std::string& did) override {
        auto f = PlayViewDataManager::sharedInstance();
        return f ? f->cameraIsSupportPtz(did) : std::nullopt;
    }
    bool isBatteryCamera(const std::string& did) override {
        // Both ends count: types 3 and 6 are battery cameras, 2 and 7 are not.
        const int type = CameraDataBridge::CameraType(did);
        return type >= 3 && type <= 6;
    }
    std::optional<std::string> readResolutionWithDid(const std::string& did) override {
        return CameraStatusManager::shareInstance().readResolutionWithDid(did);
    }
    // Quality comes first here, while changeResolution takes the id first. Both are strings, so
    // the compiler does not notice a swap.
    void updateResolution(const std::string& quality, const std::string& did) override {
        CameraStatusManager::shareInstance().updateResolution(quality, did);
    }
    std::optional<CameraConnectionModel> modelFoeCameraID(const std::string& did) override {
        auto manager = ZQConnectionManager::shareInstance();
        return manager ? manager->modelFoeCameraID(did) : std::nullopt;
    }
    void disConnect(const std::string& did) override {
        if (auto manager = ZQConnectionManager::shareInstance())
            manager->disConnectRecord(did);
    }
    void connect(const std::string& did) override {
        if (auto manager = ZQConnectionManager::shareInstance())
            manager->connectWithCameraID(did);
    }
    void wakeAndConnect(const std::string& did) override {
        auto manager = ZQConnectionManager::shareInstance();
        if (!manager)
            return;
        // Of the battery types 3 to 6, only 4 and 5 take the wake-up path. Types 3 and 6, and any
        // other type passed in, get the same request as connect().
        const int type = CameraDataBridge::CameraType(did);
        if (type == 4 || type == 5) {
            // Cameras that sleep on their own: a cloud wake-up first, then the connection.
            manager->batterySingleBeginConnect(did);
        } else {
            // Battery cameras behind a base station: connecting reaches them through it.
            manager->connectWithCameraID(did);
        }
    }
    void changeResolution(const std::string& did, const std::string& quality) override {
        if (auto manager = ZQConnectionManager::shareInstance())
            manager->changeResolution(did, quality);
    }
    void showHud(QWidget* window, const std::string& message) override {
        MLHudAlert::alertWithWindow(window, 5, message);
    }
};

}  // namespace

// Each call makes a new player with its own widget, so two tiles never share one.
std::unique_ptr<QuadTilePlayer> QuadTilePlayer::makeDefault() {
    return std::make_unique<VideoPlayerTilePlayer>();
}

std::shared_ptr<QuadTileCameras> QuadTileCameras::makeDefault() {
    return std::make_shared<ProgramTileCameras>();
}
