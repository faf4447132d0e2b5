/*
 * Keeps a map from locale name to message table and answers texts from it. A lookup resolves the
 * locale name to a table, first through a one-entry cache and then by the fall-back rule, and asks
 * that table for the key. Registering a table empties the cache, so the same lookup can answer
 * differently afterwards. The free functions wrap one registry and one current locale name, both
 * created on first use and shared by the whole process.
 */
#include "desktop/texts/CompositeMessageLookup.h"

#include "desktop/texts/LocaleNames.h"

namespace nimbrel {

bool CompositeMessageLookup::localeExists(std::string_view localeName) const {
    return availableMessages_.find(localeName) != availableMessages_.end();
}

void CompositeMessageLookup::addLocale(std::string_view localeName, const Finder& find) {
    if (localeExists(localeName)) {
        return;
    }
    const std::string canonical = canonicalizedLocale(localeName);
    const MessageLookupByLibrary* table = find(canonical);
    if (table == nullptr) {
        return;
    }
    // The check above covered the requested spelling only, so an entry already held under the
    // canonical name is replaced here. The map keeps bare pointers: a table must outlive its
    // registration.
    availableMessages_.insert_or_assign(std::string(localeName), table);
    availableMessages_.insert_or_assign(canonical, table);
    // A name looked up before this table arrived may now match it; never answer from a cache
    // that predates the registration.
    lastLocale_.reset();
    lastLookup_ = nullptr;
}

const MessageLookupByLibrary* CompositeMessageLookup::lookupMessageCatalog(
    std::string_view localeName) {
    // A failed match is cached too, as a null table. The optional tells that case, and an empty
    // locale name, from an empty cache.
    if (lastLocale_ && *lastLocale_ == localeName) {
        return lastLookup_;
    }
    const auto matched =
        verifiedLocale(localeName, [this](std::string_view name) { return localeExists(name); });
    const MessageLookupByLibrary* table = nullptr;
    if (matched) {
        // The matched name was accepted by localeExists, so find cannot yield end() here.
        table = availableMessages_.find(*matched)->second;
    }
    lastLocale_ = std::string(localeName);
    lastLookup_ = table;
    return table;
}

std::string CompositeMessageLookup::lookupMessage(std::string_view english,
                                                  std::string_view localeName, std::string_view key,
                                                  std::span<const std::int64_t> args) {
    const MessageLookupByLibrary* table = lookupMessageCatalog(localeName);
    if (table == nullptr) {
        return std::string(english);
    }
    return table->lookupMessage(english, key, args);
}

namespace {

struct RegistrySlot {
    CompositeMessageLookup registry;
    bool created = false;
};

RegistrySlot& registrySlot() {
    static RegistrySlot slot;
    return slot;
}

std::string& currentLocaleSlot() {
    static std::string name;
    return name;
}

}  // namespace

CompositeMessageLookup* messageLookup() {
    RegistrySlot& slot = registrySlot();
    // The registry object exists as soon as the slot does; the flag alone decides whether callers
    // see it.
    return slot.created ? &slot.registry : nullptr;
}

CompositeMessageLookup& initializeInternalMessageLookup() {
    RegistrySlot& slot = registrySlot();
    slot.created = true;
    return slot.registry;
}

const std::string& currentLocaleName() {
    return currentLocaleSlot();
}

void setCurrentLocaleName(std::string localeName) {
    currentLocaleSlot() = std::move(localeName);
}

std::string lookupCurrentMessage(std::string_view english, std::string_view key,
                                 std::span<const std::int64_t> args) {
    CompositeMessageLookup* registry = messageLookup();
    if (registry == nullptr) {
        return std::string(english);
    }
    return registry->lookupMessage(english, currentLocaleName(), key, args);
}

}  // namespace nimbrel
