// The quad tab: the account's stored camera groups, the selected group, and the tiles that play
// its cameras. `QuadController` owns the list and decides which tiles are open;
// `QuadLiveController` drives one tile's player; `QuadAddController` is the group editor.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop/core/DeviceInfo.h"
#include "desktop/core/NimbrelP2p.h"
#include "desktop/core/Observable.h"
#include "desktop/core/QuadRecords.h"
#include "desktop/core/device_utils.h"
#include "desktop/ui/Controllers.h"
#include "desktop/ui/LiveCommon.h"
#include "desktop/ui/TabStatus.h"

namespace platform::dispatch {
class Timer;
}

namespace nimbrel {

// The tag a tile's controller is registered under: group name, "-", slot, "-", device id.
std::string quadTileTag(const std::string& groupName, int64_t slot, const std::string& deviceId);

// The stored groups of the signed-in account: nothing without an account name, without a
// stored value, or when the stored text is not a group object.
std::optional<QuadModel> readStoredQuads();
// Writes the whole object at once under the account's key.
void writeStoredQuads(const QuadModel& model);

class QuadController : public Controller, public TabStatusMixin {
  public:
    // The group list, in stored order; `listGeneration` changes at every replacement (even
    // with the same content), which runs the list watcher.
    const std::vector<QuadInfos>& groups() const { return groups_; }
    Observable<uint64_t> listGeneration{0};
    Observable<int> selectedIndex{-1};
    int shownIndex() const { return shownIndex_; }

    void onInit() override;
    void onClose() override;
    void loadQuadList();
    const QuadInfos* getCurrentQuadInfo() const;
    void select(int index) { selectedIndex.set(index); }
    void deleteGroup(int index, const std::string& name);
    void reset() override;

    // The camera a slot of the selected group shows, when its tile may open: the first entry
    // with that slot, whose camera is in the account's device list.
    std::optional<std::string> slotDevice(int slot) const;
    // The page draws a tile: registers its controller under its tag, once.
    class QuadLiveController* openTile(int slot);
    // Tags of the tiles open now.
    const std::set<std::string>& openTags() const { return openTags_; }

  private:
    void setGroups(std::vector<QuadInfos> groups);
    void onSelectionChanged(int index);
    void deInitQuadLive();
    void closeTile(const std::string& tag);

    std::vector<QuadInfos> groups_;
    int shownIndex_ = -1;
    std::set<std::string> openTags_;
    std::vector<int> watches_;
};

class QuadLiveController : public Controller, public DeviceStateListener {
  public:
    QuadLiveController(std::string groupName, std::vector<Quad> devices, int64_t slot,
                       std::string deviceId);
    ~QuadLiveController() override;

    const std::string groupName;
    const std::vector<Quad> devices;
    const int64_t slot;
    Observable<std::string> deviceId;
    Observable<bool> playing{false};
    Observable<bool> muted{true};
    Observable<int64_t> quality{1};
    Observable<int64_t> textureId{0};
    Observable<bool> loading{false};
    ViewingCountdown viewing;
    Observable<bool> noteShown{false};
    bool canPlay() const { return canPlay_; }
    // The tile's widget, deleted when the tile closes (it watches this controller's values).
    QPointer<QWidget> view;

    void onInit() override;
    void onClose() override;
    void play();
    void mute();
    void changeQuality(int64_t quality);
    void continuePlay();
    void stopCountdown();
    bool showStopTips() const;
    void avCallback(const std::optional<std::string>& deviceId, std::optional<int64_t> avType);
    void onStateChange(const std::string& deviceId, int64_t state) override;

  private:
    bool decideCanPlay() const;
    // After one second: a player, then the playing flag.
    void prepareLater();
    void onPlayingChanged(bool on);
    void onMutedChanged(bool on);
    // The wait for the first picture has an end: the tile goes idle until its camera connects.
    void giveUpWaiting();

    bool canPlay_ = false;
    bool closed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<platform::dispatch::Timer> prepareTimer_;
    NimbrelP2p::AvListener avListener_;
    FirstPictureWait pictureWait_;
};

// One camera the editor offers: its record and its slot (-1: not in the group).
struct QuadDeviceInfo {
    std::shared_ptr<DeviceInfo> info;
    int64_t slot = -1;
    bool operator==(const QuadDeviceInfo& other) const {
        return info == other.info && slot == other.slot;
    }
};

class QuadAddController : public Controller {
  public:
    static constexpr const char* kTag = "QuadAddController";

    explicit QuadAddController(std::optional<std::string> editedName);

    const std::optional<std::string> editedName;
    Observable<std::vector<QuadDeviceInfo>> choices;
    Observable<bool> done{false};
    Observable<std::string> name;

    void onInit() override;
    void initCameraList();
    void addCamera(const std::string& deviceId);
    // True when the group was written.
    bool createOrUpdateGroup();

  private:
    int nameWatch_ = 0;
};

}  // namespace nimbrel
