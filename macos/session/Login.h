#pragma once
// The session store: whether an account is signed in, which one, its password and token set,
// the history of account names, the cached account nodes and two per-account hints. They live in
// the standard user defaults and the keychain, read where they are asked for; only the token set
// is held in memory, by the token holder (TokenHolder.h), which reads the keychain once.
//
// The password and the token set are keychain items under a service of their own (the
// application identifier + ".session"), apart from the remembered passwords of the login window.
// The token set is stored as its keyed archive (JSON); it never stays in the user defaults.

#include <optional>
#include <string>
#include <string_view>

#include "macos/session/AccessNodeModel.h"
#include "macos/session/CountryModel.h"
#include "macos/session/LoginType.h"
#include "macos/session/OauthModel.h"
#include "macos/session/SessionKeychain.h"

class Login {
  public:
    Login() = delete;

    // The keychain service of the session items.
    static std::string keychainService();

    static bool isLogin();
    static void doLogin(const std::string& username, const std::string& password);
    static void save(const std::string& username, const std::string& password);
    static void doLogin(const std::string& username);
    // Local sign-out: drops the token set and resets what other layers keep for the account.
    static void doLogout();
    static std::optional<std::string> curUsername();
    static std::optional<std::string> phone();
    static std::optional<std::string> email();
    static std::optional<std::string> allyCode();
    static std::optional<std::string> accountUsername();
    static std::optional<std::string> curUid();
    static std::optional<std::string> curPassword();
    // The token holder's replace and tokens (TokenHolder.h).
    static void saveOauth(const OauthModel& oauth);
    // A copy of the held token set.
    static std::optional<OauthModel> userOauth();
    static bool isNewAccount(const std::string& username);
    static void clearCurrentUser();
    static void saveLoginCountry(const CountryModel& country, const std::string& prefix);
    static std::optional<CountryModel> loginCountry(const std::string& prefix);
    static std::string curIdentType();
    static std::string loginStringType(LoginType type);
    static std::optional<AllyModel> appleAlly(LoginType type);
    static std::optional<AllyModel> appleAlly() { return appleAlly(getAccountLoginType()); }
    static LoginType getAccountLoginType();
    static void saveUsername(const std::string& username);
    static void saveAccountLoginType(const std::string& rawType);
    static void saveUacNode(const std::string& accountKey, const AccessNodeModel& model);
    static void saveCurrentUacNodeKey(const std::string& accountKey);
    static std::string currentUacNodeAccountKey();
    static std::optional<AccessNodeModel> getUacNode(const std::string& accountKey);
    static void delUacNode(const std::string& accountKey);
    static std::optional<std::string> accountTypeFolderName(LoginType type);
};
