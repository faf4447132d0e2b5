#pragma once
// Shared helpers of the device records: the few text rules several records use. Records map
// JSON through platform/json (ZQ_RECORD_IO, shared nested records included).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/Json.h"

namespace device_io {

// Everything platform/json maps by itself.
// Whole-text case-sensitive prefix test.
inline bool hasPrefix(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Case-sensitive substring test; a field that is none contains nothing.
inline bool contains(const std::optional<std::string>& text, std::string_view word) {
    return text && text->find(word) != std::string::npos;
}
inline bool contains(const std::string& text, std::string_view word) {
    return text.find(word) != std::string::npos;
}

// Locale-independent Unicode upper-casing of UTF-8 text (the root locale's full case mapping).
std::string upperCased(std::string_view text);

// A time stamp text of milliseconds since 1970 read as a real number: none when the text does not
// read as a number, or when the value is not finite or lies outside the signed 64-bit range.
std::optional<double> timeStampMillis(const std::optional<std::string>& text);

}  // namespace device_io
