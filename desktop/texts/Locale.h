// A locale as the toolkit hands it to the localisation delegate: a language code with an
// optional script and country.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nimbrel {

struct Locale {
    std::string languageCode;
    std::optional<std::string> scriptCode;
    std::optional<std::string> countryCode;

    // The codes that are present and not empty, joined by "_": "en", "en_US", "zh_Hant_TW".
    std::string toString() const;

    // Reads a language tag or POSIX locale name: "fr", "pt-BR", "zh-Hant-TW", "de_DE.UTF-8",
    // "sr_RS@latin". The language is lower-cased, a four-letter script title-cased and a two-letter
    // or three-digit region upper-cased; other subtags are ignored. Text that starts with no
    // letters yields an empty language code.
    static Locale fromLanguageTag(std::string_view tag);

    friend bool operator==(const Locale&, const Locale&) = default;
};

}  // namespace nimbrel
