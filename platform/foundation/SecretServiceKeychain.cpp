/*
 * Stores, finds and deletes secrets through libsecret's blocking calls. Each public operation on
 * items takes the same path: check the names, check that a session bus can be expected, build an
 * attribute table, make the libsecret call under mutex_, and turn the outcome into a Status. A
 * lookup that finds nothing goes on to a second search, which tells a locked item from a missing
 * one. Attribute tables and errors are freed by scope; values and lists are released by hand.
 */
#include "platform/foundation/SecretServiceKeychain.h"

#include <libsecret/secret.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

using Status = Keychain::Status;

// Static, so the returned pointer stays valid for the whole program. The entry with a null name
// ends the attribute list. With SECRET_SCHEMA_NONE the schema name takes part in matching, so
// items of other schemas with the same attributes are not found.
const SecretSchema* schema() {
    static const SecretSchema value = {SecretServiceKeychain::kSchemaName,
                                       SECRET_SCHEMA_NONE,
                                       {
                                           {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       },
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
    return &value;
}

// Lets a unique_ptr drop the table's reference on every way out of a method.
struct HashTableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableDeleter>;

// Builds the table that selects items. It frees its keys and values with g_free, so even the
// constant keys must be duplicated, and the values are copied by length because a string_view need
// not end in NUL. A null account leaves that attribute out, which makes the table match the
// service's items whatever their account.
Attributes makeAttributes(std::string_view service, const std::string_view* account) {
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(table, g_strdup("service"), g_strndup(service.data(), service.size()));
    if (account) {
        g_hash_table_insert(table, g_strdup("account"),
                            g_strndup(account->data(), account->size()));
    }
    return Attributes(table);
}

// Owns the error a glib call may hand back. It must start as null, as glib requires, and is freed
// at the end of the scope, after a return expression has read it.
struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() {
        if (error) {
            g_error_free(error);
        }
    }
};

// Maps a libsecret / GIO error to a status. The message is not kept: it is the
// service's text and is never logged.
Status statusOf(const GError* error) {
    // Reached when a store reports failure without setting an error.
    if (error == nullptr) {
        return Status::Failed;
    }
    // Error codes are numbered separately in each domain, so a code means nothing until the domain
    // is known.
    if (error->domain == SECRET_ERROR) {
        if (error->code == SECRET_ERROR_IS_LOCKED) {
            return Status::Locked;
        }
        if (error->code == SECRET_ERROR_NO_SUCH_OBJECT) {
            return Status::NotFound;
        }
        return Status::Failed;
    }
    // Any error from the bus itself counts as the service being out of reach, whatever its code.
    if (error->domain == G_DBUS_ERROR) {
        return Status::Unavailable;
    }
    if (error->domain == G_IO_ERROR && error->code != G_IO_ERROR_CANCELLED) {
        // No session bus, no address to reach it, or the peer went away.
        return Status::Unavailable;
    }
    return Status::Failed;
}

}  // namespace

bool SecretServiceKeychain::sessionBusReachable() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) {
        // Searching backwards from position 0 is a prefix test: "disabled:" gives false,
        // "unix:path=/tmp/bus" gives true. Only the text is judged; no connection is tried.
        return std::string_view(address).rfind("disabled:", 0) != 0;
    }
    // Without an address the bus is looked for at its place in the runtime folder.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) {
        return false;
    }
    struct stat info {};
    const std::string bus = std::string(runtime) + "/bus";
    // A runtime folder of /run/user/1000 is checked for /run/user/1000/bus, and a plain file at
    // that place does not count.
    return ::stat(bus.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

Keychain::Status SecretServiceKeychain::set(std::string_view service, std::string_view account,
                                            std::string_view secret) {
    if (!isValidName(service) || !isValidName(account)) {
        return Status::Invalid;
    }
    if (!sessionBusReachable()) {
        return Status::Unavailable;
    }
    // The content type depends on the bytes: valid UTF-8 without NUL is text, while a secret such
    // as FF 00 is stored as an octet stream. The length is passed along, so NUL bytes survive.
    const bool text = secret.find('\0') == std::string_view::npos &&
                      g_utf8_validate(secret.data(), static_cast<gssize>(secret.size()), nullptr);
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()),
                                          text ? "text/plain" : "application/octet-stream");
    auto attributes = makeAttributes(service, &account);
    // The label, such as "mail (work)", is what keyring programs show; lookups go by the
    // attributes instead.
    const std::string label = std::string(service) + " (" + std::string(account) + ")";
    ErrorHolder holder;
    gboolean ok;
    {
        std::lock_guard lock(mutex_);
        // An item already stored with the same attributes is updated, so setting twice leaves the
        // later secret.
        ok = secret_password_storev_binary_sync(schema(), attributes.get(),
                                                SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                                nullptr, &holder.error);
    }
    secret_value_unref(value);
    return ok ? Status::Success : statusOf(holder.error);
}

// A lookup that finds nothing also answers so for an item of a locked keyring that could not
// be unlocked (no prompt can be shown): an item that is there but locked says which it was.
Keychain::Status SecretServiceKeychain::lockedOrMissing(::_GHashTable* attributes) {
    ErrorHolder holder;
    GList* items;
    {
        // Takes mutex_ itself, so a caller must have released it first; std::mutex cannot be
        // locked twice by one thread.
        std::lock_guard lock(mutex_);
        // Asks for all matches rather than just the first. No unlock flag is given, so locked
        // items are listed as they are.
        items = secret_password_searchv_sync(schema(), attributes, SECRET_SEARCH_ALL, nullptr,
                                             &holder.error);
    }
    if (holder.error) {
        return statusOf(holder.error);
    }
    bool locked = false;
    for (GList* node = items; node != nullptr; node = node->next) {
        // One locked match is enough. An object that is not a SecretItem cannot be asked for its
        // state and counts as locked; an empty list ends as NotFound.
        locked = locked || !SECRET_IS_ITEM(node->data) ||
                 secret_item_get_locked(SECRET_ITEM(node->data));
    }
    g_list_free_full(items, g_object_unref);
    return locked ? Status::Locked : Status::NotFound;
}

std::optional<std::string> SecretServiceKeychain::get(std::string_view service,
                                                      std::string_view account, Status* status) {
    auto report = [&](Status s) {
        if (status) {
            *status = s;
        }
    };
    if (!isValidName(service) || !isValidName(account)) {
        report(Status::Invalid);
        return std::nullopt;
    }
    if (!sessionBusReachable()) {
        report(Status::Unavailable);
        return std::nullopt;
    }
    auto attributes = makeAttributes(service, &account);
    ErrorHolder holder;
    SecretValue* value;
    {
        std::lock_guard lock(mutex_);
        value =
            secret_password_lookupv_binary_sync(schema(), attributes.get(), nullptr, &holder.error);
    }
    // A null value means either an error or no match, and only the latter needs the second search.
    if (value == nullptr) {
        report(holder.error ? statusOf(holder.error) : lockedOrMissing(attributes.get()));
        return std::nullopt;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // The bytes belong to the value, so they are copied before it is released, and by length so
    // that NUL bytes are kept.
    std::string secret(bytes, length);
    secret_value_unref(value);
    report(Status::Success);
    return secret;
}

Keychain::Status SecretServiceKeychain::remove(std::string_view service, std::string_view account) {
    if (!isValidName(service) || !isValidName(account)) {
        return Status::Invalid;
    }
    if (!sessionBusReachable()) {
        return Status::Unavailable;
    }
    auto attributes = makeAttributes(service, &account);
    ErrorHolder holder;
    gboolean removed;
    {
        std::lock_guard lock(mutex_);
        removed = secret_password_clearv_sync(schema(), attributes.get(), nullptr, &holder.error);
    }
    // The call returns false both on failure and when nothing matched, so the error has to be
    // looked at first.
    if (holder.error) {
        return statusOf(holder.error);
    }
    return removed ? Status::Success : Status::NotFound;
}

Keychain::Status SecretServiceKeychain::removeAll(std::string_view service) {
    if (!isValidName(service)) {
        return Status::Invalid;
    }
    if (!sessionBusReachable()) {
        return Status::Unavailable;
    }
    auto attributes = makeAttributes(service, nullptr);
    ErrorHolder holder;
    {
        std::lock_guard lock(mutex_);
        // The result is ignored because having nothing to delete is still Success here; only an
        // error changes the answer.
        secret_password_clearv_sync(schema(), attributes.get(), nullptr, &holder.error);
    }
    return holder.error ? statusOf(holder.error) : Status::Success;
}

std::vector<std::string> SecretServiceKeychain::accounts(std::string_view service, Status* status) {
    std::vector<std::string> out;
    auto report = [&](Status s) {
        if (status) {
            *status = s;
        }
    };
    if (!isValidName(service)) {
        report(Status::Invalid);
        return out;
    }
    if (!sessionBusReachable()) {
        report(Status::Unavailable);
        return out;
    }
    auto attributes = makeAttributes(service, nullptr);
    ErrorHolder holder;
    GList* items;
    {
        std::lock_guard lock(mutex_);
        // The flags do not ask for secrets to be loaded, as only the attributes are read.
        items = secret_password_searchv_sync(schema(), attributes.get(), SECRET_SEARCH_ALL, nullptr,
                                             &holder.error);
    }
    if (holder.error) {
        report(statusOf(holder.error));
        return out;
    }
    for (GList* node = items; node != nullptr; node = node->next) {
        auto* item = static_cast<SecretRetrievable*>(node->data);
        GHashTable* found = secret_retrievable_get_attributes(item);
        if (found) {
            // The account text belongs to the table, so it is copied into the list before the
            // table is released. Items without the attribute are skipped.
            if (auto* account = static_cast<const char*>(g_hash_table_lookup(found, "account"))) {
                out.emplace_back(account);
            }
            g_hash_table_unref(found);
        }
    }
    g_list_free_full(items, g_object_unref);
    // Sorting comes first because unique drops only neighbouring repeats: b, a, b becomes a, b, b
    // and then a, b.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    report(Status::Success);
    return out;
}

}  // namespace platform
