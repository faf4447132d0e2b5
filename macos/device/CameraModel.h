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

struct CameraModel : ResultModel {
    std::shared_ptr<const AutoHibernateConfig> autoHibernateConfig;
    std::shared_ptr<const BaseSetting> base;
    std::shared_ptr<const WCapability> capability;
    std::shared_ptr<const StreamConfig> streamConfig;
    std::shared_ptr<const LivePolicy> livePolicy;
    std::shared_ptr<const LocalAccountConfig> localAccountConfig;
    std::shared_ptr<const NetworkConfig> networkConfig;
    std::shared_ptr<const ViewAnglesConfig> viewAnglesConfig;
    std::shared_ptr<const LocalStorConfig> localStorConfig;
    std::shared_ptr<const MonitorConfig> moveMonitorConfig;
    std::shared_ptr<const MotionDetectConfig> motionDetectConfig;
    std::shared_ptr<const MonitorConfig> soundMonitorConfig;
    std::shared_ptr<const CloudStorConfig> cloudStorConfig;
    std::shared_ptr<const CloudStorPlan> cloudStorPlan;
    std::shared_ptr<const AudioConfig> audioConfig;
    std::shared_ptr<const PictureConfig> pictureConfig;
    std::shared_ptr<const TimeConfig> timeConfig;
    std::shared_ptr<const TfCardConfig> tfcardConfig;
    std::shared_ptr<const IndicatorLightConfig> indicatorLightConfig;
    std::shared_ptr<const OnvifConfig> onvifConfig;
    std::shared_ptr<const OsdConfig> osdConfig;
    std::shared_ptr<const NewFwversionModel> newFwversion;
    std::shared_ptr<const ActionDetectConfig> actionDetectConfig;
    std::shared_ptr<const LightingFreqConfig> lightingFreqConfig;
    std::shared_ptr<const HibernateConfig> hibernateConfig;
    std::shared_ptr<const PelcoConfig> pelcoConfig;
    std::shared_ptr<const DetectionsConfig> detectionsConfig;
    std::shared_ptr<const RtspConfig> rtspConfig;
    std::shared_ptr<const ScreenConfig> screenConfig;
    std::shared_ptr<const SimsConfig> simsConfig;
    std::shared_ptr<const BatteryConfig> batteryConfig;
    std::shared_ptr<const PirConfig> pirConfig;
    std::shared_ptr<const FloodlightConfig> floodlightConfig;
    std::shared_ptr<const SirenConfig> sirenConfig;
    std::shared_ptr<const SirenSoundsConfig> sirenSoundsConfig;
    std::shared_ptr<const ProtectionPlan> protectionPlan;
    std::shared_ptr<const ::feedTimingConfig> feedTimingConfig;
    std::shared_ptr<const ::feedConfig> feedConfig;
    std::shared_ptr<const PrivateRegionConfig> privateRegionConfig;
    std::shared_ptr<const NightVisionConfig> nightVisionConfig;
    std::shared_ptr<const NightVisionConfig> nightVision2Config;
    std::shared_ptr<const TrackConfig> trackConfig;
    std::shared_ptr<const AlarmRekConfig> alarmRekConfig;
    // Per-user settings; keys other than the custom motion settings stay as they arrive.
    std::map<std::string, std::string> userSetting;
    std::shared_ptr<const TamperGuardConfig> tamperGuardConfig;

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
