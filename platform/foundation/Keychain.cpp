#include "platform/foundation/Keychain.h"

#include <glib.h>

#include <mutex>

#include "platform/foundation/SecretServiceKeychain.h"

namespace platform {
namespace {

std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

// Every keychain ever made shared; kept so references handed out stay valid.
std::vector<std::shared_ptr<Keychain>>& allShared() {
    static auto* list = new std::vector<std::shared_ptr<Keychain>>;
    return *list;
}

std::shared_ptr<Keychain>& currentShared() {
    static auto* current = new std::shared_ptr<Keychain>;
    return *current;
}

}  // namespace

const char* describe(KeychainStatus status) {
    switch (status) {
        case KeychainStatus::Success:
            return "success";
        case KeychainStatus::NotFound:
            return "no such keychain item";
        case KeychainStatus::Unavailable:
            return "no keyring service is available";
        case KeychainStatus::Locked:
            return "the keyring is locked";
        case KeychainStatus::Invalid:
            return "the service or account name is not valid text";
        case KeychainStatus::Failed:
            return "the keyring operation failed";
    }
    return "unknown keychain status";
}

bool Keychain::isValidName(std::string_view name) {
    return name.find('\0') == std::string_view::npos &&
           g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr);
}

Keychain& Keychain::shared() {
    std::lock_guard lock(sharedMutex());
    auto& current = currentShared();
    if (!current) {
        current = std::make_shared<SecretServiceKeychain>();
        allShared().push_back(current);
    }
    return *current;
}

void Keychain::setShared(std::shared_ptr<Keychain> keychain) {
    std::lock_guard lock(sharedMutex());
    if (keychain) {
        allShared().push_back(keychain);
    }
    currentShared() = std::move(keychain);
}

}  // namespace platform
