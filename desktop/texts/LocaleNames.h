// Locale names as the message lookup matches them: the canonical form, the language part and
// the fall-back rule that matches a name to a set of available names.
//
// Names are ASCII in practice; positions and case changes work on bytes, and bytes outside
// ASCII are left as they are.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nimbrel {

// The canonical form: "C" becomes "en_ISO"; a name of at most four characters stays as it is;
// otherwise a "-" or "_" at position 2 or 3 splits it, the part after the separator is
// upper-cased when it is shorter than four characters, and the parts are joined with "_"
// ("en-us" -> "en_US", "zh-Hant" -> "zh_Hant"). A longer name without such a separator stays.
std::string canonicalizedLocale(std::string_view name);

// The language part: the text before a "-" or "_" at position 2 or 3, lower-cased; a name of
// two or three characters without one is lower-cased; anything else stays whole.
std::string shortLocale(std::string_view name);

// The fall-back rule: the first of the name itself, its canonical form, its language part and
// the word "fallback" that `exists` accepts, or nothing when none does.
std::optional<std::string> verifiedLocale(std::string_view name,
                                          const std::function<bool(std::string_view)>& exists);

}  // namespace nimbrel
