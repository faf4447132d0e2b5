/*
 * Runs one table of keychain steps against both the in-memory and the Secret Service
 * implementation, so that the two are held to the same behaviour. Separate tests look at the real
 * keyring through secret-tool, at a locked keyring, and at replacing the shared instance. Tests
 * that need the real keyring ask secretServiceProblem or ownKeyring first and skip with a reason
 * when it is not available. Items are stored under service names made by uniqueService, which
 * keeps runs apart and lets the cleanup remove a whole service at once.
 */
#include "platform/foundation/Keychain.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>

#include "TestSupport.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/SecretServiceKeychain.h"

namespace platform {
namespace {

using Status = Keychain::Status;

// Why the real keyring cannot be used here, or "" when it can.
std::string secretServiceProblem() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || *bus == '\0') {
        return "no D-Bus session bus (run the tests through scripts/test, which starts one "
               "with an unlocked gnome-keyring)";
    }
    // Starts as a failure, so a call that never sets it cannot pass for a working keyring.
    Status status = Status::Failed;
    // A read-only probe: it lists accounts and stores nothing. An empty list with Success is
    // enough.
    SecretServiceKeychain().accounts("zq.probe", &status);
    if (status != Status::Success) {
        return std::string("the Secret Service cannot be used: ") + describe(status) +
               " (scripts/test starts an unlocked gnome-keyring)";
    }
    return {};
}

// Service names unique to this process and test, so a run never meets items of
// another run or of the user.
std::string uniqueService(int index) {
    // The counter moves on with each call, even for the same index, so a name must be kept and not
    // asked for again. In process 4711 the first two calls, with 0 and 1, give "zq.test.4711.0.s0"
    // and "zq.test.4711.1.s1".
    static std::atomic<int> counter{0};
    return "zq.test." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".s" +
           std::to_string(index);
}

enum class Op { Set, Get, Remove, RemoveAll, Accounts };

// Filled by position in the table; the last two members have defaults, so a step that expects
// Success and lists no accounts can leave them out.
struct Step {
    Op op;
    // SetUp makes two names, so 0 and 1 are the valid values; at() throws for others.
    int service;  // index into the case's services
    std::string account;
    std::string secret;  // Set: the secret; Get: the expected secret
    Status status = Status::Success;
    // Compared as a vector, so the order of the names counts as well.
    std::vector<std::string> accounts = {};  // Accounts: expected names
};

struct Case {
    // Becomes part of the test's name, so it must be unique in the table and consist of letters,
    // digits and underscores.
    const char* name;
    std::vector<Step> steps;
};

const std::vector<Case>& cases() {
    // Two rules are easy to miss in the rows: Remove of an absent account gives NotFound, while
    // RemoveAll on a service already emptied still gives Success; and an empty secret is a stored
    // item, read back with Success. Strings holding a NUL byte carry an explicit length, because
    // conversion from a plain literal would stop at that byte.
    static const std::vector<Case> table = {
        {"StoreAndRead",
         {{Op::Set, 0, "anna@example.com", "pa55word"},
          {Op::Get, 0, "anna@example.com", "pa55word"}}},
        {"ReadMissing", {{Op::Get, 0, "nobody", "", Status::NotFound}}},
        {"UpdateReplacesTheSecret",
         {{Op::Set, 0, "anna", "first"},
          {Op::Set, 0, "anna", "second"},
          {Op::Get, 0, "anna", "second"},
          {Op::Accounts, 0, "", "", Status::Success, {"anna"}}}},
        {"Delete",
         {{Op::Set, 0, "anna", "pw"},
          {Op::Remove, 0, "anna", ""},
          {Op::Get, 0, "anna", "", Status::NotFound},
          {Op::Accounts, 0, "", "", Status::Success, {}}}},
        {"DeleteMissing", {{Op::Remove, 0, "ghost", "", Status::NotFound}}},
        {"PerServiceRemovalKeepsOtherServices",
         {{Op::Set, 0, "anna", "a"},
          {Op::Set, 0, "login_password", "b"},
          {Op::Set, 1, "anna", "phone"},
          {Op::Accounts, 0, "", "", Status::Success, {"anna", "login_password"}},
          {Op::RemoveAll, 0, "", ""},
          {Op::Get, 0, "anna", "", Status::NotFound},
          {Op::Get, 0, "login_password", "", Status::NotFound},
          {Op::Get, 1, "anna", "phone"},
          {Op::RemoveAll, 0, "", ""}}},
        {"TwoServicesOneAccountKeptApart",
         {{Op::Set, 0, "13800000000", "mail-pw"},
          {Op::Set, 1, "13800000000", "phone-pw"},
          {Op::Get, 0, "13800000000", "mail-pw"},
          {Op::Get, 1, "13800000000", "phone-pw"},
          {Op::Remove, 0, "13800000000", ""},
          {Op::Get, 0, "13800000000", "", Status::NotFound},
          {Op::Get, 1, "13800000000", "phone-pw"}}},
        {"BinaryAndEmptySecrets",
         {{Op::Set, 0, "archive", std::string("\x00\x01\xff\xfe bplist", 10)},
          {Op::Get, 0, "archive", std::string("\x00\x01\xff\xfe bplist", 10)},
          {Op::Set, 0, "empty", ""},
          {Op::Get, 0, "empty", ""}}},
        {"UnicodeAccount",
         {{Op::Set, 0, "zoë@例え.jp", "ü-secret"}, {Op::Get, 0, "zoë@例え.jp", "ü-secret"}}},
        {"InvalidNamesAreRefused",
         {{Op::Set, 0, std::string("a\0b", 3), "x", Status::Invalid},
          {Op::Set, 0, "bad\xff", "x", Status::Invalid},
          {Op::Get, 0, "bad\xff", "", Status::Invalid},
          {Op::Accounts, 0, "", "", Status::Success, {}}}},
    };
    return table;
}

enum class Backend { Memory, SecretService };

// Readable test names in CTest.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}
void PrintTo(Backend b, std::ostream* os) {
    *os << (b == Backend::Memory ? "Memory" : "SecretService");
}

// One instance runs one case on one backend, with a keychain object and service names of its own.
class KeychainCases : public ::testing::TestWithParam<std::tuple<Backend, Case>> {
  protected:
    void SetUp() override {
        if (std::get<0>(GetParam()) == Backend::SecretService) {
            if (auto problem = secretServiceProblem(); !problem.empty()) {
                // Returns from SetUp at once, so keychain_ stays empty and services_ has no names;
                // the test body is not run.
                GTEST_SKIP() << problem;
            }
            keychain_ = std::make_unique<SecretServiceKeychain>();
        } else {
            keychain_ = std::make_unique<MemoryKeychain>();
        }
        services_ = {uniqueService(0), uniqueService(1)};
    }
    void TearDown() override {
        // Empty after a skip, for which TearDown is still called. Otherwise both services are
        // cleared even if a step failed, so nothing stays behind in a real keyring.
        if (keychain_) {
            for (const auto& service : services_) {
                keychain_->removeAll(service);
            }
        }
    }

    std::unique_ptr<Keychain> keychain_;
    std::vector<std::string> services_;
};

// The steps run in order on the same keychain, each building on what the earlier ones left. The
// checks are EXPECTs, so a failing step does not stop the rest, and the trace names the step by
// its index from 0.
TEST_P(KeychainCases, BehavesAsSpecified) {
    const Case& c = std::get<1>(GetParam());
    int index = 0;
    for (const Step& step : c.steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        const std::string& service = services_.at(step.service);
        switch (step.op) {
            case Op::Set:
                EXPECT_EQ(keychain_->set(service, step.account, step.secret), step.status);
                break;
            case Op::Get: {
                // Reset for each step, so a result left from an earlier one cannot satisfy the
                // check.
                Status status = Status::Failed;
                auto secret = keychain_->get(service, step.account, &status);
                EXPECT_EQ(status, step.status);
                if (step.status == Status::Success) {
                    // Compares an optional with a string: no value differs from every string, even
                    // from "", so a lost empty secret is noticed.
                    EXPECT_EQ(secret, step.secret);
                } else {
                    EXPECT_FALSE(secret.has_value());
                }
                break;
            }
            case Op::Remove:
                EXPECT_EQ(keychain_->remove(service, step.account), step.status);
                break;
            case Op::RemoveAll:
                EXPECT_EQ(keychain_->removeAll(service), step.status);
                break;
            case Op::Accounts: {
                Status status = Status::Failed;
                // This call fills status, so it has to come before the check of status.
                EXPECT_EQ(keychain_->accounts(service, &status), step.accounts);
                EXPECT_EQ(status, step.status);
                break;
            }
        }
    }
}

// Combine pairs each backend with each case: 10 cases on 2 backends make 20 tests, with names such
// as Memory_StoreAndRead.
INSTANTIATE_TEST_SUITE_P(Table, KeychainCases,
                         ::testing::Combine(::testing::Values(Backend::Memory,
                                                              Backend::SecretService),
                                            ::testing::ValuesIn(cases())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == Backend::Memory
                                                    ? "Memory_"
                                                    : "SecretService_") +
                                    std::get<1>(info.param).name;
                         });

// The item must really be in the user's keyring, where other tools find it.
TEST(SecretServiceKeychain, ItemIsInTheKeyringAsSecretToolSeesIt) {
    if (auto problem = secretServiceProblem(); !problem.empty()) {
        GTEST_SKIP() << problem;
    }
    SecretServiceKeychain keychain;
    const std::string service = uniqueService(0);
    // An ASSERT, since the lookups below mean nothing without the stored item.
    ASSERT_EQ(keychain.set(service, "anna@example.com", "correct horse"), Status::Success);

    std::string out;
    EXPECT_EQ(
        testsupport::run(
            {"secret-tool", "lookup", "service", service, "account", "anna@example.com"}, &out),
        0);
    // The whole output is compared, so the secret must arrive without a line break or other
    // additions.
    EXPECT_EQ(out, "correct horse");
    // Searching by schema name as well shows that the item carries this attribute and not just the
    // service.
    EXPECT_EQ(testsupport::run({"secret-tool", "search", "--all", "xdg:schema",
                                SecretServiceKeychain::kSchemaName, "service", service},
                               &out),
              0);
    // secret-tool prints the item's attributes on stderr; its schema and
    // secret on stdout.
    EXPECT_NE(out.find(std::string("schema = ") + SecretServiceKeychain::kSchemaName),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("secret = correct horse"), std::string::npos) << out;

    // The lookup that follows is the same as the first one; its exit code 1 shows that the item
    // has left the keyring itself.
    ASSERT_EQ(keychain.remove(service, "anna@example.com"), Status::Success);
    EXPECT_EQ(
        testsupport::run(
            {"secret-tool", "lookup", "service", service, "account", "anna@example.com"}, &out),
        1);
    // There is no fixture here to clear the service, so the test does it itself.
    keychain.removeAll(service);
}

// A keyring the user locked, which cannot be unlocked here (no prompt can be shown), says so:
// its items read as Locked, never as missing; an item that is not there stays NotFound.
TEST(LockedKeyring, ItemsReadAsLockedNotAsMissing) {
    // The test locks the default keyring, which must not happen to the one the user or the other
    // tests work with.
    if (!testsupport::ownKeyring()) {
        GTEST_SKIP() << "needs a keyring of its own (the test foundation_keychain_locked)";
    }
    SecretServiceKeychain keychain;
    const std::string service = uniqueService(0);
    // Has to be stored before the lock, so that there is an item to be reported as Locked.
    ASSERT_EQ(keychain.set(service, "anna@example.com", "correct horse"), Status::Success);
    ASSERT_TRUE(testsupport::lockDefaultKeyring());
    // Starts as Success, the one result neither read may give, so a status left unset is noticed.
    Status status = Status::Success;
    EXPECT_EQ(keychain.get(service, "anna@example.com", &status), std::nullopt);
    EXPECT_EQ(status, Status::Locked);
    // Run while the keyring is still locked: absence can be told without reading a secret, and
    // must not be reported as Locked.
    EXPECT_EQ(keychain.get(service, "nobody@example.com", &status), std::nullopt);
    EXPECT_EQ(status, Status::NotFound);
    // Another client of the same keyring reads no secret either.
    std::string out;
    EXPECT_NE(
        testsupport::run(
            {"secret-tool", "lookup", "service", service, "account", "anna@example.com"}, &out),
        0);
    EXPECT_EQ(out, "");
}

TEST(Keychain, SharedIsTheSecretServiceUntilReplaced) {
    // The shared keychain is global to the process, so this test has to put the default back
    // before it ends.
    Keychain& original = Keychain::shared();
    EXPECT_NE(dynamic_cast<SecretServiceKeychain*>(&original), nullptr);

    auto memory = std::make_shared<MemoryKeychain>();
    // The test keeps its own pointer to the store, which lets it check below that a secret set
    // through shared() really arrived there.
    Keychain::setShared(memory);
    EXPECT_EQ(&Keychain::shared(), memory.get());
    EXPECT_EQ(Keychain::shared().set("svc", "acct", "pw"), Status::Success);
    EXPECT_EQ(memory->get("svc", "acct"), "pw");

    // nullptr returns to the default. The check below looks at the type and not the address, so it
    // leaves open whether the same object comes back.
    Keychain::setShared(nullptr);
    EXPECT_NE(dynamic_cast<SecretServiceKeychain*>(&Keychain::shared()), nullptr);
}

}  // namespace
}  // namespace platform
