// The token holder: the keychain is read once, at start; requests read the held set; the
// keychain is written when the set changes and only then.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "SessionFixture.h"
#include "macos/net/MacUUIDLink.h"
#include "macos/net/NetAdapter.h"
#include "macos/net/NetRequest.h"
#include "macos/session/Login.h"
#include "macos/session/TokenHolder.h"
#include "platform/crypto/Crypto.h"

namespace {

// An in-memory keychain that counts what reaches it.
class CountingKeychain : public platform::MemoryKeychain {
  public:
    Status set(std::string_view service, std::string_view account,
               std::string_view secret) override {
        // Counted before the call is passed on, so a call that fails or finds nothing counts as
        // well.
        ++sets;
        return MemoryKeychain::set(service, account, secret);
    }
    std::optional<std::string> get(std::string_view service, std::string_view account,
                                   Status* status = nullptr) override {
        ++gets;
        return MemoryKeychain::get(service, account, status);
    }
    Status remove(std::string_view service, std::string_view account) override {
        ++removes;
        return MemoryKeychain::remove(service, account);
    }
    // Atomic because the holder is used from several threads in the reader test.
    std::atomic<int> sets{0};
    std::atomic<int> gets{0};
    std::atomic<int> removes{0};
};

// All three tokens end in the same n, which lets a test tell from any of them which set it belongs
// to. The uid stays the same, so two sets differ in their tokens alone.
OauthModel tokenSet(const std::string& n) {
    OauthModel oauth;
    oauth.accessToken = "access-" + n;
    oauth.refreshToken = "refresh-" + n;
    oauth.signToken = "sign-" + n;
    oauth.uid = "uid-1";
    return oauth;
}

// A missing item reads as an empty string. The call goes through the virtual get, so on a
// CountingKeychain it raises gets.
std::string stored(platform::Keychain& keychain) {
    return keychain.get(Login::keychainService(), "login_auth_data").value_or("");
}

// Gives each test its own counting keychain, which the process-wide TokenHolder is then made to
// read.
class TokenHolderTest : public SessionFixture {
  protected:
    // The order matters: the counting keychain is installed after the base set-up, so that it is
    // the one in force, and load() follows so that the holder reads from it.
    void SetUp() override {
        SessionFixture::SetUp();
        counting_ = std::make_shared<CountingKeychain>();
        platform::Keychain::setShared(counting_);
        TokenHolder::shared().load();
        MacUUIDLink::setProvider(
            [] { return std::string("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"); });
    }
    // Undoes the set-up in reverse. The holder is cleared while the test's keychain is still the
    // shared one, so the removal goes there.
    void TearDown() override {
        MacUUIDLink::setProvider({});
        TokenHolder::shared().clear();
        SessionFixture::TearDown();
    }
    // Resets the counters and leaves the stored items alone, so that a test can prepare its data
    // first and then count just the calls it is about.
    void resetCounts() {
        counting_->sets = 0;
        counting_->gets = 0;
        counting_->removes = 0;
    }
    // The headers one signed request gets.
    platform::HttpRequest signedRequest() {
        DynamicUrlNetRequest<> r("https://uac.zqcloud.test/api", "v3/device-list",
                                 platform::Json{{"a", 1}});
        // Nothing is sent. The request is put together by hand with the URL that r describes, and
        // adapt() adds the headers.
        platform::HttpRequest http;
        http.url = "https://uac.zqcloud.test/api/v3/device-list";
        http.method = "POST";
        http.body = NetAdapter::bodyText(r.parameter());
        NetAdapter(r).adapt(http);
        return http;
    }
    std::shared_ptr<CountingKeychain> counting_;
};

TEST_F(TokenHolderTest, RequestsAndQueriesReadTheHeldSetNeverTheKeychain) {
    // Writes straight to the keychain, past the holder, so the set becomes known to the holder
    // only through the load() that follows.
    counting_->set(Login::keychainService(), "login_auth_data",
                   platform::dump(encodeArchive(tokenSet("1"))));
    TokenHolder::shared().load();  // the program's start
    Login::doLogin("alice@example.test");
    // Whatever load and doLogin did with the keychain is left out of the counts.
    resetCounts();

    for (int i = 0; i < 20; ++i) {
        const auto http = signedRequest();
        ASSERT_TRUE(http.header("Authorization"));
        EXPECT_EQ(*http.header("Authorization"), "Bearer access-1");
    }
    EXPECT_TRUE(Login::isLogin());
    EXPECT_EQ(Login::userOauth()->signToken, "sign-1");
    // The current uid is handed out as the MD5 hex of the uid in the token set, not as the plain
    // value.
    EXPECT_EQ(Login::curUid(), platform::md5Hex("uid-1"));
    // Twenty signed requests and three queries later, not one read has reached the keychain.
    EXPECT_EQ(counting_->gets, 0);
    EXPECT_EQ(counting_->sets, 0) << "a query writes nothing back";
}

// The steps build on each other: each starts from the set the one before left behind, so they
// can't be reordered. Saving an equal set again writes nothing, while clearing calls remove each
// time, even when nothing is held any more.
TEST_F(TokenHolderTest, TheKeychainIsWrittenWhenTheSetChangesAndOnlyThen) {
    struct Step {
        const char* name;
        std::function<void()> run;
        // Expected counts for this step alone, since the counters are reset before it runs.
        int sets;
        int removes;
        std::optional<std::string> access;  // held afterwards
    };
    const std::vector<Step> steps = {
        {"sign-in", [] { TokenHolder::shared().accept(tokenSet("1")); }, 1, 0, "access-1"},
        {"the same set again", [] { Login::saveOauth(*Login::userOauth()); }, 0, 0, "access-1"},
        {"refresh", [] { TokenHolder::shared().accept(tokenSet("2")); }, 1, 0, "access-2"},
        {"one token changed", [] { TokenHolder::shared().setTokens("access-3", "refresh-2"); }, 1,
         0, "access-3"},
        {"sign-out", [] { Login::doLogout(); }, 0, 1, std::nullopt},
        {"sign-out again", [] { TokenHolder::shared().clear(); }, 0, 1, std::nullopt},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        resetCounts();
        step.run();
        EXPECT_EQ(counting_->sets, step.sets);
        EXPECT_EQ(counting_->removes, step.removes);
        // Checked before the item is looked at. The look itself names MemoryKeychain::get
        // explicitly, which bypasses the counting override.
        EXPECT_EQ(counting_->gets, 0);
        EXPECT_EQ(TokenHolder::shared().accessToken(), step.access);
        // What the keychain holds is what the next start loads.
        const std::string item =
            counting_->MemoryKeychain::get(Login::keychainService(), "login_auth_data")
                .value_or("");
        // While a set is held, the stored item must decode to that same set's access token. After
        // a sign-out the item must be gone.
        if (step.access) {
            const auto json = platform::parse(item);
            ASSERT_TRUE(json);
            OauthModel back;
            ASSERT_TRUE(decodeArchive(*json, back));
            EXPECT_EQ(back.accessToken, step.access);
        } else {
            EXPECT_EQ(item, "");
        }
    }
}

TEST_F(TokenHolderTest, AFailedKeychainWriteIsTriedAgainAtTheNextChange) {
    // A keychain that refuses the first write: the set is held, and the same set handed over
    // again is written, not taken for stored.
    class FailingOnce : public CountingKeychain {
      public:
        Status set(std::string_view service, std::string_view account,
                   std::string_view secret) override {
            // The first call is counted and answered with Locked without storing anything.
            if (++sets == 1) {
                return Status::Locked;
            }
            // Goes to MemoryKeychain directly, because CountingKeychain::set would count the call
            // a second time.
            return MemoryKeychain::set(service, account, secret);
        }
    };
    auto failing = std::make_shared<FailingOnce>();
    platform::Keychain::setShared(failing);
    // Loads from the new keychain, so the holder starts this test with that one and not with
    // counting_.
    TokenHolder::shared().load();
    // replace() passes on the keychain's status, but the new set is in use even though the write
    // failed.
    EXPECT_EQ(TokenHolder::shared().replace(tokenSet("1")), platform::KeychainStatus::Locked);
    EXPECT_EQ(TokenHolder::shared().accessToken(), "access-1");
    EXPECT_EQ(stored(*failing), "");
    // The set equals the held one, which would normally mean no write. It is written here because
    // the earlier attempt did not succeed.
    EXPECT_EQ(TokenHolder::shared().replace(tokenSet("1")), platform::KeychainStatus::Success);
    EXPECT_NE(stored(*failing), "");
}

TEST_F(TokenHolderTest, LoadsAtStartOnlyAndTakesOverAnEarlierReleasesCopy) {
    TokenHolder::shared().accept(tokenSet("1"));
    // Someone else changes the item while the program runs: the held set stays.
    counting_->set(Login::keychainService(), "login_auth_data",
                   platform::dump(encodeArchive(tokenSet("2"))));
    EXPECT_EQ(TokenHolder::shared().accessToken(), "access-1");
    TokenHolder::shared().load();  // the next start
    EXPECT_EQ(TokenHolder::shared().accessToken(), "access-2");

    // An earlier release's copy in the user defaults moves into the keychain at load.
    counting_->remove(Login::keychainService(), "login_auth_data");
    // The keychain item has just been removed, so the copy in the defaults is the one place
    // access-3 can come from.
    defaults_->set("login_auth_data", encodeArchive(tokenSet("3")));
    TokenHolder::shared().load();
    EXPECT_EQ(TokenHolder::shared().accessToken(), "access-3");
    // The copy is moved, not duplicated: gone from the defaults and present in the keychain.
    EXPECT_FALSE(defaults_->object("login_auth_data"));
    EXPECT_NE(stored(*counting_), "");
}

TEST_F(TokenHolderTest, ReadersNeverSeeTokensOfTwoSets) {
    // A set must be held before the readers start, because a reader that finds none counts it as
    // mixed.
    TokenHolder::shared().accept(tokenSet("0"));
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!done) {
                // tokens() hands out the whole set in one call. Asking for the tokens one by one
                // could straddle a change.
                const auto held = TokenHolder::shared().tokens();
                // Cutting off "access-" (7 characters) and "sign-" (5) leaves the set number:
                // access-12 and sign-12 both give 12, whereas access-12 with sign-13 would be a
                // mix of two sets.
                if (!held || held->accessToken->substr(7) != held->signToken->substr(5)) {
                    ++mixed;
                }
            }
        });
    }
    for (int i = 1; i <= 200; ++i) {
        TokenHolder::shared().accept(tokenSet(std::to_string(i)));
    }
    done = true;
    // The readers use the locals of this function by reference, so they are joined before mixed is
    // checked.
    for (auto& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(mixed, 0);
}

}  // namespace
