// Registration of the fourteen message tables with the registry.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "desktop/texts/MessageLookupByLibrary.h"

namespace nimbrel {

// A loader per language code. Every table is part of the library, so each loader does nothing;
// the map only tells which locale names have a table.
const std::map<std::string, std::function<void()>, std::less<>>& deferredLibraries();

// Registers the table of `localeName` (matched to a language code by the fall-back rule) and
// yields true, or yields false when no table fits. Completes at once.
bool initializeMessages(std::string_view localeName);

// The table whose language code is exactly `localeName` ("cs" ... "zh"), or null for any other
// name, "en_US" included. Reading a table the first time builds it.
const MessageLookupByLibrary* findExact(std::string_view localeName);

// True when findExact yields a table; any failure inside counts as false.
bool messagesExistFor(std::string_view localeName);

// The table of the name that the fall-back rule matches among the exact names, or null.
const MessageLookupByLibrary* findGeneratedMessagesFor(std::string_view localeName);

}  // namespace nimbrel
