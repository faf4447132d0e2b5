#pragma once
// The program's one client of each camera's own services: its gateway (device records,
// live-stream tokens, upload and download credentials, every settings operation) and its
// keep-alive service (wake-ups). It keeps no state: the addresses come from the device's
// summary record in the device registry at every call.
//
// Every operation takes the device id first (the fetches take a list) and a completion last,
// which runs exactly once on the main queue: with the reply record (or none) and the error (or
// none), or with the error alone for an operation the service answers without a record. A
// device without an https address for the service gets -1 "camera info error" and nothing is
// sent. Operations may be called from any thread.
//
// Passwords, tokens and keys travel only in request bodies and reply records; nothing here
// logs or stores them.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "macos/device/AccessConfigs.h"
#include "macos/device/SettingsRecords.h"
#include "macos/net/BaseNetManager.h"
#include "macos/registry/ServiceAddressRecords.h"
#include "macos/settings/SettingsReplies.h"
#include "macos/support/DevicesManagerLink.h"
#include "macos/support/ErrorModel.h"
#include "platform/json/Json.h"

class DeviceNetManager : public BaseNetManager {
  public:
    template <class R>
    using Completion = std::function<void(std::optional<R>, std::optional<ErrorModel>)>;
    using ErrorCompletion = std::function<void(std::optional<ErrorModel>)>;
    using DeviceTypesDic = std::map<std::string, DeviceModeType>;

    static DeviceNetManager& sharedInstance();

    // ---- device records
    // One "v1/fetch-infos" at the first id's gateway for every id whose type is known (from
    // `deviceTypesDic`, else the registry). An empty list completes with (none, none).
    void fetchCamerasInfos(const std::vector<std::string>& deviceIds,
                           const DeviceTypesDic& deviceTypesDic,
                           const std::vector<std::string>& scopes,
                           Completion<CamerasModel> complete) const;
    // `params` is the whole body.
    void fetchDevicesInfos(const std::vector<std::string>& deviceIds, platform::Json params,
                           Completion<CamerasModel> complete) const;

    // ---- live stream, wake-up, resources
    void getSecToken(const std::string& deviceId, const std::string& reqType,
                     const std::string& quality, Completion<LiveSecToken> complete) const;
    // To the keep-alive service only.
    void BatterySingleWakeUp(const std::string& deviceId, const std::string& deviceMode,
                             const std::string& vendorCode,
                             Completion<SuccessResultModel> complete) const;
    void BatterySingleWakeUp(const std::string& deviceId,
                             Completion<SuccessResultModel> complete) const;
    void getUploadToken(const std::string& deviceId, const std::string& resourceType,
                        Completion<RscUploadTokenModel> complete) const;
    void uploadNotify(const std::string& deviceId, const std::string& resourceType,
                      const std::string& resourceId, const std::string& fileName,
                      const std::string& viewAngle, const std::string& context,
                      const std::string& storageMode, ErrorCompletion complete) const;
    // To the device's gateway, else the gateway the loaded orders name for it.
    void getDownloadToken(const std::string& deviceId, const std::string& storageMode,
                          Completion<OBSUploadToken> complete) const;

    // ---- detection
    // The three schedule windows are sent as objects "1" (whole day), "2" and "3".
    void setMoveMonitorSetting(
        const std::string& deviceId, const std::string& enable, const std::string& susceptiveness,
        const std::string& genAlarmThumb, const std::string& wholeDayEnable,
        const std::string& wholeStartTime, const std::string& wholeEndTime,
        const std::vector<std::string>& wholeWeekDays, const std::string& enable1,
        const std::string& startTime1, const std::string& endTime1,
        const std::vector<std::string>& weekDays1, const std::string& enable2,
        const std::string& startTime2, const std::string& endTime2,
        const std::vector<std::string>& weekDays2, ErrorCompletion complete) const;
    // `params` is sent as `data`, key for key.
    void actionDetectConfig(const std::string& deviceId, platform::Json params,
                            Completion<ActionDetectModel> complete) const;
    void pirConfig(const std::string& deviceId, const std::string& level,
                   std::int64_t lingerDuration, std::int64_t detectionRange,
                   Completion<SuccessResultModel> complete) const;
    // "areas" is left out when `areas` is none.
    void detectionsConfig(const std::string& deviceId, std::int64_t susceptiveness,
                          const std::string& fullViewport,
                          const std::optional<std::vector<std::string>>& areas,
                          Completion<SuccessResultModel> complete) const;

    // ---- lights and siren
    void whiteLightConfig(const std::string& deviceId, std::int64_t lightMode,
                          Completion<SuccessResultModel> complete) const;
    void floodlightControl(const std::string& deviceId, bool isOn, const std::string& brightness,
                           Completion<SuccessResultModel> complete) const;
    void floodlightConfig(const std::string& deviceId, const std::string& toggle,
                          const std::string& brightness,
                          const std::optional<AutoPolicy>& autoPolicy,
                          const std::optional<std::vector<TimePolicy>>& timePolices,
                          Completion<SuccessResultModel> complete) const;
    void sirenControl(const std::string& deviceId, bool isOn,
                      Completion<SuccessResultModel> complete) const;
    // `isOn` is the automatic policy's new `enable` text ("1" or "0"). The body is built from a
    // copy of the held siren record; the held record takes the new `enable` only once the
    // service has confirmed it.
    void sirenAutoControl(const std::string& deviceId, const std::string& isOn,
                          Completion<SuccessResultModel> complete) const;

    // ---- picture and light
    void nightVisionSetting(const std::string& deviceId, const std::string& nightMode,
                            ErrorCompletion complete) const;
    void lightingFreqConfig(const std::string& deviceId, std::int64_t freqValue,
                            Completion<LightingFreqModel> complete) const;
    void indicatorLightConfig(const std::string& deviceId, const std::string& enable,
                              Completion<SuccessResultModel> complete) const;

    // ---- network and access
    void onvifConfig(const std::string& deviceId, const std::string& enable,
                     const std::string& port, const std::string& verify,
                     ErrorCompletion complete) const;
    // `password` is the plain password; it is sent Base64-encoded, as "_encode" declares.
    void localAccountConfig(const std::string& deviceId, const std::string& username,
                            const std::string& password, ErrorCompletion complete) const;
    void wlanOlineSet(const std::string& deviceId, const std::string& ssid,
                      const std::string& password, Completion<SuccessResultModel> complete) const;
    void wlanOnlineResult(const std::string& deviceId, const std::string& ssid,
                          Completion<WlanOnlineResultModel> complete) const;
    void pelcoConfig(const std::string& deviceId, const std::string& protocolStr,
                     const std::string& baudRate, Completion<SuccessResultModel> complete) const;
    void rtspConfig(const std::string& deviceId, const std::string& enable, const std::string& port,
                    const std::string& verify, Completion<SuccessResultModel> complete) const;

    // ---- recording and storage
    // Three schedule windows "1" (whole day), "2" and "3", each with "respondMode" "0".
    void localStorageSetting(const std::string& deviceId, const std::string& enable,
                             const std::string& nasPath, const std::string& playUrlRoot,
                             const std::string& quality, const std::string& storageType,
                             const std::string& triggerMode, const std::string& writeMode,
                             const std::string& wholeDayEnable, const std::string& wholeStartTime,
                             const std::string& wholeEndTime,
                             const std::vector<std::string>& wholeWeekDays,
                             const std::string& wholeFormat, const std::string& enable1,
                             const std::string& startTime1, const std::string& endTime1,
                             const std::vector<std::string>& weekDays1, const std::string& format1,
                             const std::string& enable2, const std::string& startTime2,
                             const std::string& endTime2, const std::vector<std::string>& weekDays2,
                             const std::string& format2, ErrorCompletion complete) const;
    // Three schedule windows without "respondMode" and "format".
    void cloudStorageSetting(const std::string& deviceId, const std::string& enable,
                             const std::string& wholeDayEnable, const std::string& wholeStartTime,
                             const std::string& wholeEndTime,
                             const std::vector<std::string>& wholeWeekDays,
                             const std::string& enable1, const std::string& startTime1,
                             const std::string& endTime1, const std::vector<std::string>& weekDays1,
                             const std::string& enable2, const std::string& startTime2,
                             const std::string& endTime2, const std::vector<std::string>& weekDays2,
                             const std::string& expireAt, ErrorCompletion complete) const;
    void setCameraSnapshot(const std::string& deviceId, ErrorCompletion complete) const;
    // `params` is sent as `data`, key for key.
    void syncCloudStorPlan(const std::string& deviceId, platform::Json params,
                           ErrorCompletion complete) const;
    void formatTfCard(const std::string& deviceId, ErrorCompletion complete) const;
    void unmountTfCard(const std::string& deviceId, const std::string& label,
                       ErrorCompletion complete) const;
    void snapshotResourceReauth(const std::string& deviceId, const std::string& snapshotUrl,
                                const std::string& resourceType, const std::string& storageMode,
                                Completion<SnapshotUrlReauthModel> complete) const;

    // ---- the camera as a whole
    // Both renames carry the id in `data` and send `meta` without it.
    void setAliasName(const std::string& deviceId, const std::string& aliasName,
                      ErrorCompletion complete) const;
    void setLabelConfigName(const std::string& deviceId, const std::string& aliasName,
                            ErrorCompletion complete) const;
    void removeCamera(const std::string& deviceId, ErrorCompletion complete) const;
    void restartCamera(const std::string& deviceId, ErrorCompletion complete) const;
    void resetCamera(const std::string& deviceId, ErrorCompletion complete) const;
    void firmwareUpgrade(const std::string& deviceId, const std::string& version,
                         Completion<FwVersionUpgradeModel> complete) const;
    void subsetPairingMode(const std::string& deviceId, ErrorCompletion complete) const;

    // ---- picture, PTZ and privacy
    void orientationSetting(const std::string& deviceId, const std::string& orientationValue,
                            ErrorCompletion complete) const;
    void microphoneSetting(const std::string& deviceId, const std::string& micEnable,
                           const std::string& speakerVolume, ErrorCompletion complete) const;
    void ptzControl(const std::string& deviceId, const std::string& action,
                    ErrorCompletion complete) const;
    void viewAngleConfig(const std::string& deviceId, const std::string& viewAngle,
                         const std::string& name, ErrorCompletion complete) const;
    void viewAngleRemove(const std::string& deviceId, const std::vector<std::string>& viewAngles,
                         ErrorCompletion complete) const;
    void viewAngleTurn(const std::string& deviceId, const std::string& viewAngle,
                       ErrorCompletion complete) const;
    // "areas" is left out when `areas` is none.
    void privateRegionConfig(const std::string& deviceId, const std::string& enable,
                             const std::optional<std::vector<std::string>>& areas,
                             Completion<SuccessResultModel> complete) const;

    // ---- hibernation
    void hibernateConfig(const std::string& deviceId, const std::string& enable,
                         Completion<SuccessResultModel> complete) const;
    // Always three windows "1", "2", "3" from the first three entries, by position; what an
    // entry lacks takes its window's default.
    void autoHibernateConfig(const std::string& deviceId, const std::string& enable,
                             const std::optional<std::vector<Policy>>& timePolices,
                             Completion<SuccessResultModel> complete) const;

    // ---- pet feeder
    void FeedTimingConfig(const std::string& deviceId, const std::vector<timingsModel>& timings,
                          Completion<SuccessResultModel> complete) const;
    void FeedManuallyCtrl(const std::string& deviceId, const std::string& feedQuantity,
                          Completion<SuccessResultModel> complete) const;

    // ---- time
    // "tzDistrict" is left out when `tzDistrict` is none.
    void setTimezone(const std::string& deviceId, const std::string& tzName,
                     const std::string& tzValue, const std::string& autoAdjust,
                     const std::optional<std::string>& tzDistrict,
                     Completion<TimeConfigModel> complete) const;

    // ---- addresses: an https URL with a host from the device's records, else none
    std::optional<std::string> deviceGatewayUrl(const std::string& deviceId) const;
    std::optional<std::string> deviceAppKeepAliveUrl(const std::string& deviceId) const;
    std::optional<std::string> blackListDeleteDeviceGatewayUrl(const std::string& deviceId) const;

  private:
    DeviceNetManager() = default;
};

// The body objects of the light policies: exactly the keys the gateway takes.
platform::Json autoPolicyBody(const AutoPolicy& policy);
platform::Json timePolicyBody(const TimePolicy& policy);
// The hibernation window object at position `no` (1 to 3) of an entry, or of a missing one.
platform::Json hibernateWindowBody(int no, const Policy* entry);
