/*
 * Works out the user's languages, region and locale identifier from locale names in the
 * environment and, for languages, a list in UserDefaults. parseLocale turns a name into a
 * ParsedLocale, and join writes it back with '-' for language tags or '_' for identifiers.
 * Languages follow the message variables while region and identifier follow the time-format ones,
 * so the two can disagree. The short public forms pass processEnv to the forms that do the work.
 */
#include "platform/foundation/Locale.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/foundation/UserDefaults.h"

namespace platform {
namespace {

// Script and region are empty when the name gives none. The parser normalises letter case, so
// equal locales give equal tags.
struct ParsedLocale {
    bool posix = false;  // the C locale
    std::string language;
    std::string script;
    std::string region;
};

// True for empty text, so callers check the length as well. The unsigned char parameter matters
// because the cctype functions are undefined for negative values other than EOF.
bool allOf(std::string_view text, int (*pred)(int)) {
    return std::all_of(text.begin(), text.end(), [pred](unsigned char c) { return pred(c) != 0; });
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// language[_territory][.codeset][@modifier]; "-" is accepted for "_" so that
// BCP-47 entries in LANGUAGE or the override work as well.
std::optional<ParsedLocale> parseLocale(std::string_view name) {
    std::string_view modifier;
    // The modifier comes last in a name, so it is cut first: de_DE.UTF-8@euro leaves de_DE.UTF-8,
    // and then de_DE.
    if (auto at = name.find('@'); at != std::string_view::npos) {
        modifier = name.substr(at + 1);
        name = name.substr(0, at);
    }
    if (auto dot = name.find('.'); dot != std::string_view::npos) {
        name = name.substr(0, dot);
    }
    ParsedLocale out;
    // C.UTF-8 ends up here too, as its codeset is already gone. The flag lets callers tell this
    // case from real English.
    if (name == "C" || name == "POSIX") {
        out.posix = true;
        out.language = "en";
        return out;
    }
    std::vector<std::string_view> parts;
    // sr_Latn_RS splits into sr, Latn and RS. An empty name still gives one empty part, so
    // parts[0] exists and fails the length check.
    while (true) {
        auto sep = name.find_first_of("_-");
        parts.push_back(name.substr(0, sep));
        if (sep == std::string_view::npos) {
            break;
        }
        name = name.substr(sep + 1);
    }
    const std::string_view language = parts[0];
    if (language.size() < 2 || language.size() > 3 || !allOf(language, std::isalpha)) {
        return std::nullopt;
    }
    out.language = lower(language);
    for (size_t i = 1; i < parts.size(); ++i) {
        std::string_view part = parts[i];
        // A script is accepted once and only before the region, so en_US_Latn is rejected.
        if (part.size() == 4 && allOf(part, std::isalpha) && out.script.empty() &&
            out.region.empty()) {
            out.script = upper(part.substr(0, 1)) + lower(part.substr(1));
        } else if (part.size() == 2 && allOf(part, std::isalpha) && out.region.empty()) {
            out.region = upper(part);
        } else if (part.size() == 3 && allOf(part, std::isdigit) && out.region.empty()) {
            // Three-digit area codes such as the one in es_419 count as regions.
            out.region = std::string(part);
        } else {
            // One unknown part rejects the whole name, rather than returning half of it.
            return std::nullopt;
        }
    }
    if (out.script.empty()) {
        // A script in the name itself wins over the modifier. sr_RS@latin becomes sr-Latn-RS,
        // while modifiers not listed here are ignored.
        const std::string mod = lower(modifier);
        if (mod == "latin") {
            out.script = "Latn";
        } else if (mod == "cyrillic") {
            out.script = "Cyrl";
        } else if (mod == "devanagari") {
            out.script = "Deva";
        }
    }
    return out;
}

std::string join(const ParsedLocale& locale, char separator) {
    std::string out = locale.language;
    if (!locale.script.empty()) {
        out += separator + locale.script;
    }
    if (!locale.region.empty()) {
        out += separator + locale.region;
    }
    return out;
}

// Names are tried in order of priority, and a variable set to an empty string counts as unset.
const char* firstSet(const EnvironmentLookup& env, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = env(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return nullptr;
}

const char* processEnv(const char* name) {
    return std::getenv(name);
}

std::optional<ParsedLocale> formatsLocale(const EnvironmentLookup& env) {
    // Only the first variable that is set is parsed. If its value is malformed, the later ones are
    // not tried.
    const char* name = firstSet(env, {"LC_ALL", "LC_TIME", "LANG"});
    return name ? parseLocale(name) : std::nullopt;
}

}  // namespace

std::optional<std::string> languageTag(std::string_view localeName) {
    auto parsed = parseLocale(localeName);
    if (!parsed) {
        return std::nullopt;
    }
    return join(*parsed, '-');
}

std::vector<std::string> preferredLanguages() {
    return preferredLanguages(&UserDefaults::standard(), processEnv);
}

std::vector<std::string> preferredLanguages(const UserDefaults* overrides,
                                            const EnvironmentLookup& env) {
    std::vector<std::string> out;
    // Malformed entries are dropped. Duplicates are found by their normalised tag, so en_US and
    // en-US become one entry at the earlier position.
    auto add = [&](std::string_view entry) {
        if (auto tag = languageTag(entry)) {
            if (std::find(out.begin(), out.end(), *tag) == out.end()) {
                out.push_back(*tag);
            }
        }
    };
    if (overrides) {
        for (const auto& entry : overrides->stringArrayForKey(kPreferredLanguagesKey)) {
            add(entry);
        }
        // A list without a single usable entry falls through to the environment.
        if (!out.empty()) {
            return out;
        }
    }
    const char* messages = firstSet(env, {"LC_ALL", "LC_MESSAGES", "LANG"});
    auto messagesLocale = messages ? parseLocale(messages) : std::nullopt;
    // LANGUAGE is not consulted when the message locale is C, malformed or not set.
    if (!messagesLocale || messagesLocale->posix) {
        return {"en"};
    }
    if (const char* list = env("LANGUAGE")) {
        std::string_view rest(list);
        while (!rest.empty()) {
            auto colon = rest.find(':');
            // de:en_GB adds de and then en-GB. An empty entry between two colons fails to parse
            // and is skipped.
            add(rest.substr(0, colon));
            if (colon == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(colon + 1);
        }
        if (!out.empty()) {
            return out;
        }
    }
    return {join(*messagesLocale, '-')};
}

std::string regionCode() {
    return regionCode(processEnv);
}

std::string regionCode(const EnvironmentLookup& env) {
    auto locale = formatsLocale(env);
    // A numeric region such as 419 gives an empty result, as does a locale without a region.
    if (!locale || locale->region.size() != 2) {
        return {};
    }
    return locale->region;
}

std::string localeIdentifier() {
    return localeIdentifier(processEnv);
}

std::string localeIdentifier(const EnvironmentLookup& env) {
    auto locale = formatsLocale(env);
    if (!locale) {
        return {};
    }
    // join would give just "en" here, which could not be told from plain English.
    if (locale->posix) {
        return "en_US_POSIX";
    }
    return join(*locale, '_');
}

}  // namespace platform
