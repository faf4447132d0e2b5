/*
 * Upper-cases UTF-8 text through ICU and turns time stamp texts into range-checked numbers for the
 * device records.
 */
#include "macos/device/RecordIO.h"

#include <cmath>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "macos/support/NumberExtensions.h"

namespace device_io {

std::string upperCased(std::string_view text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Full case mapping can lengthen the text: "ß" becomes "SS".
    u.toUpper(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::optional<double> timeStampMillis(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    // NaN and infinity fail isfinite; -2^63 itself passes, because only smaller values are
    // refused.
    const std::optional<double> value = toDouble(*text);
    // 2^63 is the first double outside the signed 64-bit range.
    if (!value || !std::isfinite(*value) || *value >= 9223372036854775808.0 ||
        *value < -9223372036854775808.0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace device_io
