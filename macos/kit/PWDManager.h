#pragma once
// The passwords the login window remembers, one per account, as keychain items. E-mail accounts
// live under the main service name, phone accounts under the main name + "PHONE", so one text
// can be remembered once of each kind. The main service name is the application identifier;
// the session store keeps its own items under a service of its own (identifier + ".session"),
// so clearing the remembered passwords never signs anybody out (and the reverse).
//
// Keychain failures are silent: a failed save keeps the old item, a failed read answers none
// (and says why through `status` when asked: a locked keyring is `Locked`).
// Passwords are never logged.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Keychain.h"

class PWDManager {
  public:
    // The one store of the process, made on first use (thread-safe).
    static PWDManager& Manager();

    void savePasswordWithAccount(std::string_view account, std::string_view password);
    void savePasswordWithPhoneNum(std::string_view phoneNum, std::string_view password);
    std::optional<std::string> getPasswordWithAccount(std::string_view account,
                                                      platform::KeychainStatus* status = nullptr);
    std::optional<std::string> getPasswordWithPhoneNum(std::string_view phoneNum,
                                                       platform::KeychainStatus* status = nullptr);
    void removePasswordWithAccount(std::string_view account);
    // Removes every remembered e-mail password; phone passwords stay.
    void removeAll();

    std::string phoneNumServiceKey() const;
    const std::string& serviceName() const { return serviceName_; }
    void setServiceName(std::string name) { serviceName_ = std::move(name); }

    // The main service name the store starts with.
    static std::string defaultServiceName();

  private:
    PWDManager();
    std::string serviceName_;
};
