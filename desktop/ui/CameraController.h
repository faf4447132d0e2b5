// The camera tab's one controller: the account's camera list, the selection, and the live
// pane's state (which camera plays, its texture, the playing, recording and sound flags, the
// quality, the lens, the record clock and the ten-minute countdown). Flag watchers start and
// stop the stream through the native plugin; the connection manager reports states to it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop/core/DeviceInfo.h"
#include "desktop/core/NimbrelP2p.h"
#include "desktop/core/Observable.h"
#include "desktop/core/device_utils.h"
#include "desktop/ui/Controllers.h"
#include "desktop/ui/LiveCommon.h"
#include "desktop/ui/TabStatus.h"

namespace platform::dispatch {
class Timer;
}

namespace nimbrel {

class CameraController : public Controller, public TabStatusMixin, public DeviceStateListener {
  public:
    // Pan-tilt commands.
    static constexpr int64_t kPtzStop = 0, kPtzUp = 1, kPtzDown = 2, kPtzLeft = 3, kPtzRight = 4;
    // Message type of the plugin's lens reports.
    static constexpr int64_t kMsgLensReport = 279;

    // List state.
    Observable<std::vector<std::shared_ptr<DeviceInfo>>> cameraList;
    Observable<bool> listLoading{true};
    Observable<std::string> selectedId;
    Observable<bool> busy{false};
    // The live pane gave up waiting for the selected camera's first picture: it shows why and
    // offers to try again (a click on the row or on its button).
    Observable<bool> noAnswer{false};
    // Cameras the live pane gave up on, until they connect or are tried again: their rows say
    // so instead of a state that is no longer true.
    Observable<std::set<std::string>> unanswered;

    // Live state.
    Observable<int64_t> textureId{0};
    Observable<bool> playing{false};
    Observable<bool> recording{false};
    Observable<bool> muted{false};
    Observable<int64_t> quality{1};
    Observable<bool> hovering{false};
    Observable<bool> zoomLens{false};
    Observable<bool> dualLens{false};
    Observable<std::string> zoomLabel{"4"};
    Observable<std::string> recordClock{"00:00:00"};
    ViewingCountdown viewing;
    Observable<bool> noteShown{false};

    ~CameraController() override;

    const std::optional<std::string>& playingId() const { return playingId_; }
    // A camera plays: a player is prepared for it and the playing flag is set.
    bool cameraPlays() const { return playingId_.has_value() && playing.get(); }

    void onInit() override;
    void onClose() override;
    void initCameraList();
    // Leaving the tab: the live state back to rest, the list kept.
    void reset() override;
    void onStateChange(const std::string& deviceId, int64_t state) override;

    // A click on a row: accepted rows get the busy mark and become the selection. A click on
    // the selected camera after its wait ended tries it again.
    bool selectTap(const std::string& deviceId);
    // Whether a row may be selected: a camera the cloud reports online and whose share is in
    // force, in any connection state (one still connecting plays once it is connected).
    static bool canSelect(const DeviceInfo& info);
    // Starts the selected camera's stream again after its wait ended.
    void tryAgain();

    void play();
    void mute();
    void record();
    void screenshot();
    void changeFoces(bool zoom);
    void continuePlay();
    void stopCountdown();
    bool showStopTips() const;
    void ptzControl(int64_t cmd);
    void changeQuality(int64_t quality);

    void avCallback(const std::optional<std::string>& deviceId, std::optional<int64_t> avType);
    void msgCallback(const std::optional<std::string>& deviceId, std::optional<int64_t> msgType,
                     const std::optional<std::string>& msg);

  private:
    void onSelectedChanged();
    void runSelection(const std::string& id);
    void onPlayingChanged(bool on);
    void onRecordingChanged(bool on);
    void onMutedChanged(bool on);
    void startRecordClock();
    void stopRecordClock();
    // The wait for the first picture has an end: the stream stops and the user is told.
    void giveUpWaiting();
    // The busy mark set and the first-picture wait armed, anew at every selection.
    void startWaiting();
    void forgetUnanswered(const std::string& deviceId);

    std::optional<std::string> playingId_;
    // The selection handler's one-second wait, while it runs.
    std::shared_ptr<platform::dispatch::Timer> selectionWait_;
    std::shared_ptr<platform::dispatch::Timer> recordTimer_;
    FirstPictureWait pictureWait_;
    // Bumped by every selection run and by reset: a late answer of an older one is dropped.
    uint64_t generation_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    NimbrelP2p::AvListener avListener_;
    NimbrelP2p::MsgListener msgListener_;
    std::vector<int> watches_;
};

}  // namespace nimbrel
