#include "macos/device/MediaConfigs.h"

#include <charconv>

#include "macos/device/RecordIO.h"

// clang-format off
#define ZQ_AUDIO_FIELDS(X) \
    X(micEnable) X(speakerVolume) X(micVolume)
// clang-format on
// clang-format off
#define ZQ_PICTURE_FIELDS(X) \
    X(brightness) X(contrast) X(saturation) X(sharpness)
// clang-format on
// clang-format off
#define ZQ_TIME_FIELDS(X) \
    X(tzName) X(tzValue) X(dst) X(tzGmt) X(tzUtc) X(tzString)
// clang-format on
// clang-format off
#define ZQ_INDICATOR_FIELDS(X) \
    X(enable)
// clang-format on
// clang-format off
#define ZQ_OSD_FIELDS(X) \
    X(logoShow) X(logoUrl) X(datetimeStyle) X(datetimeShow)
// clang-format on
// clang-format off
#define ZQ_LIGHTING_FREQ_FIELDS(X) \
    X(freqValue)
// clang-format on
// clang-format off
#define ZQ_WHITE_LIGHT_FIELDS(X) \
    X(lightMode)
// clang-format on
// clang-format off
#define ZQ_SCREEN_FIELDS(X) \
    X(offInterval)
// clang-format on

ZQ_RECORD_IO(AudioConfig, ZQ_AUDIO_FIELDS)
ZQ_RECORD_IO(PictureConfig, ZQ_PICTURE_FIELDS)
ZQ_RECORD_IO(TimeConfig, ZQ_TIME_FIELDS)
ZQ_RECORD_IO(IndicatorLightConfig, ZQ_INDICATOR_FIELDS)
ZQ_RECORD_IO(OsdConfig, ZQ_OSD_FIELDS)
ZQ_RECORD_IO(LightingFreqConfig, ZQ_LIGHTING_FREQ_FIELDS)
ZQ_RECORD_IO(WhiteLightConfig, ZQ_WHITE_LIGHT_FIELDS)
ZQ_RECORD_IO(ScreenConfig, ZQ_SCREEN_FIELDS)

std::string timeZoneValue(const std::shared_ptr<const TimeConfig>& config) {
    if (!config || !config->tzValue) {
        return kDefaultTzValue;
    }
    return *config->tzValue;
}

std::int64_t timeZoneOffsetMinutes(std::string_view tzValue) {
    std::size_t end = 0;
    if (end < tzValue.size() && (tzValue[end] == '+' || tzValue[end] == '-')) {
        ++end;
    }
    const std::size_t digitsFrom = end;
    while (end < tzValue.size() && tzValue[end] >= '0' && tzValue[end] <= '9') {
        ++end;
    }
    if (end == digitsFrom) {
        return 0;
    }
    // from_chars takes a minus sign but not a plus sign.
    const std::size_t from = tzValue[0] == '+' ? 1 : 0;
    std::int64_t minutes = 0;
    const auto [ptr, ec] = std::from_chars(tzValue.data() + from, tzValue.data() + end, minutes);
    return ec == std::errc() && ptr == tzValue.data() + end ? minutes : 0;
}
