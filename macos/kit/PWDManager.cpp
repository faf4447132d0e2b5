/*
 * Keeps remembered passwords in the shared keychain, filed by service name and account. Both kinds
 * of account use the same keychain calls and differ in the service: the plain name, or that name
 * with the suffix from phoneNumServiceKey. The object itself holds nothing but the service name,
 * so each read goes to the keychain.
 */
#include "macos/kit/PWDManager.h"

#include "macos/support/AppConstants.h"
#include "macos/support/DLog.h"
#include "platform/foundation/Keychain.h"

PWDManager& PWDManager::Manager() {
    static PWDManager manager;
    return manager;
}

PWDManager::PWDManager() : serviceName_(defaultServiceName()) {}

std::string PWDManager::defaultServiceName() {
    return std::string(kAppBundleIdentifier);
}

// Built at each call, so a changed service name applies to phone items too; items saved under the
// former name are then no longer found.
std::string PWDManager::phoneNumServiceKey() const {
    return serviceName_ + "PHONE";
}

void PWDManager::savePasswordWithAccount(std::string_view account, std::string_view password) {
    platform::Keychain::shared().set(serviceName_, account, password);
}

void PWDManager::savePasswordWithPhoneNum(std::string_view phoneNum, std::string_view password) {
    platform::Keychain::shared().set(phoneNumServiceKey(), phoneNum, password);
}

std::optional<std::string> PWDManager::getPasswordWithAccount(std::string_view account,
                                                              platform::KeychainStatus* status) {
    return platform::Keychain::shared().get(serviceName_, account, status);
}

std::optional<std::string> PWDManager::getPasswordWithPhoneNum(std::string_view phoneNum,
                                                               platform::KeychainStatus* status) {
    return platform::Keychain::shared().get(phoneNumServiceKey(), phoneNum, status);
}

void PWDManager::removePasswordWithAccount(std::string_view account) {
    platform::Keychain::shared().remove(serviceName_, account);
}

void PWDManager::removeAll() {
    // The list is taken before the first removal, so the loop does not depend on a listing that
    // shrinks.
    const auto accounts = platform::Keychain::shared().accounts(serviceName_);
    // Account names only: no password is read here.
    std::string line = "allAccount:(";
    for (size_t i = 0; i < accounts.size(); ++i) {
        line += (i ? ", " : "") + accounts[i];
    }
    line += ")";
    DLog(line);
    for (const auto& account : accounts) {
        removePasswordWithAccount(account);
    }
}
