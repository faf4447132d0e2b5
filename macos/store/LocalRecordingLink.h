#pragma once
// What the recording client needs of the camera data facade to find a camera's memory-card
// service on the local network: whether the camera is a battery camera, the id of its base
// station, and the facade's choice of the second memory-card address. The facade sits above this
// layer and installs itself here; until it does, RegistryLocalRecording answers from the device
// registry by the same rules, with the second address never chosen.

#include <memory>
#include <string>

class LocalRecordingLink {
  public:
    virtual ~LocalRecordingLink() = default;
    // Device kind 3 or 6.
    virtual bool DeviceIsBatteryCam(const std::string& deviceId) = 0;
    // The base station's id, "" when there is none.
    virtual std::string getBatteryParentDId(const std::string& deviceId) = 0;
    virtual bool isUsingTfLcalURL() = 0;

    // The installed link (RegistryLocalRecording when none is).
    static std::shared_ptr<LocalRecordingLink> current();
    static void install(std::shared_ptr<LocalRecordingLink> link);
};

class RegistryLocalRecording : public LocalRecordingLink {
  public:
    bool DeviceIsBatteryCam(const std::string& deviceId) override;
    // A camera shared with the account: the `master` of its general record. Otherwise the first
    // listed base station naming it among its slaves. A device without the account's link has
    // none.
    std::string getBatteryParentDId(const std::string& deviceId) override;
    bool isUsingTfLcalURL() override { return false; }
};
