/*
 * Maps the whole device record to and from JSON, keeps custom motion settings in its text map, and
 * decides whether a firmware offer is shown. The motion reader and writer share one key scheme, so
 * they must change together. Both firmware rules pass the same online and version check before
 * they look at the priority.
 */
#include "macos/device/CameraModel.h"

#include <array>
#include <string_view>

#include "macos/device/RecordIO.h"
#include "macos/support/NumberExtensions.h"

// clang-format off
#define ZQ_CAMERA_MODEL_FIELDS(X) \
    X(autoHibernateConfig) X(base) X(capability) X(streamConfig) X(livePolicy) \
    X(localAccountConfig) X(networkConfig) X(viewAnglesConfig) X(localStorConfig) \
    X(moveMonitorConfig) X(motionDetectConfig) X(soundMonitorConfig) X(cloudStorConfig) \
    X(cloudStorPlan) X(audioConfig) X(pictureConfig) X(timeConfig) X(tfcardConfig) \
    X(indicatorLightConfig) X(onvifConfig) X(osdConfig) X(newFwversion) X(actionDetectConfig) \
    X(lightingFreqConfig) X(hibernateConfig) X(pelcoConfig) X(detectionsConfig) X(rtspConfig) \
    X(screenConfig) X(simsConfig) X(batteryConfig) X(pirConfig) X(floodlightConfig) \
    X(sirenConfig) X(sirenSoundsConfig) X(protectionPlan) X(feedTimingConfig) X(feedConfig) \
    X(privateRegionConfig) X(nightVisionConfig) X(nightVision2Config) X(trackConfig) \
    X(alarmRekConfig) X(userSetting) X(tamperGuardConfig)
// clang-format on

ZQ_RECORD_IO(CameraModel, ZQ_CAMERA_MODEL_FIELDS)

namespace {

constexpr std::string_view kMotionPrefix = "motionDetectConfig:";

// Gives the map key for one setting: "level" becomes "motionDetectConfig:level". The prefix keeps
// these entries apart from the other user settings.
std::string motionKey(std::string_view member) {
    return std::string(kMotionPrefix) + std::string(member);
}

}  // namespace

MotionDetectConfig CameraModel::userCustomMotionDetectConfig() const {
    MotionDetectConfig config;
    // Each pointer leads into the local config, so the loop below writes parsed numbers straight
    // into the result.
    const std::array<std::pair<std::string_view, std::int64_t*>, 4> numbers = {{
        {"pirDetectRange", &config.pirDetectRange},
        {"pirLingerDuration", &config.pirLingerDuration},
        {"retriggerInterval", &config.retriggerInterval},
        {"susceptiveness", &config.susceptiveness},
    }};
    for (const auto& [member, field] : numbers) {
        const auto it = userSetting.find(motionKey(member));
        if (it == userSetting.end()) {
            continue;
        }
        // Text that toInt cannot turn into a number leaves the default in place, just as a missing
        // key does.
        if (const std::optional<std::int64_t> value = toInt(it->second)) {
            *field = *value;
        }
    }
    // The level is text and is copied without a check, so it stays outside the number loop.
    if (const auto it = userSetting.find(motionKey("level")); it != userSetting.end()) {
        config.level = it->second;
    }
    return config;
}

void CameraModel::updateCustomMotionDetectUserSetting(const MotionDetectConfig& config) {
    userSetting[motionKey("pirDetectRange")] = std::to_string(config.pirDetectRange);
    userSetting[motionKey("pirLingerDuration")] = std::to_string(config.pirLingerDuration);
    userSetting[motionKey("retriggerInterval")] = std::to_string(config.retriggerInterval);
    userSetting[motionKey("susceptiveness")] = std::to_string(config.susceptiveness);
    // A config without a level therefore reads back as "Custom", not as one with no level.
    userSetting[motionKey("level")] = config.level.value_or("Custom");
}

namespace {

// Both firmware rules first ask for an online camera running an older firmware (as text).
bool newerFirmwareOffered(const std::shared_ptr<const BaseSetting>& base) {
    // The null check has to come before status(), which also asks the device registry.
    if (!base || base->status() != CameraStatus::online) {
        return false;
    }
    if (!base->newFwVersion || !base->fwVersion) {
        return false;
    }
    // Equal versions are no offer; "07.02" is newer than "07.01".
    return *base->newFwVersion > *base->fwVersion;
}

}  // namespace

bool CameraModel::fwHaveNewVersion() const {
    if (!newerFirmwareOffered(base)) {
        return false;
    }
    // A missing firmware record or priority leaves this empty, which equals none of the three
    // texts.
    const std::optional<std::string> priority =
        newFwversion ? newFwversion->priority : std::nullopt;
    return priority == "1" || priority == "4" || priority == "9";
}

bool CameraModel::fwHaveNewVersionForceNotification() const {
    if (!newerFirmwareOffered(base)) {
        return false;
    }
    // A missing priority becomes empty text, which sorts below "4" and gives false. A "5" passes
    // here, though fwHaveNewVersion accepts only its three listed values.
    const std::string priority = newFwversion ? newFwversion->priority.value_or("") : std::string();
    return priority >= "4";
}
