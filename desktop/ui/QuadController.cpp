/*
 * Plays stored groups of up to four cameras and edits them. QuadController holds the groups and
 * the selection and opens tiles, registered in Controllers under a tag of group name, slot and
 * device id; openTags_ remembers those tags, and a changed selection or list closes tiles through
 * it. A QuadLiveController goes from loading, through a delayed preparePlay(), to playing. Its
 * watchers make the plugin calls, so setting playing or muted is what starts or stops video and
 * sound. QuadAddController works on a copy of the choices and writes the result to the same stored
 * text the tab loads.
 */
#include "desktop/ui/QuadController.h"

#include <algorithm>

#include "desktop/core/AppSession.h"
#include "desktop/core/Log.h"
#include "desktop/core/Textures.h"
#include "desktop/texts/l10n.h"
#include "desktop/ui/Env.h"
#include "desktop/ui/NmbToast.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/UserDefaults.h"

namespace nimbrel {

namespace {

constexpr auto kPrepareDelay = std::chrono::milliseconds(1000);

bool inAccount(const std::string& deviceId) {
    return AppSession::conDevices && AppSession::findConDevice(deviceId) != nullptr;
}

// The camera in slot `slot` of `group` whose tile may open.
std::optional<std::string> deviceInSlot(const QuadInfos& group, int64_t slot) {
    if (!group.devices) {
        return std::nullopt;
    }
    for (const Quad& entry : *group.devices) {
        // An entry without a slot number matches no slot. The first entry that holds the slot
        // decides: if its camera is not in the account, later entries are not tried.
        if (entry.no == slot) {
            if (entry.deviceId && inAccount(*entry.deviceId)) {
                return entry.deviceId;
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

// Group "Yard", slot 2 and device "A17" give "Yard-2-A17". Opening, keeping and finding a tile all
// depend on this exact text, so they have to build it here.
std::string quadTileTag(const std::string& groupName, int64_t slot, const std::string& deviceId) {
    return groupName + "-" + std::to_string(slot) + "-" + deviceId;
}

std::optional<QuadModel> readStoredQuads() {
    if (AppSession::userName.empty()) {
        return std::nullopt;
    }
    std::optional<platform::Json> stored = platform::UserDefaults::standard().object(keyQuadList());
    // The groups are kept as one JSON string whose content is parsed in a second step. A missing
    // value, another type or unreadable text gives nothing, which callers take as having no
    // groups.
    if (!stored || !stored->is_string()) {
        return std::nullopt;
    }
    std::string error;
    std::optional<QuadModel> model = QuadModel::fromStoredText(stored->get<std::string>(), &error);
    if (!model) {
        debugLog("quad: stored groups unreadable: " + error);
    }
    return model;
}

void writeStoredQuads(const QuadModel& model) {
    if (AppSession::userName.empty()) {
        return;
    }
    // The store writes its whole file to a temporary name and renames it over the old one.
    platform::UserDefaults::standard().set(keyQuadList(), platform::Json(model.toStoredText()));
}

// ---- the tab ----

void QuadController::onInit() {
    watches_.push_back(selectedIndex.watch([this](int index) { onSelectionChanged(index); }));
    watches_.push_back(listGeneration.watch([this](uint64_t) { deInitQuadLive(); }));
    // Loaded after the watches are in place, so the first list already passes through
    // deInitQuadLive().
    loadQuadList();
}

void QuadController::onClose() {
    // Loops over a copy, because closeTile() erases from openTags_ and would invalidate the
    // iterator in use.
    for (const std::string& tag : std::set<std::string>(openTags_)) {
        closeTile(tag);
    }
}

void QuadController::loadQuadList() {
    std::optional<QuadModel> model = readStoredQuads();
    setGroups(model && model->quadInfos ? *model->quadInfos : std::vector<QuadInfos>{});
}

void QuadController::setGroups(std::vector<QuadInfos> groups) {
    groups_ = std::move(groups);
    // A new number each time makes the watchers run even when the new groups equal the old ones.
    listGeneration.set(listGeneration.get() + 1);
}

// The pointer leads into groups_ and is invalid after the next setGroups(). Null means that
// nothing is selected or that the index lies beyond the list.
const QuadInfos* QuadController::getCurrentQuadInfo() const {
    const int index = selectedIndex.get();
    if (index < 0 || index >= static_cast<int>(groups_.size())) {
        return nullptr;
    }
    return &groups_[static_cast<size_t>(index)];
}

void QuadController::closeTile(const std::string& tag) {
    // The tag is erased before the controller is removed, so closing the same tile twice does
    // nothing the second time.
    if (openTags_.erase(tag) == 0) {
        return;
    }
    debugLog("quad-销毁上次选中四分屏视图：" + tag);
    Controllers::remove<QuadLiveController>(tag);
}

void QuadController::onSelectionChanged(int index) {
    // The tiles of the group shown so far close before any tile of the new group starts.
    for (const std::string& tag : std::set<std::string>(openTags_)) {
        closeTile(tag);
    }
    // Follows selectedIndex only after the old tiles are closed; until then it still names the
    // group they belong to.
    shownIndex_ = index;
}

void QuadController::deInitQuadLive() {
    // A tile stays open only while the shown group still holds its camera in its slot under
    // the same name: tiles of a renamed, moved or vanished group close by their identity.
    std::set<std::string> keep;
    // If "Yard" is renamed "Gate", the wanted tag becomes "Gate-0-A17", so the open "Yard-0-A17"
    // is not in the set and closes. With no group shown the set stays empty and every open tile
    // closes.
    if (shownIndex_ >= 0 && shownIndex_ < static_cast<int>(groups_.size())) {
        const QuadInfos& group = groups_[static_cast<size_t>(shownIndex_)];
        for (int64_t slot = 0; slot < 4; ++slot) {
            if (auto device = deviceInSlot(group, slot)) {
                keep.insert(quadTileTag(group.name, slot, *device));
            }
        }
    }
    for (const std::string& tag : std::set<std::string>(openTags_)) {
        if (!keep.count(tag)) {
            closeTile(tag);
        }
    }
}

void QuadController::deleteGroup(int index, const std::string& name) {
    if (index == selectedIndex.get()) {
        // The selection watcher closes the open tiles here, while their group is still in groups_.
        selectedIndex.set(-1);
        shownIndex_ = -1;
    }
    // The name decides what is erased; the index is only compared with the selection. An unknown
    // name leaves the groups unchanged, though they are still written and set again.
    auto it = std::find_if(groups_.begin(), groups_.end(),
                           [&name](const QuadInfos& group) { return group.name == name; });
    std::vector<QuadInfos> groups = groups_;
    if (it != groups_.end()) {
        const int position = static_cast<int>(it - groups_.begin());
        groups.erase(groups.begin() + position);
        // A group before the selected one goes: the selected group moves up one place and
        // stays selected, its tiles playing.
        if (shownIndex_ >= 0 && position < shownIndex_) {
            // With groups A, B, C and C shown at 2, deleting A at 0 makes the shown index 1, which
            // is where C stands in the new list.
            const std::set<std::string> open = openTags_;
            openTags_.clear();  // the selection watcher must not close them
            --shownIndex_;
            const int shown = shownIndex_;
            selectedIndex.set(shown);
            openTags_ = open;
        }
    }
    QuadModel model;
    model.quadInfos = groups;
    writeStoredQuads(model);
    // shownIndex_ has to fit the new list by now, because the watcher run from here compares the
    // open tiles with the group at that index.
    setGroups(std::move(groups));
}

void QuadController::reset() {
    // Deselecting comes first: its watcher closes the open tiles, which release their own textures
    // before all textures go.
    selectedIndex.set(-1);
    shownIndex_ = -1;
    NimbrelP2p::stopVideo("");
    NimbrelP2p::destroyPlay("");
    Textures::releaseAll();
}

std::optional<std::string> QuadController::slotDevice(int slot) const {
    const QuadInfos* group = getCurrentQuadInfo();
    if (!group) {
        return std::nullopt;
    }
    return deviceInSlot(*group, slot);
}

QuadLiveController* QuadController::openTile(int slot) {
    const QuadInfos* group = getCurrentQuadInfo();
    std::optional<std::string> device = slotDevice(slot);
    if (!group || !device) {
        return nullptr;
    }
    const std::string tag = quadTileTag(group->name, slot, *device);
    const std::string groupName = group->name;
    // The tile gets its own copies of name and entries, as the group pointer does not survive a
    // new list.
    const std::vector<Quad> entries = group->devices.value_or(std::vector<Quad>{});
    openTags_.insert(tag);
    return Controllers::put<QuadLiveController>(
        [&] { return std::make_unique<QuadLiveController>(groupName, entries, slot, *device); },
        tag);
}

// ---- one tile ----

QuadLiveController::QuadLiveController(std::string groupName_, std::vector<Quad> devices_,
                                       int64_t slot_, std::string deviceId_)
    : groupName(std::move(groupName_)),
      devices(std::move(devices_)),
      slot(slot_),
      deviceId(std::move(deviceId_)) {}

QuadLiveController::~QuadLiveController() {
    *alive_ = false;
    if (prepareTimer_) {
        prepareTimer_->invalidate();
    }
}

// A battery camera need only be online, since onInit() connects it itself; any other camera must
// also be connected already. A missing link in the device data counts as offline.
bool QuadLiveController::decideCanPlay() const {
    std::shared_ptr<DeviceInfo> info = AppSession::findDeviceInfo(deviceId.get());
    if (!info) {
        return false;
    }
    const bool online = info->info && info->info->base && info->info->base->onlineStatus == "2";
    if (isBatteryCamera(info.get())) {
        return online;
    }
    return online && device_utils::cameraConnectStateMap().get(deviceId.get()) ==
                         device_utils::kStateConnected;
}

void QuadLiveController::onInit() {
    const std::string id = deviceId.get();
    debugLog("quad-初始化当前视图:" + groupName + ", " + id);
    device_utils::addDeviceStateListener(this);
    std::shared_ptr<DeviceInfo> info = AppSession::findDeviceInfo(id);
    canPlay_ = decideCanPlay();
    // onPlayingChanged() reads both canPlay_ and quality, so they are settled before anything can
    // start the video.
    quality.set(startQuality(info.get()));
    playing.watch([this](bool on) { onPlayingChanged(on); });
    muted.watch([this](bool on) { onMutedChanged(on); });
    loading.watch([this](bool on) {
        pictureWait_.follow(on, [this] {
            // Checked again when the wait runs out, because the picture may have come or the tile
            // may have closed by then.
            if (loading.get() && !closed_) {
                giveUpWaiting();
            }
        });
    });
    // The callback holds only a weak reference to the flag. Once the controller is closed or
    // destroyed the test fails, and `this` is not touched.
    std::weak_ptr<bool> alive = alive_;
    avListener_ = std::make_shared<const NimbrelP2p::AvCallback>(
        [this, alive](const std::optional<std::string>& pSN, std::optional<int64_t> type) {
            if (auto a = alive.lock(); a && *a) {
                avCallback(pSN, type);
            }
        });
    NimbrelP2p::registerAvCallback(avListener_);
    // A tile that cannot play returns with its listeners registered, so a later connected report
    // can still start it through onStateChange().
    if (id.empty() || !canPlay_) {
        return;
    }
    loading.set(true);
    if (isBatteryCamera(info.get())) {
        device_utils::connect(id);  // the player follows its connected report
        return;
    }
    // This camera is connected already, so there is no report to wait for.
    prepareLater();
}

// Keeps a single timer and restarts the delay on each call: connected reports at 0 and 400 ms lead
// to one preparation, at 1400 ms.
void QuadLiveController::prepareLater() {
    if (prepareTimer_) {
        prepareTimer_->invalidate();
    }
    std::weak_ptr<bool> alive = alive_;
    prepareTimer_ = platform::dispatch::Timer::scheduled(kPrepareDelay, false, [this, alive] {
        auto a = alive.lock();
        if (!a || !*a) {
            return;
        }
        prepareTimer_.reset();
        NimbrelP2p::preparePlay(deviceId.get(), [this, alive](std::optional<int64_t> texture,
                                                              std::optional<std::string>) {
            auto a = alive.lock();
            if (!a || !*a) {
                return;  // closed meanwhile: nothing more goes to the plugin
            }
            // The texture id is set first, so it is in place when the playing watcher starts the
            // video. A missing texture becomes 0 and playing is still turned on.
            textureId.set(texture.value_or(0));
            playing.set(true);
        });
    });
}

void QuadLiveController::onClose() {
    device_utils::removeDeviceStateListener(this);
    debugLog("quad-销毁当前视图:" + groupName + ", " + deviceId.get());
    const std::string id = deviceId.get();
    // The plugin is told directly here and playing keeps its value, so its watcher does not run.
    if (playing.get()) {
        NimbrelP2p::stopVideo(id);
        NimbrelP2p::destroyPlay(id);
    }
    Textures::release(textureId.get());
    *alive_ = false;
    // From here on the watchers and onStateChange() return early, so nothing can start the video
    // or the countdown again.
    closed_ = true;
    stopCountdown();
    pictureWait_.cancel();
    if (prepareTimer_) {
        prepareTimer_->invalidate();
        prepareTimer_.reset();
    }
    NimbrelP2p::unRegisterAvCallback(avListener_);
    // Matches the connect() that onInit() makes for battery cameras.
    if (isBatteryCamera(AppSession::findDeviceInfo(id).get())) {
        device_utils::disconnect(id);
    }
    delete view.data();
}

void QuadLiveController::onPlayingChanged(bool on) {
    // Without a playable camera the change stays in the value and no call goes to the plugin, for
    // stopping as well as for starting.
    if (closed_ || deviceId.get().empty() || !canPlay_) {
        return;
    }
    if (on) {
        NimbrelP2p::startVideo(deviceId.get(), quality.get(), true);
        continuePlay();
    } else {
        NimbrelP2p::stopVideo(deviceId.get());
        stopCountdown();
    }
}

void QuadLiveController::onMutedChanged(bool on) {
    if (closed_) {
        return;
    }
    if (on) {
        NimbrelP2p::stopAudio(deviceId.get());
        return;
    }
    NimbrelP2p::startAudio(deviceId.get());
    // Sound is exclusive: every other open tile of the group goes quiet.
    for (const Quad& entry : devices) {
        if (!entry.deviceId || *entry.deviceId == deviceId.get() || !entry.no) {
            continue;
        }
        if (auto* other = Controllers::find<QuadLiveController>(
                quadTileTag(groupName, *entry.no, *entry.deviceId))) {
            // This runs the other tile's own watcher with true, which stops its sound and returns,
            // so the tiles do not mute each other in a circle.
            other->muted.set(true);
        }
    }
}

void QuadLiveController::play() {
    if (deviceId.get().empty() || !canPlay_) {
        return;
    }
    // Flipping the value is enough, as its watcher starts or stops the video.
    playing.set(!playing.get());
}

void QuadLiveController::mute() {
    // Sound can be switched only while the video plays; otherwise the user gets a message and
    // muted stays as it is.
    if (!playing.get()) {
        NmbToast::showTip(S::current().play_msg_not_play());
        return;
    }
    muted.set(!muted.get());
}

void QuadLiveController::changeQuality(int64_t value) {
    if (deviceId.get().empty() || !canPlay_) {
        return;
    }
    // Remembered as well as sent, because the next startVideo() takes its quality from here.
    quality.set(value);
    NimbrelP2p::changeQuality(deviceId.get(), value);
}

void QuadLiveController::continuePlay() {
    // A directly connected camera gets no viewing countdown.
    if (closed_ || isDirectConnection(deviceId.get())) {
        return;
    }
    viewing.startViewing(playing);
}

void QuadLiveController::stopCountdown() {
    viewing.stop();
}

bool QuadLiveController::showStopTips() const {
    return viewing.showStopTips(isDirectConnection(deviceId.get()));
}

void QuadLiveController::avCallback(const std::optional<std::string>& pSN,
                                    std::optional<int64_t> avType) {
    // Reports for other cameras arrive here too, hence the comparison of ids. Only type 1 ends the
    // loading state, and a missing type equals no number.
    if (pSN && *pSN == deviceId.get() && avType == 1) {
        loading.set(false);
    }
}

void QuadLiveController::onStateChange(const std::string& id, int64_t state) {
    if (closed_ || id != deviceId.get()) {
        return;
    }
    if (state != device_utils::kStateConnected) {
        // A battery camera that could not be reached is not connected again: stop waiting.
        if (FirstPictureWait::isFailure(state) && loading.get() &&
            isBatteryCamera(AppSession::findDeviceInfo(id).get())) {
            giveUpWaiting();
        }
        return;
    }
    // A camera that was not connected when the tile started becomes playable now.
    if (!canPlay_) {
        // Decided afresh rather than taken from the report, since the camera must also be online;
        // if it is not, the tile stays idle until the next connected report.
        canPlay_ = decideCanPlay();
        if (!canPlay_) {
            return;
        }
        loading.set(true);
    }
    // Reached by a battery camera that onInit() asked to connect and by a tile that has just
    // become playable.
    prepareLater();
}

// The order matters: playing is cleared while canPlay_ is still true, because onPlayingChanged()
// returns early once it is false and the video would not be stopped.
void QuadLiveController::giveUpWaiting() {
    const std::string id = deviceId.get();
    debugLog("quad: no picture from " + id + ", the wait ends");
    loading.set(false);
    playing.set(false);  // its watcher stops the video and the countdown
    if (prepareTimer_) {
        // A timer still pending would otherwise prepare the player after the tile has given up.
        prepareTimer_->invalidate();
        prepareTimer_.reset();
    }
    // Idle, as a tile that cannot play, until its camera reports it is connected.
    canPlay_ = false;
    if (isBatteryCamera(AppSession::findDeviceInfo(id).get())) {
        // loading is already false, so a state report that follows from this does not lead back
        // into giveUpWaiting().
        device_utils::disconnect(id);
    }
}

// ---- the group editor ----

QuadAddController::QuadAddController(std::optional<std::string> edited)
    : editedName(std::move(edited)) {}

void QuadAddController::onInit() {
    initCameraList();
    if (editedName) {
        name.set(*editedName);
        // The name was set before the watch below exists, so done has to be set by hand.
        done.set(true);
    }
    nameWatch_ = name.watch([this](const std::string& text) { done.set(!text.empty()); });
}

void QuadAddController::initCameraList() {
    const QuadInfos* group = nullptr;
    // Declared out here because group points into it until the loop over the cameras has ended.
    std::optional<QuadModel> stored;
    if (editedName) {
        stored = readStoredQuads();
        if (stored && stored->quadInfos) {
            for (const QuadInfos& candidate : *stored->quadInfos) {
                if (candidate.name == *editedName) {
                    group = &candidate;
                    break;
                }
            }
        }
    }
    std::vector<QuadDeviceInfo> list;
    if (AppSession::deviceInfos) {
        for (const auto& info : *AppSession::deviceInfos) {
            if (!info) {
                continue;
            }
            // -1 marks a camera that is not chosen. For a new group there is no stored entry to
            // look at, so every camera starts that way.
            int64_t slot = -1;
            if (group && group->devices) {
                for (const Quad& entry : *group->devices) {
                    if (entry.deviceId && entry.deviceId == info->deviceId) {
                        slot = entry.no.value_or(-1);
                        break;
                    }
                }
            }
            list.push_back({info, slot});
        }
    }
    choices.set(std::move(list));
}

// Toggles a camera. A chosen one gives up its slot and the others keep theirs; an unchosen one
// takes the lowest free slot. With slots 0 and 2 held, the next camera gets 1.
void QuadAddController::addCamera(const std::string& deviceId) {
    std::vector<QuadDeviceInfo> list = choices.get();
    auto it = std::find_if(list.begin(), list.end(), [&deviceId](const QuadDeviceInfo& choice) {
        return choice.info && choice.info->deviceId == deviceId;
    });
    if (it == list.end()) {
        return;
    }
    if (it->slot >= 0 && it->slot <= 3) {
        it->slot = -1;
    } else {
        std::optional<int64_t> free;
        for (int64_t slot = 0; slot < 4 && !free; ++slot) {
            const bool held =
                std::any_of(list.begin(), list.end(),
                            [slot](const QuadDeviceInfo& c) { return c.slot == slot; });
            if (!held) {
                free = slot;
            }
        }
        if (!free) {
            // Leaves before choices.set(), so the watchers hear nothing.
            return;  // four cameras already
        }
        it->slot = *free;
    }
    choices.set(std::move(list));
}

// Returns true once the groups are written. A name already in use shows a message and gives false;
// an edited group that has vanished from a stored list gives false without one.
bool QuadAddController::createOrUpdateGroup() {
    QuadInfos group;
    group.name = name.get();
    std::vector<Quad> entries;
    for (const QuadDeviceInfo& choice : choices.get()) {
        if (choice.info && choice.info->deviceId && choice.slot != -1) {
            entries.push_back({choice.info->deviceId, choice.slot});
        }
    }
    group.devices = std::move(entries);

    // Read again at the time of saving, so changes made to other groups since the editor opened
    // are kept.
    QuadModel model = readStoredQuads().value_or(QuadModel{});
    auto refuse = [] {
        NmbToast::showTip(S::current().quadScreen_exists());
        return false;
    };
    if (!model.quadInfos) {
        model.quadInfos = std::vector<QuadInfos>{group};
    } else {
        std::vector<QuadInfos>& groups = *model.quadInfos;
        if (!editedName) {
            for (const QuadInfos& existing : groups) {
                if (existing.name == group.name) {
                    return refuse();
                }
            }
            groups.push_back(group);
        } else {
            for (const QuadInfos& existing : groups) {
                // A group may keep its own name: editing "Yard" passes with "Yard" but is refused
                // with "Gate" if another group has that name. Names must differ because tile tags
                // and deleteGroup() identify a group by its name.
                if (existing.name != *editedName && existing.name == group.name) {
                    return refuse();
                }
            }
            // The group is replaced where it stands, so the order of the list and the indexes into
            // it do not shift.
            auto it = std::find_if(groups.begin(), groups.end(),
                                   [this](const QuadInfos& g) { return g.name == *editedName; });
            if (it == groups.end()) {
                return false;  // the group is no longer stored
            }
            *it = group;
        }
    }
    writeStoredQuads(model);
    return true;
}

}  // namespace nimbrel
