// Remembered passwords: in memory for the rules, and once in the real keyring when one runs.
#include <gtest/gtest.h>

#include <memory>

#include "KitTestEnv.h"
#include "macos/kit/PWDManager.h"
#include "macos/session/Login.h"
#include "macos/support/AppConstants.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/SecretServiceKeychain.h"

namespace {

// The manager is a single shared object, so a service name changed through this reference stays
// changed for the tests that follow.
class PWDManagerTest : public TempHomeTest {
  protected:
    PWDManager& store = PWDManager::Manager();
};

TEST_F(PWDManagerTest, ServiceNames) {
    EXPECT_EQ(&PWDManager::Manager(), &store);
    EXPECT_EQ(store.serviceName(), std::string(kAppBundleIdentifier));
    // The phone key is the service name with a suffix, which is what keeps the two kinds of
    // password in separate keychain services.
    EXPECT_EQ(store.phoneNumServiceKey(), std::string(kAppBundleIdentifier) + "PHONE");
}

TEST_F(PWDManagerTest, SavingAgainReplacesAndKindsAreIndependent) {
    store.savePasswordWithAccount("ann@example.com", "first");
    store.savePasswordWithAccount("ann@example.com", "second");
    EXPECT_EQ(store.getPasswordWithAccount("ann@example.com"), "second");

    // The same text is used as a mail account and as a phone number, so an entry shared by both
    // kinds would show up as one value overwriting the other.
    store.savePasswordWithAccount("13800000000", "as-mail");
    store.savePasswordWithPhoneNum("13800000000", "as-phone");
    EXPECT_EQ(store.getPasswordWithAccount("13800000000"), "as-mail");
    EXPECT_EQ(store.getPasswordWithPhoneNum("13800000000"), "as-phone");

    store.removePasswordWithAccount("13800000000");
    // A removed account and one that was never saved read the same way, as nullopt and not as an
    // empty password.
    EXPECT_EQ(store.getPasswordWithAccount("13800000000"), std::nullopt);
    EXPECT_EQ(store.getPasswordWithPhoneNum("13800000000"), "as-phone");
    EXPECT_EQ(store.getPasswordWithAccount("nobody"), std::nullopt);
}

// Three services are filled: accounts, phone numbers and the login session. removeAll may empty
// just the first of them.
TEST_F(PWDManagerTest, RemoveAllKeepsPhonePasswordsAndTheSession) {
    auto& keychain = platform::Keychain::shared();
    const std::string session = Login::keychainService();
    // The session has to live under a service of its own. If it shared one with the store, its
    // survival below would say nothing about the limits of removeAll, so the test stops here.
    ASSERT_NE(session, store.serviceName());
    ASSERT_NE(session, store.phoneNumServiceKey());
    keychain.set(session, "login_password", "session-secret");
    store.savePasswordWithAccount("a@example.com", "pa");
    store.savePasswordWithAccount("b@example.com", "pb");
    store.savePasswordWithPhoneNum("+1 555", "pp");

    // The log goes to standard output, so capturing has to start before the call that writes it.
    testing::internal::CaptureStdout();
    store.removeAll();
    const std::string log = testing::internal::GetCapturedStdout();

    EXPECT_EQ(store.getPasswordWithAccount("a@example.com"), std::nullopt);
    EXPECT_EQ(store.getPasswordWithAccount("b@example.com"), std::nullopt);
    EXPECT_EQ(store.getPasswordWithPhoneNum("+1 555"), "pp");
    EXPECT_EQ(keychain.get(session, "login_password"), "session-secret");
    // The log line names the accounts, never a password.
    EXPECT_NE(log.find("allAccount:"), std::string::npos);
    EXPECT_NE(log.find("a@example.com"), std::string::npos);
    // The letters "pa" can turn up inside an ordinary word, so that password is looked for just at
    // the start of a line or after a space.
    for (const char* secret : {"\npa", " pa", "pb", "pp", "session-secret"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

// With no accounts to delete, removeAll still writes its log line.
TEST_F(PWDManagerTest, RemoveAllOnAnEmptyStoreOnlyLogs) {
    testing::internal::CaptureStdout();
    store.removeAll();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("allAccount:"), std::string::npos);
}

TEST_F(PWDManagerTest, RealKeyring) {
    auto keyring = std::make_shared<platform::SecretServiceKeychain>();
    platform::KeychainStatus status{};
    // Listing the accounts of a probe service changes nothing and yields a status; any result but
    // Success skips the test before something is written.
    keyring->accounts("zq.kit.test.probe", &status);
    if (status != platform::KeychainStatus::Success) {
        GTEST_SKIP() << "no Secret Service here: " << platform::describe(status);
    }
    // The store reaches its keychain through the shared instance, so the swap has to come before
    // the first save.
    platform::Keychain::setShared(keyring);
    const std::string original = store.serviceName();
    // The process id makes the service name particular to this run, which keeps the test away from
    // entries already in the user's keyring.
    store.setServiceName("zq.kit.test." + std::to_string(::getpid()));
    store.savePasswordWithAccount("ann@example.com", "pw1");
    store.savePasswordWithPhoneNum("ann@example.com", "pw2");
    EXPECT_EQ(store.getPasswordWithAccount("ann@example.com"), "pw1");
    store.removeAll();
    EXPECT_EQ(store.getPasswordWithAccount("ann@example.com"), std::nullopt);
    EXPECT_EQ(store.getPasswordWithPhoneNum("ann@example.com"), "pw2");
    // removeAll on the store spares phone passwords, so this entry would stay in the real keyring
    // unless it is deleted here. The checks above are EXPECT and not ASSERT, so a failed one still
    // lets this cleanup run.
    keyring->removeAll(store.phoneNumServiceKey());
    store.setServiceName(original);
}

}  // namespace
