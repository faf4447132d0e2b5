// The device connection manager: keeps the account's always-on cameras connected through the
// native P2P plugin, connects battery devices (types 4 and 5) on demand, records the last state
// and connection mode each device reported, tells the registered state listeners of every
// report, and reconnects after a failure or a loss. Everything runs on the main queue.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "desktop/core/NimbrelP2p.h"
#include "desktop/core/Observable.h"

namespace nimbrel {

class DeviceStateListener {
  public:
    virtual ~DeviceStateListener() = default;
    virtual void onStateChange(const std::string& deviceId, int64_t state) = 0;
};

namespace device_utils {

// Connection states of message type 153.
constexpr int64_t kStateConnected = 10;
constexpr int64_t kStateConnecting = 1;
// Connection mode 1: a direct connection.
constexpr int64_t kModeDirect = 1;
// Message type of connection reports.
constexpr int64_t kMsgConnectState = 153;

// Installs the manager where the plugin binding and the device-list chain reach it: its
// message listener and record clearing (`NimbrelP2p::setConnectionManager`) and its
// `connectDevices` (`Api::setConnectDevices`). The program's entry point calls it once.
void install();

// Last state reported per device id; a device without an entry has had no report.
ObservableMap<std::string, int64_t>& cameraConnectStateMap();
// Connection mode reported with each device's last state 10.
std::map<std::string, int64_t>& cameraConnectModeMap();
// Both maps are emptied when the plugin starts and at sign-out.
void clearConnectionRecords();

const std::vector<DeviceStateListener*>& deviceStateListeners();
void addDeviceStateListener(DeviceStateListener* listener);
void removeDeviceStateListener(DeviceStateListener* listener);

// The message listener that the home frame registers with the plugin binding.
const NimbrelP2p::MsgListener& msgCallback();

void updateConnectState(const std::string& deviceId, int64_t state, int64_t mode);
// Starts connecting every device of `AppSession.conDevices`.
void connectDevices();
// Connects one always-on device; every problem ends the attempt with a log line. `done` runs
// once the plugin has answered, or at once when no connect is sent.
void _connect(const std::string& deviceId, std::function<void()> done = {});
// Disconnects one device; `done` runs when the plugin has answered.
void _disConnect(const std::string& deviceId, std::function<void()> done = {});
// Wakes and connects a battery device. Missing data makes it fail: the failure goes to the
// unhandled-error handler and the result is false.
bool connect(const std::string& deviceId);
// Disconnects a battery device; other devices stay connected.
bool disconnect(const std::string& deviceId);

}  // namespace device_utils
}  // namespace nimbrel
