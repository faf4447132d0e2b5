// The detection records' display texts and the motion preset test, which asks the device
// registry for the camera's kind and capability.

#include <string>
#include <string_view>

#include "macos/device/CameraModel.h"
#include "macos/device/DeviceLookup.h"
#include "macos/device/SettingsRecords.h"
#include "macos/support/CameraUtils.h"
#include "macos/support/DevicesManagerLink.h"

namespace {

std::string formatted(std::string_view key, const std::string& argument) {
    return CameraLocalizedFormat(key, argument);
}

// The distance text of range `range` in a "1:2.0,2:4.5,3:8.0" list: the text after the first
// ":" of the first piece that starts with the range's digit; "2.0" when there is none.
std::string distanceText(std::string_view ranges, std::int64_t range) {
    // For range 2 in "1:2.0,2:4.5,3:8.0" the first piece "1:2.0" does not match; the next one
    // starts at offset 6 and yields "4.5".
    const std::string digit = std::to_string(range);
    size_t start = 0;
    // The bound includes size() so that an empty list or a trailing comma gives one empty piece,
    // which substr accepts; the last piece sets start to size() + 1 and ends the loop.
    while (start <= ranges.size()) {
        size_t end = ranges.find(',', start);
        if (end == std::string_view::npos) {
            end = ranges.size();
        }
        const std::string_view piece = ranges.substr(start, end - start);
        // Only the first character is compared, so a range of two digits never matches.
        if (!piece.empty() && std::string_view(piece.data(), 1) == digit) {
            const size_t colon = piece.find(':');
            return colon == std::string_view::npos ? "2.0" : std::string(piece.substr(colon + 1));
        }
        start = end + 1;
    }
    return "2.0";
}

// The values a preset stands for. Presets are filled with brace lists, so the order of these
// members is the order of the numbers: {2, 3, 30, 5} means range 2, susceptiveness 3, retrigger
// 30, linger 5.
struct Preset {
    std::int64_t range;
    std::int64_t susceptiveness;
    std::int64_t retrigger;
    std::int64_t linger;
};

}  // namespace

// ---- MotionDetectConfig

LevelEnum MotionDetectConfig::levelEnum() const {
    // Looks at the range alone and never gives Custom; newCustomLevel also checks the other
    // values.
    switch (pirDetectRange) {
        case 1:
            return LevelEnum::Low;
        case 3:
            return LevelEnum::High;
        default:
            return LevelEnum::Normal;
    }
}

MotionDetectLevel MotionDetectConfig::newCustomLevel(const std::string& deviceId) const {
    const std::shared_ptr<const CameraModel> camera = deviceLookup()->cameraInfo(deviceId);
    // Stays false when the camera or its capability is unknown, so the High preset then expects 10
    // rather than 0.
    const bool zeroRetrigger =
        camera && camera->capability && camera->capability->lpRetriggerIntervalType;
    const std::optional<DeviceModeType> type = devicesManager()->deviceType(deviceId);
    if (!type) {
        return MotionDetectLevel::Custom;
    }
    // Doorbells must match the stay time as well; for the other accepted kinds pirLingerDuration
    // has no influence. Kinds outside this switch have no presets and are Custom.
    bool checkLinger = false;
    switch (*type) {
        case DeviceModeType::ipc:
        case DeviceModeType::stationBattery:
        case DeviceModeType::battery:
            break;
        case DeviceModeType::batteryDoorbell:
        case DeviceModeType::stationDoorbell:
            checkLinger = true;
            break;
        default:
            return MotionDetectLevel::Custom;
    }
    Preset preset{};
    MotionDetectLevel candidate = MotionDetectLevel::Custom;
    switch (pirDetectRange) {
        case 1:
            preset = {1, 1, 60, 10};
            candidate = MotionDetectLevel::Low;
            break;
        case 2:
            preset = {2, 3, 30, 5};
            candidate = MotionDetectLevel::Normal;
            break;
        case 3:
            preset = {3, 5, zeroRetrigger ? 0 : 10, 3};
            candidate = MotionDetectLevel::High;
            break;
        default:
            return MotionDetectLevel::Custom;
    }
    // The range needs no test here because it chose the preset. With the default values (range 2,
    // linger 10, retrigger 30, susceptiveness 3) a battery camera gets Normal, while a battery
    // doorbell gets Custom, as its preset asks for linger 5.
    const bool matches = susceptiveness == preset.susceptiveness &&
                         retriggerInterval == preset.retrigger &&
                         (!checkLinger || pirLingerDuration == preset.linger);
    return matches ? candidate : MotionDetectLevel::Custom;
}

std::string MotionDetectConfig::newDetectiveDistanceComment() const {
    switch (pirDetectRange) {
        case 1:
            return CameraLocalizedString("set_detective_distance_near");
        case 3:
            return CameraLocalizedString("set_detective_distance_far");
        default:
            return CameraLocalizedString("set_detective_distance_middle");
    }
}

std::string MotionDetectConfig::detectionRangeComment(std::string_view ranges) const {
    return formatted("set_meters", distanceText(ranges, pirDetectRange));
}

std::string MotionDetectConfig::lengthComment() const {
    return formatted("setting_stay_time", std::to_string(pirLingerDuration));
}

// The order is that of susceptiveness 1 to 5, which motionSensitivityComment indexes with
// susceptiveness - 1; reordering the texts changes what it shows.
std::array<std::string, 5> MotionDetectConfig::motionSensitivityLevels() {
    return {CameraLocalizedString("set_low"), CameraLocalizedString("set_middle_low"),
            CameraLocalizedString("set_normal"), CameraLocalizedString("set_middle_high"),
            CameraLocalizedString("set_high")};
}

std::string MotionDetectConfig::motionSensitivityComment(MotionDetectLevel level) const {
    switch (level) {
        case MotionDetectLevel::Low:
            return CameraLocalizedString("set_low");
        case MotionDetectLevel::Normal:
            return CameraLocalizedString("set_normal");
        case MotionDetectLevel::High:
            return CameraLocalizedString("set_high");
        case MotionDetectLevel::Custom:
            break;
    }
    // Reached for Custom only. The check keeps the array index in 0 to 4: susceptiveness 4 reads
    // entry 3, "set_middle_high". Values outside 1 to 5 get the general text below.
    if (susceptiveness >= 1 && susceptiveness <= 5) {
        return motionSensitivityLevels()[static_cast<size_t>(susceptiveness - 1)];
    }
    return CameraLocalizedString("set_medium");
}

std::string MotionDetectConfig::retriggerDurationComment() const {
    const std::int64_t minutes = retriggerInterval / 60;
    const std::int64_t seconds = retriggerInterval % 60;
    std::string text;
    if (minutes != 0) {
        text = std::to_string(minutes) + CameraLocalizedString("set_min");
    }
    // Zero seconds are left out only when minutes were written: 90 shows 1 minute and 30 seconds,
    // 60 shows the minute alone, and 0 still shows 0 seconds.
    if (!(seconds == 0 && minutes != 0)) {
        text += " " + std::to_string(seconds) + CameraLocalizedString("set_s");
    }
    return text;
}

// ---- MonitorConfig

std::string MonitorConfig::alarmMediaTypeString() const {
    return CameraLocalizedString(respondMediaType == "2" ? "me_local_video" : "advanced_image");
}

// ---- PirConfig

LevelEnum PirConfig::levelEnum() const {
    if (!level) {
        return LevelEnum::Normal;
    }
    return LevelEnumFromRawValue(*level).value_or(LevelEnum::Normal);
}

PirConfig PirConfig::defaultPirConfig() const {
    // Starts from a fresh record, so members held in this record's carried do not reach the
    // preset.
    PirConfig preset;
    const LevelEnum chosen = levelEnum();
    // Writes the resolved level, so a missing or unknown level text comes out as "Normal".
    preset.level = std::string(rawValue(chosen));
    switch (chosen) {
        case LevelEnum::Low:
            preset.lingerDuration = 10;
            preset.detectionRange = 1;
            break;
        case LevelEnum::Normal:
            preset.lingerDuration = 5;
            preset.detectionRange = 2;
            break;
        case LevelEnum::High:
        // Custom has no values of its own and takes those of High, while level stays "Custom".
        case LevelEnum::Custom:
            preset.lingerDuration = 3;
            preset.detectionRange = 3;
            break;
    }
    return preset;
}

std::string PirConfig::detectionRangeComment(std::string_view ranges) const {
    return formatted("set_meters", distanceText(ranges, detectionRange.value_or(2)));
}

std::string PirConfig::lengthComment() const {
    return formatted("setting_stay_time", std::to_string(lingerDuration.value_or(1)));
}

// ---- DetectionShare

std::array<std::optional<std::int64_t>, 4> areaCoordinates(const std::string& area) {
    std::array<std::optional<std::int64_t>, 4> out{};
    size_t start = 0;
    // Each piece fills the slot of its position, so a bad one leaves a gap instead of shifting the
    // rest: "10,,300" gives 10, none, 300, none. Pieces after the fourth are ignored.
    for (size_t i = 0; i < out.size() && start <= area.size(); ++i) {
        size_t end = area.find(',', start);
        if (end == std::string::npos) {
            end = area.size();
        }
        const std::string_view piece = std::string_view(area).substr(start, end - start);
        const bool plus = !piece.empty() && piece[0] == '+';
        const std::string_view digits = piece.substr(plus ? 1 : 0);
        // The plus sign is cut off before parsing, so a second sign is refused here: "+5" passes
        // this test, while "+-5", "++5" and "+" leave the slot none.
        const bool signOk = !digits.empty() && (digits[0] != '-' || !plus) && digits[0] != '+';
        long long value = 0;
        if (signOk && platform::detail::parseSigned(digits, value)) {
            out[i] = value;
        }
        start = end + 1;
    }
    return out;
}

std::array<std::optional<std::int64_t>, 4> DetectionShare::coordinateArea() const {
    if (!areas || areas->empty()) {
        return {};
    }
    return areaCoordinates(areas->front());
}
