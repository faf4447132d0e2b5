// The table registry: the message tables registered so far, by locale name, and the lookup of
// a text in the table of the current locale.
//
// Everything here runs on the application's one event loop and takes no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "desktop/texts/MessageLookupByLibrary.h"

namespace nimbrel {

class CompositeMessageLookup {
  public:
    // Finds the table of a canonical locale name, or yields null.
    using Finder = std::function<const MessageLookupByLibrary*(std::string_view)>;

    bool localeExists(std::string_view localeName) const;

    // Registers the table that `find` yields for the canonical form of `localeName`, under both
    // the name and its canonical form. Does nothing when the name is registered already or
    // `find` yields null. Tables are only ever added.
    void addLocale(std::string_view localeName, const Finder& find);

    // The text of `key` in the table matched to `localeName` by the fall-back rule; `english`
    // when no table matches or the table lacks the key. The last name asked for and the table
    // found for it are cached.
    std::string lookupMessage(std::string_view english, std::string_view localeName,
                              std::string_view key, std::span<const std::int64_t> args);

  private:
    const MessageLookupByLibrary* lookupMessageCatalog(std::string_view localeName);

    std::map<std::string, const MessageLookupByLibrary*, std::less<>> availableMessages_;
    std::optional<std::string> lastLocale_;
    const MessageLookupByLibrary* lastLookup_ = nullptr;
};

// The process-wide registry: null until the first table is about to be registered, then the
// one instance for the rest of the process.
CompositeMessageLookup* messageLookup();
// Creates the process-wide registry (empty) when it does not exist yet, and yields it.
CompositeMessageLookup& initializeInternalMessageLookup();

// The locale name the texts are looked up in; empty before the first load.
const std::string& currentLocaleName();
void setCurrentLocaleName(std::string localeName);

// The text of `key` for the current locale, or `english` (the text with any number already put
// in) when no registered table has one. Before any table is registered every text is English.
std::string lookupCurrentMessage(std::string_view english, std::string_view key,
                                 std::span<const std::int64_t> args = {});

}  // namespace nimbrel
