// The session store against the real Secret Service (gnome-keyring in CI); skipped when no
// Secret Service is reachable.
#include <gtest/gtest.h>

#include "SessionFixture.h"
#include "macos/session/Login.h"
#include "macos/session/TokenHolder.h"
#include "platform/foundation/SecretServiceKeychain.h"

namespace {

// Runs the session store's calls against a live keyring in place of the in-memory keychain the
// base fixture installs. Setup probes the service, makes it the shared keychain and reloads the
// token holder. The tests then write through Login or TokenHolder and look at the same items
// through a second client, which shows what really reached the keyring. Items there outlive the
// process, so teardown removes them.
class RealKeyring : public SessionFixture {
  protected:
    void SetUp() override {
        SessionFixture::SetUp();
        auto keyring = std::make_shared<platform::SecretServiceKeychain>();
        platform::KeychainStatus status = platform::KeychainStatus::Success;
        // Nothing here stores this probe name, so NotFound is the usual answer and proves the
        // service replied; any other failure skips the test.
        keyring->get(Login::keychainService(), "zq-probe", &status);
        if (status != platform::KeychainStatus::Success &&
            status != platform::KeychainStatus::NotFound) {
            GTEST_SKIP() << "no Secret Service: " << platform::describe(status);
        }
        platform::Keychain::setShared(keyring);
        keyring_ = keyring;
        // The base setup loaded the holder from the empty in-memory keychain, so it has to load
        // again after the swap.
        TokenHolder::shared().load();
    }
    void TearDown() override {
        // Null when setup skipped before the assignment; teardown still runs then, and there is
        // nothing to remove.
        if (keyring_) {
            keyring_->remove(Login::keychainService(), "login_auth_data");
            keyring_->remove(Login::keychainService(), "login_password");
        }
        SessionFixture::TearDown();
    }
    std::shared_ptr<platform::SecretServiceKeychain> keyring_;
};

TEST_F(RealKeyring, SavesAndReadsTheTokenSet) {
    OauthModel oauth;
    oauth.accessToken = "real-access";
    oauth.refreshToken = "real-refresh";
    oauth.signToken = "real-sign";
    oauth.accessExpiresIn = 7200;
    oauth.refreshExpiresIn = 86400;
    oauth.ident = IdentModel{};
    oauth.ident->region = "DE";
    oauth.setExpiresTime();
    Login::saveOauth(oauth);

    // A second client of the keyring reads the same item.
    platform::SecretServiceKeychain other;
    const auto raw = other.get(Login::keychainService(), "login_auth_data");
    ASSERT_TRUE(raw);
    EXPECT_NE(raw->find("\"$class\":\"OauthModel\""), std::string::npos);

    const auto back = Login::userOauth();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->signToken, "real-sign");
    // The fixture's clock is manual, so the sum is exact: 1700000000 + 5400 = 1700005400, which is
    // 1800 seconds before the full 7200 have passed.
    EXPECT_EQ(back->accessExpiresTmp, now() + 5400);
    EXPECT_EQ(back->accountRegion(), "DE");

    Login::doLogin("bob", "bob-password");
    EXPECT_EQ(Login::curPassword(), "bob-password");
    Login::doLogout();
    // Logging out deletes the token item but leaves the password item, as the next check shows.
    EXPECT_FALSE(other.get(Login::keychainService(), "login_auth_data"));
    EXPECT_EQ(Login::curPassword(), "bob-password");
}

TEST_F(RealKeyring, TheHeldSetIsWhatTheKeyringHoldsAtTheNextStart) {
    OauthModel oauth;
    oauth.accessToken = "held-access";
    oauth.signToken = "held-sign";
    TokenHolder::shared().accept(oauth);

    // Another client changes the item meanwhile: this run keeps its set, the next start reads
    // the keyring's.
    platform::SecretServiceKeychain other;
    oauth.accessToken = "changed-access";
    ASSERT_EQ(other.set(Login::keychainService(), "login_auth_data",
                        platform::dump(encodeArchive(oauth))),
              platform::KeychainStatus::Success);
    EXPECT_EQ(TokenHolder::shared().accessToken(), "held-access");
    TokenHolder::shared().load();
    EXPECT_EQ(TokenHolder::shared().accessToken(), "changed-access");

    TokenHolder::shared().clear();
    EXPECT_FALSE(other.get(Login::keychainService(), "login_auth_data"));
}

}  // namespace
