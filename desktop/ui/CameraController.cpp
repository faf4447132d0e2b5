/*
 * Turns user actions and plugin reports into a live camera session, with observable values in
 * between. Methods such as play, mute and record just flip a flag; the watchers installed in
 * onInit see the change and call the plugin, so onInit has to run before the flags have that
 * effect. A selection passes through a one-second throttle, the teardown of the previous player, a
 * one-second pause and preparePlay, and then playing is set. Meanwhile playingId_, the prepared
 * camera, can lag behind selectedId. Late answers are dropped by comparing generation_ and by
 * testing alive_, which turns false on closing.
 */
#include "desktop/ui/CameraController.h"

#include <filesystem>

#include "desktop/core/Api.h"
#include "desktop/core/AppSession.h"
#include "desktop/core/Log.h"
#include "desktop/core/Textures.h"
#include "desktop/texts/l10n.h"
#include "desktop/ui/NmbToast.h"
#include "desktop/ui/PathUtil.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Timer.h"

namespace nimbrel {

namespace {

constexpr auto kSelectionWait = std::chrono::seconds(1);
constexpr auto kPrepareDelay = std::chrono::seconds(1);

void refuseNotPlaying() {
    NmbToast::showTip(S::current().play_msg_not_play());
}

// The whole text has to be the number: "2" matches 2, but "2a" does not, because one of its two
// characters is left over. Text that is no number, or that overflows, makes stoll throw and counts
// as no match.
bool parsesAsInt(const std::optional<std::string>& text, int64_t want) {
    if (!text || text->empty()) {
        return false;
    }
    try {
        size_t used = 0;
        const long long value = std::stoll(*text, &used, 10);
        return used == text->size() && value == want;
    } catch (...) {
        return false;
    }
}

// A folder path that ends in the separator, as the plugin expects it.
std::string folderArgument(const std::filesystem::path& folder) {
    std::string text = folder.string();
    if (text.empty() || text.back() != '/') {
        text += '/';
    }
    return text;
}

}  // namespace

CameraController::~CameraController() {
    *alive_ = false;
    if (selectionWait_) {
        selectionWait_->invalidate();
    }
    stopRecordClock();
}

void CameraController::onInit() {
    initCameraList();
    // The callbacks hold alive_ weakly and test its value too, because the flag is false from
    // onClose on while the object itself may still exist.
    std::weak_ptr<bool> alive = alive_;
    avListener_ = std::make_shared<const NimbrelP2p::AvCallback>(
        [this, alive](const std::optional<std::string>& id, std::optional<int64_t> type) {
            if (auto a = alive.lock(); a && *a) {
                avCallback(id, type);
            }
        });
    msgListener_ = std::make_shared<const NimbrelP2p::MsgCallback>(
        [this, alive](const std::optional<std::string>& id, std::optional<int64_t> type,
                      const std::optional<std::string>& msg, const std::optional<std::string>&) {
            if (auto a = alive.lock(); a && *a) {
                msgCallback(id, type, msg);
            }
        });
    NimbrelP2p::registerAvCallback(avListener_);
    NimbrelP2p::registerMsgCallback(msgListener_);
    device_utils::addDeviceStateListener(this);
    watches_.push_back(selectedId.watch([this](const std::string&) { onSelectedChanged(); }));
    watches_.push_back(playing.watch([this](bool on) { onPlayingChanged(on); }));
    watches_.push_back(recording.watch([this](bool on) { onRecordingChanged(on); }));
    watches_.push_back(muted.watch([this](bool on) { onMutedChanged(on); }));
    // Whatever clears the busy mark, an arriving picture or a wait given up, ends the
    // first-picture wait here, so those places need not cancel it.
    watches_.push_back(busy.watch([this](bool on) {
        if (!on) {
            pictureWait_.cancel();
        }
    }));
}

void CameraController::initCameraList() {
    listLoading.set(true);
    std::weak_ptr<bool> alive = alive_;
    auto live = [alive] {
        auto a = alive.lock();
        return a && *a;
    };
    Api::getDeviceList(
        [this, live] {
            if (live()) {
                listLoading.set(false);
            }
        },
        [live](const std::optional<std::string>& error) {
            if (live()) {
                NmbToast::showTip(error.value_or(Api::kRequestFailed));
            }
        },
        [this, live](const Api::DeviceInfoList& infos) {
            if (!live()) {
                return;
            }
            auto list = cameraList.get();
            list.insert(list.end(), infos.begin(), infos.end());
            cameraList.set(std::move(list));
        });
}

void CameraController::onClose() {
    device_utils::removeDeviceStateListener(this);
    // A closed controller sends nothing more: its waits and timers end here.
    *alive_ = false;
    if (selectionWait_) {
        selectionWait_->invalidate();
        selectionWait_.reset();
    }
    stopRecordClock();
    stopCountdown();
    pictureWait_.cancel();
    NimbrelP2p::unRegisterAvCallback(avListener_);
}

bool CameraController::canSelect(const DeviceInfo& info) {
    const std::string id = info.deviceId.value_or("");
    // A record without info or base is refused, and so is a device for which the session holds no
    // connection entry.
    const Base* base = info.info && info.info->base ? &*info.info->base : nullptr;
    if (!base || !parsesAsInt(base->onlineStatus, 2)) {
        return false;
    }
    const ConDevices* con = AppSession::findConDevice(id);
    return con != nullptr && con->conStatus == 1;
}

bool CameraController::selectTap(const std::string& deviceId) {
    std::shared_ptr<DeviceInfo> info;
    for (const auto& record : cameraList.get()) {
        if (record && record->deviceId == deviceId) {
            info = record;
            break;
        }
    }
    // Checked before the selected row is recognised, so a click does not retry a camera that no
    // longer passes canSelect.
    if (!info || !canSelect(*info)) {
        return false;
    }
    // A click on the row already shown changes nothing while it plays or waits; after its wait
    // ended it tries again.
    if (deviceId == selectedId.get()) {
        if (noAnswer.get()) {
            tryAgain();
        }
        return true;
    }
    // The order counts: the busy mark and its wait are in place before selectedId changes, so
    // whoever watches the selection already finds it waiting.
    noAnswer.set(false);
    forgetUnanswered(deviceId);
    startWaiting();
    selectedId.set(deviceId);
    return true;
}

void CameraController::startWaiting() {
    busy.set(true);
    // Armed here, not on a change of the mark: a selection made while another camera still
    // waits gets its own full wait.
    pictureWait_.follow(true, [this] {
        if (busy.get()) {
            giveUpWaiting();
        }
    });
}

void CameraController::tryAgain() {
    const std::string id = selectedId.get();
    if (id.empty() || busy.get()) {
        return;
    }
    noAnswer.set(false);
    forgetUnanswered(id);
    startWaiting();
    // While the throttle timer still runs, its end calls runSelection with the current selection
    // anyway; starting here as well would run it twice.
    if (!selectionWait_) {
        runSelection(id);
    }
}

void CameraController::forgetUnanswered(const std::string& deviceId) {
    if (unanswered.get().count(deviceId) != 0) {
        auto ids = unanswered.get();
        ids.erase(deviceId);
        unanswered.set(std::move(ids));
    }
}

// With camera A clicked at 0 s and B at 0.4 s, the timer ends at 1 s and runs B alone.
void CameraController::onSelectedChanged() {
    // Throttled: the first change starts a wait; when it ends the handler takes the latest
    // selection, so the camera the user clicked last is the one that plays.
    if (selectionWait_) {
        return;
    }
    selectionWait_ = platform::dispatch::Timer::scheduled(
        std::chrono::duration_cast<std::chrono::milliseconds>(kSelectionWait), false, [this] {
            selectionWait_.reset();
            runSelection(selectedId.get());
        });
}

void CameraController::runSelection(const std::string& id) {
    if (id.empty()) {
        return;
    }
    // The delayed step and the answer of preparePlay compare this number with generation_ and give
    // up when a newer run or reset has raised it.
    const uint64_t generation = ++generation_;
    std::shared_ptr<DeviceInfo> info = AppSession::findDeviceInfo(id);
    quality.set(startQuality(info.get()));
    zoomLens.set(false);
    const Capability* capability =
        info && info->info && info->info->capability ? &*info->info->capability : nullptr;
    dualLens.set(capability && capability->dualLens == "1");
    zoomLabel.set(capability && capability->dualLensZoomVerge ? *capability->dualLensZoomVerge
                                                              : std::string("4"));
    if (dualLens.get()) {
        NimbrelP2p::getFocus(id);
    }
    if (recording.get()) {
        recording.set(false);  // its watcher ends the recording of the camera still playing
    }
    std::weak_ptr<bool> alive = alive_;
    auto prepare = [this, alive, generation, id] {
        platform::dispatch::after(
            std::chrono::duration_cast<std::chrono::milliseconds>(kPrepareDelay),
            platform::dispatch::mainQueue(), [this, alive, generation, id] {
                auto a = alive.lock();
                if (!a || !*a || generation != generation_) {
                    return;
                }
                // Set before playing turns true, because onPlayingChanged takes the camera to
                // start from it and does nothing without it.
                playingId_ = id;
                NimbrelP2p::preparePlay(id,
                                        [this, alive, generation](std::optional<int64_t> texture,
                                                                  std::optional<std::string>) {
                                            auto a = alive.lock();
                                            if (!a || !*a || generation != generation_) {
                                                return;
                                            }
                                            textureId.set(texture.value_or(0));
                                            playing.set(true);
                                        });
            });
    };
    if (playingId_) {
        // playingId_ still names the previous camera here, so clearing playing makes the watcher
        // stop that camera's video. Then its texture and player go, and the new player is prepared
        // only once destroyPlay has answered.
        const std::string old = *playingId_;
        playing.set(false);
        Textures::release(textureId.get());
        NimbrelP2p::destroyPlay(
            old, [prepare](std::optional<int64_t>, std::optional<std::string>) { prepare(); });
    } else {
        prepare();
    }
}

void CameraController::onPlayingChanged(bool on) {
    if (!playingId_) {
        return;
    }
    const std::string id = *playingId_;
    if (on) {
        std::shared_ptr<DeviceInfo> info = AppSession::findDeviceInfo(id);
        if (!info) {
            return;
        }
        if (isBatteryCamera(info.get())) {
            device_utils::connect(id);  // the stream starts at its connected report
            return;
        }
        NimbrelP2p::startVideo(id, quality.get(), muted.get());
        continuePlay();
        return;
    }
    // A recording ends with its video, so the file is closed and the clock stops.
    if (recording.get()) {
        // playing is already false, so the recording watcher only resets the clock and sends no
        // stopRecord; it has to be sent here.
        NimbrelP2p::stopRecord(id);
        recording.set(false);
    }
    NimbrelP2p::stopVideo(id);
    device_utils::disconnect(id);
    stopCountdown();
}

void CameraController::onStateChange(const std::string& deviceId, int64_t state) {
    // Done for any camera that connects, before the prepared one is singled out, so a row loses
    // its mark even when another camera is shown.
    if (state == device_utils::kStateConnected) {
        forgetUnanswered(deviceId);
    }
    if (!playingId_ || deviceId != *playingId_) {
        return;
    }
    // While a new selection waits, playingId_ may still be the previous camera. Comparing with
    // selectedId as well keeps that camera's failure from ending the wait of the new one.
    if (state != device_utils::kStateConnected) {
        // A battery camera that could not be reached is not connected again by the
        // connection manager: waiting longer for its picture shows nothing more.
        if (FirstPictureWait::isFailure(state) && busy.get() && deviceId == selectedId.get() &&
            isBatteryCamera(AppSession::findDeviceInfo(deviceId).get())) {
            giveUpWaiting();
        }
        return;
    }
    NimbrelP2p::startVideo(deviceId, quality.get(), muted.get());
    continuePlay();
}

void CameraController::continuePlay() {
    if (!playingId_ || isDirectConnection(*playingId_)) {
        return;
    }
    viewing.startViewing(playing);
}

void CameraController::stopCountdown() {
    viewing.stop();
}

bool CameraController::showStopTips() const {
    return viewing.showStopTips(playingId_ && isDirectConnection(*playingId_));
}

void CameraController::onRecordingChanged(bool on) {
    // The stream has ended before the flag fell, and onPlayingChanged sends stopRecord itself in
    // that case, so just the clock is put back.
    if (!on && !cameraPlays()) {
        stopRecordClock();
        recordClock.set("00:00:00");
        return;
    }
    if (!cameraPlays()) {
        return;
    }
    const std::string id = *playingId_;
    if (on) {
        std::optional<std::filesystem::path> folder = PathUtil::getRecordCacheDir(id);
        if (!folder) {
            // Nothing is recorded: the flag goes back and the user is told.
            recording.set(false);
            NmbToast::showTip(S::current().play_record_folder_failed());
            return;
        }
        startRecordClock();
        NimbrelP2p::startRecord(id, folderArgument(*folder));
        return;
    }
    recordClock.set("00:00:00");
    stopRecordClock();
    NimbrelP2p::stopRecord(id);
}

void CameraController::startRecordClock() {
    stopRecordClock();
    // Each recording gets a fresh counter, shared by copies of the callback. It is raised before
    // it is shown, so the first tick passes 1 to recordClockText; zero is the text at rest.
    auto ticks = std::make_shared<int64_t>(0);
    recordTimer_ = platform::dispatch::Timer::scheduled(
        std::chrono::seconds(1), true,
        [this, ticks] { recordClock.set(recordClockText(++*ticks)); });
}

void CameraController::stopRecordClock() {
    if (recordTimer_) {
        recordTimer_->invalidate();
        recordTimer_.reset();
    }
}

void CameraController::giveUpWaiting() {
    const std::string id = selectedId.get();
    if (id.empty()) {
        busy.set(false);  // the tab was left while it waited: nobody is told of it
        return;
    }
    debugLog("live: no picture from " + id + ", the wait ends");
    // busy falls first, so a failure reported while the stream is being stopped cannot enter this
    // method again through onStateChange. A prepared player stays in playingId_, and a later try
    // begins by destroying it.
    busy.set(false);
    playing.set(false);  // its watcher stops the stream and lets a battery camera sleep again
    auto ids = unanswered.get();
    ids.insert(id);
    unanswered.set(std::move(ids));
    noAnswer.set(true);
}

void CameraController::onMutedChanged(bool on) {
    // Without a player the flag is just kept; startVideo is given it when the next stream starts.
    if (!playingId_) {
        return;
    }
    if (on) {
        NimbrelP2p::stopAudio(*playingId_);
    } else {
        NimbrelP2p::startAudio(*playingId_);
    }
}

void CameraController::play() {
    // Asks for a prepared player, not for cameraPlays(), since this switch must also start a
    // paused camera again.
    if (!playingId_) {
        NmbToast::showTip(S::current().play_empty());
        return;
    }
    playing.set(!playing.get());
}

void CameraController::mute() {
    if (!cameraPlays()) {
        refuseNotPlaying();
        return;
    }
    muted.set(!muted.get());
}

void CameraController::record() {
    if (!cameraPlays()) {
        refuseNotPlaying();
        return;
    }
    recording.set(!recording.get());
}

void CameraController::screenshot() {
    if (!cameraPlays()) {
        refuseNotPlaying();
        return;
    }
    const std::string id = *playingId_;
    std::optional<std::filesystem::path> folder = PathUtil::getImageCacheDir(id);
    if (!folder) {
        NmbToast::showTip(S::current().play_image_folder_failed());
        return;
    }
    // Success is shown only when the plugin says the picture was written.
    NimbrelP2p::snapshot(id, folderArgument(*folder), [](std::optional<std::string> error) {
        // A missing error means success. The callback captures nothing of the controller, so it
        // needs no alive_ test if it runs after closing.
        if (error) {
            debugLog("snapshot: " + *error);
        }
        NmbToast::showTip(error ? S::current().play_snapshot_failed()
                                : std::string(live_texts::kSnapshotSaved));
    });
}

void CameraController::changeFoces(bool zoom) {
    // The flag changes at once, without waiting for the camera; a later lens report for the
    // selected camera overwrites it in msgCallback.
    zoomLens.set(zoom);
    NimbrelP2p::changeFocus(selectedId.get(), zoom ? 1 : 0);
}

void CameraController::ptzControl(int64_t cmd) {
    if (!cameraPlays()) {
        refuseNotPlaying();
        return;
    }
    NimbrelP2p::ptzControl(*playingId_, cmd);
}

void CameraController::changeQuality(int64_t value) {
    if (!playingId_) {
        refuseNotPlaying();
        return;
    }
    // A paused camera accepts this too: the value is kept and handed to startVideo when it plays
    // again, until the next selection sets its own start quality.
    quality.set(value);
    NimbrelP2p::changeQuality(*playingId_, value);
}

void CameraController::avCallback(const std::optional<std::string>& deviceId,
                                  std::optional<int64_t> avType) {
    // Reports of cameras other than the selected one are ignored, so a late picture of the
    // previous camera does not clear the busy mark of the new one. Type 2 counts only while
    // playing is set, so a paused camera starts no wait.
    if (deviceId && *deviceId == selectedId.get() && avType == 1) {
        busy.set(false);
    } else if (deviceId && *deviceId == selectedId.get() && avType == 2 && playing.get()) {
        // The camera's picture stopped while its session goes on: the frozen picture is not
        // shown as live. The pane waits for the picture again, and gives up as for a first one.
        debugLog("live: no picture from " + *deviceId + ", waiting for it again");
        startWaiting();
    }
}

void CameraController::msgCallback(const std::optional<std::string>& deviceId,
                                   std::optional<int64_t> msgType,
                                   const std::optional<std::string>& msg) {
    if (msgType == kMsgLensReport && deviceId && *deviceId == selectedId.get()) {
        zoomLens.set(msg && *msg == "1");
    }
}

void CameraController::reset() {
    // playing falls while playingId_ is still set, because the watcher needs the id to stop the
    // stream; the id is forgotten further down.
    playing.set(false);
    recording.set(false);
    muted.set(false);
    quality.set(1);
    zoomLens.set(false);
    ++generation_;  // a selection still on its way plays nothing
    noAnswer.set(false);
    // This still starts the throttle timer, but runSelection returns at an empty id. A busy mark
    // left over is cleared by giveUpWaiting when its wait ends.
    selectedId.set("");
    playingId_.reset();
    textureId.set(0);
    NimbrelP2p::stopVideo("");
    NimbrelP2p::destroyPlay("");
    Textures::releaseAll();
}

}  // namespace nimbrel
