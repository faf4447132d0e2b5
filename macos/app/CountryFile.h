#pragma once
// The country file "countrycode.json" of the program's resources: {"countrycodes": [{"code",
// "en", "locale"}, ...]}, read by the login window (its default country) and the country picker.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/Json.h"

class CountryFile {
  public:
    CountryFile() = delete;
    // The file's text, or none when the resource is missing or unreadable.
    static std::optional<std::string> text();
    // The parsed object; none for an absent text or a parse error (which is logged).
    static std::optional<platform::Json> dictionaryWithJsonString(
        const std::optional<std::string>& text);
    // "code" as an integer: a number by its integer value, a text by its leading decimal digits
    // (after optional spaces and a sign); 0 for anything else.
    static std::int64_t codeValue(const platform::Json& entry);
    // A text member, or "" when it is absent or not a text.
    static std::string textMember(const platform::Json& entry, const char* name);
};
