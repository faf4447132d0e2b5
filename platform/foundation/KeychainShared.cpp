// The process-wide keychain: the installed one, else the Secret Service. Kept apart from the
// keychain's interface so that the interface does not include its own implementation.
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/Keychain.h"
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
