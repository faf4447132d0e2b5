#pragma once
// What the device records need of the device registry: the device record it holds for an id.
// The registry installs itself here when it is created; until then (and in tests) a stand-in
// answers from the records it is given. Device kinds come through the support layer's
// DevicesManagerLink.

#include <map>
#include <memory>
#include <mutex>
#include <string>

struct CameraModel;

class DeviceLookup {
  public:
    virtual ~DeviceLookup() = default;
    // The device record held for `deviceId`, or nullptr. Like the registry's lookup, an id it does
    // not hold yet gets an empty entry of its own. Callable from any thread.
    virtual std::shared_ptr<const CameraModel> cameraInfo(const std::string& deviceId) = 0;
};

// What a setting record asks of the camera record held for its device: whether the camera takes
// a SIM card, and whether its own base record marks the card unauthorised. Answered from
// `deviceLookup()` by the camera record's own code.
struct HeldSimState {
    bool takesSims = false;
    bool unauthorized = false;
};
HeldSimState heldSimState(const std::string& deviceId);

// The lookup in use: the installed one, else the stand-in.
std::shared_ptr<DeviceLookup> deviceLookup();
// nullptr goes back to a fresh stand-in.
void installDeviceLookup(std::shared_ptr<DeviceLookup> lookup);

class DeviceLookupStandIn : public DeviceLookup {
  public:
    std::shared_ptr<const CameraModel> cameraInfo(const std::string& deviceId) override;

    void setCamera(const std::string& deviceId, std::shared_ptr<const CameraModel> camera);
    // Whether an entry (empty or not) exists for `deviceId`.
    bool holds(const std::string& deviceId) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const CameraModel>> cameras_;
};
