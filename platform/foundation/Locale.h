#pragma once

// The user's language and region, from the POSIX locale environment, as the
// rest of the program wants them: BCP-47 language tags ("en-US", "zh-CN",
// "sr-Latn-RS") and two-letter region codes.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class UserDefaults;

// User-defaults key of an array of language tags that, when it holds at least
// one text, replaces the languages taken from the environment.
inline constexpr const char* kPreferredLanguagesKey = "AppleLanguages";

// Reads an environment variable; returns nullptr when it is unset.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The BCP-47 tag of a POSIX locale name or a language list entry:
// "zh_CN.UTF-8" -> "zh-CN", "de" -> "de", "sr_RS@latin" -> "sr-Latn-RS",
// "C" / "POSIX" / "C.UTF-8" -> "en". None for text that names no language.
std::optional<std::string> languageTag(std::string_view localeName);

// The user's languages, most preferred first, without repeats:
// 1. the override under kPreferredLanguagesKey in the standard user defaults;
// 2. otherwise the messages locale (the first set of LC_ALL, LC_MESSAGES,
//    LANG): when it is unset, "C" or "POSIX" the list is {"en"}, as gettext
//    then ignores LANGUAGE too;
// 3. otherwise the entries of LANGUAGE (a colon-separated list), when it
//    names any;
// 4. otherwise the messages locale itself.
// Never empty: "en" when nothing usable is set.
std::vector<std::string> preferredLanguages();
// The same with the override store (may be null) and environment given.
std::vector<std::string> preferredLanguages(const UserDefaults* overrides,
                                            const EnvironmentLookup& env);

// The region of the user's formats locale (the first set of LC_ALL, LC_TIME,
// LANG) as two upper-case letters ("US"), or "" when it names none.
std::string regionCode();
std::string regionCode(const EnvironmentLookup& env);

// The formats locale as a locale identifier ("en_US", "sr_Latn_RS"), with the
// C locale as "en_US_POSIX" and "" when nothing usable is set.
std::string localeIdentifier();
std::string localeIdentifier(const EnvironmentLookup& env);

}  // namespace platform
