/*
 * Maps language tags to supported locales by comparing language codes alone. One choice tries the
 * preferred tags in order, the other looks at the first tag only. Both fall back to the front of
 * the supported list, which therefore must not be empty.
 */
#include "desktop/texts/LanguageChoice.h"

#include <optional>

#include "desktop/texts/l10n.h"

namespace nimbrel {
namespace {

// The supported locale of a language tag's language, whatever its script or country.
std::optional<Locale> supportedLocaleOf(const std::string& tag) {
    const std::string language = Locale::fromLanguageTag(tag).languageCode;
    // When several supported locales share a language, the earliest in the list wins.
    for (const Locale& locale : AppLocalizationDelegate::supportedLocales()) {
        if (locale.languageCode == language) {
            return locale;
        }
    }
    return std::nullopt;
}

}  // namespace

Locale chooseLocale(const std::vector<std::string>& preferredLanguages) {
    for (const std::string& tag : preferredLanguages) {
        if (auto locale = supportedLocaleOf(tag)) {
            return *locale;
        }
    }
    return AppLocalizationDelegate::supportedLocales().front();
}

Locale chooseLocaleAfterChange(const std::vector<std::string>& preferredLanguages) {
    if (!preferredLanguages.empty()) {
        if (auto locale = supportedLocaleOf(preferredLanguages.front())) {
            return *locale;
        }
    }
    return AppLocalizationDelegate::supportedLocales().front();
}

}  // namespace nimbrel
