/*
 * Decides which message table serves a locale name. initializeMessages matches the name against
 * the fourteen codes and registers findGeneratedMessagesFor as the finder for the match; the
 * finder repeats the matching against the tables themselves and returns the one findExact gives.
 * The codes in deferredLibraries() and findExact() must agree, or a name could be registered for
 * which no table is found.
 */
#include "desktop/texts/messages_all.h"

#include "desktop/texts/CompositeMessageLookup.h"
#include "desktop/texts/LocaleNames.h"
#include "desktop/texts/messages_cs.h"
#include "desktop/texts/messages_de.h"
#include "desktop/texts/messages_en.h"
#include "desktop/texts/messages_es.h"
#include "desktop/texts/messages_fr.h"
#include "desktop/texts/messages_it.h"
#include "desktop/texts/messages_ja.h"
#include "desktop/texts/messages_nl.h"
#include "desktop/texts/messages_pt.h"
#include "desktop/texts/messages_ru.h"
#include "desktop/texts/messages_th.h"
#include "desktop/texts/messages_tr.h"
#include "desktop/texts/messages_vi.h"
#include "desktop/texts/messages_zh.h"

namespace nimbrel {

const std::map<std::string, std::function<void()>, std::less<>>& deferredLibraries() {
    static const std::map<std::string, std::function<void()>, std::less<>> loaders = [] {
        std::map<std::string, std::function<void()>, std::less<>> map;
        for (const char* code :
             {"cs", "de", "en", "es", "fr", "it", "ja", "nl", "pt", "ru", "th", "tr", "vi", "zh"}) {
            map.emplace(code, [] {});
        }
        return map;
    }();
    return loaders;
}

bool initializeMessages(std::string_view localeName) {
    const auto& loaders = deferredLibraries();
    const auto available = verifiedLocale(
        localeName, [&loaders](std::string_view name) { return loaders.contains(name); });
    if (!available) {
        return false;
    }
    // Relies on verifiedLocale returning only names the predicate accepted, since the result of
    // find() is not tested.
    loaders.find(*available)->second();
    initializeInternalMessageLookup().addLocale(*available, findGeneratedMessagesFor);
    return true;
}

// Compares the whole name, case included. The pointer refers to a static table, so the caller must
// not delete it.
const MessageLookupByLibrary* findExact(std::string_view localeName) {
    if (localeName == "cs")
        return &messages_cs::messages();
    if (localeName == "de")
        return &messages_de::messages();
    if (localeName == "en")
        return &messages_en::messages();
    if (localeName == "es")
        return &messages_es::messages();
    if (localeName == "fr")
        return &messages_fr::messages();
    if (localeName == "it")
        return &messages_it::messages();
    if (localeName == "ja")
        return &messages_ja::messages();
    if (localeName == "nl")
        return &messages_nl::messages();
    if (localeName == "pt")
        return &messages_pt::messages();
    if (localeName == "ru")
        return &messages_ru::messages();
    if (localeName == "th")
        return &messages_th::messages();
    if (localeName == "tr")
        return &messages_tr::messages();
    if (localeName == "vi")
        return &messages_vi::messages();
    if (localeName == "zh")
        return &messages_zh::messages();
    return nullptr;
}

bool messagesExistFor(std::string_view localeName) {
    try {
        // The first probe of a code builds its table, which may throw, for instance when memory
        // runs out; the name then counts as having no table.
        return findExact(localeName) != nullptr;
    } catch (...) {
        return false;
    }
}

const MessageLookupByLibrary* findGeneratedMessagesFor(std::string_view localeName) {
    const auto actual = verifiedLocale(localeName, messagesExistFor);
    if (!actual) {
        return nullptr;
    }
    // The probe has already built this table, so only its address is fetched.
    return findExact(*actual);
}

}  // namespace nimbrel
