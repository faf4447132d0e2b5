/*
 * Turns language tags into locales and locales back into text. Parsing cuts the tag into pieces,
 * takes the first as the language and sorts the others into script or country by length and kind
 * of character, in one pass from left to right. The character helpers handle ASCII only and so do
 * not depend on the C locale.
 */
#include "desktop/texts/Locale.h"

#include <vector>

namespace nimbrel {
namespace {

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
char toLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char toUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// An empty text passes, so callers test the length or emptiness as well.
bool allOf(std::string_view text, bool (*test)(char)) {
    for (char c : text) {
        if (!test(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string Locale::toString() const {
    std::string text = languageCode;
    if (scriptCode && !scriptCode->empty()) {
        text += "_" + *scriptCode;
    }
    if (countryCode && !countryCode->empty()) {
        text += "_" + *countryCode;
    }
    return text;
}

Locale Locale::fromLanguageTag(std::string_view tag) {
    // A POSIX name carries its code set and modifier after "." and "@"; neither names a language.
    tag = tag.substr(0, tag.find_first_of(".@"));
    std::vector<std::string_view> subtags;
    std::size_t start = 0;
    // With "<=" an empty last piece still counts: "en-" gives "en" and "". After the last piece,
    // start is one past the size, which ends the loop.
    while (start <= tag.size()) {
        const std::size_t end = tag.find_first_of("-_", start);
        const std::size_t stop = end == std::string_view::npos ? tag.size() : end;
        subtags.push_back(tag.substr(start, stop - start));
        start = stop + 1;
    }

    Locale locale;
    // One non-letter in the first piece rejects the whole tag: "e1-US" yields no country either.
    if (subtags.empty() || subtags[0].empty() || !allOf(subtags[0], isAlpha)) {
        return locale;
    }
    for (char c : subtags[0]) {
        locale.languageCode += toLower(c);
    }
    for (std::size_t i = 1; i < subtags.size(); ++i) {
        const std::string_view subtag = subtags[i];
        // A script counts only before a country: "zh-TW-Hant" keeps TW and ignores Hant.
        if (!locale.scriptCode && !locale.countryCode && subtag.size() == 4 &&
            allOf(subtag, isAlpha)) {
            std::string script;
            script += toUpper(subtag[0]);
            for (char c : subtag.substr(1)) {
                script += toLower(c);
            }
            locale.scriptCode = script;
        } else if (!locale.countryCode && ((subtag.size() == 2 && allOf(subtag, isAlpha)) ||
                                           (subtag.size() == 3 && allOf(subtag, isDigit)))) {
            std::string country;
            for (char c : subtag) {
                country += toUpper(c);
            }
            locale.countryCode = country;
        }
    }
    return locale;
}

}  // namespace nimbrel
