// Locale names and language tags come from the environment and the user's settings: any bytes
// must be read without fault, and the rules must keep their promises for every input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "desktop/texts/LanguageChoice.h"
#include "desktop/texts/LocaleNames.h"
#include "desktop/texts/l10n.h"
#include "desktop/texts/messages_all.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nimbrel;
    const std::string name(reinterpret_cast<const char*>(data), size);

    const std::string canonical = canonicalizedLocale(name);
    if (canonicalizedLocale(canonical) != canonical) {
        std::abort();  // the canonical form is a fixed point
    }
    if (shortLocale(name).size() > name.size() && name != "C") {
        std::abort();
    }
    const auto matched = verifiedLocale(name, messagesExistFor);
    if (matched && findExact(*matched) == nullptr) {
        std::abort();
    }

    const Locale locale = Locale::fromLanguageTag(name);
    const Locale chosen = chooseLocale({name, "ko"});
    const AppLocalizationDelegate delegate;
    if (!delegate.isSupported(chosen) || chosen.scriptCode || chosen.countryCode) {
        std::abort();
    }
    // Loading any locale yields texts: its table's or English.
    const S texts = S::load(locale);
    if (texts.home_device_num(2).empty() || texts.countDown_msg().empty()) {
        std::abort();
    }
    return 0;
}
