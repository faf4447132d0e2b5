// The session store's rules over user defaults and an in-memory keychain.
#include <gtest/gtest.h>

#include "SessionFixture.h"
#include "macos/session/Login.h"
#include "macos/session/TokenHolder.h"

namespace {

using namespace std::chrono;

// Each test writes through Login, then reads back through Login or TokenHolder and also looks
// straight into defaults_ and keychain_, because where a value is kept is as much a rule here as
// what it is.
class SessionStore : public SessionFixture {
  protected:
    // Only the refresh expiry differs between tests. It counts in the same seconds as now(), and
    // std::nullopt leaves the set without an expiry, which hands the sign-in decision back to the
    // stored status.
    OauthModel tokenSet(std::optional<std::int64_t> refreshExpiresTmp) {
        OauthModel oauth;
        oauth.accessToken = "access-1";
        oauth.refreshToken = "refresh-1";
        oauth.signToken = "sign-1";
        oauth.uid = "uid-1";
        oauth.refreshExpiresTmp = refreshExpiresTmp;
        // The nested record is empty until assigned, so it has to be created before its fields are
        // written through the arrow.
        oauth.ident = IdentModel{};
        oauth.ident->phone = "5550100";
        oauth.ident->email = "a@example.test";
        oauth.ident->region = "FR";
        return oauth;
    }
};

TEST_F(SessionStore, SignedInFollowsStatusAndRefreshExpiry) {
    EXPECT_FALSE(Login::isLogin());
    Login::doLogin("alice@example.test", "pw");
    EXPECT_TRUE(Login::isLogin());  // no token set: the stored status decides

    Login::saveOauth(tokenSet(now()));  // expiring this very second: still signed in
    EXPECT_TRUE(Login::isLogin());

    // This is the first value that counts as expired: with a clock of 1000, an expiry of 1000
    // still passes and 999 does not. The stored status is still true here, so the expiry overrides
    // it.
    Login::saveOauth(tokenSet(now() - 1));
    // Capturing starts after the save, so the text holds only what the query itself prints.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Login::isLogin());
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("isLogin()["), std::string::npos) << log;
    EXPECT_NE(log.find("Is Login return false - refreshExpiresTmp - " + std::to_string(now() - 1) +
                       " currentTmp - " + std::to_string(now())),
              std::string::npos)
        << log;
    // The line may give the two times but neither token; these are the strings tokenSet() put in.
    EXPECT_EQ(log.find("access-1"), std::string::npos);
    EXPECT_EQ(log.find("refresh-1"), std::string::npos);
    EXPECT_EQ(defaults_->object("login_status"), platform::Json(true));  // status untouched
    // A query changes nothing: the held set is the one saved.
    EXPECT_EQ(TokenHolder::shared().accessToken(), "access-1");

    Login::saveOauth(tokenSet(std::nullopt));  // no refresh expiry: the status decides
    EXPECT_TRUE(Login::isLogin());
}

// The item goes into the keychain under the service name of the session store. The same key is
// then looked up in user defaults to show that no second copy is written there.
TEST_F(SessionStore, TokenSetLivesInTheKeychainOnly) {
    EXPECT_FALSE(Login::userOauth());
    Login::saveOauth(tokenSet(42));
    const auto item = keychain_->get(Login::keychainService(), "login_auth_data");
    ASSERT_TRUE(item);
    EXPECT_FALSE(defaults_->object("login_auth_data"));
    const auto back = Login::userOauth();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->signToken, "sign-1");
    EXPECT_EQ(back->refreshExpiresTmp, 42);
    // Another service (the remembered passwords) never sees the session items.
    EXPECT_NE(Login::keychainService(), "com.ostrevan.ZQCameraDemo");

    // What the next start finds in the keychain.
    keychain_->set(Login::keychainService(), "login_auth_data", R"({"$class": "IdentModel"})");
    // load() stands for the read at start-up. An item whose $class names another model yields no
    // token set at all, not one with empty fields, and text that does not parse ends the same way.
    TokenHolder::shared().load();
    EXPECT_FALSE(Login::userOauth());
    keychain_->set(Login::keychainService(), "login_auth_data", "not json");
    TokenHolder::shared().load();
    EXPECT_FALSE(Login::userOauth());
}

// The move happens inside load(): afterwards the user defaults entry is gone, the keychain has the
// item, and later queries still find it.
TEST_F(SessionStore, TokenSetLeftInUserDefaultsMovesToTheKeychain) {
    // Here the archive is stored as a JSON value; the second half stores the same thing dumped to
    // text. Both forms have to be accepted.
    defaults_->set("login_auth_data", encodeArchive(tokenSet(99)));
    TokenHolder::shared().load();
    const auto first = Login::userOauth();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->accessToken, "access-1");
    EXPECT_FALSE(defaults_->object("login_auth_data"));
    EXPECT_TRUE(keychain_->get(Login::keychainService(), "login_auth_data"));
    EXPECT_EQ(Login::userOauth()->refreshExpiresTmp, 99);

    // The same as archive text.
    keychain_->remove(Login::keychainService(), "login_auth_data");
    // The keychain item of the first half was removed just above, so the 7 can only come from user
    // defaults, and getting 7 instead of 99 shows that load() also replaced the set held in
    // memory.
    defaults_->set("login_auth_data", platform::dump(encodeArchive(tokenSet(7))));
    TokenHolder::shared().load();
    EXPECT_EQ(Login::userOauth()->refreshExpiresTmp, 7);
    EXPECT_FALSE(defaults_->object("login_auth_data"));
}

// Saving a, b, a, A leaves the list a, b, A. A repeat adds nothing and does not move the name to
// the end, while the current name follows the last save whatever the list does.
TEST_F(SessionStore, NameHistoryKeepsFirstUseOrderWithoutRepeats) {
    EXPECT_TRUE(Login::isNewAccount("a"));
    Login::saveUsername("a");
    Login::saveUsername("b");
    Login::saveUsername("a");
    Login::saveUsername("A");  // letter case makes another name
    EXPECT_EQ(Login::curUsername(), "A");
    EXPECT_EQ(defaults_->object("login_username_array"),
              platform::Json(std::vector<std::string>{"a", "b", "A"}));
    EXPECT_FALSE(Login::isNewAccount("b"));
    EXPECT_TRUE(Login::isNewAccount("B"));

    // One number among the texts spoils the whole list, so even "x" counts as new. The next save
    // then starts over with "c" alone and does not carry "x" across.
    defaults_->set("login_username_array", platform::Json::parse(R"(["x", 1])"));
    EXPECT_TRUE(Login::isNewAccount("x"));  // not a list of texts: no list
    Login::saveUsername("c");
    EXPECT_EQ(defaults_->object("login_username_array"),
              platform::Json(std::vector<std::string>{"c"}));
}

// Two sign-ins are needed to show the limits of the clearing: "a" is current because it came last,
// and only its entry leaves the history while "b" stays.
TEST_F(SessionStore, ClearCurrentUserForgetsNamePasswordTokensAndNode) {
    Login::doLogin("b", "pw-b");
    Login::doLogin("a", "pw-a");
    Login::saveOauth(tokenSet(1));
    AccessNodeModel node;
    node.uacNodeUrl = "https://node";
    // Nodes are stored by account name, so this one has to be saved under the current name for
    // clearCurrentUser() to reach it.
    Login::saveUacNode("a", node);
    Login::clearCurrentUser();
    EXPECT_FALSE(Login::curUsername());
    EXPECT_FALSE(Login::curPassword());
    EXPECT_FALSE(Login::userOauth());
    EXPECT_FALSE(Login::getUacNode("a"));
    EXPECT_EQ(defaults_->object("login_username_array"),
              platform::Json(std::vector<std::string>{"b"}));
}

TEST_F(SessionStore, AccountTypeByName) {
    // The stored value is what lies under the account's type key, with std::nullopt for no entry.
    // Only the texts "1" and "3" choose something other than e-mail; a missing entry, an unlisted
    // text such as "4" and a number all fall back to it.
    struct Case {
        std::optional<platform::Json> stored;
        LoginType type;
        const char* ident;
    } cases[] = {
        {std::nullopt, LoginType::email, "email"},
        {platform::Json("1"), LoginType::moblie, "phone"},
        {platform::Json("2"), LoginType::email, "email"},
        {platform::Json("3"), LoginType::apple, "allies"},
        {platform::Json("4"), LoginType::email, "email"},
        {platform::Json(1), LoginType::email, "email"},  // a number, not a text
    };
    // With no current name the type is e-mail and the type key is not read.
    defaults_->set("LoginType", "1");
    EXPECT_EQ(Login::getAccountLoginType(), LoginType::email);
    Login::saveAccountLoginType("3");
    // Without a current name the save of "3" is dropped: the bare key still holds the "1" written
    // above.
    EXPECT_EQ(defaults_->object("LoginType"), platform::Json("1"));

    Login::saveUsername("alice");
    for (const auto& c : cases) {
        if (c.stored) {
            defaults_->set("aliceLoginType", *c.stored);
        } else {
            // Removing the entry keeps the no-value case independent of its place in the table;
            // otherwise a value set by an earlier round would still be read.
            defaults_->removeObject("aliceLoginType");
        }
        EXPECT_EQ(Login::getAccountLoginType(), c.type);
        EXPECT_EQ(Login::curIdentType(), c.ident);
    }
    Login::saveAccountLoginType("1");
    EXPECT_EQ(defaults_->object("aliceLoginType"), platform::Json("1"));
    // The text for the apple type differs by method, "ally" here and "allies" from curIdentType(),
    // so the two are not interchangeable. For a phone account both give "phone".
    EXPECT_EQ(Login::loginStringType(LoginType::apple), "ally");
    EXPECT_EQ(Login::loginStringType(LoginType::moblie), "phone");
}

TEST_F(SessionStore, AccountNodeStore) {
    EXPECT_EQ(Login::currentUacNodeAccountKey(), "");
    AccessNodeModel node;
    node.uacNodeUrl = "https://uac-eu.example.test/api";
    node.nodeName = "eu";
    // Saving does two things: it stores the node under the account name itself, with no prefix,
    // and makes that name the current node key.
    Login::saveUacNode("+33 600", node);
    EXPECT_EQ(Login::currentUacNodeAccountKey(), "+33 600");
    const auto back = Login::getUacNode("+33 600");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->uacNodeUrl, node.uacNodeUrl);
    EXPECT_EQ(back->nodeName, "eu");
    // The node is kept as JSON text, not as a JSON object, and compared as one string, so key
    // order and spacing count.
    EXPECT_EQ(
        defaults_->object("+33 600"),
        platform::Json(R"({"nodeName":"eu","uacNodeUrl":"https://uac-eu.example.test/api"})"));

    // Deleting takes away the node but leaves the current key, so a key with no node behind it is
    // a normal state that callers must handle.
    Login::delUacNode("+33 600");
    EXPECT_FALSE(Login::getUacNode("+33 600"));
    EXPECT_EQ(Login::currentUacNodeAccountKey(), "+33 600");

    Login::saveCurrentUacNodeKey("other");
    EXPECT_EQ(Login::currentUacNodeAccountKey(), "other");
    // A number is no text, and "[1]" below is valid JSON but not an object; both read as no node.
    defaults_->set("bad", 5);
    EXPECT_FALSE(Login::getUacNode("bad"));
    defaults_->set("bad", "[1]");
    EXPECT_FALSE(Login::getUacNode("bad"));
}

TEST_F(SessionStore, LoginCountryByPrefix) {
    EXPECT_FALSE(Login::loginCountry("alice"));
    CountryModel country;
    country.code = "44";
    country.locale = "GB";
    Login::saveLoginCountry(country, "alice");
    // The storage key is the prefix followed directly by "country", so "alice" gives
    // "alicecountry".
    EXPECT_TRUE(defaults_->object("alicecountry"));
    const auto back = Login::loginCountry("alice");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->code, "44");
    EXPECT_EQ(back->locale, "GB");
    // A field that was never set comes back unset from the round trip, not as an empty text.
    EXPECT_FALSE(back->en);
    defaults_->set("bobcountry", "not json");
    EXPECT_FALSE(Login::loginCountry("bob"));
}

TEST_F(SessionStore, NamesDerivedFromTheTokenSet) {
    Login::saveUsername("alice");
    // With no token set there is no uid to hash, so the plain account name stands in. Once a set
    // is saved, the result changes to the md5 of its uid, which matters to whoever uses it as a
    // key.
    EXPECT_EQ(Login::curUid(), "alice");
    EXPECT_FALSE(Login::phone());
    EXPECT_FALSE(Login::email());

    OauthModel oauth = tokenSet(std::nullopt);
    AllyModel apple;
    apple.allyName = "appleid";
    apple.allyCode = "abc";
    apple.username = "apple-user";
    oauth.ident->allies = std::vector<AllyModel>{apple};
    Login::saveOauth(oauth);
    EXPECT_EQ(Login::curUid(), "f3cf54d8f237d5d289f7ccd70d42cf31");  // md5("uid-1")
    EXPECT_EQ(Login::phone(), "5550100");
    EXPECT_EQ(Login::email(), "a@example.test");
    EXPECT_EQ(Login::allyCode(), "900150983cd24fb0d6963f7d28e17f72");  // md5("abc")
    EXPECT_EQ(Login::accountUsername(), "alice");
    EXPECT_FALSE(Login::appleAlly());  // the account signs in by e-mail
    // Only the account type changes here, not the token set, and that alone switches
    // accountUsername() from the stored name to the one in the ally record.
    Login::saveAccountLoginType("3");
    EXPECT_EQ(Login::accountUsername(), "apple-user");
    EXPECT_EQ(Login::accountTypeFolderName(LoginType::moblie), "5550100");
    EXPECT_EQ(Login::accountTypeFolderName(LoginType::email), "a@example.test");
    // Phone and e-mail folders use the plain text, while the apple folder uses the same md5 that
    // allyCode() returns.
    EXPECT_EQ(Login::accountTypeFolderName(LoginType::apple), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(SessionStore, PasswordKeptApartFromStatus) {
    // save() records name and password without touching the status, so the account is remembered
    // but not signed in. The doLogin() further down, given no password, is what turns the status
    // on.
    Login::save("alice", "secret");
    EXPECT_FALSE(Login::isLogin());
    EXPECT_EQ(Login::curPassword(), "secret");
    EXPECT_FALSE(defaults_->object("login_password"));
    Login::doLogin("alice");
    EXPECT_TRUE(Login::isLogin());
}

}  // namespace
