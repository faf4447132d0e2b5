#pragma once
// A camera's sound, picture, clock, light and display settings as its device record reports
// them. Only the time zone is read by the program; the others are carried with the record.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

struct AudioConfig : ResultModel {
    std::optional<std::string> micEnable;
    std::optional<std::string> speakerVolume;
    std::optional<std::string> micVolume;
};

struct PictureConfig : ResultModel {
    std::optional<std::string> brightness;
    std::optional<std::string> contrast;
    std::optional<std::string> saturation;
    std::optional<std::string> sharpness;
};

struct TimeConfig : ResultModel {
    std::optional<std::string> tzName;
    // Minutes east of UTC as decimal text: "480" is UTC+08:00.
    std::optional<std::string> tzValue;
    std::optional<std::string> dst;
    std::optional<std::string> tzGmt;
    std::optional<std::string> tzUtc;
    std::optional<std::string> tzString;
};

struct IndicatorLightConfig : ResultModel {
    bool enable = true;
};

struct OsdConfig : ResultModel {
    std::optional<std::string> logoShow;
    std::optional<std::string> logoUrl;
    std::optional<std::string> datetimeStyle;
    std::optional<std::string> datetimeShow;
};

struct LightingFreqConfig : ResultModel {
    std::optional<std::int64_t> freqValue;
};

// Not part of the device record; the white-light mode as the settings request sends it.
struct WhiteLightConfig : ResultModel {
    std::optional<std::int64_t> lightMode;
};

struct ScreenConfig : ResultModel {
    std::int64_t offInterval = 0;
};

// The time-zone offset text of readers that have no time configuration.
inline constexpr const char* kDefaultTzValue = "480";

// A camera's offset text: the configuration's `tzValue` unchanged (also when empty), or "480"
// when there is no configuration or no value.
std::string timeZoneValue(const std::shared_ptr<const TimeConfig>& config);
// The offset text as minutes east of UTC: its leading decimal integer (optional sign), 0 when it
// has none or the number does not fit.
std::int64_t timeZoneOffsetMinutes(std::string_view tzValue);

void from_json(const platform::Json& j, AudioConfig& r);
void to_json(platform::Json& j, const AudioConfig& r);
void from_json(const platform::Json& j, PictureConfig& r);
void to_json(platform::Json& j, const PictureConfig& r);
void from_json(const platform::Json& j, TimeConfig& r);
void to_json(platform::Json& j, const TimeConfig& r);
void from_json(const platform::Json& j, IndicatorLightConfig& r);
void to_json(platform::Json& j, const IndicatorLightConfig& r);
void from_json(const platform::Json& j, OsdConfig& r);
void to_json(platform::Json& j, const OsdConfig& r);
void from_json(const platform::Json& j, LightingFreqConfig& r);
void to_json(platform::Json& j, const LightingFreqConfig& r);
void from_json(const platform::Json& j, WhiteLightConfig& r);
void to_json(platform::Json& j, const WhiteLightConfig& r);
void from_json(const platform::Json& j, ScreenConfig& r);
void to_json(platform::Json& j, const ScreenConfig& r);
