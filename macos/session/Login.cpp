/*
 * Keeps the signed-in account across user defaults, the keychain and the token holder. Signing in
 * sets a status flag, the current name and the name history, and the password goes to the
 * keychain. Most questions about the account are then answered from the held token set, or from
 * defaults keys built from the current name. Sign-out drops the tokens and resets the state other
 * layers keep, while clearCurrentUser forgets the account itself.
 */
#include "macos/session/Login.h"

#include <algorithm>
#include <vector>

#include "macos/session/EndpointTableLink.h"
#include "macos/session/SubscribeTopicName.h"
#include "macos/session/TokenHolder.h"
#include "macos/support/AppVariable.h"
#include "macos/support/ConnectionManagerLink.h"
#include "macos/support/DLog.h"
#include "macos/support/DateExtensions.h"
#include "macos/support/DevicesManagerLink.h"
#include "platform/crypto/Crypto.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"

namespace {

constexpr std::string_view kLoginStatus = "login_status";
constexpr std::string_view kLoginUsername = "login_username";
constexpr std::string_view kLoginPassword = "login_password";
constexpr std::string_view kLoginUsernamesArr = "login_username_array";
constexpr std::string_view kLoginUacNode = "login_uac_node";

platform::UserDefaults& defaults() {
    return platform::UserDefaults::standard();
}

platform::Keychain& keychain() {
    return platform::Keychain::shared();
}

// A stored value of another type counts as absent, so callers need no type check of their own.
std::optional<std::string> textForKey(std::string_view key) {
    const auto value = defaults().object(key);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

// The name history, or none when the stored value is not a list of texts.
std::optional<std::vector<std::string>> usernameHistory() {
    const auto value = defaults().object(kLoginUsernamesArr);
    if (!value || !value->is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const auto& element : *value) {
        if (!element.is_string()) {
            // One element that isn't text voids the whole list. isNewAccount then answers true for
            // every name, and saveUsername starts a new list.
            return std::nullopt;
        }
        names.push_back(element.get<std::string>());
    }
    return names;
}

void storeHistory(const std::vector<std::string>& names) {
    defaults().set(kLoginUsernamesArr, platform::Json(names));
}

// A record kept as its JSON text under a user-defaults key.
template <class R>
std::optional<R> recordAtKey(const std::string& key) {
    const auto text = textForKey(key);
    if (!text) {
        return std::nullopt;
    }
    const auto json = platform::parse(*text, nullptr, platform::UserDefaults::bounds());
    // from_json expects a record's fields, so valid JSON of another kind, such as a list or a
    // number, is treated as no record.
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    R record{};
    from_json(*json, record);
    return record;
}

template <class R>
std::string recordText(const R& record) {
    // Starts as an object, the only kind of value recordAtKey accepts when the text is read back.
    platform::Json json = platform::Json::object();
    to_json(json, record);
    return platform::dump(json);
}

std::optional<std::string> md5Text(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    return platform::md5Hex(*text);
}

}  // namespace

std::string Login::keychainService() {
    return sessionKeychainService();
}

// An expired refresh token overrides the stored status, but the flag itself isn't changed. With no
// token set, or one without an expiry time, the flag alone decides. The limit is inclusive: a
// token that expires at 1000 still passes at 1000 and fails at 1001.
bool Login::isLogin() {
    const auto oauth = TokenHolder::shared().tokens();
    if (oauth && oauth->refreshExpiresTmp) {
        const std::int64_t now = nowSeconds();
        if (*oauth->refreshExpiresTmp < now) {
            DLog("Is Login return false - refreshExpiresTmp - " +
                 std::to_string(*oauth->refreshExpiresTmp) + " currentTmp - " +
                 std::to_string(now));
            return false;
        }
    }
    return defaults().boolForKey(kLoginStatus);
}

void Login::doLogin(const std::string& username, const std::string& password) {
    doLogin(username);
    keychain().set(keychainService(), kLoginPassword, password);
}

// Stores the name and password without touching the status flag, unlike doLogin.
void Login::save(const std::string& username, const std::string& password) {
    saveUsername(username);
    keychain().set(keychainService(), kLoginPassword, password);
}

void Login::doLogin(const std::string& username) {
    defaults().set(kLoginStatus, true);
    defaults().synchronize();
    saveUsername(username);
}

// The name, its history and the password are not removed here, so they can still be read after
// sign-out; clearCurrentUser is what removes them.
void Login::doLogout() {
    // No request after sign-out may carry the previous account's tokens: the held set goes,
    // and with it the stored one.
    TokenHolder::shared().clear();
    defaults().set(kLoginStatus, false);
    defaults().synchronize();

    const auto registry = devicesManager();
    registry->setSetNickname(true);
    registry->setHaveLoadDevicesListSuccess(false);

    // Every topic unsubscribed through the transport behind the app utilities' hooks: they read
    // this store, so the store reaches their transport, not them.
    for (const SubscribeTopicName topic : SubscribeTopicNameAllValues()) {
        sendSubscribeTopic(topic, false);
    }

    AppVariable& state = AppVariable::sharedInstance();
    state.setCloudOrdersModel(nullptr);
    state.setCloudPlansModel(nullptr);

    if (EndpointTableLink* table = endpointTable()) {
        table->setSptMallUrl(std::nullopt);
    }

    connectionManagerShareInstance()->Clean();
}

std::optional<std::string> Login::curUsername() {
    return textForKey(kLoginUsername);
}

std::optional<std::string> Login::phone() {
    const auto oauth = userOauth();
    return oauth && oauth->ident ? oauth->ident->phone : std::nullopt;
}

std::optional<std::string> Login::email() {
    const auto oauth = userOauth();
    return oauth && oauth->ident ? oauth->ident->email : std::nullopt;
}

// Gives the MD5 digest of the Apple ally's code, not the code itself. accountTypeFolderName uses
// the same digest for Apple accounts.
std::optional<std::string> Login::allyCode() {
    const auto oauth = userOauth();
    const auto ally = oauth ? oauth->getAlly(LoginType::apple) : std::nullopt;
    return ally ? md5Text(ally->allyCode) : std::nullopt;
}

std::optional<std::string> Login::accountUsername() {
    switch (getAccountLoginType()) {
        case LoginType::moblie:
        case LoginType::email:
            return curUsername();
        case LoginType::apple: {
            // For an Apple account the name comes from the token set, so it is none when no tokens
            // are held, even if a current name is stored.
            const auto ally = appleAlly(LoginType::apple);
            return ally ? ally->username : std::nullopt;
        }
    }
    return std::nullopt;
}

// The uid is returned as an MD5 digest, but the fallback is the plain user name. One account can
// therefore give two different values, before and after its token set is there.
std::optional<std::string> Login::curUid() {
    const auto oauth = userOauth();
    if (oauth && oauth->uid) {
        return platform::md5Hex(*oauth->uid);
    }
    return curUsername();
}

std::optional<std::string> Login::curPassword() {
    return keychain().get(keychainService(), kLoginPassword);
}

void Login::saveOauth(const OauthModel& oauth) {
    TokenHolder::shared().replace(oauth);
}

std::optional<OauthModel> Login::userOauth() {
    if (const auto held = TokenHolder::shared().tokens()) {
        return *held;
    }
    return std::nullopt;
}

// A missing or unusable history makes any name new.
bool Login::isNewAccount(const std::string& username) {
    const auto names = usernameHistory();
    return !names || std::find(names->begin(), names->end(), username) == names->end();
}

// Removes the account's name, history entry, tokens, password and cached node record. The status
// flag is left alone; doLogout handles that.
void Login::clearCurrentUser() {
    auto names = usernameHistory();
    if (names) {
        // Must be read before the name is removed further down, or the history entry could not be
        // found.
        const std::string current = curUsername().value_or("");
        if (const auto it = std::find(names->begin(), names->end(), current); it != names->end()) {
            // Erasing one match is enough, since saveUsername never adds a name that is already
            // listed.
            names->erase(it);
        }
        storeHistory(*names);
    }
    defaults().synchronize();
    const std::string nodeKey = currentUacNodeAccountKey();
    defaults().removeObject(kLoginUsername);
    TokenHolder::shared().clear();
    keychain().remove(keychainService(), kLoginPassword);
    defaults().removeObject(nodeKey);
}

// The prefix keeps several countries apart: "a" stores under "acountry" and "b" under "bcountry".
// loginCountry needs the same prefix to find the record again.
void Login::saveLoginCountry(const CountryModel& country, const std::string& prefix) {
    defaults().set(prefix + "country", recordText(country));
    defaults().synchronize();
}

std::optional<CountryModel> Login::loginCountry(const std::string& prefix) {
    return recordAtKey<CountryModel>(prefix + "country");
}

// Apple gives "allies" here but "ally" in loginStringType, so the two texts are not
// interchangeable.
std::string Login::curIdentType() {
    switch (getAccountLoginType()) {
        case LoginType::moblie:
            return "phone";
        case LoginType::email:
            return "email";
        case LoginType::apple:
            return "allies";
    }
    return "email";
}

std::string Login::loginStringType(LoginType type) {
    switch (type) {
        case LoginType::moblie:
            return "phone";
        case LoginType::email:
            return "email";
        case LoginType::apple:
            return "ally";
    }
    return "email";
}

// Looks up whichever type is passed, in spite of its name. The overload without arguments passes
// the current account's type, which need not be Apple.
std::optional<AllyModel> Login::appleAlly(LoginType type) {
    const auto oauth = userOauth();
    return oauth ? oauth->getAlly(type) : std::nullopt;
}

// The type is stored per account under the name followed by "LoginType", so "ann" has the key
// "annLoginType". Without a current name, a stored type or a known raw value, the answer is email.
LoginType Login::getAccountLoginType() {
    const auto name = curUsername();
    if (!name) {
        return LoginType::email;
    }
    const auto raw = textForKey(*name + "LoginType");
    return raw ? LoginTypeFromRawValue(*raw).value_or(LoginType::email) : LoginType::email;
}

// Names stay in the order of their first use: saving "a", "b" and "a" again leaves the history at
// "a", "b" with "a" as the current name.
void Login::saveUsername(const std::string& username) {
    auto names = usernameHistory().value_or(std::vector<std::string>{});
    if (std::find(names.begin(), names.end(), username) == names.end()) {
        names.push_back(username);
    }
    defaults().set(kLoginUsername, username);
    storeHistory(names);
    defaults().synchronize();
}

// Files the type under the current name, so saveUsername or doLogin must have run for this account
// first. Without a name nothing is stored.
void Login::saveAccountLoginType(const std::string& rawType) {
    const auto name = curUsername();
    if (!name) {
        return;
    }
    defaults().set(*name + "LoginType", rawType);
}

// Two entries work together: kLoginUacNode holds the key of the current account, and that key
// holds the node record as JSON text. saveCurrentUacNodeKey changes only the first, which switches
// accounts without rewriting a record.
void Login::saveUacNode(const std::string& accountKey, const AccessNodeModel& model) {
    defaults().set(kLoginUacNode, accountKey);
    defaults().set(accountKey, recordText(model));
    defaults().synchronize();
}

void Login::saveCurrentUacNodeKey(const std::string& accountKey) {
    defaults().set(kLoginUacNode, accountKey);
}

std::string Login::currentUacNodeAccountKey() {
    return textForKey(kLoginUacNode).value_or("");
}

std::optional<AccessNodeModel> Login::getUacNode(const std::string& accountKey) {
    return recordAtKey<AccessNodeModel>(accountKey);
}

// Drops the record only. If this was the current key, currentUacNodeAccountKey still returns it,
// and getUacNode then finds nothing.
void Login::delUacNode(const std::string& accountKey) {
    defaults().removeObject(accountKey);
}

// The type comes from the caller, not from the stored login type. All three cases read the token
// set, so without one there is no folder name; phone and email are used as plain text, the Apple
// code as its digest.
std::optional<std::string> Login::accountTypeFolderName(LoginType type) {
    const auto oauth = userOauth();
    if (!oauth) {
        return std::nullopt;
    }
    switch (type) {
        case LoginType::moblie:
            return oauth->ident ? oauth->ident->phone : std::nullopt;
        case LoginType::email:
            return oauth->ident ? oauth->ident->email : std::nullopt;
        case LoginType::apple: {
            const auto ally = oauth->getAlly(LoginType::apple);
            return ally ? md5Text(ally->allyCode) : std::nullopt;
        }
    }
    return std::nullopt;
}
