/*
 * Keeps one record per camera and drives its connect, retry and disconnect through the session
 * object. Device reports enter at TQReceiveMsgDataWithSN; handleConnectState turns them into a
 * record status and posts notifications, whose handlers from start schedule the disconnect or the
 * retry. A retry comes back through connectCamera and ConnectedModel to startConnect. Frames take
 * a separate path over table snapshots, so delivery runs without the lock. lock_ guards the
 * records, the observer and feed tables and the wake-up timer fields, and is released before
 * session calls, posts and observer callbacks.
 */
#include "macos/live/ZQConnectionManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "macos/live/CameraDataBridge.h"
#include "macos/live/CameraFacadeLink.h"
#include "macos/support/DLog.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Dispatch.h"

using namespace std::chrono_literals;
namespace dispatch = platform::dispatch;

namespace {

// Guards g_instance only; the state inside the manager has its own lock_.
std::mutex g_instanceMutex;
std::shared_ptr<ZQConnectionManager> g_instance;

// Kinds 4 and 5 do not get automatic reconnect from connectCamera. They connect there only if
// something else, such as batterySingleConnectWithCmaeraId, has already switched the record's flag
// on.
bool isOnDemandKind(int type) {
    return type == 4 || type == 5;
}

// The pointer form of any_cast gives null on a type mismatch instead of throwing, so a payload
// that is not exactly a std::string, a const char* for instance, comes out as an empty id.
std::string objectText(const platform::Notification& n) {
    if (const auto* s = std::any_cast<std::string>(&n.object)) {
        return *s;
    }
    return {};
}

}  // namespace

// Construction takes two steps because start needs weak_from_this, which is empty until a
// shared_ptr owns the object. A manager built without this function would hand its session and its
// handlers a dead reference.
std::shared_ptr<ZQConnectionManager> ZQConnectionManager::make(
    std::shared_ptr<DeviceSdk> sdk, platform::NotificationCenter& center) {
    auto manager = std::shared_ptr<ZQConnectionManager>(new ZQConnectionManager(center));
    manager->start(std::move(sdk));
    return manager;
}

// Keeps only a reference to the center, which must outlive the manager because the destructor
// still removes its observers there.
ZQConnectionManager::ZQConnectionManager(platform::NotificationCenter& center) : center_(center) {}

void ZQConnectionManager::start(std::shared_ptr<DeviceSdk> sdk) {
    session_ = TQManagement::make(std::move(sdk));
    // The session gets a weak reference to its delegate, so manager and session do not keep each
    // other alive in a cycle.
    session_->setDelegate(weak_from_this());
    std::weak_ptr<ZQConnectionManager> weak = weak_from_this();
    // The handlers run on the posting thread (often an SDK thread) and only schedule.
    tokens_.push_back(
        center_.addObserver(kDisconnectionKey, [weak](const platform::Notification& n) {
            // The id is copied out before scheduling because the notification is only borrowed for
            // the length of the handler, while the disconnect runs 300 ms later.
            const std::string did = objectText(n);
            dispatch::after(300ms, dispatch::mainQueue(), [weak, did] {
                if (auto self = weak.lock()) {
                    self->disConnectedWithCamID(did);
                }
            });
        }));
    tokens_.push_back(
        center_.addObserver(kReconnectionKey, [weak](const platform::Notification& n) {
            if (auto self = weak.lock()) {
                self->scheduleReconnect(objectText(n));
            }
        }));
    tokens_.push_back(
        center_.addObserver(kForceReconnectKey, [weak](const platform::Notification& n) {
            if (auto self = weak.lock()) {
                self->forceReConectedWithCameraID(objectText(n));
            }
        }));
}

// No lock is needed: once the last shared_ptr is gone, the weak references held by scheduled
// blocks can no longer be locked, so those blocks do nothing. The observers and the repeating
// timer are registered outside the object and have to be ended explicitly.
ZQConnectionManager::~ZQConnectionManager() {
    for (const auto& token : tokens_) {
        center_.removeObserver(token);
    }
    if (wakeUpTimer_) {
        wakeUpTimer_->invalidate();
    }
}

// Returns null until setShareInstance or install has run, so callers have to check the result.
std::shared_ptr<ZQConnectionManager> ZQConnectionManager::shareInstance() {
    std::lock_guard guard(g_instanceMutex);
    return g_instance;
}

void ZQConnectionManager::setShareInstance(std::shared_ptr<ZQConnectionManager> manager) {
    std::lock_guard guard(g_instanceMutex);
    g_instance = std::move(manager);
}

// Publishes the same manager in three places. The provider lambda captures a strong reference, so
// replacing the shared instance alone does not release a manager installed here.
void ZQConnectionManager::install(const std::shared_ptr<ZQConnectionManager>& manager) {
    setShareInstance(manager);
    installConnectionManagerProvider(
        [manager]() -> std::shared_ptr<ConnectionManagerLink> { return manager; });
    installCameraListLink(manager);
}

// The caller must hold lock_. The result is the live record and not a copy, so its fields may be
// read or written only while that lock is still held. Returns null for an unknown id.
std::shared_ptr<CameraConnectionModel> ZQConnectionManager::recordLocked(
    const std::string& did) const {
    for (const auto& record : cameraList_) {
        if (record->cameraID == did) {
            return record;
        }
    }
    return nullptr;
}

void ZQConnectionManager::post(const char* name, const std::string& object) {
    // The payload is wrapped as a std::string, the one type objectText accepts. Do not call this
    // with lock_ held: the reconnect handler runs on the posting thread and takes the lock itself.
    center_.post(name, std::any(object));
}

// Records ---------------------------------------------------------------------------------------

void ZQConnectionManager::loadCameras() {
    auto facade = cameraFacade();
    const std::vector<std::string> ids = facade->devicesArray();
    auto inList = [&ids](const std::string& id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    {
        std::lock_guard guard(lock_);
        // Equal size plus every record being listed means the same set, as record ids are unique.
        // With records A and B and the list A, C the sizes match but B is not listed, so the merge
        // goes ahead. An extra gateway record makes the sizes differ and also leads to the merge.
        const bool unchanged =
            cameraList_.size() == ids.size() &&
            std::all_of(cameraList_.begin(), cameraList_.end(),
                        [&](const auto& record) { return inList(record->cameraID); });
        if (unchanged) {
            return;
        }
    }
    // Gateways that shared battery cameras of the list still need.
    std::vector<std::string> neededGateways;
    std::vector<std::string> revoked;
    // The facade is asked for gateways and revoked shares here, before the lock is taken again, so
    // that the merge below works on plain lists.
    for (const auto& id : ids) {
        if (CameraDataBridge::isBatteryCam(id) && facade->isShareDevice(id)) {
            neededGateways.push_back(facade->getBatteryParentDId(id));
        }
        if (cameraIsShareDeleted(id)) {
            revoked.push_back(id);
        }
    }
    std::vector<std::string> removed;
    {
        std::lock_guard guard(lock_);
        std::erase_if(cameraList_, [&](const auto& record) {
            // A gateway record made by connectCamera for a shared battery camera need not be in
            // the device list. Without the second test each reload would drop it and cut off the
            // camera behind it.
            if (inList(record->cameraID) || std::find(neededGateways.begin(), neededGateways.end(),
                                                      record->cameraID) != neededGateways.end()) {
                return false;
            }
            removed.push_back(record->cameraID);
            return true;
        });
        for (const auto& id : ids) {
            // The recordLocked test keeps ids unique, so a camera already known keeps its status,
            // callbacks and retry delay. A revoked share gets no new record.
            if (std::find(revoked.begin(), revoked.end(), id) != revoked.end() ||
                recordLocked(id)) {
                continue;
            }
            auto record = std::make_shared<CameraConnectionModel>();
            record->cameraID = id;
            record->status = 5;
            cameraList_.push_back(std::move(record));
        }
    }
    std::weak_ptr<ZQConnectionManager> weak = weak_from_this();
    for (const auto& id : removed) {
        // The record is already gone when this runs, so the disconnect goes to the session by id
        // alone, and a late state report for that id finds no record and is ignored.
        dispatch::after(100ms, dispatch::mainQueue(), [weak, id] {
            if (auto self = weak.lock()) {
                self->disConnectedWithCamID(id);
            }
        });
    }
}

void ZQConnectionManager::connectWithCameraID(const std::string& did) {
    connectCamera(did, true);
}

// Chooses the record a connect has to run on: the camera's own, or that of the gateway in front of
// it. explicitConnect separates a request from an automatic retry, which must not reset the
// growing delay.
void ZQConnectionManager::connectCamera(const std::string& did, bool explicitConnect) {
    {
        std::lock_guard guard(lock_);
        // For the two seconds after tempFlagTrigleCameraID, connects to that camera are dropped.
        // The empty test keeps a cleared flag from matching an empty id.
        if (!manualFlag_.empty() && manualFlag_ == did) {
            return;
        }
    }
    auto facade = cameraFacade();
    const int type = CameraDataBridge::CameraType(did);
    {
        std::lock_guard guard(lock_);
        if (auto record = recordLocked(did)) {
            if (explicitConnect) {
                // An explicit request starts the back-off afresh. If retries did this too, the
                // doubling in scheduleReconnect would never get beyond its first step.
                record->reconnectDelay = 1000ms;
            }
            if (!isOnDemandKind(type)) {
                record->autoReconnectEnable = true;
            }
        }
    }
    // Kinds 3 and 6 are reached over their parent gateway, so the connect is made on the gateway's
    // record and not on the camera's own.
    if (type == 3 || type == 6) {
        const std::string gateway = facade->getBatteryParentDId(did);
        if (facade->isShareDevice(did)) {
            if (gateway.empty()) {
                return;
            }
            bool created = false;
            {
                std::lock_guard guard(lock_);
                if (auto record = recordLocked(gateway)) {
                    // The gateway's record remembers the shared camera behind it. ConnectedModel
                    // uses that id for the online check and the server lookup, and
                    // handleConnectState passes the gateway's state on to it.
                    record->isSharedBatteryGateway = true;
                    record->subDevID = did;
                } else {
                    auto newRecord = std::make_shared<CameraConnectionModel>();
                    newRecord->cameraID = gateway;
                    newRecord->status = 5;
                    newRecord->isSharedBatteryGateway = true;
                    newRecord->subDevID = did;
                    cameraList_.push_back(std::move(newRecord));
                    created = true;
                }
            }
            if (created) {
                // The second pass finds the record just added, takes the branch that leaves
                // created false, and so ends in ConnectedModel; the recursion normally goes one
                // level deep.
                connectCamera(did, explicitConnect);
            } else {
                ConnectedModel(gateway);
            }
            return;
        }
        ConnectedModel(gateway);
        return;
    }
    if (isOnDemandKind(type)) {
        bool enabled = false;
        {
            std::lock_guard guard(lock_);
            if (auto record = recordLocked(did)) {
                enabled = record->autoReconnectEnable;
                if (!enabled) {
                    record->autoReconnectEnable = false;
                }
            }
        }
        if (enabled) {
            ConnectedModel(did);
        } else {
            // With automatic reconnect off, no connection is opened; the session only receives the
            // server text, which is empty when the facade has none.
            session_->setSvervInfo(did, facade->getP2PServerUrl(did).value_or(""));
        }
        return;
    }
    ConnectedModel(did);
}

// Decides from the record's status and the facade's online code whether a connect should start.
// Status 1 means connecting and 2 connected, and neither starts another attempt. An id without a
// record is ignored.
void ZQConnectionManager::ConnectedModel(const std::string& recordId) {
    bool gateway = false;
    std::string subDev;
    int status = 0;
    {
        std::lock_guard guard(lock_);
        auto record = recordLocked(recordId);
        if (!record) {
            return;
        }
        gateway = record->isSharedBatteryGateway;
        subDev = record->subDevID;
        status = record->status;
    }
    auto facade = cameraFacade();
    if (gateway) {
        // The shared camera stands in for its gateway here: its online code decides, and its id is
        // used to look up the servers, while the connection itself goes to the gateway.
        if (facade->cameraIsOnline(subDev) == 2 && status != 2 && status != 1) {
            startConnect(recordId, recordId, subDev);
        }
        return;
    }
    if (cameraIsShareDeleted(recordId)) {
        return;
    }
    if (status == 2) {
        // A gateway that is already up sends no new state report, so the connected state is
        // replayed to its sub-devices. A camera whose record was added after the gateway connected
        // gets status 2 this way.
        if (CameraDataBridge::CameraType(recordId) == 8) {
            for (const auto& sub : facade->GateWaySubDevices(recordId)) {
                handleConnectState(E_CONN_STATUS_CONNECTED, sub);
                if (CameraDataBridge::isBatteryCam(sub)) {
                    post(kShouldUpdateOnlineStatusKey, sub);
                }
            }
        }
        return;
    }
    if (status == 1) {
        return;
    }
    const int online = facade->cameraIsOnline(recordId);
    if (online == 2) {
        startConnect(recordId, recordId, recordId);
        return;
    }
    {
        std::lock_guard guard(lock_);
        if (auto record = recordLocked(recordId)) {
            // Nothing is started for a camera that is not online: code 8, which cameraIsHibernate
            // tests for, becomes status 3, and other codes become status 4.
            record->status = online == 8 ? 3 : 4;
        }
    }
    post(kShouldUpdateOnlineStatusKey, recordId);
}

// Marks the record as connecting, arms a watchdog and hands the connect to a background queue.
// recordId names the record to update, connectId the device to connect, and serversOf the device
// whose server text is used; the last differs for a shared battery camera.
void ZQConnectionManager::startConnect(const std::string& recordId, const std::string& connectId,
                                       const std::string& serversOf) {
    uint64_t generation = 0;
    {
        std::lock_guard guard(lock_);
        auto record = recordLocked(recordId);
        if (!record) {
            return;
        }
        record->status = 1;
        // The number ties a watchdog to its own attempt. If attempt 1 fails and attempt 2 is under
        // way when the first watchdog fires, it compares 1 with 2 and leaves the newer attempt
        // alone. Status by itself could not tell them apart, since both read 1.
        generation = ++record->connectGeneration;
    }
    std::weak_ptr<ZQConnectionManager> weak = weak_from_this();
    // A connect that never reports is reported failed once the SDK's own limits have passed.
    dispatch::after(
        std::chrono::duration_cast<std::chrono::milliseconds>(kConnectWatchdog),
        dispatch::mainQueue(), [weak, recordId, generation] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            {
                std::lock_guard guard(self->lock_);
                auto record = self->recordLocked(recordId);
                if (!record || record->status != 1 || record->connectGeneration != generation) {
                    return;
                }
            }
            // Called after the inner lock has been released, because handleConnectState takes it
            // again. The timeout follows the same path as a reported one: status 3, then a retry
            // if the record allows it.
            self->handleConnectState(E_CONN_STATUS_TIMEOUT, recordId);
        });
    const std::string servers = cameraFacade()->getP2PServerUrl(serversOf).value_or("");
    auto session = session_;
    // The session pointer and the strings are captured by value, so the connect does not depend on
    // the manager still being there when the queue reaches it.
    dispatch::globalQueue(dispatch::Priority::High).async([session, connectId, servers] {
        session->connectWithDeviceId(connectId, servers);
    });
}

// Returns 0 for an unknown id. The statuses assigned to records in these methods run from 1 to 6,
// so 0 stays distinct from them.
int ZQConnectionManager::statusForCamera(const std::string& did) const {
    std::lock_guard guard(lock_);
    auto record = recordLocked(did);
    return record ? record->status : 0;
}

std::optional<CameraConnectionModel> ZQConnectionManager::modelFoeCameraID(
    const std::string& did) const {
    std::lock_guard guard(lock_);
    auto record = recordLocked(did);
    if (!record) {
        return std::nullopt;
    }
    // Returns a copy made under the lock. Changing its plain fields does not touch the live
    // record, but pointers in it, such as urlManager, still refer to the shared object.
    return *record;
}

std::vector<CameraConnectionModel> ZQConnectionManager::cameraList() const {
    std::lock_guard guard(lock_);
    std::vector<CameraConnectionModel> copy;
    for (const auto& record : cameraList_) {
        copy.push_back(*record);
    }
    return copy;
}

void ZQConnectionManager::DisconnectAllcam() {
    std::vector<std::string> ids;
    {
        std::lock_guard guard(lock_);
        for (const auto& record : cameraList_) {
            // Switched off before the disconnects are issued, so the state reports they cause do
            // not start retries. The ids are collected first because the session is called without
            // the lock.
            record->autoReconnectEnable = false;
            if (record->status != 6) {
                ids.push_back(record->cameraID);
            }
        }
    }
    for (const auto& id : ids) {
        disConnectedWithCamID(id);
    }
}

void ZQConnectionManager::connctAllCAm() {
    // Every camera that is not connected, whatever way it failed while the network was away.
    std::vector<std::string> ids;
    {
        std::lock_guard guard(lock_);
        for (const auto& record : cameraList_) {
            if (record->status != 2) {
                ids.push_back(record->cameraID);
            }
        }
    }
    for (const auto& id : ids) {
        connectWithCameraID(id);
    }
}

void ZQConnectionManager::setNetworkChange(bool value) {
    std::lock_guard guard(lock_);
    networkChange_ = value;
}

void ZQConnectionManager::resetConnection() {
    std::vector<std::string> ids;
    {
        std::lock_guard guard(lock_);
        for (const auto& record : cameraList_) {
            record->type = 4;
            record->status = 5;
            record->autoReconnectEnable = false;
            ids.push_back(record->cameraID);
        }
    }
    for (const auto& id : ids) {
        session_->disConnectWithDeviceID(id);
    }
}

// Drops the connections, the wake-up cycle, the records and the observer callbacks. The first two
// calls take lock_ themselves and must stay ahead of the guard; resetConnection also needs the
// records to find the ids to disconnect.
void ZQConnectionManager::Clean() {
    resetConnection();
    destoryWakeUpTimer();
    std::lock_guard guard(lock_);
    cameraList_.clear();
    blockMsgTable_.clear();
    // Replaced by an empty table and not by null, because frame delivery and addAVObserver
    // dereference the pointer without a check.
    blockAVTable_ = std::make_shared<const std::vector<Entry<AvCallback>>>();
}

// Changes only the record and its url manager and does not ask the session to disconnect. The
// shared_ptr copy keeps the url manager alive while reset runs outside the lock.
void ZQConnectionManager::disConnectRecord(const std::string& did) {
    std::shared_ptr<ZQGetPlayUrlManager> urlManager;
    {
        std::lock_guard guard(lock_);
        auto record = recordLocked(did);
        if (!record) {
            return;
        }
        record->status = 5;
        urlManager = record->urlManager;
    }
    if (urlManager) {
        urlManager->reset();
    }
}

void ZQConnectionManager::disConnectedWithCamID(const std::string& did) {
    session_->disConnectWithDeviceID(did);
}

// Applies a state report to the record under the lock, notes what has to follow, and acts on it
// after unlocking. For gateways it calls itself with the ids behind them, so one report updates
// the whole group. An id without a record ends the call at once.
void ZQConnectionManager::handleConnectState(int32_t state, const std::string& did) {
    bool reconnect = false;
    bool gateway = false;
    bool wakeTimer = false;
    std::string subDev;
    {
        std::lock_guard guard(lock_);
        auto record = recordLocked(did);
        if (!record) {
            return;
        }
        if (state == E_CONN_STATUS_WRONG_TOKEN) {
            // A wrong key will not get right by retrying: wait for the next explicit connect.
            record->autoReconnectEnable = false;
        }
        // Worked out after the wrong-key case has cleared the flag, so a wrong key gives false
        // here and no retry is posted.
        reconnect = state != E_CONN_STATUS_CONNECTED && state != E_CONN_STATUS_CONNECTING &&
                    record->autoReconnectEnable;
        switch (state) {
            case E_CONN_STATUS_UNKNOWN:
                record->status = 3;
                break;
            case E_CONN_STATUS_CONNECTING:
                record->status = 1;
                break;
            case E_CONN_STATUS_WRONG_TOKEN:
            case E_CONN_STATUS_EXCEED_MAX_USER:
            case E_CONN_STATUS_TIMEOUT:
                record->status = 3;
                break;
            case E_CONN_STATUS_OFFLINE:
                record->status = 4;
                break;
            case E_CONN_STATUS_DISCONNECT:
                record->status = 6;
                // A dropped connection ends its streams. With both start flags cleared and status
                // 6, a later stop for this camera returns early and sends nothing.
                record->videoStartSent = false;
                record->audioStartSent = false;
                break;
            case E_CONN_STATUS_CONNECTED:
                record->status = 2;
                record->reconnectDelay = 1000ms;
                wakeTimer = wakeUpTimer_ != nullptr;
                break;
            default:
                break;
        }
        gateway = record->isSharedBatteryGateway;
        subDev = record->subDevID;
    }
    if (reconnect) {
        post(kReconnectionKey, did);
    }
    // By the numbers in connectStatus these are the states from wrong token to disconnect;
    // unknown, 0, is left out. The old connection is closed after 300 ms, ahead of a retry whose
    // delay stands at 1000 ms.
    if (state == 2 || state == 3 || state == 4 || state == 5 || state == 6) {
        post(kDisconnectionKey, did);
    }
    if (wakeTimer) {
        inClassConnected(did);
    }
    // Battery cameras stop here, after their record is updated. Their window notification is
    // posted by the caller that passed the gateway's state down, so posting here as well would
    // announce it twice.
    if (CameraDataBridge::isBatteryCam(did)) {
        return;
    }
    if (gateway) {
        handleConnectState(state, subDev);
        post(kShouldUpdateOnlineStatusKey, subDev);
    } else {
        post(kShouldUpdateOnlineStatusKey, did);
    }
    if (CameraDataBridge::CameraType(did) == 8) {
        for (const auto& sub : cameraFacade()->GateWaySubDevices(did)) {
            handleConnectState(state, sub);
            // A battery camera behind the base station reports nothing of its own: the windows
            // hear of its new state here, as of any other camera's (the single view plays it
            // once it is connected).
            if (CameraDataBridge::isBatteryCam(sub)) {
                post(kShouldUpdateOnlineStatusKey, sub);
            }
        }
    }
}

// Schedules one retry with a delay that doubles each time. Starting from 1000 ms the waits are
// 1000, 2000, 4000 ms and so on up to kMaxReconnectDelay; a successful connect or an explicit
// request puts the delay back to 1000 ms.
void ZQConnectionManager::scheduleReconnect(const std::string& did) {
    std::chrono::milliseconds delay = 1000ms;
    {
        std::lock_guard guard(lock_);
        if (auto record = recordLocked(did)) {
            delay = record->reconnectDelay;
            record->reconnectDelay = std::min(delay * 2, kMaxReconnectDelay);
        }
    }
    std::weak_ptr<ZQConnectionManager> weak = weak_from_this();
    dispatch::after(delay, dispatch::mainQueue(), [weak, did] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        {
            // Reconnects switched off meanwhile (network gone, forced disconnect, sign-out):
            // this retry is void too.
            std::lock_guard guard(self->lock_);
            auto record = self->recordLocked(did);
            // Only a record that exists and has the flag off cancels the retry. An id without a
            // record still goes on to connectCamera, which can route it to a gateway.
            if (record && !record->autoReconnectEnable) {
                return;
            }
        }
        self->connectCamera(did, false);
    });
}

void ZQConnectionManager::updateLocalPlayUrl(const std::string& did, bool isInLAN,
                                             const std::string& localUrl) {
    {
        std::lock_guard guard(lock_);
        auto record = recordLocked(did);
        if (!record) {
            return;
        }
        record->playUrl = localUrl;
        record->isInLAN = isInLAN;
        if (isInLAN) {
            // A camera found on the local network counts as connected without a report from the
            // session. When isInLAN is false the url is still stored, but the status stays as it
            // was and nothing is posted.
            record->status = 2;
        }
    }
    if (isInLAN) {
        post(kShouldUpdateOnlineStatusKey, did);
    }
}

void ZQConnectionManager::TQConnectRefused(const std::string& did, int result) {
    DLog("connect refused " + std::to_string(result) + " 【" + did + "】");
    {
        std::lock_guard guard(lock_);
        auto record = recordLocked(did);
        // Only an attempt still marked as connecting is failed, so a late refusal cannot overwrite
        // a connected or disconnected state. Status 3 also makes the pending watchdog return
        // without effect. No retry is posted from here.
        if (!record || record->status != 1) {
            return;
        }
        record->status = 3;
    }
    post(kShouldUpdateOnlineStatusKey, did);
}

void ZQConnectionManager::reConnection() {
    std::vector<std::string> ids;
    {
        std::lock_guard guard(lock_);
        for (const auto& record : cameraList_) {
            ids.push_back(record->cameraID);
        }
    }
    for (const auto& id : ids) {
        connectWithCameraID(id);
    }
}

void ZQConnectionManager::networkChangeAction() {
    std::vector<std::string> all;
    std::vector<std::string> toDisconnect;
    {
        std::lock_guard guard(lock_);
        for (const auto& record : cameraList_) {
            // With the flags off, retries already scheduled find themselves void when they fire.
            // The connects one second later are explicit ones and switch the flag on again, except
            // for kinds 4 and 5.
            record->autoReconnectEnable = false;
            all.push_back(record->cameraID);
            if (record->status != 6) {
                toDisconnect.push_back(record->cameraID);
            }
        }
    }
    for (const auto& id : toDisconnect) {
        disConnectedWithCamID(id);
    }
    std::weak_ptr<ZQConnectionManager> weak = weak_from_this();
    // The ids are a snapshot taken before the disconnects. A camera removed within that second has
    // no record any more, so ConnectedModel ignores it.
    dispatch::after(1000ms, dispatch::mainQueue(), [weak, all] {
        if (auto self = weak.lock()) {
            for (const auto& id : all) {
                self->connectWithCameraID(id);
            }
        }
    });
}

void ZQConnectionManager::autoReconnected(const std::string& did) {
    std::weak_ptr<ZQConnectionManager> weak = weak_from_this();
    dispatch::after(1000ms, dispatch::mainQueue(), [weak, did] {
        if (auto self = weak.lock()) {
            self->connectWithCameraID(did);
        }
    });
}

void ZQConnectionManager::forceReConectedWithCameraID(const std::string& did) {
    disConnectedWithCamID(did);
    {
        std::lock_guard guard(lock_);
        if (auto record = recordLocked(did)) {
            record->autoReconnectEnable = false;
        }
    }
    std::weak_ptr<ZQConnectionManager> weak = weak_from_this();
    dispatch::after(300ms, dispatch::mainQueue(), [weak, did] {
        if (auto self = weak.lock()) {
            self->connectWithCameraID(did);
        }
    });
}

void ZQConnectionManager::forceDisconenct(const std::string& did) {
    {
        // The flag is cleared at once on the calling thread, while the disconnect waits for the
        // main queue; a retry coming due in between already sees it off.
        std::lock_guard guard(lock_);
        if (auto record = recordLocked(did)) {
            record->autoReconnectEnable = false;
        }
    }
    std::weak_ptr<ZQConnectionManager> weak = weak_from_this();
    dispatch::mainQueue().async([weak, did] {
        if (auto self = weak.lock()) {
            self->disConnectedWithCamID(did);
        }
    });
}

void ZQConnectionManager::tempFlagTrigleCameraID(const std::string& did) {
    {
        std::lock_guard guard(lock_);
        manualFlag_ = did;
    }
    std::weak_ptr<ZQConnectionManager> weak = weak_from_this();
    dispatch::after(2000ms, dispatch::mainQueue(), [weak] {
        if (auto self = weak.lock()) {
            std::lock_guard guard(self->lock_);
            self->manualFlag_.clear();
        }
    });
}

std::shared_ptr<ZQGetPlayUrlManager> ZQConnectionManager::urlManagerWithCamerID(
    const std::string& did) const {
    std::lock_guard guard(lock_);
    auto record = recordLocked(did);
    return record ? record->urlManager : nullptr;
}

// Answers at once, keeps the callbacks for later, or does neither, depending on quality and
// status. With no record, or with a status other than 1 or 2, neither callback is stored or
// called. Callbacks stored by an earlier request are replaced.
void ZQConnectionManager::getPlayUrlWithQualityNum(const std::string& did,
                                                   const std::string& quality,
                                                   std::function<void(std::string)> success,
                                                   std::function<void()> failed) {
    std::function<void(std::string)> now;
    std::string url;
    {
        std::lock_guard guard(lock_);
        auto record = recordLocked(did);
        if (!record) {
            return;
        }
        if (quality == record->currentQuality) {
            record->needChangeQuality = false;
            if (record->status == 2) {
                // Moved out and called after the lock is released, so the callback may safely call
                // back into the manager.
                now = std::move(success);
                url = record->playUrl;
            } else if (record->status == 1) {
                record->resultSuccess = std::move(success);
                record->resultFailed = std::move(failed);
            }
        } else {
            // The stored url belongs to the former quality, so even a connected camera does not
            // answer at once here; the callbacks are kept on the record instead.
            record->needChangeQuality = true;
            record->currentQuality = quality;
            if (record->status == 2 || record->status == 1) {
                record->resultSuccess = std::move(success);
                record->resultFailed = std::move(failed);
            }
        }
    }
    if (now) {
        now(url);
    }
}

std::string ZQConnectionManager::connectStatus(int32_t state) {
    switch (state) {
        case 0:
            return "E_CONN_STATUS_UNKNOWN";
        case 1:
            return "E_CONN_STATUS_CONNECTING";
        case 2:
            return "E_CONN_STATUS_WRONG_TOKEN";
        case 3:
            return "E_CONN_STATUS_EXCEED_MAX_USER";
        case 4:
            return "E_CONN_STATUS_OFFLINE";
        case 5:
            return "E_CONN_STATUS_TIMEOUT";
        case 6:
            return "E_CONN_STATUS_DISCONNECT";
        case 10:
            return "E_CONN_STATUS_CONNECTED";
        default:
            return "unknown";
    }
}

bool ZQConnectionManager::cameraIsHibernate(const std::string& did) {
    return cameraFacade()->cameraIsOnline(did) == 8;
}

bool ZQConnectionManager::cameraIsOnline(const std::string& did) {
    return cameraFacade()->cameraIsOnline(did) == 2;
}

bool ZQConnectionManager::cameraIsShareDeleted(const std::string& did) {
    auto facade = cameraFacade();
    // Applies to shared devices only: a camera the user owns gives false whatever its share
    // validity says.
    return facade->isShareDevice(did) && !facade->isShareVaild(did);
}

// Observers -------------------------------------------------------------------------------------

namespace {

template <class Table, class Cb>
void putEntry(Table& table, const std::shared_ptr<void>& owner, Cb callback) {
    // Owners are held weakly, so an observer that goes away without unregistering leaves a dead
    // entry behind. Clearing those on each insertion keeps the table from growing.
    std::erase_if(table, [](const auto& e) { return e.owner.expired(); });
    for (auto& entry : table) {
        auto held = entry.owner.lock();
        if (held == owner) {
            // One callback per owner: registering again replaces the old one, so an observer does
            // not get the same message twice.
            entry.callback = std::move(callback);
            return;
        }
    }
    table.push_back({owner, std::move(callback)});
}

template <class Table>
void dropEntry(Table& table, const std::shared_ptr<void>& owner) {
    std::erase_if(table, [&](const auto& e) {
        auto held = e.owner.lock();
        return !held || held == owner;
    });
}

}  // namespace

void ZQConnectionManager::addMsgObserver(const std::shared_ptr<void>& observer,
                                         MsgCallback callback) {
    std::lock_guard guard(lock_);
    putEntry(blockMsgTable_, observer, std::move(callback));
}

void ZQConnectionManager::addAVObserver(const std::shared_ptr<void>& observer,
                                        AvCallback callback) {
    std::lock_guard guard(lock_);
    // The table is copied, changed and swapped in, because delivery walks the old one without the
    // lock. Editing it in place would pull entries from under a frame being delivered. A change
    // therefore takes effect with the next frame that picks up the table.
    auto table = std::make_shared<std::vector<Entry<AvCallback>>>(*blockAVTable_);
    putEntry(*table, observer, std::move(callback));
    blockAVTable_ = std::move(table);
}

void ZQConnectionManager::removeObserverMsg(const std::shared_ptr<void>& observer) {
    std::lock_guard guard(lock_);
    dropEntry(blockMsgTable_, observer);
}

void ZQConnectionManager::removeAVObserver(const std::shared_ptr<void>& observer) {
    std::lock_guard guard(lock_);
    auto table = std::make_shared<std::vector<Entry<AvCallback>>>(*blockAVTable_);
    dropEntry(*table, observer);
    blockAVTable_ = std::move(table);
}

void ZQConnectionManager::removeDataCallBack(const std::shared_ptr<void>& observer) {
    // These two calls take lock_ themselves, so they have to come before the guard below.
    removeObserverMsg(observer);
    removeAVObserver(observer);
    std::lock_guard guard(lock_);
    const auto before = feeds_.size();
    std::erase_if(feeds_, [&](const FeedEntry& e) {
        auto held = e.owner.lock();
        return !held || held == observer;
    });
    if (feeds_.size() != before)
        rebuildFeedRoutesLocked();
}

void ZQConnectionManager::addLiveFeed(const std::shared_ptr<void>& owner,
                                      std::shared_ptr<LiveStreamFeed> feed) {
    if (!feed)
        return;
    std::weak_ptr<ZQConnectionManager> self = weak_from_this();
    // Installed before the feed is listed, so no change of target is lost: one made earlier is
    // read by the rebuild below, and a later one triggers its own rebuild. The handler takes
    // lock_, so it must not be set off by code that holds it.
    feed->setRetargeted([self] {
        if (auto manager = self.lock()) {
            std::lock_guard guard(manager->lock_);
            manager->rebuildFeedRoutesLocked();
        }
    });
    std::lock_guard guard(lock_);
    // Removing the same feed first lets it move to another owner without being listed twice, which
    // would deliver each frame to it twice.
    std::erase_if(feeds_, [&](const FeedEntry& e) { return e.owner.expired() || e.feed == feed; });
    feeds_.push_back({owner, std::move(feed)});
    rebuildFeedRoutesLocked();
}

// The caller must hold lock_. Builds a fresh table and swaps the pointer, so frames in delivery
// keep the routes they started with. target is called under lock_, so a feed must not fire its
// retargeted handler while holding a lock that target needs.
void ZQConnectionManager::rebuildFeedRoutesLocked() {
    auto routes = std::make_shared<FeedRoutes>();
    for (const FeedEntry& entry : feeds_) {
        if (entry.owner.expired())
            continue;
        LivePlayTarget target = entry.feed->target();
        // A camera behind a gateway shares the gateway's connection, so its feed is keyed by the
        // sub-device id carried in the frame head. Other feeds are keyed by the id of the
        // connection.
        auto& table = target.behindGateway ? routes->bySubDevice : routes->byConnection;
        table[target.cameraID].push_back(entry.feed);
    }
    feedRoutes_ = std::move(routes);
}

// Updates the records first and calls the observers afterwards, so an observer asking for the
// status already sees the new one. A null did is treated as an empty id for the records but
// reaches the observers unchanged.
void ZQConnectionManager::TQReceiveMsgDataWithSN(const char* did, uint32_t type, const char* msg,
                                                 uint32_t size, const char* subDid,
                                                 int32_t channel) {
    const std::string id = did != nullptr ? did : "";
    if (type == MSG_CONN_STATUS && size >= 4 && msg != nullptr) {
        int32_t state = 0;
        // Copied byte by byte because msg has no guaranteed alignment for an int32_t; the size
        // test above makes sure that four bytes are there.
        std::memcpy(&state, msg, 4);
        handleConnectState(state, id);
    } else if (type == 257 && size >= 1 && msg != nullptr && msg[0] == 0) {
        std::lock_guard guard(lock_);
        // A camera behind a gateway answers on the gateway's connection, naming itself.
        auto record = subDid != nullptr && subDid[0] != '\0' ? recordLocked(subDid) : nullptr;
        if (!record) {
            record = recordLocked(id);
        }
        if (record) {
            record->isPlaying = true;
        }
    } else if (type == 279 && size >= 1 && msg != nullptr) {
        // The payload is the id, a colon and one letter: for id cam1, a first byte of 1 gives
        // cam1:L and other values give cam1:S.
        post(kduolensCamGetCurrentLensKey, id + ":" + (msg[0] == 1 ? "L" : "S"));
    }
    // Callbacks are copied under the lock and run after it, so an observer may add or remove
    // itself from within its own callback.
    std::vector<MsgCallback> callbacks;
    {
        std::lock_guard guard(lock_);
        for (const auto& entry : blockMsgTable_) {
            if (!entry.owner.expired()) {
                callbacks.push_back(entry.callback);
            }
        }
    }
    for (const auto& callback : callbacks) {
        callback(did, type, msg, size, subDid, channel);
    }
}

void ZQConnectionManager::TQReceiveAVDataWithSN(const char* did, const char* data, uint32_t size) {
    std::shared_ptr<const std::vector<Entry<AvCallback>>> table;
    std::shared_ptr<const FeedRoutes> routes;
    {
        std::lock_guard guard(lock_);
        // Copying two shared pointers is all that happens under the lock, so frames do not hold up
        // other users of the records, and both tables stay alive until delivery ends.
        table = blockAVTable_;
        routes = feedRoutes_;
    }
    // The frame's own camera's feeds, and no other player's.
    auto deliverTo = [&](const auto& byCamera, std::string_view camera) {
        const auto found = byCamera.find(camera);
        if (found == byCamera.end())
            return;
        for (const auto& feed : found->second)
            feed->deliver(did, data, size);
    };
    if (!routes->byConnection.empty())
        deliverTo(routes->byConnection,
                  did != nullptr ? std::string_view(did) : std::string_view());
    // The frame head is parsed only when some feed sits behind a gateway. A frame that names no
    // sub-device reaches none of those feeds.
    if (!routes->bySubDevice.empty()) {
        const std::string_view subDevice =
            avHeadSubDeviceId(reinterpret_cast<const std::uint8_t*>(data), size);
        if (!subDevice.empty())
            deliverTo(routes->bySubDevice, subDevice);
    }
    for (const auto& entry : *table) {
        if (!entry.owner.expired()) {
            entry.callback(did, data, size);
        }
    }
}

// Streams and commands --------------------------------------------------------------------------

bool ZQConnectionManager::playPrivateStreamWithCameraID(const std::string& did,
                                                        const std::string& quality) {
    {
        std::lock_guard guard(lock_);
        auto record = recordLocked(did);
        if (!record || record->status != 2) {
            return false;
        }
        // Set before the request is sent, so a stop arriving after a connection change still knows
        // that a start went out.
        record->videoStartSent = true;
    }
    // An empty quality is passed as -1, the text 2 as 2, and text without leading digits as 0. The
    // true returned below says that the request was handed on, not that frames are arriving.
    session_->playVideoDeviceId(did, quality.empty() ? -1 : std::atoi(quality.c_str()));
    return true;
}

void ZQConnectionManager::stopPlayPrivateStreamWithCameraID(const std::string& did) {
    {
        std::lock_guard guard(lock_);
        auto record = recordLocked(did);
        // A start still on its way is stopped too, so the camera never keeps streaming.
        if (!record || (record->status != 2 && !record->videoStartSent)) {
            return;
        }
        record->videoStartSent = false;
    }
    session_->stopPlayVideoDeviceId(did);
    DLog("stopPlayVideo");
}

void ZQConnectionManager::startAudio(const std::string& did) {
    {
        std::lock_guard guard(lock_);
        auto record = recordLocked(did);
        if (!record || record->status != 2) {
            return;
        }
        // Same scheme as for video: the mark lets stopAudio through even when the status has left
        // 2 in the meantime.
        record->audioStartSent = true;
    }
    session_->startPlayAudioWithDeviceId(did);
}

void ZQConnectionManager::stopAudio(const std::string& did) {
    {
        std::lock_guard guard(lock_);
        auto record = recordLocked(did);
        if (!record || (record->status != 2 && !record->audioStartSent)) {
            return;
        }
        record->audioStartSent = false;
    }
    session_->stopPlayAudioWithDeviceId(did);
}

void ZQConnectionManager::changeResolution(const std::string& did, const std::string& quality) {
    // Goes to the session without looking at the record, so neither the connection status nor
    // currentQuality is checked or updated here.
    session_->changeVideoWithCameraID(did, std::atoi(quality.c_str()));
}

// From here to closeRemoteTFTcpConnection the calls pass straight to the session. They read no
// record and take no lock, so a caller that depends on an open connection has to check the status
// itself.
void ZQConnectionManager::SwitchToLFocus(const std::string& did) {
    session_->switchToLFocus(did);
}
void ZQConnectionManager::SwitchToSFocus(const std::string& did) {
    session_->switchToSFocus(did);
}
void ZQConnectionManager::getCurrentLensWiththDeviceID(const std::string& did) {
    session_->getCurrentLensWiththDeviceID(did);
}
void ZQConnectionManager::cameraPtzControlEnd(const std::string& did) {
    session_->turnContinueStopDeviceId(did);
}
void ZQConnectionManager::FocusInStartDeviceId(const std::string& did) {
    session_->FocusInStartDeviceId(did);
}
void ZQConnectionManager::FocusOutStartDeviceId(const std::string& did) {
    session_->FocusOutStartDeviceId(did);
}
void ZQConnectionManager::ZoomInStartDeviceId(const std::string& did) {
    session_->ZoomInStartDeviceId(did);
}
void ZQConnectionManager::ZoomOutStartDeviceId(const std::string& did) {
    session_->ZoomOutStartDeviceId(did);
}
void ZQConnectionManager::ZoomFocusStopDeviceId(const std::string& did) {
    session_->ZoomFocusStopDeviceId(did);
}
void ZQConnectionManager::startTalk(const std::string& did) {
    session_->startTalkWithDeviceId(did);
}
void ZQConnectionManager::stopTalk(const std::string& did) {
    session_->stopTalkWithDeviceId(did);
}
void ZQConnectionManager::wakeUpBCam(const std::string& did) {
    session_->wakeUpBatteryCam(did);
}
void ZQConnectionManager::BcamSleep(const std::string& did) {
    session_->camSleep(did);
}
void ZQConnectionManager::batterySingleUpgagrade(const std::string& did) {
    session_->batterySingleUpgade(did);
}
void ZQConnectionManager::batterySingleRefactory(const std::string& did) {
    session_->batterySingleRefactory(did);
}
void ZQConnectionManager::batterySingleSnapshot(const std::string& did) {
    session_->batterySingleSnapshot(did);
}
void ZQConnectionManager::remoteTFCardToggleWithCameraID(const std::string& did) {
    session_->remoteTFCardToggleWithCameraID(did);
}
void ZQConnectionManager::openRemoteTFTcpConnection(const std::string& did) {
    session_->openRemoteTFTcpConnection(did);
}
void ZQConnectionManager::closeRemoteTFTcpConnection(const std::string& did) {
    session_->closeRemoteTFTcpConnection(did);
}

// Battery wake-up cycle -------------------------------------------------------------------------

void ZQConnectionManager::batterySingleBeginConnect(const std::string& did) {
    std::weak_ptr<ZQConnectionManager> weak = weak_from_this();
    // The answer may come after the manager is gone, hence the weak reference. Only the exact text
    // yes starts the connect and the repeated wake-ups; other answers end the attempt.
    cameraFacade()->batterySingleWakeUp(did, [weak, did](std::string answer) {
        auto self = weak.lock();
        if (!self || answer != "yes") {
            return;
        }
        self->batterySingleConnectWithCmaeraId(did);
        self->battreySingleWakeupSchedule(did);
    });
}

void ZQConnectionManager::batterySingleConnectWithCmaeraId(const std::string& did) {
    {
        std::lock_guard guard(lock_);
        if (auto record = recordLocked(did)) {
            // This flag is what lets kinds 4 and 5 through connectCamera on a retry, and what
            // makes handleConnectState post one. It has to be set before the connect so that an
            // early failure is retried too.
            record->autoReconnectEnable = true;
        }
    }
    ConnectedModel(did);
}

// Starts a one-second repeating wake-up for a single camera. There is one timer for the whole
// manager, so beginning a cycle for another camera ends the running one.
void ZQConnectionManager::battreySingleWakeupSchedule(const std::string& did) {
    destoryWakeUpTimer();
    std::weak_ptr<ZQConnectionManager> weak = weak_from_this();
    auto timer = platform::Timer::scheduled(1000ms, true, [weak] {
        if (auto self = weak.lock()) {
            self->wakeUpSelector();
        }
    });
    std::lock_guard guard(lock_);
    // Timer, id and start time change together under one lock, so a tick never pairs the new timer
    // with the former camera or its start time.
    wakeUpTimer_ = std::move(timer);
    wakeUpDid_ = did;
    wakeUpStarted_ = platform::Clock::monotonic();
}

void ZQConnectionManager::wakeUpSelector() {
    std::string did;
    {
        std::lock_guard guard(lock_);
        if (!wakeUpTimer_) {
            return;
        }
        did = wakeUpDid_;
        // Measured on the monotonic clock, so setting the system time neither shortens nor extends
        // the cycle. An empty id then serves as the signal to stop, acted on after the lock is
        // released because destoryWakeUpTimer takes it.
        if (platform::Clock::monotonic() - wakeUpStarted_ >= kWakeCycleLimit) {
            // A camera that has not connected in a minute is not woken for ever.
            did.clear();
        }
    }
    if (did.empty()) {
        destoryWakeUpTimer();
        return;
    }
    // The answer is ignored: the cycle ends through a connected report, an explicit disconnect or
    // the time limit, not through a reply to a wake-up.
    cameraFacade()->batterySingleWakeUp(did, [](std::string) {});
}

void ZQConnectionManager::inClassConnected(const std::string& did) {
    bool mine = false;
    {
        std::lock_guard guard(lock_);
        // Only the camera being woken ends the cycle. If camera A is being woken and camera B
        // connects, the ids differ and the timer goes on.
        mine = wakeUpTimer_ && wakeUpDid_ == did;
    }
    if (mine) {
        destoryWakeUpTimer();
    }
}

void ZQConnectionManager::destoryWakeUpTimer() {
    std::shared_ptr<platform::Timer> timer;
    {
        std::lock_guard guard(lock_);
        // The timer is taken out under the lock and invalidated outside it, so a second caller
        // finds null and does nothing. A tick that had already begun sees no timer in
        // wakeUpSelector and returns.
        timer = std::move(wakeUpTimer_);
        wakeUpTimer_.reset();
        wakeUpDid_.clear();
    }
    if (timer) {
        timer->invalidate();
    }
}

void ZQConnectionManager::batterySingleDisconenct(const std::string& did) {
    bool mine = false;
    {
        std::lock_guard guard(lock_);
        if (auto record = recordLocked(did)) {
            // Cleared before the disconnect below, so the state report it brings does not start a
            // retry of a connection that was closed on purpose.
            record->autoReconnectEnable = false;
        }
        mine = wakeUpTimer_ && wakeUpDid_ == did;
    }
    if (mine) {
        destoryWakeUpTimer();
    }
    disConnectedWithCamID(did);
}

// Gives the id only while a cycle is running, so callers can tell having no cycle from having an
// id.
std::optional<std::string> ZQConnectionManager::wakeUpTimerCamera() const {
    std::lock_guard guard(lock_);
    if (!wakeUpTimer_) {
        return std::nullopt;
    }
    return wakeUpDid_;
}
