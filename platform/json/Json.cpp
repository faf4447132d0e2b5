#include "platform/json/Json.h"

#include <charconv>
#include <vector>

namespace platform {

namespace {

// Copying, comparing and dumping a value recurse once per level of nesting, so a reply nested
// deeper than any record is refused here rather than overflowing the stack later.
constexpr int kMaxDepth = 512;

// All lists of one text together hold at most this many times maxListItems() elements: room for
// the small lists inside each element of a long list (an alarm's pictures and clips), none for a
// long list of long lists.
constexpr std::size_t kListsTogether = 4;

// One pass over the text before any value is built: nesting depth, the elements of each array
// and of all arrays together, and the members of each object. Strings are skipped; a malformed text
// passes here and fails in the parser.
ParseFailure scanShape(std::string_view text) {
    struct Level {
        bool array;
        bool expectsItem;  // the next value (or key) starts a new element (or member)
        std::size_t items;
    };
    const std::size_t limit = maxListItems();
    std::vector<Level> levels;
    std::size_t listItems = 0;
    bool inString = false;
    auto startValue = [&]() -> bool {
        if (levels.empty() || !levels.back().expectsItem) {
            return true;
        }
        Level& level = levels.back();
        level.expectsItem = false;
        ++level.items;
        if (level.array) {
            ++listItems;
        }
        return level.items <= limit && listItems <= kListsTogether * limit;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case ' ':
            case '\t':
            case '\n':
            case '\r':
            case ':':
                break;
            case ',':
                if (!levels.empty()) {
                    levels.back().expectsItem = true;
                }
                break;
            case '[':
            case '{':
                if (!startValue()) {
                    return ParseFailure::TooManyItems;
                }
                if (levels.size() >= static_cast<std::size_t>(kMaxDepth)) {
                    return ParseFailure::TooDeep;
                }
                levels.push_back({c == '[', true, 0});
                break;
            case ']':
            case '}':
                if (!levels.empty()) {
                    levels.pop_back();
                }
                break;
            case '"':
                inString = true;
                [[fallthrough]];
            default:
                if (!startValue()) {
                    return ParseFailure::TooManyItems;
                }
                break;
        }
    }
    return ParseFailure::None;
}

}  // namespace

std::size_t maxListItems() noexcept {
    return ZQ_JSON_MAX_LIST_ITEMS;
}

std::optional<Json> parse(std::string_view text, ParseFailure* failure) noexcept {
    ParseFailure dummy = ParseFailure::None;
    ParseFailure& why = failure != nullptr ? *failure : dummy;
    try {
        why = scanShape(text);
        if (why != ParseFailure::None) {
            return std::nullopt;
        }
        Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
        if (value.is_discarded()) {
            why = ParseFailure::NotJson;
            return std::nullopt;
        }
        return value;
    } catch (...) {
        why = ParseFailure::NotJson;
        return std::nullopt;
    }
}

std::string dump(const Json& value) {
    try {
        return value.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
    } catch (...) {
        return {};
    }
}

namespace detail {

namespace {

// A decimal number and nothing else: digits, sign, point, exponent. This keeps out white
// space, "inf", "nan", hexadecimal and anything std::from_chars would stop short of.
bool looksDecimal(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')) {
            return false;
        }
    }
    // A leading "+" is not a JSON number and std::from_chars refuses it too.
    return text.front() != '+';
}

template <class T>
bool parseWhole(std::string_view text, T& out) {
    if (!looksDecimal(text)) {
        return false;
    }
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return false;
    }
    out = value;
    return true;
}

}  // namespace

bool parseSigned(std::string_view text, long long& out) noexcept {
    return parseWhole(text, out);
}

bool parseUnsigned(std::string_view text, unsigned long long& out) noexcept {
    return parseWhole(text, out);
}

bool parseFloating(std::string_view text, double& out) noexcept {
    return parseWhole(text, out);
}
bool parseFloating(std::string_view text, float& out) noexcept {
    return parseWhole(text, out);
}
bool parseFloating(std::string_view text, long double& out) noexcept {
    return parseWhole(text, out);
}

std::string numberText(double value) {
    if (value == 0) {
        return "0";  // also for -0.0
    }
    char buffer[64];
    // Integral values print as integers ("1", not "1.0"), spelt out up to 1e21 the way
    // JavaScript does; everything else in the shortest form that reads back as the same double.
    const bool integral = std::trunc(value) == value && std::fabs(value) < 1e21;
    const auto [end, ec] =
        integral ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                 : std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) {
        return {};
    }
    return std::string(buffer, end);
}

}  // namespace detail

bool assign(const Json& value, std::string& field) noexcept {
    using nlohmann::detail::value_t;
    try {
        switch (value.type()) {
            case value_t::string:
                field = *value.get_ptr<const Json::string_t*>();
                return true;
            case value_t::number_integer:
                field = std::to_string(*value.get_ptr<const Json::number_integer_t*>());
                return true;
            case value_t::number_unsigned:
                field = std::to_string(*value.get_ptr<const Json::number_unsigned_t*>());
                return true;
            case value_t::number_float: {
                const double d = *value.get_ptr<const Json::number_float_t*>();
                if (!std::isfinite(d)) {
                    return false;
                }
                field = detail::numberText(d);
                return true;
            }
            case value_t::boolean:
                field.assign(1, *value.get_ptr<const Json::boolean_t*>() ? '1' : '0');
                return true;
            default:
                return false;
        }
    } catch (...) {
        return false;
    }
}

bool assign(const Json& value, bool& field) noexcept {
    using nlohmann::detail::value_t;
    switch (value.type()) {
        case value_t::boolean:
            field = *value.get_ptr<const Json::boolean_t*>();
            return true;
        case value_t::number_integer:
            field = *value.get_ptr<const Json::number_integer_t*>() != 0;
            return true;
        case value_t::number_unsigned:
            field = *value.get_ptr<const Json::number_unsigned_t*>() != 0;
            return true;
        case value_t::number_float: {
            const double d = *value.get_ptr<const Json::number_float_t*>();
            if (std::isnan(d)) {
                return false;
            }
            field = d != 0.0;
            return true;
        }
        case value_t::string: {
            const std::string& s = *value.get_ptr<const Json::string_t*>();
            if (s == "true" || s == "yes" || s == "1") {
                field = true;
                return true;
            }
            if (s == "false" || s == "no" || s == "0") {
                field = false;
                return true;
            }
            return false;
        }
        default:
            return false;
    }
}

bool assign(const Json& value, Json& field) noexcept {
    try {
        field = value;
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace platform
