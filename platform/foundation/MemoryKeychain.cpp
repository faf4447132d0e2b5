/*
 * Keeps secrets in one ordered map from (service, account) pairs to secret text, guarded by a
 * single mutex. Names are checked before the lock is taken, and a bad one answers Invalid without
 * touching the map. Results are copied out under the lock, so callers hold no reference into the
 * map.
 */
#include "platform/foundation/MemoryKeychain.h"

namespace platform {

namespace {
std::pair<std::string, std::string> keyOf(std::string_view service, std::string_view account) {
    return {std::string(service), std::string(account)};
}
}  // namespace

Keychain::Status MemoryKeychain::set(std::string_view service, std::string_view account,
                                     std::string_view secret) {
    if (!isValidName(service) || !isValidName(account)) {
        return Status::Invalid;
    }
    std::lock_guard lock(mutex_);
    // Storing under an existing pair replaces its secret.
    items_.insert_or_assign(keyOf(service, account), std::string(secret));
    return Status::Success;
}

std::optional<std::string> MemoryKeychain::get(std::string_view service, std::string_view account,
                                               Status* status) {
    if (!isValidName(service) || !isValidName(account)) {
        if (status) {
            *status = Status::Invalid;
        }
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    auto it = items_.find(keyOf(service, account));
    if (status) {
        *status = it == items_.end() ? Status::NotFound : Status::Success;
    }
    if (it == items_.end()) {
        return std::nullopt;
    }
    return it->second;
}

Keychain::Status MemoryKeychain::remove(std::string_view service, std::string_view account) {
    if (!isValidName(service) || !isValidName(account)) {
        return Status::Invalid;
    }
    std::lock_guard lock(mutex_);
    return items_.erase(keyOf(service, account)) ? Status::Success : Status::NotFound;
}

Keychain::Status MemoryKeychain::removeAll(std::string_view service) {
    if (!isValidName(service)) {
        return Status::Invalid;
    }
    std::lock_guard lock(mutex_);
    // The first half of the key is the service. Matching nothing is still Success, whereas remove
    // answers NotFound.
    std::erase_if(items_, [&](const auto& item) { return item.first.first == service; });
    return Status::Success;
}

std::vector<std::string> MemoryKeychain::accounts(std::string_view service, Status* status) {
    std::vector<std::string> out;
    if (!isValidName(service)) {
        if (status) {
            *status = Status::Invalid;
        }
        return out;
    }
    std::lock_guard lock(mutex_);
    // Pairs compare by service, then account, so with ("a","x"), ("a","y") and ("b","x") the
    // service "a" yields x, y, sorted and without repeats.
    for (const auto& [key, secret] : items_) {
        if (key.first == service) {
            out.push_back(key.second);
        }
    }
    if (status) {
        *status = Status::Success;
    }
    return out;  // the map orders them already
}

}  // namespace platform
