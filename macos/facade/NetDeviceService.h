/*
 * Declares the adapter that lets the facade send device commands without knowing the concrete
 * client. The facade calls through the link's virtual methods, and the overrides pass each call to
 * the settings client. Results come back through the callback given as the last argument, never as
 * a return value.
 */
#pragma once
// The device settings service client (macos/settings) behind the facade's service link.

#include "macos/facade/DeviceServiceLink.h"

// Has no data members, so instances are interchangeable. A command added to the link needs an
// override here and a forwarding body in the source file.
class NetDeviceService : public DeviceServiceLink {
  public:
    // ServiceDone callbacks take an optional reply and an optional error, and both have to be
    // checked.
    void getSecToken(const std::string& deviceId, const std::string& reqType,
                     const std::string& quality, ServiceDone<LiveSecToken> complete) override;
    void BatterySingleWakeUp(const std::string& deviceId, const std::string& deviceMode,
                             const std::string& vendorCode,
                             ServiceDone<SuccessResultModel> complete) override;
    void privateRegionConfig(const std::string& deviceId, const std::string& enable,
                             const std::optional<std::vector<std::string>>& areas,
                             ServiceDone<SuccessResultModel> complete) override;
    // ServiceErrorDone carries just an optional error; nullopt means that none was reported.
    void ptzControl(const std::string& deviceId, const std::string& action,
                    ServiceErrorDone complete) override;
    void viewAngleConfig(const std::string& deviceId, const std::string& viewAngle,
                         const std::string& name, ServiceErrorDone complete) override;
    void viewAngleRemove(const std::string& deviceId, const std::vector<std::string>& viewAngles,
                         ServiceErrorDone complete) override;
    void viewAngleTurn(const std::string& deviceId, const std::string& viewAngle,
                       ServiceErrorDone complete) override;
    void whiteLightConfig(const std::string& deviceId, std::int64_t lightMode,
                          ServiceDone<SuccessResultModel> complete) override;
    void sirenControl(const std::string& deviceId, bool isOn,
                      ServiceDone<SuccessResultModel> complete) override;
    void sirenAutoControl(const std::string& deviceId, const std::string& isOn,
                          ServiceDone<SuccessResultModel> complete) override;
    void FeedTimingConfig(const std::string& deviceId, const std::vector<timingsModel>& timings,
                          ServiceDone<SuccessResultModel> complete) override;
    void FeedManuallyCtrl(const std::string& deviceId, const std::string& feedQuantity,
                          ServiceDone<SuccessResultModel> complete) override;
    void floodlightControl(const std::string& deviceId, bool isOn, const std::string& brightness,
                           ServiceDone<SuccessResultModel> complete) override;
    // Leaving timePolices unset differs from passing an empty list; the optional keeps the two
    // apart up to the client.
    void autoHibernateConfig(const std::string& deviceId, const std::string& enable,
                             const std::optional<std::vector<Policy>>& timePolices,
                             ServiceDone<SuccessResultModel> complete) override;
};
