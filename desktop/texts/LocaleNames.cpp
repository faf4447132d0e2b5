/*
 * Rewrites locale names and matches a name against the set a callback knows. Both rewritings rest
 * on the same search for a separator after two or three bytes, and the matching tries their
 * results in turn, from the most specific name to the least.
 */
#include "desktop/texts/LocaleNames.h"

namespace nimbrel {
namespace {

bool isSeparator(char c) {
    return c == '-' || c == '_';
}

// Position of a separator at index 2 or 3, as language codes have two or three letters.
std::optional<std::size_t> separatorIndex(std::string_view name) {
    if (name.size() < 3) {
        return std::nullopt;
    }
    if (isSeparator(name[2])) {
        return 2;
    }
    if (name.size() < 4) {
        return std::nullopt;
    }
    if (isSeparator(name[3])) {
        return 3;
    }
    return std::nullopt;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

}  // namespace

std::string canonicalizedLocale(std::string_view name) {
    if (name == "C") {
        return "en_ISO";
    }
    // This comes before the split, so "en-u" keeps its "-".
    if (name.size() <= 4) {
        return std::string(name);
    }
    const auto separator = separatorIndex(name);
    if (!separator) {
        return std::string(name);
    }
    const std::string_view language = name.substr(0, *separator);
    std::string region(name.substr(*separator + 1));
    // The region is all that follows the first separator. "en-us" becomes "en_US", while
    // "zh-hant-tw" becomes "zh_hant-tw", as "hant-tw" is too long to be upper-cased.
    if (region.size() < 4) {
        region = upper(region);
    }
    return std::string(language) + "_" + region;
}

std::string shortLocale(std::string_view name) {
    if (name.size() < 2) {
        return std::string(name);
    }
    const auto separator = separatorIndex(name);
    if (!separator) {
        return name.size() < 4 ? lower(name) : std::string(name);
    }
    return lower(name.substr(0, *separator));
}

std::optional<std::string> verifiedLocale(std::string_view name,
                                          const std::function<bool(std::string_view)>& exists) {
    if (exists(name)) {
        return std::string(name);
    }
    // With only "de" available, "de-at" fails as given and as "de_AT", then matches as "de". The
    // order matters, since the first accepted candidate ends the search.
    for (std::string candidate :
         {canonicalizedLocale(name), shortLocale(name), std::string("fallback")}) {
        if (exists(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace nimbrel
