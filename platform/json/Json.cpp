#include "platform/json/Json.h"

#include <charconv>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

// Copying, comparing and dumping a value recurse once per level of nesting, so a reply nested
// deeper than any record is refused here rather than overflowing the stack later.
constexpr int kMaxDepth = 512;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kReplyBytes = 16 * kMiB;
constexpr std::size_t kReplyMembers = 256;
constexpr double kReplyFactor = 7;
constexpr std::size_t kFileMembers = 1000000;
constexpr double kFileFactor = 24;
// Room for the small texts that cost more than they weigh ("[]", "{}", a lone number).
constexpr std::size_t kBuildSlack = 64 * 1024;

// What the values built from a text take, as the estimate counts it: the heap block of every
// allocation carries a header; a string keeps up to 15 bytes inline.
constexpr std::size_t kAllocation = 16;
constexpr std::size_t kSlot = sizeof(Json);
constexpr std::size_t kMember = sizeof(Json::object_t::value_type);
constexpr std::size_t kContainer = sizeof(Json::array_t) + kAllocation;
constexpr std::size_t kString = sizeof(std::string) + kAllocation;
constexpr std::size_t kInlineText = 15;

constexpr std::size_t heapText(std::size_t length) {
    return length > kInlineText ? length + 1 + kAllocation : 0;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// One pass over the text before any value is built: nesting depth, the members of each object
// and the memory its values would take. Strings are measured as they stand (an escape counts its
// letters, more than the character it gives); a malformed text passes here and fails in the
// parser.
ParseFailure scanShape(std::string_view text, const JsonBounds& bounds) {
    if (text.size() > bounds.maxBytes) {
        return ParseFailure::TooLarge;
    }
    struct Level {
        bool array;
        bool expectsKey;  // an object after "{" or ","
        std::size_t members;
    };
    std::vector<Level> levels;
    std::size_t cost = 0;
    std::size_t blanks = 0;
    // The budget for the whole text, checked as the estimate grows: blanks only ever lower it.
    auto budget = [&](std::size_t bytes) {
        return static_cast<std::size_t>(bounds.buildFactor * static_cast<double>(bytes)) +
               kBuildSlack;
    };
    const std::size_t ceiling = budget(text.size());
    // The slot of a value: its element of a list or the root; a member's is counted with its key.
    auto slot = [&]() -> std::size_t { return levels.empty() || levels.back().array ? kSlot : 0; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case ' ':
            case '\t':
            case '\n':
            case '\r':
                ++blanks;
                continue;
            case ':':
                continue;
            case ',':
                if (!levels.empty() && !levels.back().array) {
                    levels.back().expectsKey = true;
                }
                continue;
            case '[':
            case '{':
                cost += slot() + kContainer;
                if (levels.size() >= static_cast<std::size_t>(kMaxDepth)) {
                    return ParseFailure::TooDeep;
                }
                levels.push_back({c == '[', c == '{', 0});
                break;
            case ']':
            case '}':
                if (!levels.empty()) {
                    levels.pop_back();
                }
                continue;
            case '"': {
                std::size_t end = i + 1;
                while (end < text.size() && text[end] != '"') {
                    end += text[end] == '\\' ? 2 : 1;
                }
                const std::size_t length = end - i - 1;
                if (!levels.empty() && levels.back().expectsKey) {
                    Level& object = levels.back();
                    object.expectsKey = false;
                    if (++object.members > bounds.maxMembers) {
                        return ParseFailure::TooManyItems;
                    }
                    cost += kMember + heapText(length);
                } else {
                    cost += slot() + kString + heapText(length);
                }
                i = end;
                break;
            }
            default:
                // A number or a literal: one value, however many letters.
                cost += slot();
                while (i + 1 < text.size() && !isBlank(text[i + 1]) && text[i + 1] != ',' &&
                       text[i + 1] != ']' && text[i + 1] != '}' && text[i + 1] != ':') {
                    ++i;
                }
                break;
        }
        if (cost > ceiling) {
            return ParseFailure::TooManyItems;
        }
    }
    if (cost > budget(text.size() - blanks)) {
        return ParseFailure::TooManyItems;
    }
    return ParseFailure::None;
}

// Builds the value from the parser's events. nlohmann's own builder inserts each member of an
// ordered object by searching the members before it (quadratic in the object's width); here a
// member is appended, and an index of the keys catches a repeated key in wide objects (the later
// value wins, in the place of the first, as nlohmann's builder does).
class Builder {
  public:
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    Json take() { return std::move(root_); }

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
    bool number_float(Json::number_float_t value, const string_t&) { return put(Json(value)); }
    bool string(string_t& value) { return put(Json(std::move(value))); }
    bool binary(binary_t&) { return false; }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool key(string_t& value) {
        open_.back().key = std::move(value);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

  private:
    struct Open {
        Json* value;
        std::string key;  // of the next member
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
    };
    // Objects up to this width are searched; wider ones get an index.
    static constexpr std::size_t kSearched = 16;

    Json* put(Json&& value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Open& parent = open_.back();
        if (parent.value->is_array()) {
            auto& array = *parent.value->get_ptr<Json::array_t*>();
            array.push_back(std::move(value));
            return &array.back();
        }
        auto& object = *parent.value->get_ptr<Json::object_t*>();
        // The members as a plain list: appending skips ordered_map's search of every key.
        auto& members = static_cast<std::vector<Json::object_t::value_type>&>(object);
        if (parent.index) {
            const auto [it, added] = parent.index->try_emplace(parent.key, members.size());
            if (!added) {
                members[it->second].second = std::move(value);
                return &members[it->second].second;
            }
        } else {
            for (auto& member : members) {
                if (member.first == parent.key) {
                    member.second = std::move(value);
                    return &member.second;
                }
            }
            if (members.size() + 1 > kSearched) {
                parent.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
                for (std::size_t n = 0; n < members.size(); ++n) {
                    parent.index->emplace(members[n].first, n);
                }
                parent.index->emplace(parent.key, members.size());
            }
        }
        members.emplace_back(std::move(parent.key), std::move(value));
        return &members.back().second;
    }

    bool open(Json&& container) {
        // A container open below another is its parent's last element, which stays in place
        // while it is open: only the innermost open container grows.
        open_.push_back({put(std::move(container)), {}, nullptr});
        return true;
    }

    bool close() {
        // The estimate counts each slot once; the room a growing list keeps beyond its elements
        // (up to as much again) is given back.
        Json& closed = *open_.back().value;
        if (closed.is_array()) {
            closed.get_ptr<Json::array_t*>()->shrink_to_fit();
        } else {
            static_cast<std::vector<Json::object_t::value_type>&>(
                *closed.get_ptr<Json::object_t*>())
                .shrink_to_fit();
        }
        open_.pop_back();
        return true;
    }

    Json root_;
    std::vector<Open> open_;
};

}  // namespace

JsonBounds replyBounds() noexcept {
    return {kReplyBytes, kReplyMembers, kReplyFactor};
}

JsonBounds ownFileBounds(std::size_t maxBytes) noexcept {
    return {maxBytes, kFileMembers, kFileFactor};
}

std::size_t maxListItems() noexcept {
    return ZQ_JSON_MAX_LIST_ITEMS;
}

ParseFailure checkShape(std::string_view text, const JsonBounds& bounds) noexcept {
    try {
        return scanShape(text, bounds);
    } catch (...) {
        return ParseFailure::TooManyItems;
    }
}

std::optional<Json> parse(std::string_view text, ParseFailure* failure,
                          const JsonBounds& bounds) noexcept {
    ParseFailure dummy = ParseFailure::None;
    ParseFailure& why = failure != nullptr ? *failure : dummy;
    try {
        why = scanShape(text, bounds);
        if (why != ParseFailure::None) {
            return std::nullopt;
        }
        Builder builder;
        if (!Json::sax_parse(text.begin(), text.end(), &builder)) {
            why = ParseFailure::NotJson;
            return std::nullopt;
        }
        return builder.take();
    } catch (...) {
        why = ParseFailure::NotJson;
        return std::nullopt;
    }
}

std::string describe(ParseFailure failure, const JsonBounds& bounds) {
    switch (failure) {
        case ParseFailure::None:
            return "it is JSON";
        case ParseFailure::NotJson:
            return "it is not JSON";
        case ParseFailure::TooDeep:
            return "it nests deeper than " + std::to_string(kMaxDepth) + " levels";
        case ParseFailure::TooManyItems:
            return "it holds an object of more than " + std::to_string(bounds.maxMembers) +
                   " members, or more values than its size allows";
        case ParseFailure::TooLarge:
            if (bounds.maxBytes % kMiB == 0) {
                return "it is larger than " + std::to_string(bounds.maxBytes / kMiB) + " MiB";
            }
            return "it is larger than " + std::to_string(bounds.maxBytes) + " bytes";
    }
    return "it cannot be read";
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
