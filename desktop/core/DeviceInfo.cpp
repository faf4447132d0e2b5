/*
 * Turns the texts of a device record into quality numbers, display names and yes-or-no answers.
 * Capability questions go through one helper that gives null when a link on the way is absent, so
 * missing data reads as "not supported" and not as an error. The broader AI and filter answers are
 * built from the narrower predicates. The record is not changed here, but the plan check also
 * reads the clock.
 */
#include "desktop/core/DeviceInfo.h"
#include "platform/foundation/Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdlib>

#include "desktop/core/Log.h"
#include "desktop/core/Time.h"

namespace nimbrel {

namespace {

std::string_view trimmed(std::string_view text) {
    // The cast matters: isspace is undefined for a negative char other than EOF, which bytes above
    // 127 can be.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<int64_t> parseInteger(std::string_view text) {
    return parseDecimal(text);
}

// A decimal number (integer or with a fraction); blanks around it are ignored.
std::optional<double> parseNumber(std::string_view text) {
    text = trimmed(text);
    if (text.empty()) {
        return std::nullopt;
    }
    std::string copy(text);
    // Checked before strtod, which would also accept forms such as "inf", "nan" and "0x10".
    for (char c : copy) {
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' ||
              c == 'e' || c == 'E')) {
            return std::nullopt;
        }
    }
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // strtod stops at the first character it cannot use: "1.5" is consumed whole, while "1-2"
    // stops after the "1" and is refused.
    if (end != copy.c_str() + copy.size()) {
        return std::nullopt;
    }
    return value;
}

const Capability* capabilityOf(const DeviceInfo& info) {
    return info.info && info.info->capability ? &*info.info->capability : nullptr;
}

bool equals(const std::optional<std::string>& value, std::string_view expected) {
    return value && *value == expected;
}

}  // namespace

bool ProtectionPlanBean::isValid() const {
    if (!validTsEnd) {
        return false;
    }
    const auto end = parseInteger(*validTsEnd);
    // A plan that ends at exactly the present millisecond is already over.
    return end && *end > nowMillis();
}

std::vector<int64_t> DeviceInfo::getQualities() const {
    const Capability* capability = capabilityOf(*this);
    if (capability == nullptr || !capability->qualities) {
        return {};
    }
    std::vector<int64_t> qualities;
    for (const std::string& entry : platform::split(*capability->qualities, ',')) {
        // Without a colon, find gives npos and substr keeps the whole entry, so "2:a:b:Clear,5"
        // yields [2, 5].
        const auto number = parseInteger(entry.substr(0, entry.find(':')));
        if (!number) {
            // One unreadable entry discards the numbers gathered so far: "2,x,5" yields [1].
            return {1};
        }
        qualities.push_back(*number);
    }
    return qualities;
}

std::optional<int64_t> DeviceInfo::getDefultQuality() const {
    const auto qualities = getQualities();
    // max_element returns the end iterator for an empty range, which must not be dereferenced.
    if (qualities.empty()) {
        return std::nullopt;
    }
    return *std::max_element(qualities.begin(), qualities.end());
}

std::string DeviceInfo::getQualityText(const DeviceInfo* device, int64_t quality) {
    const Capability* capability = device != nullptr ? capabilityOf(*device) : nullptr;
    if (capability != nullptr && capability->qualities) {
        const std::string wanted = std::to_string(quality);
        for (const std::string& entry : platform::split(*capability->qualities, ',')) {
            const auto fields = platform::split(entry, ':');
            // Compared as text, so an entry written "05" does not match quality 5.
            if (fields[0] != wanted) {
                continue;
            }
            // A matching entry that is too short ends the search: for quality 5, "5:a:b" is logged
            // and the built-in "FHD" is used. A matching entry with an empty name lets the search
            // go on to later entries.
            if (fields.size() < 4) {
                debugLog("getQualityText: quality entry \"" + entry + "\" has no name field");
                break;
            }
            if (!fields[3].empty()) {
                return fields[3];
            }
        }
    }
    switch (quality) {
        case 2:
            return "HD";
        case 5:
            return "FHD";
        case 6:
            return "2K";
        case 7:
            return "2.5K";
        case 8:
            return "5m";
        case 9:
            return "6m";
        case 10:
            return "4K";
        default:
            return "SD";
    }
}

bool DeviceInfo::isSupportPtz() const {
    const Capability* capability = capabilityOf(*this);
    return capability != nullptr && equals(capability->ptz, "1");
}

bool DeviceInfo::isCharging() const {
    return info && info->base && equals(info->base->chargeStatus, "1");
}

bool DeviceInfo::isFoodShortage() const {
    if (!info || !info->feedConfig) {
        return false;
    }
    // The remaining amount counts as a number; absent or unreadable counts as nothing left.
    double remaining = 0;
    if (info->feedConfig->feedRemain) {
        remaining = parseNumber(*info->feedConfig->feedRemain).value_or(0);
    }
    // 99.5 is a shortage, 100 is not.
    return remaining < 100;
}

bool DeviceInfo::isSupportSoundDetect() const {
    const Capability* capability = capabilityOf(*this);
    return capability != nullptr && equals(capability->soundDetect, "1");
}

bool DeviceInfo::isSupportHumanoid() const {
    const Capability* capability = capabilityOf(*this);
    if (capability == nullptr || !capability->cognitiveTypes) {
        return false;
    }
    const auto kinds = platform::split(*capability->cognitiveTypes, ',');
    // The whole entry must match; a longer name that merely contains the word does not count.
    return std::find(kinds.begin(), kinds.end(), "humanoid") != kinds.end();
}

bool DeviceInfo::isCloudSupportAI() const {
    return info && info->protectionPlan && info->protectionPlan->isValid() &&
           equals(info->protectionPlan->alarmRek, "true");
}

bool DeviceInfo::isSupportAI() const {
    if (isCloudSupportAI()) {
        return true;
    }
    const Capability* capability = capabilityOf(*this);
    // Only the presence of the text is tested, not its content.
    return capability != nullptr && capability->insideCognitiveTypes.has_value();
}

bool DeviceInfo::isSupportFilter() const {
    return isSupportAI() || isSupportHumanoid() || isSupportSoundDetect() ||
           (info && info->base && equals(info->base->deviceType, "5"));
}

}  // namespace nimbrel
