/*
 * Starts and ends the p2p connections of the devices and records their state. install hooks
 * handleMessage into NimbrelP2p and connectDevices into Api. connectDevices runs each listed
 * device through _connect, which looks up its records in AppSession and calls p2pConnect. State
 * messages come back to handleMessage, which stores the state, tells the listeners and, after a
 * failure, disconnects and tries again. connect and disconnect are a separate road that acts on
 * battery devices only.
 */
#include "desktop/core/device_utils.h"

#include <algorithm>
#include <chrono>

#include "desktop/core/Api.h"
#include "desktop/core/AppSession.h"
#include "desktop/core/EnvConfig.h"
#include "desktop/core/Log.h"
#include "platform/dispatch/Dispatch.h"

namespace nimbrel::device_utils {

namespace {

// Holds plain pointers in the order they were added and owns none of them, so a listener has to be
// removed before it is destroyed.
std::vector<DeviceStateListener*>& stateListeners() {
    static std::vector<DeviceStateListener*> list;
    return list;
}

bool isBattery(const std::optional<int64_t>& deviceType) {
    return deviceType && (*deviceType == 4 || *deviceType == 5);
}

// States 0 and 2 to 6 lead to a reconnect in handleMessage; 1, negative values and values above 6
// do not.
bool isFailure(int64_t state) {
    return state == 0 || (state >= 2 && state <= 6);
}

std::string text(const std::optional<int64_t>& value) {
    return value ? std::to_string(*value) : std::string("null");
}

// The device's records in the general, configuration and information lists. A list that
// exists but lacks the device is a failed search, described in `error`.
struct DeviceRecords {
    const DevGenerals* general = nullptr;
    const DeviceConfig* config = nullptr;
    std::shared_ptr<DeviceInfo> info;
    std::optional<std::string> error;
};

// A list that is not loaded yet is no error: its record is just null. Callers therefore check
// error first and the records they need afterwards. If several lists lack the device, the first
// one tested is named.
DeviceRecords findRecords(const std::string& deviceId) {
    DeviceRecords records;
    records.general = AppSession::findDevGeneral(deviceId);
    records.config = AppSession::findDeviceConfig(deviceId);
    records.info = AppSession::findDeviceInfo(deviceId);
    const char* missing = nullptr;
    if (AppSession::devGenerals && records.general == nullptr) {
        missing = "devGenerals";
    } else if (AppSession::deviceConfigs && records.config == nullptr) {
        missing = "deviceConfigs";
    } else if (AppSession::deviceInfos && !records.info) {
        missing = "deviceInfos";
    }
    if (missing != nullptr) {
        records.error = "Bad state: no record of " + deviceId + " in " + missing;
    }
    return records;
}

// Points into info, so the result must not outlive it.
const Base* baseOf(const DeviceInfo& info) {
    return info.info && info.info->base ? &*info.info->base : nullptr;
}

// What `p2pConnect` needs of a device, or the description of what is missing.
struct ConnectData {
    std::string stunServers;
    std::string accessKey;
    std::optional<std::string> error;
};

ConnectData connectData(const DeviceConfig& config, const DeviceInfo& info) {
    ConnectData data;
    const Base* base = baseOf(info);
    if (!config.stunServers) {
        data.error = "no stunServers";
    } else if (base == nullptr) {
        data.error = "no base record";
    } else if (!base->accessKey) {
        data.error = "no accessKey";
    } else {
        data.stunServers = *config.stunServers;
        data.accessKey = *base->accessKey;
    }
    return data;
}

void handleMessage(const std::optional<std::string>& pSN, std::optional<int64_t> nMsgType,
                   const std::optional<std::string>& pMsg,
                   const std::optional<std::string>& nConnMode) {
    const std::string id = pSN.value_or("null");
    debugLog("received:" + id + "  " + text(nMsgType) + " " + pMsg.value_or("null"));
    // A message without a type also ends here, since an empty optional is unequal to the constant.
    if (nMsgType != kMsgConnectState) {
        return;
    }
    debugLog("p2p-connect-callback: " + id + " " + text(nMsgType) + " " + pMsg.value_or("null") +
             " " + nConnMode.value_or("null"));
    if (!pSN) {
        return;
    }
    // A missing text counts as 0, while a text that is no number drops the message before any
    // state is touched. With pMsg "3" and no mode, state 3 and mode 0 go on: the state is stored,
    // the listeners hear 3, and a reconnect follows.
    std::optional<int64_t> state = pMsg ? parseDecimal(*pMsg) : std::optional<int64_t>(0);
    std::optional<int64_t> mode = nConnMode ? parseDecimal(*nConnMode) : std::optional<int64_t>(0);
    if (!state || !mode) {
        reportUnhandledError("p2p-connect-callback: state \"" + pMsg.value_or("") +
                             "\" or mode \"" + nConnMode.value_or("") + "\" of " + *pSN +
                             " is not a number");
        return;
    }
    // Comes before the listeners, so one that reads the state map finds the new value.
    updateConnectState(*pSN, *state, *mode);
    // A listener may add or remove listeners during the call, which would upset a loop over the
    // live list. One added now first hears the next message.
    const auto snapshot = stateListeners();
    for (DeviceStateListener* listener : snapshot) {
        // A listener removed by an earlier one in this round hears nothing more.
        const auto& current = stateListeners();
        if (std::find(current.begin(), current.end(), listener) != current.end()) {
            listener->onStateChange(*pSN, *state);
        }
    }
    if (isFailure(*state)) {
        const std::string deviceId = *pSN;
        // The new attempt waits for the disconnect to complete, whether or not it reported an
        // error, and then another 100 ms. _connect looks the records up afresh, so a device that
        // has left the lists by then is not connected again, nor is a battery device.
        _disConnect(deviceId, [deviceId] {
            platform::dispatch::after(std::chrono::milliseconds(100),
                                      platform::dispatch::mainQueue(),
                                      [deviceId] { _connect(deviceId); });
        });
    }
}

}  // namespace

ObservableMap<std::string, int64_t>& cameraConnectStateMap() {
    static ObservableMap<std::string, int64_t> map;
    return map;
}

std::map<std::string, int64_t>& cameraConnectModeMap() {
    static std::map<std::string, int64_t> map;
    return map;
}

void clearConnectionRecords() {
    cameraConnectStateMap().clear();
    cameraConnectModeMap().clear();
}

const std::vector<DeviceStateListener*>& deviceStateListeners() {
    return stateListeners();
}

void addDeviceStateListener(DeviceStateListener* listener) {
    auto& list = stateListeners();
    if (listener != nullptr && std::find(list.begin(), list.end(), listener) == list.end()) {
        list.push_back(listener);
    }
}

void removeDeviceStateListener(DeviceStateListener* listener) {
    auto& list = stateListeners();
    list.erase(std::remove(list.begin(), list.end(), listener), list.end());
}

// One shared object for the whole run, so each caller gets the same listener.
const NimbrelP2p::MsgListener& msgCallback() {
    static const NimbrelP2p::MsgListener listener =
        std::make_shared<const NimbrelP2p::MsgCallback>(handleMessage);
    return listener;
}

void install() {
    NimbrelP2p::setConnectionManager({msgCallback(), clearConnectionRecords});
    Api::setConnectDevices(connectDevices);
}

void updateConnectState(const std::string& deviceId, int64_t state, int64_t mode) {
    cameraConnectStateMap().set(deviceId, state);
    // The mode is written only on a connection, so after a failure the map still holds the mode of
    // the last successful one.
    if (state == kStateConnected) {
        cameraConnectModeMap()[deviceId] = mode;
        Api::requestPreview(deviceId);
    }
}

void connectDevices() {
    if (!AppSession::conDevices) {
        return;
    }
    // Copy the ids: a device-list run may replace the list while connects are under way.
    std::vector<std::string> ids;
    for (const ConDevices& device : *AppSession::conDevices) {
        if (device.deviceId) {
            ids.push_back(*device.deviceId);
        }
    }
    for (const std::string& id : ids) {
        _connect(id);
    }
}

// done runs on the early exits too, and then before _connect returns, so a caller must be ready
// for it at once. Otherwise it runs from the p2pConnect callback, which holds its own copy; finish
// only borrows done and must not be kept.
void _connect(const std::string& deviceId, std::function<void()> done) {
    auto finish = [&done] {
        if (done) {
            done();
        }
    };
    const DeviceRecords records = findRecords(deviceId);
    if (records.error) {
        debugLog("p2p-connect: " + *records.error);
        return finish();
    }
    if (records.config == nullptr || !records.info) {
        return finish();
    }
    const Base* base = baseOf(*records.info);
    // A device without a base record passes this test and is stopped further down, when
    // connectData reports the record missing.
    if (base != nullptr && base->onlineStatus == "1") {
        return finish();
    }
    if (isBattery(records.info->deviceType)) {
        return finish();
    }
    debugLog("p2p-connect: " + deviceId + " " + records.config->stunServers.value_or("null"));
    const ConnectData data = connectData(*records.config, *records.info);
    if (data.error) {
        debugLog("p2p-connect: " + *data.error);
        return finish();
    }
    NimbrelP2p::p2pConnect(
        deviceId, data.stunServers, data.accessKey,
        [deviceId, done](std::optional<int64_t> value, std::optional<std::string> error) {
            if (error) {
                debugLog("p2p-connect: " + *error);
            } else {
                debugLog("p2p-connect-ret:  " + deviceId + "  " + std::to_string(*value));
            }
            if (done) {
                done();
            }
        });
}

void _disConnect(const std::string& deviceId, std::function<void()> done) {
    debugLog("p2p-disconnect: " + deviceId);
    NimbrelP2p::p2pDisConnect(
        deviceId, [deviceId, done](std::optional<int64_t>, std::optional<std::string> error) {
            if (error) {
                debugLog("p2p-disconnect: " + deviceId + " " + *error);
            }
            if (done) {
                done();
            }
        });
}

// True means that nothing went wrong, not that a connection exists: it is also returned for a
// device that is not battery powered and while the lists are not loaded. The outcome of a started
// connection arrives later through handleMessage.
bool connect(const std::string& deviceId) {
    const DeviceRecords records = findRecords(deviceId);
    if (records.error) {
        reportUnhandledError("connect: " + *records.error);
        return false;
    }
    if (records.config == nullptr || !records.info || !isBattery(records.info->deviceType)) {
        return true;
    }
    if (!records.config->appKeepAliveUrl || !records.info->did) {
        reportUnhandledError("connect: " + deviceId + " has no keep-alive address or did");
        return false;
    }
    const Base* base = baseOf(*records.info);
    // The device's own vendor code wins; the one from EnvConfig serves when the general record or
    // its code is absent.
    std::string vendorCode = EnvConfig::vendorCode();
    if (records.general != nullptr && records.general->vendorCode) {
        vendorCode = *records.general->vendorCode;
    }
    // The wake-up request goes out before the connection data is checked, so a false result
    // further down can still follow a request already sent.
    Api::wakeUp(*records.config->appKeepAliveUrl, *records.info->did,
                base != nullptr ? base->deviceMode.value_or("") : std::string(), vendorCode);
    debugLog("p2p-connect: " + deviceId + " " + records.config->stunServers.value_or("null"));
    const ConnectData data = connectData(*records.config, *records.info);
    if (data.error) {
        reportUnhandledError("connect: " + deviceId + ": " + *data.error);
        return false;
    }
    NimbrelP2p::p2pConnect(deviceId, data.stunServers, data.accessKey);
    return true;
}

bool disconnect(const std::string& deviceId) {
    if (deviceId.empty()) {
        return true;
    }
    const auto info = AppSession::findDeviceInfo(deviceId);
    // Only a loaded list that lacks the device is an error. With no list loaded, info is null,
    // nothing is disconnected and the result is true.
    if (AppSession::deviceInfos && !info) {
        reportUnhandledError("disconnect: Bad state: no record of " + deviceId + " in deviceInfos");
        return false;
    }
    if (info && isBattery(info->deviceType)) {
        debugLog("p2p-disconnect: " + deviceId);
        NimbrelP2p::p2pDisConnect(deviceId);
    }
    return true;
}

}  // namespace nimbrel::device_utils
