#pragma once
// Shared helpers of the device records: nested records held as shared, read-only snapshots, the
// X-macro statements that keep `from_json` and `to_json` in declaration order, and the few text
// rules several records use.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/Json.h"

// One member per field: reads and writes by the field's own name.
#define ZQ_DEVICE_READ(field) ::device_io::read(j, #field, r.field);
#define ZQ_DEVICE_WRITE(field) ::device_io::write(j, #field, r.field);

// Defines `from_json`/`to_json` of a record type from its field list.
#define ZQ_DEVICE_RECORD_IO(Type, FIELDS)              \
    void from_json(const platform::Json& j, Type& r) { \
        FIELDS(ZQ_DEVICE_READ)                         \
    }                                                  \
    void to_json(platform::Json& j, const Type& r) {   \
        FIELDS(ZQ_DEVICE_WRITE)                        \
    }

namespace device_io {

// Everything platform/json maps by itself.
template <class T>
void read(const platform::Json& j, std::string_view key, T& field) {
    platform::read(j, key, field);
}

template <class T>
void write(platform::Json& j, std::string_view key, const T& field) {
    platform::write(j, key, field);
}

// A nested record shared by reference: an object member gives a new record (its defaults, then
// the members present); absent, null or any other kind leaves the field as it is.
template <class R>
void read(const platform::Json& j, std::string_view key, std::shared_ptr<const R>& field) {
    R record{};
    if (platform::read(j, key, record)) {
        field = std::make_shared<const R>(std::move(record));
    }
}

template <class R>
void write(platform::Json& j, std::string_view key, const std::shared_ptr<const R>& field) {
    if (field) {
        platform::write(j, key, *field);
    }
}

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
