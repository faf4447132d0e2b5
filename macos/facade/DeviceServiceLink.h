/*
 * Places an abstract interface between the facade and whichever client talks to the cameras.
 * Requests return nothing directly; the outcome arrives through a completion, which carries a
 * decoded result and an error, or an error alone. Callers reach the current implementation through
 * deviceServiceLink, and since it is handed out as a shared pointer, a caller still holding an
 * earlier one keeps that object alive after another is installed.
 */
#pragma once
// What the facade needs of the device settings service (live-stream tokens, wake-up, per-camera
// commands). The program installs the real client (NetDeviceService); until one is installed a
// stand-in answers every request with -1 "camera info error" on the main queue and sends
// nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "macos/device/AccessConfigs.h"
#include "macos/device/SettingsRecords.h"
#include "macos/support/ErrorModel.h"
#include "macos/support/SuccessResultModel.h"

// Both arguments are optional and the type does not force exactly one to be set, so a receiver
// should test the error first and still be ready for a missing result.
template <class R>
using ServiceDone = std::function<void(std::optional<R>, std::optional<ErrorModel>)>;
using ServiceErrorDone = std::function<void(std::optional<ErrorModel>)>;

// Text and list arguments come by reference and are only sure to exist during the call. An
// implementation that finishes later has to copy what it still needs.
class DeviceServiceLink {
  public:
    virtual ~DeviceServiceLink() = default;
    virtual void getSecToken(const std::string& deviceId, const std::string& reqType,
                             const std::string& quality, ServiceDone<LiveSecToken> complete) = 0;
    virtual void BatterySingleWakeUp(const std::string& deviceId, const std::string& deviceMode,
                                     const std::string& vendorCode,
                                     ServiceDone<SuccessResultModel> complete) = 0;
    // An absent list and an empty one are different arguments, so the switch can be passed without
    // saying anything about areas.
    virtual void privateRegionConfig(const std::string& deviceId, const std::string& enable,
                                     const std::optional<std::vector<std::string>>& areas,
                                     ServiceDone<SuccessResultModel> complete) = 0;
    virtual void ptzControl(const std::string& deviceId, const std::string& action,
                            ServiceErrorDone complete) = 0;
    virtual void viewAngleConfig(const std::string& deviceId, const std::string& viewAngle,
                                 const std::string& name, ServiceErrorDone complete) = 0;
    virtual void viewAngleRemove(const std::string& deviceId,
                                 const std::vector<std::string>& viewAngles,
                                 ServiceErrorDone complete) = 0;
    virtual void viewAngleTurn(const std::string& deviceId, const std::string& viewAngle,
                               ServiceErrorDone complete) = 0;
    virtual void whiteLightConfig(const std::string& deviceId, std::int64_t lightMode,
                                  ServiceDone<SuccessResultModel> complete) = 0;
    virtual void sirenControl(const std::string& deviceId, bool isOn,
                              ServiceDone<SuccessResultModel> complete) = 0;
    // The switch is text here but a bool in sirenControl. A string literal handed to sirenControl
    // by mistake would still compile and convert to true.
    virtual void sirenAutoControl(const std::string& deviceId, const std::string& isOn,
                                  ServiceDone<SuccessResultModel> complete) = 0;
    virtual void FeedTimingConfig(const std::string& deviceId,
                                  const std::vector<timingsModel>& timings,
                                  ServiceDone<SuccessResultModel> complete) = 0;
    virtual void FeedManuallyCtrl(const std::string& deviceId, const std::string& feedQuantity,
                                  ServiceDone<SuccessResultModel> complete) = 0;
    virtual void floodlightControl(const std::string& deviceId, bool isOn,
                                   const std::string& brightness,
                                   ServiceDone<SuccessResultModel> complete) = 0;
    // As with the areas of privateRegionConfig, no list and an empty list can be told apart.
    virtual void autoHibernateConfig(const std::string& deviceId, const std::string& enable,
                                     const std::optional<std::vector<Policy>>& timePolices,
                                     ServiceDone<SuccessResultModel> complete) = 0;
};

// The installed service (the stand-in until the program installs another); nullptr puts the
// stand-in back.
std::shared_ptr<DeviceServiceLink> deviceServiceLink();
// The pointer is taken by value, so the caller may drop its own copy after installing.
void installDeviceServiceLink(std::shared_ptr<DeviceServiceLink> link);
