#pragma once
// One camera's device record: the decoded `info` of a device entry in a gateway's
// "v1/fetch-infos" reply. Each configuration object is a shared, read-only snapshot; a writer
// builds a new object (and a new record) instead of changing one that readers may hold.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "macos/device/AccessConfigs.h"
#include "macos/device/BaseSetting.h"
#include "macos/device/CapabilityModel.h"
#include "macos/device/MediaConfigs.h"
#include "macos/device/NetworkConfig.h"
#include "macos/device/PlanModels.h"
#include "macos/device/PowerConfigs.h"
#include "macos/device/SettingsRecords.h"
#include "macos/device/SimsConfig.h"
#include "macos/device/StorageConfig.h"
#include "macos/device/StreamConfig.h"
#include "macos/device/ViewAnglesConfig.h"
#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

template <class T>
using Shared = std::shared_ptr<const T>;

struct CameraModel : ResultModel {
    Shared<AutoHibernateConfig> autoHibernateConfig;
    Shared<BaseSetting> base;
    Shared<WCapability> capability;
    Shared<StreamConfig> streamConfig;
    Shared<LivePolicy> livePolicy;
    Shared<LocalAccountConfig> localAccountConfig;
    Shared<NetworkConfig> networkConfig;
    Shared<ViewAnglesConfig> viewAnglesConfig;
    Shared<LocalStorConfig> localStorConfig;
    Shared<MonitorConfig> moveMonitorConfig;
    Shared<MotionDetectConfig> motionDetectConfig;
    Shared<MonitorConfig> soundMonitorConfig;
    Shared<CloudStorConfig> cloudStorConfig;
    Shared<CloudStorPlan> cloudStorPlan;
    Shared<AudioConfig> audioConfig;
    Shared<PictureConfig> pictureConfig;
    Shared<TimeConfig> timeConfig;
    Shared<TfCardConfig> tfcardConfig;
    Shared<IndicatorLightConfig> indicatorLightConfig;
    Shared<OnvifConfig> onvifConfig;
    Shared<OsdConfig> osdConfig;
    Shared<NewFwversionModel> newFwversion;
    Shared<ActionDetectConfig> actionDetectConfig;
    Shared<LightingFreqConfig> lightingFreqConfig;
    Shared<HibernateConfig> hibernateConfig;
    Shared<PelcoConfig> pelcoConfig;
    Shared<DetectionsConfig> detectionsConfig;
    Shared<RtspConfig> rtspConfig;
    Shared<ScreenConfig> screenConfig;
    Shared<SimsConfig> simsConfig;
    Shared<BatteryConfig> batteryConfig;
    Shared<PirConfig> pirConfig;
    Shared<FloodlightConfig> floodlightConfig;
    Shared<SirenConfig> sirenConfig;
    Shared<SirenSoundsConfig> sirenSoundsConfig;
    Shared<ProtectionPlan> protectionPlan;
    Shared<::feedTimingConfig> feedTimingConfig;
    Shared<::feedConfig> feedConfig;
    Shared<PrivateRegionConfig> privateRegionConfig;
    Shared<NightVisionConfig> nightVisionConfig;
    Shared<NightVisionConfig> nightVision2Config;
    Shared<TrackConfig> trackConfig;
    Shared<AlarmRekConfig> alarmRekConfig;
    // Per-user settings; keys other than the custom motion settings stay as they arrive.
    std::map<std::string, std::string> userSetting;
    Shared<TamperGuardConfig> tamperGuardConfig;

    // The custom motion settings kept in `userSetting`, over the motion defaults.
    MotionDetectConfig userCustomMotionDetectConfig() const;
    // Stores the five custom motion settings of `config` in `userSetting` ("Custom" when it has
    // no level). Changes this record: call it only on a record no other thread can see yet.
    void updateCustomMotionDetectUserSetting(const MotionDetectConfig& config);

    // An online camera is offered a firmware newer (as text) than the one it runs, with an
    // availability priority of "1", "4" or "9".
    bool fwHaveNewVersion() const;
    // The same offer with a priority of "4" or more, as text: the user must be told.
    bool fwHaveNewVersionForceNotification() const;

    // Derived texts and rules that also ask the device registry for the camera's kind.
    bool isCloudEnable() const;
    std::optional<std::int64_t> batteryCapacity() const;
    std::string homeBatteryChargingAnimationName() const;
    std::string settingBatteryChargingAnimationName() const;
    std::int64_t wifiSignalStrength() const;
    std::optional<std::string> wifiSignalStrengthString() const;
    std::optional<std::string> cellularSignalStrengthString() const;
    std::optional<std::string> settingHeaderNetworkString() const;
};

void from_json(const platform::Json& j, CameraModel& r);
void to_json(platform::Json& j, const CameraModel& r);
