#pragma once

// Generic passwords kept by (service, account): the store for remembered
// passwords and session tokens.
//
// Secrets are byte strings (binary-safe). No backend ever logs or prints a
// secret; failures come back as a Status, and callers decide what to show.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class KeychainStatus {
    Success,
    NotFound,     // no item for that service and account
    Unavailable,  // no keyring service reachable (no session bus, no Secret Service)
    Locked,       // the keyring is locked and could not be unlocked
    Invalid,      // a service or account name that is not UTF-8 text without NUL
    Failed,       // any other failure of the backend
};

// A short English description of a status, for logs and error messages.
const char* describe(KeychainStatus status);

class Keychain {
  public:
    using Status = KeychainStatus;

    virtual ~Keychain() = default;

    // Adds the item, or replaces the secret of an existing one.
    virtual Status set(std::string_view service, std::string_view account,
                       std::string_view secret) = 0;
    // The secret, or none (with NotFound or the failure in *status).
    virtual std::optional<std::string> get(std::string_view service, std::string_view account,
                                           Status* status = nullptr) = 0;
    // Deletes the item; NotFound when there was none.
    virtual Status remove(std::string_view service, std::string_view account) = 0;
    // Deletes every item of the service; Success also when there was none.
    virtual Status removeAll(std::string_view service) = 0;
    // The account names of the service's items, sorted; no secret is read.
    virtual std::vector<std::string> accounts(std::string_view service,
                                              Status* status = nullptr) = 0;

    // The process-wide keychain: the Secret Service unless setShared replaced it.
    static Keychain& shared();
    // Replaces the shared keychain (tests use a MemoryKeychain); nullptr goes
    // back to the Secret Service. Earlier instances stay alive, so references
    // handed out before remain valid.
    static void setShared(std::shared_ptr<Keychain> keychain);

  protected:
    // Service and account names must be UTF-8 text without NUL (the Secret
    // Service carries them as D-Bus strings); every backend checks the same way.
    static bool isValidName(std::string_view name);
};

}  // namespace platform
