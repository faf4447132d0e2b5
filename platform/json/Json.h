// Record mapping over nlohmann::json: one coercion rule for every record of both clients.
//
// Reading (JSON to record): an absent member or null keeps the field as it is. Otherwise
//  - a text field takes a string as is, a number as its shortest decimal text (an integral
//    value without a fraction: 1.0 gives "1"), a Boolean as "1" or "0";
//  - a number field takes a number, a string whose whole text parses as a number (no
//    surrounding white space, no "NaN"/"inf", no hexadecimal), a Boolean as 1 or 0. An
//    integer field truncates a fractional value toward zero; a value outside the field's
//    range keeps the field;
//  - a Boolean field takes a Boolean, a number (non-zero is true), or exactly the strings
//    "true"/"false", "yes"/"no", "1"/"0";
//  - any other kind keeps the field.
// Lists take an array and maps an object of at most maxListItems() elements (a longer one keeps
// the field); their elements follow the same rule, and an element that yields no value (null,
// or of a kind the element type cannot take) is left out.
// A nested record takes an object through its own `from_json(const Json&, R&)`, found by
// argument-dependent lookup, starting from the field's current value.
//
// Writing (record to JSON): members appear in the order they are written, so a record's
// `to_json` writing its fields in declaration order gives that order; an empty optional is
// left out.
//
// No exception leaves any function here.
//
// These are the macOS program's rules. desktop/core reads its records by rules of its own
// (desktop/core/RecordIo.h: absent text as "null", one bad member rejects the record), because
// its service and stored files expect them; neither client reads with the other's.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

using Json = nlohmann::ordered_json;

// Why parse() gave nothing.
enum class ParseFailure {
    None,
    NotJson,       // not exactly one JSON value
    TooDeep,       // arrays and objects nest more than 512 levels deep
    TooManyItems,  // an object wider than its bound, or values costing more memory than allowed
    TooLarge,      // a text longer than its bound
};

// What one parsed text may hold. The memory its values take is estimated from the text before
// any value is built (each value's slot in its list or object, each list and object, each text
// longer than the inline buffer of a string) and must stay within `buildFactor` times the text's
// bytes (white space between values not counted) plus 64 KiB: the records of a real reply cost
// a few times their text, while a text of tiny values (lists of zeros, empty objects, wide
// objects of one-letter members) would cost ten to twenty times its size.
struct JsonBounds {
    std::size_t maxBytes;    // the text itself
    std::size_t maxMembers;  // the members of one object
    double buildFactor;      // estimated memory built per byte of the text
};

// A server's reply (the default of parse()): up to 16 MiB, objects of at most 256 members
// (the widest record holds a few dozen), values built at most 7 times the reply's bytes (a day
// of alarms, a list of devices: 4.5 to 5.8 times).
JsonBounds replyBounds() noexcept;

// A file this program wrote or ships itself (its settings, catalogues, texts kept under a
// setting): what it can write, up to `maxBytes`; objects of up to a million members, values
// built at most 24 times its bytes.
JsonBounds ownFileBounds(std::size_t maxBytes = 16 * 1024 * 1024) noexcept;

// The most elements of one list (or members of one map) a record takes (the build setting
// ZQ_JSON_MAX_LIST_ITEMS: a day of a busy camera's alarms, an account's devices, with room). A
// longer list keeps the field, so a reply of many thin elements never becomes as many whole
// records.
std::size_t maxListItems() noexcept;

// Parses UTF-8 JSON text; nullopt when it is not exactly one JSON value, when arrays and objects
// nest more than 512 levels deep (copying or dumping such a value would exhaust the stack), or
// when it is past `bounds`; nothing is built for a text past its bounds. `failure`, when given,
// says which. Objects are built in time linear in their members.
std::optional<Json> parse(std::string_view text, ParseFailure* failure = nullptr,
                          const JsonBounds& bounds = replyBounds()) noexcept;

// Whether parse() would take `text` under `bounds` as far as its shape goes (depth, object
// widths, memory, length); a writer checks its text with it so that what it writes can be
// read again. Says nothing about the text being JSON.
ParseFailure checkShape(std::string_view text, const JsonBounds& bounds) noexcept;

// Words for a failure, for messages: "it is not JSON", "it is larger than 16 MiB", ...
std::string describe(ParseFailure failure, const JsonBounds& bounds);

// Compact UTF-8 text; "/" is not escaped; invalid UTF-8 in strings becomes U+FFFD.
std::string dump(const Json& value);

namespace detail {

template <class T>
concept IntegerField = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                       !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> &&
                       !std::same_as<T, char16_t> && !std::same_as<T, char32_t>;

template <class R>
concept ReadableRecord = std::is_class_v<R> && requires(const Json& j, R& r) {
    from_json(j, r);
};

template <class R>
concept WritableRecord = std::is_class_v<R> && requires(Json& j, const R& r) {
    to_json(j, r);
};

// Whole-text number parsing; false when the text is not exactly one decimal number or the
// value does not fit.
bool parseSigned(std::string_view text, long long& out) noexcept;
bool parseUnsigned(std::string_view text, unsigned long long& out) noexcept;
bool parseFloating(std::string_view text, double& out) noexcept;
bool parseFloating(std::string_view text, float& out) noexcept;
bool parseFloating(std::string_view text, long double& out) noexcept;

// Shortest decimal text that reads back as the same double; integral values without fraction.
std::string numberText(double value);

template <IntegerField T>
bool fromDouble(double value, T& field) noexcept {
    if (!std::isfinite(value)) {
        return false;
    }
    const long double t = std::trunc(static_cast<long double>(value));
    if (t < static_cast<long double>(std::numeric_limits<T>::min()) ||
        t > static_cast<long double>(std::numeric_limits<T>::max())) {
        return false;
    }
    field = static_cast<T>(t);
    return true;
}

}  // namespace detail

// ---- element level --------------------------------------------------------------------------

bool assign(const Json& value, std::string& field) noexcept;
bool assign(const Json& value, bool& field) noexcept;
// Any value at all, null included.
bool assign(const Json& value, Json& field) noexcept;

template <detail::IntegerField T>
bool assign(const Json& value, T& field) noexcept {
    using nlohmann::detail::value_t;
    switch (value.type()) {
        case value_t::number_integer: {
            const auto n = *value.get_ptr<const Json::number_integer_t*>();
            if (!std::in_range<T>(n)) {
                return false;
            }
            field = static_cast<T>(n);
            return true;
        }
        case value_t::number_unsigned: {
            const auto n = *value.get_ptr<const Json::number_unsigned_t*>();
            if (!std::in_range<T>(n)) {
                return false;
            }
            field = static_cast<T>(n);
            return true;
        }
        case value_t::number_float:
            return detail::fromDouble(*value.get_ptr<const Json::number_float_t*>(), field);
        case value_t::boolean:
            field = *value.get_ptr<const Json::boolean_t*>() ? 1 : 0;
            return true;
        case value_t::string: {
            const std::string& text = *value.get_ptr<const Json::string_t*>();
            // Exact integer parsing first, so large integers keep every digit.
            if (long long s = 0; detail::parseSigned(text, s)) {
                if (!std::in_range<T>(s)) {
                    return false;
                }
                field = static_cast<T>(s);
                return true;
            }
            if (unsigned long long u = 0; detail::parseUnsigned(text, u)) {
                if (!std::in_range<T>(u)) {
                    return false;
                }
                field = static_cast<T>(u);
                return true;
            }
            double d = 0;
            return detail::parseFloating(text, d) && detail::fromDouble(d, field);
        }
        default:
            return false;
    }
}

template <std::floating_point T>
bool assign(const Json& value, T& field) noexcept {
    using nlohmann::detail::value_t;
    switch (value.type()) {
        case value_t::number_integer:
            field = static_cast<T>(*value.get_ptr<const Json::number_integer_t*>());
            return true;
        case value_t::number_unsigned:
            field = static_cast<T>(*value.get_ptr<const Json::number_unsigned_t*>());
            return true;
        case value_t::number_float: {
            const double d = *value.get_ptr<const Json::number_float_t*>();
            if (!std::isfinite(d) ||
                std::fabs(d) > static_cast<double>(std::numeric_limits<T>::max())) {
                return false;
            }
            field = static_cast<T>(d);
            return true;
        }
        case value_t::boolean:
            field = *value.get_ptr<const Json::boolean_t*>() ? 1 : 0;
            return true;
        case value_t::string: {
            T parsed{};
            if (!detail::parseFloating(*value.get_ptr<const Json::string_t*>(), parsed)) {
                return false;
            }
            field = parsed;
            return true;
        }
        default:
            return false;
    }
}

template <class T>
bool assign(const Json& value, std::optional<T>& field) noexcept;
template <class T>
bool assign(const Json& value, std::vector<T>& field) noexcept;
template <class T>
bool assign(const Json& value, std::map<std::string, T>& field) noexcept;
template <detail::ReadableRecord R>
bool assign(const Json& value, R& field) noexcept;

template <class T>
bool assign(const Json& value, std::optional<T>& field) noexcept {
    if (value.is_null()) {
        return false;
    }
    try {
        T item = field ? *field : T{};
        if (!assign(value, item)) {
            return false;
        }
        field = std::move(item);
        return true;
    } catch (...) {
        return false;
    }
}

template <class T>
bool assign(const Json& value, std::vector<T>& field) noexcept {
    // Lists longer than the bound are refused rather than turned into records.
    if (!value.is_array() || value.size() > maxListItems()) {
        return false;
    }
    try {
        std::vector<T> items;
        for (const Json& element : value) {
            T item{};
            if (assign(element, item)) {
                items.push_back(std::move(item));
            }
        }
        field = std::move(items);
        return true;
    } catch (...) {
        return false;
    }
}

template <class T>
bool assign(const Json& value, std::map<std::string, T>& field) noexcept {
    if (!value.is_object() || value.size() > maxListItems()) {
        return false;
    }
    try {
        std::map<std::string, T> items;
        for (auto it = value.begin(); it != value.end(); ++it) {
            T item{};
            if (assign(it.value(), item)) {
                items.insert_or_assign(it.key(), std::move(item));
            }
        }
        field = std::move(items);
        return true;
    } catch (...) {
        return false;
    }
}

template <detail::ReadableRecord R>
bool assign(const Json& value, R& field) noexcept {
    if (!value.is_object()) {
        return false;
    }
    try {
        R record = field;
        from_json(value, record);
        field = std::move(record);
        return true;
    } catch (...) {
        return false;
    }
}

// ---- member level ---------------------------------------------------------------------------

// Reads member `key` of `obj` into `field` by the rule above; true when it assigned. A non-object
// `obj`, an absent member and null all keep the field.
template <class T>
bool read(const Json& obj, std::string_view key, T& field) noexcept {
    try {
        if (!obj.is_object()) {
            return false;
        }
        const auto it = obj.find(std::string(key));
        if (it == obj.end() || it->is_null()) {
            return false;
        }
        return assign(*it, field);
    } catch (...) {
        return false;
    }
}

// ---- writing --------------------------------------------------------------------------------

namespace detail {

inline Json toJson(const std::string& v) {
    return Json(v);
}
inline Json toJson(bool v) {
    return Json(v);
}
inline Json toJson(const Json& v) {
    return v;
}
template <IntegerField T>
Json toJson(T v) {
    return Json(v);
}
template <std::floating_point T>
Json toJson(T v) {
    return Json(static_cast<double>(v));
}
template <class T>
Json toJson(const std::optional<T>& v);
template <class T>
Json toJson(const std::vector<T>& v);
template <class T>
Json toJson(const std::map<std::string, T>& v);
template <WritableRecord R>
Json toJson(const R& v);

template <class T>
Json toJson(const std::optional<T>& v) {
    return v ? toJson(*v) : Json();
}
template <class T>
Json toJson(const std::vector<T>& v) {
    Json array = Json::array();
    for (const auto& item : v) {
        array.push_back(toJson(item));
    }
    return array;
}
template <class T>
Json toJson(const std::map<std::string, T>& v) {
    Json object = Json::object();
    for (const auto& [key, item] : v) {
        object[key] = toJson(item);
    }
    return object;
}
template <WritableRecord R>
Json toJson(const R& v) {
    Json object = Json::object();
    to_json(object, v);
    return object;
}

}  // namespace detail

// Sets member `key` of `obj` (a null `obj` becomes an object; other non-objects are left alone).
// A member written again keeps its place.
template <class T>
void write(Json& obj, std::string_view key, const T& field) noexcept {
    try {
        if (obj.is_null()) {
            obj = Json::object();
        }
        if (!obj.is_object()) {
            return;
        }
        obj[std::string(key)] = detail::toJson(field);
    } catch (...) {
    }
}

// An empty optional is left out.
template <class T>
void write(Json& obj, std::string_view key, const std::optional<T>& field) noexcept {
    if (field) {
        write(obj, key, *field);
    }
}

// A nested record shared by reference (std::shared_ptr<const R>): an object member gives a new
// record (its defaults, then the members present); absent, null or any other kind keeps the
// field. Written as the record it points to; a null pointer is left out.
template <class R>
bool read(const Json& obj, std::string_view key, std::shared_ptr<const R>& field) noexcept {
    try {
        R record{};
        if (read(obj, key, record)) {
            field = std::make_shared<const R>(std::move(record));
            return true;
        }
    } catch (...) {
    }
    return false;
}

template <class R>
void write(Json& obj, std::string_view key, const std::shared_ptr<const R>& field) noexcept {
    if (field) {
        write(obj, key, *field);
    }
}

}  // namespace platform

// A record's `from_json` and `to_json` from one list of its fields, so the two never disagree
// and members are written in declaration order:
//     #define POINT_FIELDS(X) X(x) X(y)
//     ZQ_RECORD_IO(Point, POINT_FIELDS)
// Each field reads and writes the member of its own name under the rules above. A record with
// members of other forms (shared nested records, renamed keys) adds its own statements.
#define ZQ_RECORD_READ(field) ::platform::read(j, #field, r.field);
#define ZQ_RECORD_WRITE(field) ::platform::write(j, #field, r.field);
#define ZQ_RECORD_IO(Type, FIELDS)                       \
    void from_json(const ::platform::Json& j, Type& r) { \
        FIELDS(ZQ_RECORD_READ)                           \
    }                                                    \
    void to_json(::platform::Json& j, const Type& r) {   \
        FIELDS(ZQ_RECORD_WRITE)                          \
    }
