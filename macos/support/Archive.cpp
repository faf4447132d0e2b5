/*
 * Writes and reads the basic field types of a keyed archive. A writer calls begin to stamp the
 * class name and then put for each field; a reader checks isClass before calling get. An absent
 * field is left out by put, and get turns a missing member or one of the wrong type back into an
 * absent field.
 */
#include "macos/support/Archive.h"

#include <utility>

namespace archive {

platform::Json begin(std::string_view className) {
    platform::Json a = platform::Json::object();
    a[std::string(kClassKey)] = std::string(className);
    return a;
}

bool isClass(const platform::Json& value, std::string_view className) {
    if (!value.is_object()) {
        return false;
    }
    const auto it = value.find(std::string(kClassKey));
    // The type test must come before get_ref, which fails on a member that isn't text.
    return it != value.end() && it->is_string() && it->get_ref<const std::string&>() == className;
}

void put(platform::Json& a, std::string_view key, const std::optional<std::string>& field) {
    if (field) {
        a[std::string(key)] = *field;
    }
}

void put(platform::Json& a, std::string_view key, const std::optional<std::int64_t>& field) {
    if (field) {
        a[std::string(key)] = *field;
    }
}

void put(platform::Json& a, std::string_view key, const std::optional<bool>& field) {
    if (field) {
        a[std::string(key)] = *field;
    }
}

void get(const platform::Json& a, std::string_view key, std::optional<std::string>& field) {
    // Clearing first means a reused record can't keep an old value when the member is missing or
    // unsuitable.
    field.reset();
    const auto it = a.find(std::string(key));
    if (it != a.end() && it->is_string()) {
        field = it->get<std::string>();
    }
}

void get(const platform::Json& a, std::string_view key, std::optional<std::int64_t>& field) {
    field.reset();
    const auto it = a.find(std::string(key));
    if (it == a.end()) {
        return;
    }
    // Unsigned is tested first because is_number_integer also accepts unsigned numbers, and one
    // above the signed maximum must read as absent rather than wrap.
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        if (std::in_range<std::int64_t>(u)) {
            field = static_cast<std::int64_t>(u);
        }
    } else if (it->is_number_integer()) {
        field = it->get<std::int64_t>();
    } else if (it->is_number_float()) {
        const double d = it->get<double>();
        // 5.0 reads as 5 and 5.5 as absent. The upper bound is exclusive because 2^63 is an exact
        // double that no longer fits, while -2^63 does.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 &&
            d < 9223372036854775808.0) {
            field = static_cast<std::int64_t>(d);
        }
    }
}

void get(const platform::Json& a, std::string_view key, std::optional<bool>& field) {
    field.reset();
    const auto it = a.find(std::string(key));
    if (it != a.end() && it->is_boolean()) {
        field = it->get<bool>();
    }
}

}  // namespace archive
