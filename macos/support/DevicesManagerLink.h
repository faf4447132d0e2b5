#pragma once
// What the layers below the device registry need of it: a device's kind, and the two flags that
// sign-out resets. The registry installs itself here when it is created; until then (and in
// tests) a small stand-in answers, which knows no device.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The integer kinds of device; each case equals its number.
enum class DeviceModeType : int {
    ipc = 1,              // mains-powered camera
    kind2 = 2,            // a mains-powered kind the registry lists
    stationBattery = 3,   // battery camera reached through its base station
    battery = 4,          // battery camera woken before use
    batteryDoorbell = 5,  // battery doorbell woken before use
    stationDoorbell = 6,  // doorbell reached through its base station
    gateway = 8,          // base station
};

class DevicesManagerLink {
  public:
    virtual ~DevicesManagerLink() = default;
    // The kind named by the device's list entry: 1 when the entry names none, none when the
    // registry holds no list entry for the device. Callable from any thread.
    virtual std::optional<DeviceModeType> deviceType(const std::string& deviceId) = 0;
    virtual void setSetNickname(bool value) = 0;
    virtual void setHaveLoadDevicesListSuccess(bool value) = 0;
};

// The registry in use: the installed one, else the stand-in.
std::shared_ptr<DevicesManagerLink> devicesManager();
// nullptr goes back to the stand-in.
void installDevicesManager(std::shared_ptr<DevicesManagerLink> registry);

// Holds the two flags at their initial values and the kinds a test gives it.
class DevicesManagerStandIn : public DevicesManagerLink {
  public:
    std::optional<DeviceModeType> deviceType(const std::string& deviceId) override;
    void setSetNickname(bool value) override;
    void setHaveLoadDevicesListSuccess(bool value) override;

    void setDeviceType(const std::string& deviceId, std::optional<DeviceModeType> type);
    bool setNickname() const;
    bool haveLoadDevicesListSuccess() const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::optional<DeviceModeType>> types_;
    bool setNickname_ = true;
    bool haveLoadDevicesListSuccess_ = false;
};
