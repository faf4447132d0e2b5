#include "macos/support/NumberExtensions.h"

#include <charconv>
#include <cstdio>
#include <limits>

#include <unicode/locid.h>

#include "macos/support/IcuText.h"
#include "macos/support/TextExtensions.h"

using icutext::unicode;
using icutext::utf8;

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// sign? (digits ("." digits?)? | "." digits) (("e"|"E") sign? digits)?
bool isDecimalNumber(std::string_view s) {
    // The index must reach the end of the text, so surrounding spaces fail: "7." and ".7" pass, "
    // 7" does not.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    std::size_t mantissa = 0;
    while (i < s.size() && isDigit(s[i])) {
        ++i, ++mantissa;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) {
            ++i, ++mantissa;
        }
    }
    if (mantissa == 0) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        std::size_t exponent = 0;
        while (i < s.size() && isDigit(s[i])) {
            ++i, ++exponent;
        }
        if (exponent == 0) {
            return false;
        }
    }
    return i == s.size();
}

template <class F>
std::optional<F> toFloating(std::string_view s) {
    // Keeps out "inf" and "nan", which from_chars accepts, and empty text, on which front() must
    // not be called.
    if (!isDecimalNumber(s)) {
        return std::nullopt;
    }
    // from_chars does not accept a leading plus.
    if (s.front() == '+') {
        s.remove_prefix(1);
    }
    F value{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<std::int64_t> toInt(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    // Refuses a second sign, as in "+-5", which would otherwise be read as -5.
    for (char c : digits) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
    }
    // Parse with the sign attached so the most negative value fits.
    std::string signedText = (negative ? "-" : "") + std::string(digits);
    std::int64_t value = 0;
    const auto [end, ec] =
        std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
    if (ec != std::errc() || end != signedText.data() + signedText.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> toDouble(std::string_view text) {
    return toFloating<double>(text);
}

std::optional<float> toFloat(std::string_view text) {
    return toFloating<float>(text);
}

bool toBool(std::string_view text) {
    if (isEmptyStr(text)) {
        return false;
    }
    // The root locale keeps the lower-casing independent of the user's language.
    const std::string lower = utf8(unicode(text).toLower(icu::Locale::getRoot()));
    if (lower == "true") {
        return true;
    }
    // Spaces are not trimmed for this comparison, so " 0" is true.
    return text != "0";
}

std::string cautionTSToString(double seconds) {
    char buffer[400];
    // No decimals are written: 1.2344 seconds gives "1234".
    std::snprintf(buffer, sizeof buffer, "%.f", seconds * 1000.0);
    return buffer;
}
