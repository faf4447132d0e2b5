/*
 * Keeps the account's devices as ordered id lists plus a table with one record per id, and fills
 * both from the cloud. A full refresh runs in stages: the device list is stored, its ids are
 * grouped by configuration service to fetch addresses, and each reply's ids are grouped by gateway
 * to fetch camera records. A Run taken at the start travels through the callbacks, so a reply is
 * ignored once the account or the refresh has moved on. The lists, table and counters sit behind
 * mutex_, which helpers such as cameraInfomation() take themselves, so it is released before they
 * are called.
 */
#include "macos/registry/DevicesManager.h"

#include <algorithm>
#include <set>
#include <utility>

#include "macos/net/NetAPI.h"
#include "macos/registry/RegistryLinks.h"
#include "macos/session/AppUtils.h"
#include "macos/session/StartUpModel.h"
#include "macos/support/AppVariable.h"
#include "macos/support/CameraUtils.h"
#include "platform/dispatch/Dispatch.h"

namespace {

// Guards only the g_shared pointer; the data inside a registry is guarded by that registry's
// mutex_.
std::mutex g_sharedMutex;
std::shared_ptr<DevicesManager> g_shared;

bool contains(const std::vector<std::string>& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// Keeps the list in first-seen order: adding a, b, a leaves a, b.
void appendOnce(std::vector<std::string>& list, const std::string& id) {
    if (!contains(list, id)) {
        list.push_back(id);
    }
}

// Matches parts of the text, not whole words: the word "T1" is found in "XT12". An empty word list
// gives false.
bool containsAny(const std::string& text, const std::vector<std::string>& words) {
    return std::any_of(words.begin(), words.end(), [&](const std::string& word) {
        return text.find(word) != std::string::npos;
    });
}

}  // namespace

// ---- the shared instance

std::shared_ptr<DevicesManager> DevicesManager::sharedInstance() {
    std::shared_ptr<DevicesManager> registry;
    {
        // Creating the registry under the lock makes two simultaneous first callers share one
        // instance.
        std::lock_guard guard(g_sharedMutex);
        if (g_shared) {
            return g_shared;
        }
        g_shared = make();
        registry = g_shared;
    }
    // Done after the lock is released, because g_sharedMutex is not recursive and an install
    // function that asked for the shared instance would lock it twice. Only the call that created
    // the registry gets this far.
    installDevicesManager(registry);
    installDeviceLookup(registry);
    return registry;
}

void DevicesManager::setSharedInstance(std::shared_ptr<DevicesManager> registry) {
    {
        std::lock_guard guard(g_sharedMutex);
        // Null is accepted here: the next sharedInstance() then finds no instance, and builds and
        // installs a new one.
        g_shared = registry;
    }
    installDevicesManager(registry);
    installDeviceLookup(registry);
}

std::shared_ptr<DevicesManager> DevicesManager::make(std::shared_ptr<DeviceCloudLink> cloud) {
    if (!cloud) {
        cloud = std::make_shared<NetDeviceCloud>();
    }
    // The callbacks reach the registry through weak_from_this(), which works only for an object
    // owned by a shared_ptr. For one created in another way, every reply would be handled as if
    // the registry were gone.
    return std::make_shared<DevicesManager>(std::move(cloud));
}

DevicesManager::DevicesManager(std::shared_ptr<DeviceCloudLink> cloud) : cloud_(std::move(cloud)) {}

// ---- lists

std::vector<std::string> DevicesManager::camerasArray() {
    // Computed anew from devicesArray_ on each call, and before the guard, since walk() takes
    // mutex_ itself. The result is grouped by type in the order given here, so station cameras
    // come first; camerasArray_ receives a copy.
    auto cameras = fetchDevicesArray(
        {DeviceModeType::StationCamera, DeviceModeType::IPCamera, DeviceModeType::BatteryCamera,
         DeviceModeType::StationDoorbell, DeviceModeType::BatteryDoorbell});
    std::lock_guard guard(mutex_);
    camerasArray_ = cameras;
    return cameras;
}

void DevicesManager::setCamerasArray(std::vector<std::string> value) {
    std::lock_guard guard(mutex_);
    camerasArray_ = std::move(value);
}

std::vector<std::string> DevicesManager::homeListArray() {
    std::vector<std::string> pinned;
    std::vector<std::pair<std::string, std::shared_ptr<CameraInfomation>>> listed;
    {
        // Only copies are taken under the lock, because the loops below call cameraInfomation(),
        // which locks mutex_ for each lookup.
        std::lock_guard guard(mutex_);
        pinned = pinnerArray_;
        for (const std::string& id : devicesArray_) {
            listed.emplace_back(id, nullptr);
        }
    }
    // The first pin gets the highest number: pins a, b, c receive 3, 2, 1. Writing the numbers on
    // each call keeps the records in step with pinnerArray_.
    auto rank = static_cast<std::int64_t>(pinned.size());
    for (const std::string& id : pinned) {
        cameraInfomation(id)->setPinnerNumber(rank--);
    }
    std::vector<std::pair<std::string, std::int64_t>> ranked;
    ranked.reserve(listed.size());
    // Each number is read once, before sorting, so a change made by another thread cannot give the
    // comparison two different answers for one device.
    for (const auto& entry : listed) {
        ranked.emplace_back(entry.first, cameraInfomation(entry.first)->pinnerNumber());
    }
    // Being stable, the sort leaves devices with equal numbers in list order. With the list x, b,
    // y, a, the pins a, b (2 and 1), and x and y at -1, the result is a, b, x, y.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> result;
    result.reserve(ranked.size());
    for (auto& entry : ranked) {
        result.push_back(std::move(entry.first));
    }
    return result;
}

bool DevicesManager::haveLoadDevicesListSuccess() const {
    std::lock_guard guard(mutex_);
    return haveLoadDevicesListSuccess_;
}

void DevicesManager::setHaveLoadDevicesListSuccess(bool value) {
    std::lock_guard guard(mutex_);
    haveLoadDevicesListSuccess_ = value;
}

std::vector<std::string> DevicesManager::devicesArray() const {
    std::lock_guard guard(mutex_);
    return devicesArray_;
}

void DevicesManager::setDevicesArray(std::vector<std::string> value) {
    std::lock_guard guard(mutex_);
    devicesArray_ = std::move(value);
}

std::vector<std::string> DevicesManager::hostCamerasArray() const {
    std::lock_guard guard(mutex_);
    return hostCamerasArray_;
}

void DevicesManager::setHostCamerasArray(std::vector<std::string> value) {
    std::lock_guard guard(mutex_);
    hostCamerasArray_ = std::move(value);
}

std::vector<std::string> DevicesManager::sharedCamerasArray() const {
    std::lock_guard guard(mutex_);
    return sharedCamerasArray_;
}

void DevicesManager::setSharedCamerasArray(std::vector<std::string> value) {
    std::lock_guard guard(mutex_);
    sharedCamerasArray_ = std::move(value);
}

std::vector<std::string> DevicesManager::pinnerArray() const {
    std::lock_guard guard(mutex_);
    return pinnerArray_;
}

bool DevicesManager::setNickname() const {
    std::lock_guard guard(mutex_);
    return setNickname_;
}

void DevicesManager::setSetNickname(bool value) {
    std::lock_guard guard(mutex_);
    setNickname_ = value;
}

DevicesManager::InfomationDic DevicesManager::cameraInfomationDic() const {
    std::lock_guard guard(mutex_);
    return internalCameraInfomationDic_;
}

void DevicesManager::setCameraInfomationDic(InfomationDic value) {
    {
        std::lock_guard guard(mutex_);
        std::swap(internalCameraInfomationDic_, value);
    }
    // The replaced table is released here, outside the lock.
}

// ---- lookups

std::shared_ptr<CameraInfomation> DevicesManager::cameraInfomation(const std::string& deviceId) {
    std::lock_guard guard(mutex_);
    // An unknown id gets an empty record here, so the result is never null and callers asking for
    // the same id share one record. Such a lookup grows the table but does not add the id to
    // devicesArray_.
    auto& slot = internalCameraInfomationDic_[deviceId];
    if (!slot) {
        slot = std::make_shared<CameraInfomation>();
    }
    return slot;
}

std::shared_ptr<const CameraSummaryModel> DevicesManager::cameraSummary(
    const std::string& deviceId) {
    // The result is a read-only snapshot. Updates in the refresh code put a new object into the
    // record instead of editing the old one, so a caller can go on reading what it holds while a
    // reply is being stored.
    return cameraInfomation(deviceId)->summary();
}

std::shared_ptr<const DevGeneralModel> DevicesManager::devGeneralInfo(const std::string& deviceId) {
    return cameraInfomation(deviceId)->devGeneral();
}

std::shared_ptr<const ConDeviceModel> DevicesManager::conDeviceInfo(const std::string& deviceId) {
    return cameraInfomation(deviceId)->conDevice();
}

std::shared_ptr<const CameraModel> DevicesManager::cameraInfo(const std::string& deviceId) {
    return cameraInfomation(deviceId)->camera();
}

std::shared_ptr<const UserInviteModel> DevicesManager::userInvite(const std::string& deviceId) {
    return cameraInfomation(deviceId)->userInviteOrMake(deviceId);
}

std::optional<DeviceModeType> DevicesManager::deviceType(const std::string& deviceId) {
    return cameraInfomation(deviceId)->deviceType();
}

// ---- changes

std::vector<std::string> DevicesManager::removeDeviceId(const std::string& deviceId) {
    // Declared before the guard and so destroyed after it: if this is the last reference, the
    // record is released with mutex_ already free.
    std::shared_ptr<CameraInfomation> dropped;
    std::lock_guard guard(mutex_);
    // The record is dropped only if the id was in devicesArray_, while the host and shared lists
    // are cleared of it either way.
    if (auto it = std::find(devicesArray_.begin(), devicesArray_.end(), deviceId);
        it != devicesArray_.end()) {
        devicesArray_.erase(it);
        if (auto entry = internalCameraInfomationDic_.find(deviceId);
            entry != internalCameraInfomationDic_.end()) {
            dropped = std::move(entry->second);
            internalCameraInfomationDic_.erase(entry);
        }
    }
    std::erase(hostCamerasArray_, deviceId);
    std::erase(sharedCamerasArray_, deviceId);
    return devicesArray_;
}

std::vector<std::string> DevicesManager::walk(
    const std::vector<DeviceModeType>& types,
    const std::function<bool(const CameraInfomation&)>& keep) {
    std::vector<std::pair<std::string, std::shared_ptr<CameraInfomation>>> listed;
    {
        std::lock_guard guard(mutex_);
        listed.reserve(devicesArray_.size());
        for (const std::string& id : devicesArray_) {
            // The slot is filled in place because cameraInfomation() would lock mutex_ again.
            // Holding the shared_ptr keeps each record alive even if its device is removed while
            // the loops below run.
            auto& slot = internalCameraInfomationDic_[id];
            if (!slot) {
                slot = std::make_shared<CameraInfomation>();
            }
            listed.emplace_back(id, slot);
        }
    }
    std::vector<std::string> result;
    // The types form the outer loop, so the result follows their order first and the list's order
    // second. For the types StationCamera, IPCamera and the list a (IPCamera), b (StationCamera)
    // it is b, a. A type given twice would return its devices twice.
    for (DeviceModeType type : types) {
        for (const auto& [id, info] : listed) {
            // This runs without mutex_, so a filter may call back into the registry. A device
            // whose type is unknown matches nothing, and an empty `keep` accepts each device of
            // the right type.
            if (info->deviceType() == type && (!keep || keep(*info))) {
                result.push_back(id);
            }
        }
    }
    return result;
}

std::vector<std::string> DevicesManager::fetchDevicesArray(
    const std::vector<DeviceModeType>& types) {
    return walk(types, nullptr);
}

std::vector<std::string> DevicesManager::fetchHostDevicesArray(
    const std::vector<DeviceModeType>& types) {
    return walk(types, [](const CameraInfomation& info) {
        const auto link = info.conDevice();
        // A device without a ConDeviceModel is in neither this list nor the shared one, so the two
        // together can be shorter than what fetchDevicesArray() returns.
        return link && link->curConAcountType() != ConAcountType::Shared;
    });
}

std::vector<std::string> DevicesManager::fetchSharedDevicesArray(
    const std::vector<DeviceModeType>& types) {
    return walk(types, [](const CameraInfomation& info) {
        const auto link = info.conDevice();
        return link && link->curConAcountType() == ConAcountType::Shared;
    });
}

std::optional<std::string> DevicesManager::batteryGetParrentDId(const std::string& deviceId) {
    // Goes by the slaves lists of the gateways, not by the device's own master field, and stops at
    // the first gateway that names the device. The loop runs over a copy of the list, so each
    // lookup can take mutex_.
    for (const std::string& id : devicesArray()) {
        const auto general = devGeneralInfo(id);
        if (general && general->deviceType == DeviceModeType::Gateway && general->slaves &&
            contains(*general->slaves, deviceId)) {
            return general->deviceId;
        }
    }
    return std::nullopt;
}

void DevicesManager::pinnerAddDevice(const std::string& deviceId) {
    std::lock_guard guard(mutex_);
    // A new pin goes to the front and so gets the highest rank: adding c to a, b gives c, a, b
    // with 3, 2, 1. A device already pinned keeps its place.
    if (!contains(pinnerArray_, deviceId)) {
        pinnerArray_.insert(pinnerArray_.begin(), deviceId);
    }
}

void DevicesManager::pinnerDelDevice(const std::string& deviceId) {
    bool removed = false;
    {
        std::lock_guard guard(mutex_);
        if (auto it = std::find(pinnerArray_.begin(), pinnerArray_.end(), deviceId);
            it != pinnerArray_.end()) {
            pinnerArray_.erase(it);
            removed = true;
        }
    }
    // Pin ranks start at 1, so -1 puts the device below each pinned one in homeListArray(). An id
    // that was not pinned is skipped, which also avoids creating a record for it. The flag carries
    // the result out of the locked block because cameraInfomation() locks again.
    if (removed) {
        cameraInfomation(deviceId)->setPinnerNumber(-1);
    }
}

void DevicesManager::clearAccountCameras() {
    // Outlives the guard, so the old records are released after mutex_ is. The lists are cleared
    // and the epoch raised under one lock, so isCurrent() cannot see the old epoch together with
    // the emptied lists.
    InfomationDic dropped;
    std::lock_guard guard(mutex_);
    devicesArray_.clear();
    camerasArray_.clear();
    hostCamerasArray_.clear();
    sharedCamerasArray_.clear();
    std::swap(dropped, internalCameraInfomationDic_);
    pinnerArray_.clear();
    // Whatever is still in flight belongs to the previous account.
    ++accountEpoch_;
}

// ---- refresh

DevicesManager::Run DevicesManager::standaloneRun() const {
    std::lock_guard guard(mutex_);
    // Without a chain number the run is not made stale by a later fetchCamerasList(), only by an
    // account change. The list number stays 0 because a standalone run stores no device list.
    return Run{accountEpoch_, std::nullopt, 0};
}

bool DevicesManager::isCurrent(const Run& run) const {
    std::lock_guard guard(mutex_);
    // A run with account 2 and chain 5 is stale once accountEpoch_ is 3 or chainSeq_ is 6; a run
    // without a chain is affected only by the first.
    return run.account == accountEpoch_ && (!run.chain || *run.chain == chainSeq_);
}

void DevicesManager::loadLocalData(const std::optional<DevicesModel>& devicesModel) {
    static const DevicesModel kEmpty;
    // A missing reply is treated as an empty one, so it clears the lists and pins instead of
    // leaving the old ones.
    const DevicesModel& reply = devicesModel ? *devicesModel : kEmpty;

    // Collected in locals and moved in under one lock further down, so a reader gets the old lists
    // or the new ones, not a half-filled mix.
    std::vector<std::string> devices, host, shared;
    if (reply.conDevices) {
        for (const ConDeviceModel& link : *reply.conDevices) {
            // The first entry for an id wins. Later ones and those without an id are skipped,
            // which keeps repeats out of all three lists.
            if (!link.deviceId || contains(devices, *link.deviceId)) {
                continue;
            }
            const std::string& id = *link.deviceId;
            devices.push_back(id);
            cameraInfomation(id)->setConDevice(std::make_shared<const ConDeviceModel>(link));
            // A kind that isListedKind() rejects stays in the full list but appears in neither the
            // host nor the shared one.
            if (isListedKind(link.curDeviceType())) {
                (link.curConAcountType() == ConAcountType::Shared ? shared : host).push_back(id);
            }
        }
    }

    bool indoor = false, outdoor = false, battery = false, doorbell = false;
    if (reply.devGenerals) {
        for (const DevGeneralModel& general : *reply.devGenerals) {
            if (!general.deviceId) {
                continue;
            }
            auto info = cameraInfomation(*general.deviceId);
            info->setDevGeneral(std::make_shared<const DevGeneralModel>(general));
            // The old invite goes before the reply's invites are read, so one that is no longer in
            // the reply disappears. With the two loops swapped, this line would erase the invites
            // just stored.
            info->setUserInvite(nullptr);
            const std::string mode = general.deviceMode.value_or("");
            // The four flags describe the whole account: one matching device is enough to set a
            // flag, and one mode text can set several.
            indoor = indoor || containsAny(mode, indoorModeArr);
            outdoor = outdoor || containsAny(mode, outdoorModeArr);
            battery = battery || containsAny(mode, batteryModeArr);
            doorbell = doorbell || containsAny(mode, doorbellModeArr);
        }
    }
    if (reply.invites) {
        for (const UserInviteModel& invite : *reply.invites) {
            if (invite.deviceId) {
                cameraInfomation(*invite.deviceId)
                    ->setUserInvite(std::make_shared<const UserInviteModel>(invite));
            }
        }
    }

    {
        std::lock_guard guard(mutex_);
        // Only the lists are replaced. The record of an id missing from this reply stays in the
        // table, and a device that is still listed keeps its loaded camera and state.
        devicesArray_ = std::move(devices);
        camerasArray_.clear();
        hostCamerasArray_ = std::move(host);
        sharedCamerasArray_ = std::move(shared);
        pinnerArray_ = reply.devPinners.value_or(std::vector<std::string>{});
    }

    // Runs after the locked block, so mutex_ is not held while code outside the registry is
    // called.
    quadGroupsLink()->setQuadGroups(reply.devGroups);

    // All eight topics are dropped before four are joined, so each has/not pair ends with exactly
    // one, even if the answer changed since the last list. If only indoor and battery words match,
    // the account joins DevHasInDoor, DevNotOutdoor, DevHasBattery and DevNotDoorbell.
    for (SubscribeTopicName topic :
         {SubscribeTopicName::DevHasInDoor, SubscribeTopicName::DevNotInDoor,
          SubscribeTopicName::DevHasOutdoor, SubscribeTopicName::DevNotOutdoor,
          SubscribeTopicName::DevHasBattery, SubscribeTopicName::DevNotBattery,
          SubscribeTopicName::DevHasDoorbell, SubscribeTopicName::DevNotDoorbell}) {
        AppUtils::unSubscribeTopic(topic);
    }
    AppUtils::subscribeTopic(indoor ? SubscribeTopicName::DevHasInDoor
                                    : SubscribeTopicName::DevNotInDoor);
    AppUtils::subscribeTopic(outdoor ? SubscribeTopicName::DevHasOutdoor
                                     : SubscribeTopicName::DevNotOutdoor);
    AppUtils::subscribeTopic(battery ? SubscribeTopicName::DevHasBattery
                                     : SubscribeTopicName::DevNotBattery);
    AppUtils::subscribeTopic(doorbell ? SubscribeTopicName::DevHasDoorbell
                                      : SubscribeTopicName::DevNotDoorbell);
}

void DevicesManager::storeList(const Run& run, const std::optional<DevicesModel>& reply) {
    {
        std::lock_guard guard(mutex_);
        // Set even when the reply turns out to be outdated, since it still shows that a list could
        // be loaded.
        haveLoadDevicesListSuccess_ = true;
        // Two refreshes in flight: the list asked for last stays, whichever reply comes last.
        if (run.list < storedListSeq_) {
            return;
        }
        // With requests 4 and 5 in flight and 5 stored first, reply 4 has already returned above
        // because 4 < 5. If they arrive in order, both are stored and 5 remains.
        storedListSeq_ = run.list;
    }
    loadLocalData(reply);
}

void DevicesManager::fetchDevicesList(ListComplete complete) {
    Run run;
    {
        std::lock_guard guard(mutex_);
        // Takes a list number but no chain number: this request competes over which list is
        // stored, yet does not stop a camera refresh already under way.
        run = Run{accountEpoch_, std::nullopt, ++listSeq_};
    }
    // A weak reference lets the registry be destroyed while a request is in flight; the callback
    // then finds nothing to lock.
    std::weak_ptr<DevicesManager> weak = weak_from_this();
    cloud_->fetchDeviceList(
        [weak, run, complete = std::move(complete)](std::optional<DevicesModel> reply,
                                                    std::optional<ErrorModel> error) {
            const auto self = weak.lock();
            if (!self) {
                complete({}, std::nullopt);
                return;
            }
            if (!self->isCurrent(run)) {
                // Signed out meanwhile: the previous account's list is not stored.
                complete(self->devicesArray(), std::nullopt);
                return;
            }
            if (!reply) {
                // The caller gets an empty list with the error, while the stored list stays as it
                // was.
                complete({}, std::move(error));
                return;
            }
            self->storeList(run, reply);
            // Read back from the registry and not from the reply, because storeList() may have
            // kept a newer list.
            complete(self->devicesArray(), std::nullopt);
        });
}

void DevicesManager::fetchCamerasList(Complete complete) {
    Run run;
    {
        std::lock_guard guard(mutex_);
        // Raising chainSeq_ makes an earlier refresh stale: its remaining callbacks return without
        // calling its `complete`. A caller must therefore not count on a closing call, and must
        // expect several calls from a refresh that runs through.
        run = Run{accountEpoch_, ++chainSeq_, ++listSeq_};
    }
    std::weak_ptr<DevicesManager> weak = weak_from_this();
    cloud_->fetchDeviceList(
        [weak, run, complete = std::move(complete)](std::optional<DevicesModel> reply,
                                                    std::optional<ErrorModel> error) {
            const auto self = weak.lock();
            if (!self || !self->isCurrent(run)) {
                return;
            }
            if (!reply) {
                complete(FetchDeviceList, std::move(error));
                return;
            }
            self->storeList(run, reply);
            cameraListLink()->loadCameras();
            const std::vector<std::string> devices = self->devicesArray();
            DeviceTypesDic types;
            for (const std::string& id : devices) {
                // An unknown type is sent as IPCamera, because devConfigData() leaves out an id
                // that has no entry in the map.
                types[id] = self->deviceType(id).value_or(DeviceModeType::IPCamera);
            }
            if (!devices.empty()) {
                // Address replies arrive after this callback has returned, so the list is reported
                // below before them. What addressStage() reports directly, such as a withdrawn
                // share, comes earlier still.
                self->addressStage(run, devices, types, complete);
            }
            complete(FetchDeviceList, std::nullopt);
        });
}

std::optional<std::string> DevicesManager::sdcUrl(const DevGeneralModel& general) {
    const std::optional<std::string> name = general.sdcName();
    if (const auto startUp = AppVariable::sharedInstance().startUpModel();
        startUp && startUp->multiSdc) {
        for (const MultiSdcModel& region : *startUp->multiSdc) {
            // The first region with the device's name decides. If its address is not https the
            // search ends, and the portal address is used just as when no region matches.
            if (region.name == name) {
                if (isHttpsAddress(region.appUrl)) {
                    return region.appUrl;
                }
                break;
            }
        }
    }
    return NetAPI::shared().sdcPortalUrl();
}

std::string DevicesManager::configurationAddress(const std::string& deviceId) {
    // A device whose DevGeneralModel has not been stored yet is also sent to the portal address.
    if (const auto general = devGeneralInfo(deviceId)) {
        if (auto url = sdcUrl(*general)) {
            return *url;
        }
    }
    return NetAPI::shared().sdcPortalUrl();
}

platform::Json DevicesManager::devConfigData(const std::vector<std::string>& deviceIds,
                                             const DeviceTypesDic& types) {
    platform::Json devices = platform::Json::array();
    for (const std::string& id : deviceIds) {
        // An id without an entry in `types` is left out of the request, so the map has to be
        // filled beforehand. The type travels as text: a raw value of 3 becomes "3".
        if (auto type = types.find(id); type != types.end()) {
            devices.push_back(
                {{"deviceId", id}, {"deviceType", std::to_string(rawValue(type->second))}});
        }
    }
    return platform::Json{{"devices", std::move(devices)}};
}

platform::Json DevicesManager::fetchInfosData(const std::vector<std::string>& deviceIds,
                                              const DeviceTypesDic& types) {
    platform::Json devices = platform::Json::array();
    for (const std::string& id : deviceIds) {
        auto info = cameraInfomation(id);
        std::optional<DeviceModeType> type;
        // The caller's type goes before the one in the record, and a device with neither is left
        // out.
        if (auto given = types.find(id); given != types.end()) {
            type = given->second;
        } else {
            type = info->deviceType();
        }
        if (!type) {
            continue;
        }
        // A device with no ConDeviceModel is sent with isShare false.
        const auto link = info->conDevice();
        devices.push_back({{"did", id},
                           {"dtype", std::to_string(rawValue(*type))},
                           {"scopes", platform::Json::array()},
                           {"isShare", link && link->isShareDevice()}});
    }
    return platform::Json{{"devices", std::move(devices)}};
}

void DevicesManager::fetchCamerasSummaryInfo(const std::vector<std::string>& deviceIds,
                                             const DeviceTypesDic& deviceTypesDic,
                                             Complete complete) {
    // Enters the refresh at its second stage. Camera records still follow through addressReply(),
    // and `complete` can be called once for each device and more.
    addressStage(standaloneRun(), deviceIds, deviceTypesDic, complete);
}

void DevicesManager::addressStage(const Run& run, const std::vector<std::string>& deviceIds,
                                  const DeviceTypesDic& types, const Complete& complete) {
    // Configuration-service address to the ids it serves, in first-seen order.
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    std::set<std::string> reported;
    for (const std::string& id : deviceIds) {
        const auto link = conDeviceInfo(id);
        const bool shared = link && link->isShareDevice();
        const bool valid = link && link->isShareVaild();
        if (shared && !valid) {
            // Withdrawn by its owner: nothing to ask for.
            if (reported.insert(id).second) {
                refreshCamerasState({id});
                complete(id, std::nullopt);
            }
            continue;
        }
        const std::string address = configurationAddress(id);
        // One request is sent per service: if a and c share an address and b has another, the
        // groups are (a, c) and (b).
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& g) { return g.first == address; });
        if (group == groups.end()) {
            groups.emplace_back(address, std::vector<std::string>{});
            group = std::prev(groups.end());
        }
        appendOnce(group->second, id);
    }
    // Reached when no ids were given or each one was a withdrawn share; with no reply to wait for,
    // the stage is closed here.
    if (groups.empty()) {
        complete(FetchDeviceList, std::nullopt);
        return;
    }

    std::weak_ptr<DevicesManager> weak = weak_from_this();
    for (const auto& group : groups) {
        const std::string& address = group.first;
        const std::vector<std::string>& groupIds = group.second;
        std::vector<std::string> requested;
        // Each group works on its own copy, which gains the types of added base stations. The
        // callback carries it on, so recordStage() can recognise those stations as gateways.
        DeviceTypesDic copy = types;
        for (const std::string& id : groupIds) {
            std::optional<DeviceModeType> type;
            if (auto given = types.find(id); given != types.end()) {
                type = given->second;
            } else {
                type = deviceType(id);
            }
            const auto link = conDeviceInfo(id);
            const bool shared = link && link->isShareDevice();
            if ((shared && type == DeviceModeType::StationCamera) ||
                type == DeviceModeType::StationDoorbell) {
                // The base station's entries carry the camera's addresses.
                const auto general = devGeneralInfo(id);
                // The station is placed before its device: a doorbell D behind station G makes the
                // request G, D. groupIds still holds only D, so a failed request refreshes the
                // state of D alone. A station with several devices in the group is added once.
                if (general && general->master) {
                    appendOnce(requested, *general->master);
                    copy[*general->master] = DeviceModeType::Gateway;
                }
                if (type) {
                    copy[id] = *type;
                }
            }
            appendOnce(requested, id);
        }
        // The group's members share this address, also when a base station outside the list
        // leads the request.
        cloud_->fetchDevConfig(
            address, devConfigData(requested, copy),
            [weak, run, groupIds, copy, complete](std::optional<CamerasSummaryModel> reply,
                                                  std::optional<ErrorModel> error) {
                const auto self = weak.lock();
                if (!self || !self->isCurrent(run)) {
                    return;
                }
                self->addressReply(run, groupIds, copy, reply, error, complete);
            });
    }
}

void DevicesManager::addressReply(const Run& run, const std::vector<std::string>& groupIds,
                                  const DeviceTypesDic& types,
                                  const std::optional<CamerasSummaryModel>& reply,
                                  const std::optional<ErrorModel>& error,
                                  const Complete& complete) {
    // A failure is reported once for the whole group under FetchDeviceList, not once per device.
    if (!reply || !reply->devices) {
        refreshCamerasState(groupIds);
        complete(FetchDeviceList, error);
        return;
    }
    // Has to come before the grouping, which reads gatewayUrl from the stored summaries and not
    // from the reply. For devices behind a station, that summary is built from the station's in
    // this call.
    loadLocalSummaryInfo(*reply->devices);

    std::vector<std::pair<std::string, std::vector<std::string>>> gateways;
    for (const CameraSummaryModel& entry : *reply->devices) {
        if (CameraUtils::isEmptyStr(entry.deviceId)) {
            continue;
        }
        const auto summary = cameraSummary(*entry.deviceId);
        if (!summary || CameraUtils::isEmptyStr(summary->gatewayUrl)) {
            continue;
        }
        // Devices behind the same gateway share one record request, with repeated entries for an
        // id counted once.
        auto group = std::find_if(gateways.begin(), gateways.end(),
                                  [&](const auto& g) { return g.first == *summary->gatewayUrl; });
        if (group == gateways.end()) {
            gateways.emplace_back(*summary->gatewayUrl, std::vector<std::string>{});
            group = std::prev(gateways.end());
        }
        appendOnce(group->second, *entry.deviceId);
    }
    if (gateways.empty()) {
        complete(FetchDeviceList, ErrorModel(-1, std::string("No gateway url.")));
        return;
    }
    // The ids of a group have the same gatewayUrl, so recordStage() can take the host from the
    // first of them.
    for (const auto& [gateway, ids] : gateways) {
        recordStage(run, ids, types, complete);
    }
}

void DevicesManager::loadLocalSummaryInfo(
    const std::vector<CameraSummaryModel>& deviceSummaryList) {
    for (const CameraSummaryModel& entry : deviceSummaryList) {
        // An entry without emcUrl is not stored, so the device keeps the summary it had, and
        // addressReply() then goes by that one.
        if (entry.deviceId && entry.emcUrl) {
            cameraInfomation(*entry.deviceId)
                ->setSummary(std::make_shared<const CameraSummaryModel>(entry));
        }
    }
    // A second pass is needed because a station's entry may come after its camera's in the reply.
    // It covers each listed doorbell and station camera with a known master, not just those the
    // reply names.
    for (const std::string& id :
         fetchDevicesArray({DeviceModeType::StationDoorbell, DeviceModeType::StationCamera})) {
        auto info = cameraInfomation(id);
        const auto general = info->devGeneral();
        const auto type = info->deviceType();
        if (!general || !general->master || !type) {
            continue;
        }
        const auto station = cameraSummary(*general->master);
        const SubDevConfigsModel config =
            subDevConfigsFor(station ? station->subDevConfigs : std::nullopt, *type);
        const auto current = info->summary();
        // The device's current summary is one of the inputs, and the result replaces it as a new
        // object. If the station has no summary a null pointer is passed; otherwise `station`
        // keeps the object alive during the call.
        info->setSummary(std::make_shared<const CameraSummaryModel>(subDeviceSummary(
            current ? std::optional(*current) : std::nullopt, config, station.get(), id)));
    }
}

void DevicesManager::fetchCamerasInfos(const std::vector<std::string>& deviceIds,
                                       const DeviceTypesDic& deviceTypesDic, Complete complete) {
    recordStage(standaloneRun(), deviceIds, deviceTypesDic, complete);
}

void DevicesManager::fetchCameraInfo(const std::string& deviceId, DeviceTypesDic deviceTypesDic,
                                     Complete complete) {
    // The reply handler in recordStage() looks in this map to recognise a base station. Left
    // empty, it would keep the cameras behind the station from being reported along with it.
    if (deviceTypesDic.empty()) {
        if (auto type = deviceType(deviceId)) {
            deviceTypesDic[deviceId] = *type;
        }
    }
    recordStage(standaloneRun(), {deviceId}, deviceTypesDic, complete);
}

void DevicesManager::recordStage(const Run& run, const std::vector<std::string>& deviceIds,
                                 const DeviceTypesDic& types, const Complete& complete) {
    // An empty list ends here without a request or a completion, and front() below needs at least
    // one id.
    if (deviceIds.empty()) {
        return;
    }
    const auto summary = cameraSummary(deviceIds.front());
    // A missing gateway address becomes an empty host. The link answers that with an error, so the
    // case ends in the failure branch below and needs no handling here.
    const std::string host = summary && summary->gatewayUrl ? *summary->gatewayUrl : std::string();
    std::weak_ptr<DevicesManager> weak = weak_from_this();
    cloud_->fetchCamerasInfos(
        host, fetchInfosData(deviceIds, types),
        [weak, run, deviceIds, types, complete](std::optional<CamerasModel> reply,
                                                std::optional<ErrorModel> error) {
            const auto self = weak.lock();
            if (!self || !self->isCurrent(run)) {
                return;
            }
            if (!reply) {
                // States are updated before the completions, so a caller that reads them inside
                // `complete` sees the new value.
                self->refreshCamerasState(deviceIds);
                for (const std::string& id : deviceIds) {
                    complete(id, error);
                }
                return;
            }
            if (!reply->infos) {
                return;
            }
            for (const CameraInfoModel& entry : *reply->infos) {
                if (!entry.did) {
                    continue;
                }
                const std::string& id = *entry.did;
                // An entry without info clears the camera held so far, so the refresh that follows
                // marks the device LoadFailed. The other order would judge the state by the old
                // camera.
                self->cameraInfomation(id)->setCamera(
                    entry.info ? std::make_shared<const CameraModel>(*entry.info) : nullptr);
                self->refreshCamerasState({id});
                complete(id, error);
                if (auto type = types.find(id);
                    type != types.end() && type->second == DeviceModeType::Gateway) {
                    // The cameras behind a base station follow its state.
                    for (const std::string& camera : self->camerasArray()) {
                        // For a station G, each camera whose master is G gets its own call after
                        // G's, even if the reply has no entry for that camera. A standalone
                        // doorbell or IP camera with no such master is passed over.
                        const auto general = self->devGeneralInfo(camera);
                        if (general && general->master == id) {
                            complete(camera, error);
                        }
                    }
                }
            }
        });
}

void DevicesManager::refreshCamerasState(const std::vector<std::string>& deviceIds) {
    for (const std::string& id : deviceIds) {
        auto info = cameraInfomation(id);
        // The state reflects whether a camera record is held, not how the last request ended: a
        // device loaded earlier stays Loaded when a refresh fails.
        info->setState(info->camera() ? DeviceState::Loaded : DeviceState::LoadFailed);
    }
}

void DevicesManager::fetchDeviceSummaryInfo(const std::vector<std::string>& deviceIds,
                                            const DeviceTypesDic& deviceTypesDic,
                                            SummaryComplete complete) {
    if (deviceIds.empty()) {
        // Queued so that the completion does not run inside this call, as with a request; without
        // this branch front() would be called on an empty list.
        platform::dispatch::mainQueue().async(
            [complete = std::move(complete)] { complete(std::nullopt, std::nullopt); });
        return;
    }
    const Run run = standaloneRun();
    std::weak_ptr<DevicesManager> weak = weak_from_this();
    // All ids go to the configuration service of the first one. Unlike addressStage(), nothing is
    // split by address, so the ids should belong to the same service.
    cloud_->fetchDevConfig(
        configurationAddress(deviceIds.front()), devConfigData(deviceIds, deviceTypesDic),
        [weak, run, deviceIds, complete = std::move(complete)](
            std::optional<CamerasSummaryModel> reply, std::optional<ErrorModel> error) {
            // A stale run still completes here, unlike in the refresh stages, so the caller gets
            // one call for each answer of the link.
            const auto self = weak.lock();
            if (!self || !self->isCurrent(run)) {
                // Signed out meanwhile: nothing of the previous account is stored or handed on.
                complete(std::nullopt, std::nullopt);
                return;
            }
            if (reply && reply->devices) {
                // Stored before the reply is handed on, so a lookup made inside the completion
                // finds the new summaries. The caller receives the reply as it came, without the
                // summaries built from a station's.
                self->loadLocalSummaryInfo(*reply->devices);
                complete(std::move(reply), std::nullopt);
                return;
            }
            // A reply without a devices list takes this path too; its error may then be empty, so
            // a missing result is the sign of failure.
            self->refreshCamerasState(deviceIds);
            complete(std::nullopt, std::move(error));
        });
}
