#pragma once
// Texts read as numbers and truth values, the whole text or nothing, "." as decimal separator
// whatever the locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// ---- parsing (the whole text, "." as decimal separator whatever the locale)
std::optional<std::int64_t> toInt(std::string_view text);
std::optional<double> toDouble(std::string_view text);
std::optional<float> toFloat(std::string_view text);
bool toBool(std::string_view text);

// Seconds times 1000 written with "%.f".
std::string cautionTSToString(double seconds);
