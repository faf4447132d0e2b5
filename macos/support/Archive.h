#pragma once
// The keyed-archive form of the records that the program keeps in the keychain or the user
// defaults: a JSON object whose member "$class" names the record's class (its plain name, no
// module prefix) and which holds one member per present field, under the field's own name.
// Reading is strict where the JSON mapping of replies is lenient: a value of another type than
// the field's reads as absent, and a nested record must name its own class.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/Json.h"

// One archive member per field, by the field's own name: ZQ_ARCHIVE_PUT for writing an archive
// `a` from record `r`, ZQ_ARCHIVE_GET for reading it back.
#define ZQ_ARCHIVE_PUT(field) ::archive::put(a, #field, r.field);
#define ZQ_ARCHIVE_GET(field) ::archive::get(a, #field, r.field);

namespace archive {

inline constexpr std::string_view kClassKey = "$class";

// A fresh archive of class `className`.
platform::Json begin(std::string_view className);
// True when `value` is an archive of class `className`.
bool isClass(const platform::Json& value, std::string_view className);

void put(platform::Json& a, std::string_view key, const std::optional<std::string>& field);
void put(platform::Json& a, std::string_view key, const std::optional<std::int64_t>& field);
void put(platform::Json& a, std::string_view key, const std::optional<bool>& field);

// Text only.
void get(const platform::Json& a, std::string_view key, std::optional<std::string>& field);
// A number whose value is exactly a 64-bit integer.
void get(const platform::Json& a, std::string_view key, std::optional<std::int64_t>& field);
// A Boolean only.
void get(const platform::Json& a, std::string_view key, std::optional<bool>& field);

// Nested records: R has `platform::Json encodeArchive(const R&)` and
// `bool decodeArchive(const platform::Json&, R&)` (false when the value is no archive of R).
template <class R>
void putRecord(platform::Json& a, std::string_view key, const std::optional<R>& field) {
    if (field) {
        a[std::string(key)] = encodeArchive(*field);
    }
}

template <class R>
void getRecord(const platform::Json& a, std::string_view key, std::optional<R>& field) {
    field.reset();
    const auto it = a.find(std::string(key));
    if (it == a.end()) {
        return;
    }
    R record{};
    if (decodeArchive(*it, record)) {
        field = std::move(record);
    }
}

template <class R>
void putList(platform::Json& a, std::string_view key, const std::optional<std::vector<R>>& field) {
    if (!field) {
        return;
    }
    platform::Json list = platform::Json::array();
    for (const R& item : *field) {
        list.push_back(encodeArchive(item));
    }
    a[std::string(key)] = std::move(list);
}

// The list only when every element is an archive of R; anything else reads as absent.
template <class R>
void getList(const platform::Json& a, std::string_view key, std::optional<std::vector<R>>& field) {
    field.reset();
    const auto it = a.find(std::string(key));
    if (it == a.end() || !it->is_array()) {
        return;
    }
    std::vector<R> items;
    for (const platform::Json& element : *it) {
        R record{};
        if (!decodeArchive(element, record)) {
            return;
        }
        items.push_back(std::move(record));
    }
    field = std::move(items);
}

}  // namespace archive
