/*
 * Cuts texts at a separator and reads leading decimal integers. Neither function keeps state
 * between calls.
 */
#include "platform/foundation/Text.h"

#include <cctype>
#include <cstdint>

namespace platform {

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const auto at = text.find(separator, start);
        // A trailing separator leaves start at text.size(), where find gives npos and substr is
        // still valid, so "a," ends with an empty part.
        parts.emplace_back(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos) {
            return parts;
        }
        start = at + 1;
    }
}

std::int64_t integerValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Tested before multiplying, so signed overflow cannot happen: up to this limit value * 10
        // + 9 still fits.
        if (value > (INT64_MAX - 9) / 10) {
            break;
        }
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

}  // namespace platform
