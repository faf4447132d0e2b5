// The account client against the fake cloud, through the real request road: sign-in (node,
// challenge, sealed password opened by PyNaCl in the fake, token set stored), its failures, and
// every registration, password, device, sharing and group operation, checked by the path and
// the body the fake received.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <regex>
#include <string>

#include "macos/account/BindRecords.h"
#include "macos/account/DeviceRecords.h"
#include "macos/account/DevicesModel.h"
#include "macos/account/ShareRecords.h"
#include "macos/account/UACNetManager.h"
#include "macos/net/AFNetClient.h"
#include "macos/net/BaseNetManager.h"
#include "macos/net/EmailCheckModel.h"
#include "macos/net/MacUUIDLink.h"
#include "macos/net/NetAPI.h"
#include "macos/net/NetManager.h"
#include "macos/session/Login.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/json/Json.h"
#include "testbed/cloud/CloudServer.h"

namespace {

using nlohmann::json;
using platform::Json;

// Upper bound for one wait on the main queue. It is longer than the 30 second client timeout set
// in SetUp, so a single request that times out can still report through its completion before the
// wait gives up.
constexpr auto kWait = std::chrono::seconds(60);
const std::string kDomain = testbed::CloudServer::kServiceDomain;
// Three host names, all answered by the one fake on one port, so the Host header is what tells
// which service address a request used. The account service starts at kFirstHost, a node query
// names kUacHost, and node queries themselves go to kPortalHost.
const std::string kUacHost = "uac." + kDomain;
const std::string kFirstHost = "uac-first." + kDomain;
const std::string kPortalHost = "uac-portal." + kDomain;

// One error-or-nothing outcome of an operation.
struct Outcome {
    // Set by the completion and polled by wait(). It stays false when no completion ran, and then
    // the other fields still hold their defaults.
    bool done = false;
    // Tells only that a record arrived, not what it held. Completions that carry nothing but an
    // error leave it false.
    bool record = false;
    std::optional<ErrorModel> error;
    // Counts completions, so an operation that reports twice shows up as 2 where a plain flag
    // would hide it.
    int calls = 0;
};

// Runs the real client singletons against one fake server shared by the suite. Settings, defaults,
// keychain, tokens and service addresses are process-wide, so SetUp and TearDown must put each of
// them in place and take it away again, or one test's sign-in leaks into the next.
class AccountServiceTest : public ::testing::Test {
  protected:
    // The server lives as long as the suite and is not started again for each test. SetUp resets
    // its state instead, so its port, key and CA file can be read again from the same object.
    static void SetUpTestSuite() { cloud_ = std::make_unique<testbed::CloudServer>(); }
    static void TearDownTestSuite() { cloud_.reset(); }

    void SetUp() override {
        cloud_->reset();
        // The random suffix keeps the defaults file of this test apart from those of other runs
        // that use the same temporary directory at the same time.
        dir_ = std::filesystem::temp_directory_path() /
               ("zq-account-service-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_);
        defaults_ = std::make_shared<platform::UserDefaults>(dir_ / "defaults.json");
        platform::UserDefaults::setStandard(defaults_);
        defaults_->set(kMacUUIDKey, Json("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
        keychain_ = std::make_shared<platform::MemoryKeychain>();
        platform::Keychain::setShared(keychain_);

        // Lets the client reach and accept the fake: its public key is the pinned one, its CA file
        // is an extra trust root, and the service host names are mapped to it. A test that sends
        // to a further host name has to add that name to the resolve list.
        NetClientSettings settings;
        settings.serviceDomain = kDomain;
        settings.pinnedPublicKeys = {cloud_->pinnedKey()};
        settings.extraCaFiles = {cloud_->caFile()};
        settings.resolve = cloud_->resolveEntries(
            {kUacHost, "uac-acc." + kDomain, kFirstHost, kPortalHost, "sdc-portal." + kDomain});
        settings.timeout = std::chrono::seconds(30);
        // The settings go in before the shared manager is dropped, so a manager left from an
        // earlier test, made under other settings, is not carried into this one.
        NetClientSettings::setCurrent(settings);
        NetManager::setShared(nullptr);

        NetAPI& api = NetAPI::shared();
        api.setHaveLoadAppStartUpRequestSuccess(true);
        // Deliberately not the address that nodeUrl() gives. A sign-in that reaches kUacHost
        // therefore shows that the client followed the node reply and did not just keep its
        // starting address.
        api.setUacUrl(cloud_->url(kFirstHost) + "/api");
        api.setUacPortalUrl(cloud_->url(kPortalHost) + "/api");
        // The manager is a singleton that outlives the test, and tokens it still held would go out
        // with the next request. The call comes after the defaults and the keychain were swapped,
        // so whatever it stores or clears belongs to this test.
        UACNetManager::sharedInstance().dropTokens();
    }

    void TearDown() override {
        // The predicate is never true, so this just serves the main queue for a millisecond. Work
        // still queued by the test gets to run while the managers, defaults and keychain it may
        // use are still installed.
        platform::dispatch::runUntil([] { return false; }, std::chrono::milliseconds(1));
        NetManager::setShared(nullptr);
        NetClientSettings::setCurrent(std::nullopt);
        // Dropped before the defaults and the keychain are taken away below. Reversing the order
        // would let the token clean-up run without the stores this test installed.
        UACNetManager::sharedInstance().dropTokens();
        platform::UserDefaults::setStandard(nullptr);
        platform::Keychain::setShared(nullptr);
        std::filesystem::remove_all(dir_);
    }

    static UACNetManager& uac() { return UACNetManager::sharedInstance(); }

    // The address tests give to the fake as the node to hand out. Tests that skip the node query
    // put it straight into NetAPI.
    std::string nodeUrl() const { return cloud_->url(kUacHost) + "/api"; }

    void addAccount(const std::string& name, const std::string& password) {
        cloud_->control("add-account", {{"username", name}, {"password", password}});
    }

    // Runs the main queue until the outcome is in, then a little longer to catch a second call.
    static void wait(const Outcome& outcome) {
        // ASSERT_TRUE leaves only this function, not the calling test. After a timeout the caller
        // goes on with an untouched outcome, so its own checks on error, record and calls still
        // run against the defaults.
        ASSERT_TRUE(platform::dispatch::runUntil([&] { return outcome.done; }, kWait));
        platform::dispatch::runUntil([] { return false; }, std::chrono::milliseconds(50));
    }

    // Adapts an Outcome to the completion type of operations that report only an error. The
    // outcome is captured by reference, so it must stay alive until the last completion has run.
    static UACNetManager::ErrorCompletion into(Outcome& outcome) {
        return [&outcome](std::optional<ErrorModel> error) {
            outcome.error = std::move(error);
            outcome.done = true;
            ++outcome.calls;
        };
    }

    // The record type cannot be deduced from the Outcome argument, so callers name it, as in
    // intoRecord<DevicesModel>(list). The record itself is dropped and only its presence is kept.
    // The outcome is held by reference here too.
    template <class R>
    static UACNetManager::Completion<R> intoRecord(Outcome& outcome) {
        return [&outcome](std::optional<R> record, std::optional<ErrorModel> error) {
            outcome.record = record.has_value();
            outcome.error = std::move(error);
            outcome.done = true;
            ++outcome.calls;
        };
    }

    // The node query as the login window makes it, then sign-in on the node it names.
    Outcome signIn(const std::string& name, const std::string& password, const std::string& type) {
        Outcome node;
        uac().accountNode(
            name, "GB", "en_GB", type, std::nullopt,
            [&node](std::optional<AccessNodeModel> record, std::optional<ErrorModel> error) {
                // The move has to happen before login() is called below, because login() sends to
                // the address NetAPI holds at that time. Without it the challenge and the sign-in
                // would go to kFirstHost, whatever node the fake had named.
                if (record && record->uacNodeUrl) {
                    NetAPI::shared().setUacUrl(*record->uacNodeUrl);
                }
                node.record = record.has_value();
                node.error = std::move(error);
                node.done = true;
            });
        wait(node);
        // These are EXPECT checks because the fatal ASSERT macros work only in functions that
        // return void. A failed node query is reported here and the sign-in is still tried. The
        // caller must have used set-node first, or there is no record to find.
        EXPECT_TRUE(node.record);
        EXPECT_FALSE(node.error);
        Outcome login;
        uac().login(name, password, into(login));
        wait(login);
        return login;
    }

    // Returns the JSON body of the newest request to the path, given without its "/api/" prefix.
    // If the path was never asked, the result is a null value, so looking up a member in the
    // returned temporary gives null and the comparison fails.
    static json lastBody(const std::string& path) {
        const json requests = cloud_->requests("/api/" + path);
        return requests.empty() ? json() : requests.back().value("json", json());
    }

    // Header names are case-insensitive in HTTP, so the received name is lowered before the
    // comparison, and the wanted name must be passed in lower case: "x-agent-token" finds
    // "X-Agent-Token". The first match wins, and a missing header gives an empty string.
    static std::string header(const json& request, const std::string& name) {
        for (const auto& pair : request.at("headers")) {
            std::string key = pair[0];
            std::transform(key.begin(), key.end(), key.begin(), ::tolower);
            if (key == name) {
                return pair[1];
            }
        }
        return {};
    }

    static std::unique_ptr<testbed::CloudServer> cloud_;
    std::filesystem::path dir_;
    std::shared_ptr<platform::UserDefaults> defaults_;
    std::shared_ptr<platform::MemoryKeychain> keychain_;
};

std::unique_ptr<testbed::CloudServer> AccountServiceTest::cloud_;

TEST_F(AccountServiceTest, SignInByEmailAndByPhoneStoresTheTokenSet) {
    // The type is passed along as given, not worked out from the name. The phone name keeps its
    // leading "00" and calling code, and the checks below expect exactly that text in the node
    // query, the challenge and the sign-in.
    struct Case {
        const char* name;
        const char* username;
        const char* type;
    } cases[] = {
        {"e-mail", "ann@example.test", "email"},
        {"phone with calling code", "004412345678", "phone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts signed out, before a fake that knows nobody.
        Login::doLogout();
        cloud_->reset();
        // Has to follow the reset, which clears what earlier cases set up in the fake, the node
        // address included.
        cloud_->control("set-node", {{"url", nodeUrl()}});
        // The previous case left the account service on kUacHost. Putting it back to the first
        // host makes each case prove the move anew.
        NetAPI::shared().setUacUrl(cloud_->url(kFirstHost) + "/api");
        // The password holds a non-ASCII letter, which takes more than one byte in UTF-8. Finding
        // it whole in the opened text below shows that its bytes are sealed without loss or
        // conversion.
        addAccount(c.username, "s3cret-ü");

        const Outcome login = signIn(c.username, "s3cret-ü", c.type);
        EXPECT_FALSE(login.error) << (login.error ? *login.error->eMessage : "");
        EXPECT_EQ(login.calls, 1);

        // The node query went to the account portal with the name and type unchanged.
        const json node = lastBody("v1/account-node-query");
        EXPECT_EQ(node["data"]["username"], c.username);
        EXPECT_EQ(node["data"]["accountType"], c.type);
        // signIn() passes no map for the extra values, and the member is then left out altogether.
        // An empty map behaves differently and is sent as an empty object.
        EXPECT_FALSE(node["data"].contains("ext"));
        EXPECT_EQ(header(cloud_->requests("/api/v1/account-node-query").back(), "host"),
                  kPortalHost + ":" + std::to_string(cloud_->port()));

        // Challenge "signin", then the sign-in, both on the node the query named.
        const json challenge = cloud_->requests("/api/v3/outer-challenge");
        // One challenge and one sign-in are the whole exchange. ASSERT is needed here because the
        // next lines index the first entry of the list.
        ASSERT_EQ(challenge.size(), 1u);
        EXPECT_EQ(challenge[0]["json"]["data"]["action"], "signin");
        EXPECT_EQ(challenge[0]["json"]["data"]["username"], c.username);
        const json signin = cloud_->requests("/api/v1/signin");
        ASSERT_EQ(signin.size(), 1u);
        EXPECT_EQ(header(signin[0], "host"), kUacHost + ":" + std::to_string(cloud_->port()));
        EXPECT_EQ(header(signin[0], "x-agent-token"), MacUUIDLink::uuidForDevice());
        const json data = signin[0]["json"]["data"];
        EXPECT_EQ(data["username"], c.username);
        EXPECT_EQ(data["grantType"], "password");
        EXPECT_EQ(data["osName"], "osx");
        EXPECT_EQ(data["nonce"].get<std::string>().size(), 32u);
        // This alone shows only that the clear text was not sent. That the sealed text is also the
        // right one follows from what the fake opened, checked next.
        EXPECT_NE(data["password"], "s3cret-ü");

        // The fake opened the sealed password with PyNaCl and found the account's password.
        const json opened = cloud_->control("opened");
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0]["path"], "v1/signin");
        EXPECT_EQ(opened[0]["text"], "s3cret-ü");

        // The token set is held and stored.
        const auto stored = Login::userOauth();
        ASSERT_TRUE(stored);
        ASSERT_TRUE(stored->accessToken);
        EXPECT_EQ(stored->accessToken->substr(0, 3), "at-");
        EXPECT_EQ(uac().accessToken(), *stored->accessToken);
        // A stored set without a refresh token is compared as "?", which makes the check fail with
        // readable values. Dereferencing an empty optional there would be undefined.
        EXPECT_EQ(uac().refreshToken(), stored->refreshToken.value_or("?"));
        EXPECT_TRUE(stored->accessExpiresTmp);

        // The next request carries the new access token.
        Outcome list;
        // The device list serves as an ordinary request after sign-in. It needs no arguments, so
        // its "data" must be an empty object, and its authorization header must hold the very
        // token that Login stored.
        uac().fetchDeviceList(intoRecord<DevicesModel>(list));
        wait(list);
        EXPECT_FALSE(list.error);
        EXPECT_TRUE(list.record);
        const json sent = cloud_->requests("/api/v3/device-list");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(header(sent[0], "authorization"), "Bearer " + *stored->accessToken);
        EXPECT_EQ(sent[0]["json"]["data"], json::object());

        // Local sign-out leaves no token in memory for the next request to carry.
        Login::doLogout();
        // The test calls only Login here, yet the manager's own copies must be gone as well. If
        // sign-out cleared just the stored set, requests would go on carrying the old token.
        EXPECT_EQ(uac().accessToken(), "");
        EXPECT_EQ(uac().refreshToken(), "");
    }
}

// Signs in twice with the same name and password. Since the inputs are equal, any difference in
// the sealed text must come from values made fresh for each attempt. The node query goes to the
// portal, so it works the second time too, when the service has already moved.
TEST_F(AccountServiceTest, TwoSignInsSendDifferentNoncesAndSealedTexts) {
    cloud_->control("set-node", {{"url", nodeUrl()}});
    addAccount("bob@example.test", "same-password");
    EXPECT_FALSE(signIn("bob@example.test", "same-password", "email").error);
    EXPECT_FALSE(signIn("bob@example.test", "same-password", "email").error);
    const json signins = cloud_->requests("/api/v1/signin");
    ASSERT_EQ(signins.size(), 2u);
    EXPECT_NE(signins[0]["json"]["data"]["nonce"], signins[1]["json"]["data"]["nonce"]);
    EXPECT_NE(signins[0]["json"]["data"]["password"], signins[1]["json"]["data"]["password"]);
}

// The one sign-in operation the login window calls: node, account service moved there, node
// saved, sign-in, account recorded; a failed node query deletes the saved node and sends nothing
// more; no node is no sign-in and no error.
TEST_F(AccountServiceTest, SignInFindsTheNodeSavesItAndRecordsTheAccount) {
    struct Result {
        bool done = false;
        bool signedIn = false;
        std::optional<ErrorModel> error;
    };
    // Runs one complete sign-in and returns a copy of its result. The completion shares ownership
    // of the result, so it may still write to it after the wait has given up and this lambda has
    // returned.
    auto run = [](const std::string& name, const std::string& password) {
        auto result = std::make_shared<Result>();
        uac().signIn(name, password, "GB", "2",
                     [result](bool signedIn, std::optional<ErrorModel> error) {
                         result->done = true;
                         result->signedIn = signedIn;
                         result->error = std::move(error);
                     });
        EXPECT_TRUE(platform::dispatch::runUntil([&] { return result->done; }, kWait));
        return *result;
    };

    cloud_->control("set-node", {{"url", nodeUrl()}});
    addAccount("dora@example.test", "pw-dora");
    // Starts from an address that is neither the first host nor the node, on the node's own host
    // but with another path. The equality with nodeUrl() below can then hold only if the whole
    // address was replaced.
    NetAPI::shared().setUacUrl(cloud_->url(kUacHost) + "/elsewhere");
    const Result ok = run("dora@example.test", "pw-dora");
    EXPECT_TRUE(ok.signedIn);
    EXPECT_FALSE(ok.error);
    EXPECT_EQ(NetAPI::shared().uacUrl(), nodeUrl());
    // The node is saved under the user name. The second part of this test relies on this entry
    // being there, since it checks that a failed query removes it.
    const auto saved = Login::getUacNode("dora@example.test");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->uacNodeUrl, nodeUrl());
    EXPECT_EQ(Login::curUsername(), "dora@example.test");
    EXPECT_EQ(Login::curPassword(), "pw-dora");
    EXPECT_TRUE(Login::isLogin());
    EXPECT_EQ(cloud_->requests("/api/v1/signin").size(), 1u);

    // A scripted reply takes the place of the fake's own answer for this path. Its code, 1500,
    // must come back unchanged as eCode, which shows that the caller sees the error of the node
    // query itself.
    cloud_->script("/api/v1/account-node-query",
                   {{"json", {{"code", 1500}, {"message", "Node service unavailable"}}}});
    const Result failed = run("dora@example.test", "pw-dora");
    EXPECT_FALSE(failed.signedIn);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->eCode, 1500);
    EXPECT_FALSE(Login::getUacNode("dora@example.test"));
    // The count is still the 1 left by the successful run above. A sign-in sent after the failed
    // query would make it 2.
    EXPECT_EQ(cloud_->requests("/api/v1/signin").size(), 1u) << "no sign-in after a failed query";
}

TEST_F(AccountServiceTest, WrongPasswordGivesTheServiceTextAndChangesNoToken) {
    cloud_->control("set-node", {{"url", nodeUrl()}});
    addAccount("carol@example.test", "right");
    // Known tokens are put in first, so "unchanged" can be told apart from "empty". The checks
    // below read them both from the manager and from Login, because setTokens() is expected to
    // show in the two places.
    uac().setTokens("old-access", "old-refresh");
    const Outcome login = signIn("carol@example.test", "wrong", "email");
    ASSERT_TRUE(login.error);
    EXPECT_EQ(login.error->eCode, 1002);
    EXPECT_EQ(login.error->eMessage, "The account or password is incorrect (1002)");
    EXPECT_EQ(login.calls, 1);
    EXPECT_EQ(uac().accessToken(), "old-access");
    EXPECT_EQ(uac().refreshToken(), "old-refresh");
    // One set: the held one is the set the failed sign-in found.
    ASSERT_TRUE(Login::userOauth());
    EXPECT_EQ(Login::userOauth()->accessToken, "old-access");
    // The wrong password was sealed and sent like a right one, and the fake could open it. The
    // refusal is thus the service's verdict on the password and not a failure to seal it.
    EXPECT_EQ(cloud_->control("opened")[0]["text"], "wrong");
}

TEST_F(AccountServiceTest, ServerWithAnUnpinnedKeyIsRefused) {
    // Same host name as the node, but served with a key that is not among the pinned ones from
    // SetUp. login() is called directly, because the node query would have gone to the portal on
    // the pinned server.
    NetAPI::shared().setUacUrl(cloud_->unpinnedUrl(kUacHost) + "/api");
    addAccount("dave@example.test", "pw");
    Outcome login;
    uac().login("dave@example.test", "pw", into(login));
    wait(login);
    ASSERT_TRUE(login.error);
    // The fake received no request at all, so this code cannot have come from a reply. It is the
    // client's own report of a connection that failed.
    EXPECT_EQ(login.error->eCode, -999);
    EXPECT_EQ(login.calls, 1);
    // Nothing got through the refused handshakes: no challenge, no password.
    EXPECT_TRUE(cloud_->requests().empty());
    EXPECT_FALSE(Login::userOauth());
    EXPECT_EQ(uac().accessToken(), "");
}

TEST_F(AccountServiceTest, FailedChallengeCompletesOnceAndSendsNoSignIn) {
    cloud_->script("/api/v3/outer-challenge",
                   {{"json", {{"code", 1015}, {"message", "No such account"}}}});
    Outcome login;
    // No account is added, as the scripted challenge decides the outcome. login() makes two
    // requests in a row, and a failure of the first must end the operation with that reply's code
    // and without a second completion.
    uac().login("erin@example.test", "pw", into(login));
    wait(login);
    ASSERT_TRUE(login.error);
    EXPECT_EQ(login.error->eCode, 1015);
    EXPECT_EQ(login.calls, 1);
    EXPECT_TRUE(cloud_->requests("/api/v1/signin").empty());
}

TEST_F(AccountServiceTest, ChallengeWithoutKeysStillSignsInWithAnEmptyPassword) {
    // The reply is a success, but its result holds a single member, so the client lacks what it
    // needs for sealing. The sign-in still goes out, with an empty password and a full 32
    // character nonce, and the fake refuses it with 1002. changePassword() differs: it stops
    // before sending when the keys are missing.
    cloud_->script("/api/v3/outer-challenge",
                   {{"json", {{"status", "ok"}, {"result", {{"clientPubKey", "AAAA"}}}}}});
    addAccount("fay@example.test", "pw");
    Outcome login;
    uac().login("fay@example.test", "pw", into(login));
    wait(login);
    ASSERT_TRUE(login.error);
    EXPECT_EQ(login.error->eCode, 1002);
    const json data = lastBody("v1/signin")["data"];
    EXPECT_EQ(data["password"], "");
    EXPECT_EQ(data["nonce"].get<std::string>().size(), 32u);
}

TEST_F(AccountServiceTest, SuccessWithoutATokenSetIsAFailure) {
    // Three replies that say "ok" but bring no usable set: no result at all, an empty result, and
    // an access token without a refresh token. No account is needed because the sign-in reply is
    // scripted.
    for (const json& result : {json(nullptr), json::object(), json{{"accessToken", "only"}}}) {
        SCOPED_TRACE(result.dump());
        cloud_->reset();
        json reply = {{"status", "ok"}};
        // The null entry stands for a reply without any "result" member. Writing it into the reply
        // would test a null member, which is a different case.
        if (!result.is_null()) {
            reply["result"] = result;
        }
        cloud_->script("/api/v1/signin", {{"json", reply}});
        Outcome login;
        uac().login("gus@example.test", "pw", into(login));
        wait(login);
        EXPECT_TRUE(login.error);
        EXPECT_EQ(login.calls, 1);
        EXPECT_FALSE(Login::userOauth());
        // Matters most for the third reply: its access token "only" must not be kept on its own,
        // in the manager or in the stored set.
        EXPECT_EQ(uac().accessToken(), "");
    }
}

TEST_F(AccountServiceTest, NodeReplyWithoutAnAddressIsAnError) {
    Outcome node;
    // This test gives the fake no node after the reset, so its reply names no address. The client
    // must turn that successful reply into an error and hand over no record.
    uac().accountNode("hal@example.test", "GB", "en_GB", "email", UACNetManager::TextMap{},
                      intoRecord<AccessNodeModel>(node));
    wait(node);
    EXPECT_FALSE(node.record);
    ASSERT_TRUE(node.error);
    EXPECT_EQ(node.calls, 1);
    // An empty map still goes, as an empty object.
    EXPECT_EQ(lastBody("v1/account-node-query")["data"]["ext"], json::object());
}

TEST_F(AccountServiceTest, RefreshReplacesAndStoresTheTokens) {
    cloud_->control("set-node", {{"url", nodeUrl()}});
    addAccount("ivy@example.test", "pw");
    ASSERT_FALSE(signIn("ivy@example.test", "pw", "email").error);
    // Read before the refresh, because the request must carry the old pair while the manager holds
    // the new one as soon as the operation completes.
    const std::string oldRefresh = uac().refreshToken();
    const std::string oldAccess = uac().accessToken();
    Outcome refresh;
    uac().refreshAccessToken(into(refresh));
    wait(refresh);
    EXPECT_FALSE(refresh.error);
    const json data = lastBody("v1/refresh-token")["data"];
    EXPECT_EQ(data["refreshToken"], oldRefresh);
    EXPECT_EQ(data["accessToken"], oldAccess);
    EXPECT_EQ(data["modelName"], "mac");
    EXPECT_NE(uac().accessToken(), oldAccess);
    // Compares the stored set with the manager's copy. If only one of them were replaced, a later
    // start from the stored set would use a refresh token that is out of date.
    EXPECT_EQ(Login::userOauth()->refreshToken, uac().refreshToken());
}

TEST_F(AccountServiceTest, PasswordChangeSealsBothPasswordsWithOneNonce) {
    addAccount("jo@example.test", "old-password");
    // No sign-in is needed here, only the service address. The fake knows the account from the
    // line above, and the change is allowed on the strength of the old password.
    NetAPI::shared().setUacUrl(nodeUrl());
    Outcome change;
    uac().changePassword("jo@example.test", "old-password", "new-pässword", into(change));
    wait(change);
    EXPECT_FALSE(change.error) << (change.error ? *change.error->eMessage : "");

    const json challenge = lastBody("v3/inner-challenge")["data"];
    EXPECT_EQ(challenge["username"], "jo@example.test");
    EXPECT_EQ(challenge["action"], "changepassword");
    const json data = lastBody("v3/change-password")["data"];
    // The account is named in the challenge and left out of the change itself. A name added to
    // this body would break the check.
    EXPECT_FALSE(data.contains("username"));
    EXPECT_NE(data["password"], data["newPassword"]);
    // Two texts were opened for one request, the old password first and the new one second. The
    // body has a single "nonce" member, so both must have been sealed with it.
    const json opened = cloud_->control("opened");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0]["member"], "password");
    EXPECT_EQ(opened[0]["text"], "old-password");
    EXPECT_EQ(opened[1]["member"], "newPassword");
    EXPECT_EQ(opened[1]["text"], "new-pässword");
    // Reads the account back from the fake, which shows that the new password took effect there
    // and arrived with its non-ASCII letter intact.
    EXPECT_EQ(cloud_->control("account-record", {{"username", "jo@example.test"}})["password"],
              "new-pässword");
}

TEST_F(AccountServiceTest, PasswordChangeWithoutKeysSendsNoPassword) {
    NetAPI::shared().setUacUrl(nodeUrl());
    // The challenge succeeds with an empty result. The operation must then end with one error and
    // send nothing to change-password, so neither password leaves the client in any form.
    cloud_->script("/api/v3/inner-challenge",
                   {{"json", {{"status", "ok"}, {"result", json::object()}}}});
    Outcome change;
    uac().changePassword("kim@example.test", "a", "b", into(change));
    wait(change);
    EXPECT_TRUE(change.error);
    EXPECT_EQ(change.calls, 1);
    EXPECT_TRUE(cloud_->requests("/api/v3/change-password").empty());
}

TEST_F(AccountServiceTest, EmailBindingStoresOnlyWholeTokenSetsButAlwaysFollowsTheNode) {
    NetAPI::shared().setUacUrl(nodeUrl());
    // This host is not in the resolve list from SetUp. That is enough here, because the test only
    // reads the address the client moved to and sends nothing to it.
    const std::string movedTo = cloud_->url("uac-moved." + kDomain) + "/api";
    AccessNodeModel stored;
    stored.uacNodeUrl = nodeUrl();
    // Crosses the two operations with a partial and a whole token set. The result always names a
    // new node, so the cases show that following the node does not depend on whether the tokens
    // are stored.
    struct Case {
        const char* name;
        bool request;  // emailBindRequest, else emailBindVerify
        json result;
        bool tokensStored;
    } cases[] = {
        {"request, access token only",
         true,
         {{"accessToken", "a1"}, {"ident", {{"uacNodeUrl", movedTo}}}},
         false},
        {"verify, access token only",
         false,
         {{"accessToken", "a2"}, {"ident", {{"uacNodeUrl", movedTo}}}},
         false},
        {"request, both tokens",
         true,
         {{"accessToken", "a3"}, {"refreshToken", "r3"}, {"ident", {{"uacNodeUrl", movedTo}}}},
         true},
        {"verify, both tokens",
         false,
         {{"accessToken", "a4"}, {"refreshToken", "r4"}, {"ident", {{"uacNodeUrl", movedTo}}}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cloud_->reset();
        // The previous case ended on movedTo. Without this line the next one would send its
        // request there, and the check for the move would pass without any move.
        NetAPI::shared().setUacUrl(nodeUrl());
        // Known tokens and a saved node under both names are the starting state of each case. What
        // is kept and what is removed can then be seen from either operation.
        uac().setTokens("keep-access", "keep-refresh");
        Login::saveUacNode("004499887766", stored);
        Login::saveUacNode("mover@example.test", stored);
        const std::string path = c.request ? "/api/v3/email-bind-req" : "/api/v3/email-bind-verify";
        cloud_->script(path, {{"json", {{"status", "ok"}, {"result", c.result}}}});
        Outcome outcome;
        if (c.request) {
            uac().emailBindRequest("004499887766", "mover@example.test", "phone", "", "1", "0",
                                   std::nullopt, intoRecord<OauthModel>(outcome));
        } else {
            uac().emailBindVerify("mover@example.test", "123456", intoRecord<OauthModel>(outcome));
        }
        wait(outcome);
        EXPECT_FALSE(outcome.error);
        EXPECT_TRUE(outcome.record);
        // With only "a1" in the reply, both tokens keep their old values. With "a3" and "r3", both
        // are replaced. A new access token must never end up beside the old refresh token.
        if (c.tokensStored) {
            EXPECT_EQ(uac().accessToken(), c.result["accessToken"]);
            EXPECT_EQ(Login::userOauth()->refreshToken, c.result["refreshToken"]);
        } else {
            EXPECT_EQ(uac().accessToken(), "keep-access");
            EXPECT_EQ(uac().refreshToken(), "keep-refresh");
        }
        // The stored node of the account's key is gone, the other stays, and the account
        // service moved.
        EXPECT_EQ(NetAPI::shared().uacUrl(), movedTo);
        // Each operation removes the node saved under the name it works with: the request under
        // the phone number it got as user name, the verification under the e-mail address. The
        // swapped check on the next line catches a version that clears both.
        EXPECT_FALSE(Login::getUacNode(c.request ? "004499887766" : "mover@example.test"));
        EXPECT_TRUE(Login::getUacNode(c.request ? "mover@example.test" : "004499887766"));
        Login::delUacNode("004499887766");
        Login::delUacNode("mover@example.test");
    }
}

// ---- one table over every operation ----------------------------------------------------------

struct OperationCase {
    // Path without the "/api/" prefix, also used as the trace text. It need not be unique: two
    // rows share v3/email-bind-req and two share v3/req-bind.
    const char* path;
    // Calls the operation; the completion reports (error, record arrived).
    std::function<void(UACNetManager&, std::function<void(std::optional<ErrorModel>, bool)>)> call;
    // The "data" the fake must have received; sealed texts and nonces appear as "<sealed>" and
    // "<nonce>".
    std::function<json()> data;
    // True when the completion must bring a record, or a list with at least one entry. Operations
    // that report only an error leave it false.
    bool record = false;
    // The challenge asked first: path and action, or none.
    const char* challengePath = nullptr;
    const char* challengeAction = nullptr;
    // The user name expected in the challenge. The three challenge fields are set together, and a
    // null path skips their check.
    const char* challengeName = nullptr;
    // Passwords the fake must have opened, in order.
    std::vector<std::string> opened = {};
};

using Done = std::function<void(std::optional<ErrorModel>, bool)>;

// Fits operations without a record to the common (error, record arrived) form. It always passes
// false, which matches the default of OperationCase::record.
UACNetManager::ErrorCompletion errorOnly(Done done) {
    return [done](std::optional<ErrorModel> error) { done(std::move(error), false); };
}

template <class R>
UACNetManager::Completion<R> withRecord(Done done) {
    return [done](std::optional<R> record, std::optional<ErrorModel> error) {
        done(std::move(error), record.has_value());
    };
}

// An empty list counts as "no record". A list row therefore passes only if the fake sent entries
// and the client parsed at least one.
template <class R>
UACNetManager::ListCompletion<R> withList(Done done) {
    return [done](std::optional<std::vector<R>> list, std::optional<ErrorModel> error) {
        done(std::move(error), list && !list->empty());
    };
}

// Replaces the sealed passwords and nonces of a received body by markers, checking their form.
void markSealed(json& data) {
    // The sealed texts change with every run, so a whole body can be compared only after they are
    // replaced. An empty password is left as it is and then fails against "<sealed>", so a
    // password that was never sealed is not hidden.
    for (const char* key : {"password", "newPassword"}) {
        if (data.contains(key) && data[key].is_string() && !data[key].get<std::string>().empty()) {
            data[key] = "<sealed>";
        }
    }
    // Only a nonce of exactly 32 characters is replaced. One of any other length stays in the body
    // and makes the comparison fail.
    if (data.contains("nonce") && data["nonce"].is_string() &&
        data["nonce"].get<std::string>().size() == 32) {
        data["nonce"] = "<nonce>";
    }
    // An e-mail binding that sets a password puts the sealed text and its nonce one level down in
    // "pwdParam", so the same replacement is applied there.
    if (data.contains("pwdParam") && data["pwdParam"].is_object()) {
        markSealed(data["pwdParam"]);
    }
}

TEST_F(AccountServiceTest, EveryOperationSendsItsPathAndBody) {
    const BaseNetManager base;
    const std::string agentName = base.agentName();
    const std::string agentToken = base.agentToken();
    NetAPI::shared().setUacUrl(nodeUrl());
    // The first account goes through the chain old-pass, mid-pass, Reset#Pw1, SmsReset#Pw2 as the
    // rows run. The second exists only to be deleted, so the deletion cannot disturb that chain.
    addAccount("table@example.test", "old-pass");
    addAccount("gone@example.test", "gone-pass");
    uac().setTokens("table-access", "table-refresh");
    const std::string identType = Login::curIdentType();

    // Adds the two members that identify the client to a body. Rows that do not use it thereby
    // state that their operation sends neither, since whole bodies are compared.
    auto agent = [&](json j) {
        j["agentName"] = agentName;
        j["agentToken"] = agentToken;
        return j;
    };
    GroupsModel group;
    group.groupid = "g1";
    group.name = "Front";
    group.dids =
        std::vector<GroupDidModel>{GroupDidModel{{}, "1", "DEV1"}, GroupDidModel{{}, "2", "DEV2"}};

    // The rows run in this order against one fake and one set of tokens, without a reset in
    // between. The password rows depend on it: change-password needs the account still to have
    // "old-pass", so a row that changes that password must not be put before it.
    const std::vector<OperationCase> cases = {
        // registration, passwords, verification
        {"v1/fast-signin",
         [](UACNetManager& u, Done d) {
             u.fastSignin("appleid", "ally-tok", "GB", "en_GB", withRecord<OauthModel>(d));
         },
         [&] {
             return agent({{"allyName", "appleid"},
                           {"allyToken", "ally-tok"},
                           {"modelName", "mac"},
                           {"crCode", "GB"},
                           {"ctCode", "en_GB"}});
         },
         true},
        {"v2/signup",
         [](UACNetManager& u, Done d) {
             u.regist("new@example.test", "new-pass", "GB", "en_GB", errorOnly(d));
         },
         [&] {
             return agent({{"username", "new@example.test"},
                           {"password", "<sealed>"},
                           {"nonce", "<nonce>"},
                           {"vendor", "OVN"},
                           {"origin", "mac_device"},
                           {"crCode", "GB"},
                           {"ctCode", "en_GB"}});
         },
         false,
         "v3/outer-challenge",
         "signup",
         "new@example.test",
         {"new-pass"}},
        {"v2/sms-signup",
         [](UACNetManager& u, Done d) {
             u.smsSignup("sms@example.test", "sms-pass", "123456", "GB", "en_GB", errorOnly(d));
         },
         [&] {
             // The vendor travels as "appVendorCode" here and as "vendor" in the plain sign-up.
             // The two bodies are not interchangeable.
             return agent({{"appVendorCode", "OVN"},
                           {"origin", "mac_device"},
                           {"username", "sms@example.test"},
                           {"password", "<sealed>"},
                           {"nonce", "<nonce>"},
                           {"verifyCode", "123456"},
                           {"crCode", "GB"},
                           {"ctCode", "en_GB"}});
         },
         false,
         "v3/outer-challenge",
         "signup",
         "sms@example.test",
         {"sms-pass"}},
        {"v2/signup-check",
         [](UACNetManager& u, Done d) { u.signupCheck(" spaced@example.test ", errorOnly(d)); },
         [] {
             // The surrounding spaces are kept. The client must send the name as it was given and
             // leave any trimming to others.
             return json{{"username", " spaced@example.test "}};
         }},
        {"v2/verifycode",
         [](UACNetManager& u, Done d) {
             u.verifyCode("table@example.test", "signup", errorOnly(d));
         },
         [] {
             return json{{"username", "table@example.test"}, {"action", "signup"}};
         }},
        {"v2/account-active",
         [](UACNetManager& u, Done d) {
             u.accountActive("table@example.test", "654321", errorOnly(d));
         },
         [] {
             return json{{"username", "table@example.test"}, {"verifyCode", "654321"}};
         }},
        {"v3/change-password",
         [](UACNetManager& u, Done d) {
             u.changePassword("table@example.test", "old-pass", "mid-pass", errorOnly(d));
         },
         [&] {
             return agent({{"password", "<sealed>"},
                           {"nonce", "<nonce>"},
                           {"osName", "osx"},
                           {"modelName", "mac"},
                           {"newPassword", "<sealed>"},
                           {"refreshToken", "<refresh>"}});
         },
         false,
         "v3/inner-challenge",
         "changepassword",
         "table@example.test",
         {"old-pass", "mid-pass"}},
        {"v2/reset-password",
         [](UACNetManager& u, Done d) {
             // Takes no old password: the reset rests on an outer challenge, while the change
             // above used an inner one with both passwords.
             u.resetPassword("table@example.test", "Reset#Pw1", errorOnly(d));
         },
         [&] {
             return agent({{"password", "<sealed>"},
                           {"nonce", "<nonce>"},
                           {"username", "table@example.test"},
                           {"vendor", "OVN"},
                           {"origin", "mac_device"}});
         },
         false,
         "v3/outer-challenge",
         "resetpassword",
         "table@example.test",
         {"Reset#Pw1"}},
        {"v2/sms-reset-password",
         [](UACNetManager& u, Done d) {
             // The last row that changes this account's password, so its value is the one expected
             // in the fake at the end of the test.
             u.smsResetPassword("table@example.test", "SmsReset#Pw2", "111222", errorOnly(d));
         },
         [&] {
             return agent({{"password", "<sealed>"},
                           {"nonce", "<nonce>"},
                           {"username", "table@example.test"},
                           {"vendor", "OVN"},
                           {"origin", "mac_device"},
                           {"appVendorCode", "OVN"},
                           {"verifyCode", "111222"}});
         },
         false,
         "v3/outer-challenge",
         "resetpassword",
         "table@example.test",
         {"SmsReset#Pw2"}},
        {"v3/email-bind-check",
         [](UACNetManager& u, Done d) {
             u.emailCheck("bind@example.test", withRecord<EmailCheckModel>(d));
         },
         [] {
             return json{{"email", "bind@example.test"}};
         },
         true},
        {"v3/email-bind-req",
         [](UACNetManager& u, Done d) {
             u.emailBindRequest("004412345678", "bind@example.test", "phone", "ally-1", "1", "0",
                                std::nullopt, withRecord<OauthModel>(d));
         },
         [&] {
             // needPwd is "0" and no password is given, so "pwdParam" is absent. The challenge is
             // asked all the same, and the row lists no opened password.
             return agent({{"email", "bind@example.test"},
                           {"modelName", "mac"},
                           {"identType", "phone"},
                           {"allyCode", "ally-1"},
                           {"needVerify", "1"},
                           {"needPwd", "0"}});
         },
         true, "v3/inner-challenge", "emailbind", "004412345678"},
        {"v3/email-bind-req",
         [](UACNetManager& u, Done d) {
             u.emailBindRequest("004412345678", "bind@example.test", "phone", "ally-1", "1", "1",
                                "bind-pass", withRecord<OauthModel>(d));
         },
         [&] {
             return agent({{"email", "bind@example.test"},
                           {"modelName", "mac"},
                           {"identType", "phone"},
                           {"allyCode", "ally-1"},
                           {"needVerify", "1"},
                           {"needPwd", "1"},
                           {"pwdParam", {{"password", "<sealed>"}, {"nonce", "<nonce>"}}}});
         },
         true,
         "v3/inner-challenge",
         "emailbind",
         "004412345678",
         {"bind-pass"}},
        {"v3/email-bind-verify",
         [](UACNetManager& u, Done d) {
             u.emailBindVerify("bind@example.test", "999000", withRecord<OauthModel>(d));
         },
         [&] {
             return agent(
                 {{"email", "bind@example.test"}, {"verifyCode", "999000"}, {"modelName", "mac"}});
         },
         true},
        {"v3/signout", [](UACNetManager& u, Done d) { u.logout(errorOnly(d)); },
         [&] {
             return agent({{"osName", "osx"},
                           {"modelName", "mac"},
                           {"refreshToken", "<refresh>"},
                           {"vendor", "OVN"}});
         }},
        {"v3/fast-logout",
         [](UACNetManager& u, Done d) {
             // The first argument must not show up anywhere in the body, which is why it is given
             // a telling value.
             u.fastLogout("ignored", "appleid", "ally-tok", errorOnly(d));
         },
         [] {
             return json{
                 {"allyName", "appleid"}, {"allyToken", "ally-tok"}, {"refreshToken", "<refresh>"}};
         }},
        {"v3/logout",
         [](UACNetManager& u, Done d) {
             u.deleteAccount("gone@example.test", "gone-pass", errorOnly(d));
         },
         [&] {
             // The osName here is "ios", while change-password and signout send "osx", so one
             // shared set of members would not fit these rows. The empty client members are sent
             // as empty strings and not left out.
             return agent({{"username", "gone@example.test"},
                           {"password", "<sealed>"},
                           {"nonce", "<nonce>"},
                           {"osName", "ios"},
                           {"modelName", "mac"},
                           {"clientId", ""},
                           {"clientSecret", ""},
                           {"refreshToken", "<refresh>"},
                           {"vendor", "OVN"}});
         },
         false,
         "v3/inner-challenge",
         "logout",
         "gone@example.test",
         {"gone-pass"}},
        // devices, sharing, groups
        {"v3/req-bind",
         [](UACNetManager& u, Done d) {
             // Absent optional arguments must drop their members. Only the two agent members
             // remain, where the next row also has "deviceId" and "prodName".
             u.getCameraBindToken(std::nullopt, std::nullopt, withRecord<DeviceTokenModel>(d));
         },
         [&] { return agent(json::object()); }, true},
        {"v3/req-bind",
         [](UACNetManager& u, Done d) {
             u.getCameraBindToken("DEV1", "cam-x", withRecord<DeviceTokenModel>(d));
         },
         [&] {
             return agent({{"deviceId", "DEV1"}, {"prodName", "cam-x"}});
         },
         true},
        {"v3/bind-status",
         [](UACNetManager& u, Done d) {
             u.getCameraBindStatus("DEV1", withRecord<DeviceBindStatus>(d));
         },
         [] {
             return json{{"deviceId", "DEV1"}};
         },
         true},
        {"v3/check-bind",
         [](UACNetManager& u, Done d) {
             u.checkBindStatus("bind-token-1", withRecord<DeviceBindStatus>(d));
         },
         [] {
             return json{{"bindToken", "bind-token-1"}};
         },
         true},
        {"v3/change-alias-name",
         [](UACNetManager& u, Done d) { u.changeNickname("DEV1", "Porch", errorOnly(d)); },
         [] {
             return json{{"deviceId", "DEV1"}, {"name", "Porch"}};
         }},
        {"v3/unbind", [](UACNetManager& u, Done d) { u.unbindCamera("DEV1", "4", errorOnly(d)); },
         [] {
             return json{{"deviceId", "DEV1"}, {"deviceType", "4"}};
         }},
        {"v3/share-camera",
         [](UACNetManager& u, Done d) { u.shareCamera("DEV1", withRecord<ShareCameraModel>(d)); },
         [] {
             return json{{"deviceId", "DEV1"}};
         },
         true},
        {"v1/group/add", [](UACNetManager& u, Done d) { u.addQuadGroup("Garden", errorOnly(d)); },
         [] {
             return json{{"name", "Garden"}};
         }},
        {"v1/group/del", [](UACNetManager& u, Done d) { u.deleQuadGroup("", errorOnly(d)); },
         [] {
             // An empty group id is still sent as a member and not treated as missing.
             return json{{"groupid", ""}};
         }},
        {"v1/group/sync",
         [group](UACNetManager& u, Done d) { u.syncQuadGroup(group, errorOnly(d)); },
         [] {
             // The whole group goes under one "group" member, and each device entry keeps its
             // slot: slot "1" with DEV1, slot "2" with DEV2, in the order of the model's list.
             return json{
                 {"group",
                  {{"groupid", "g1"},
                   {"name", "Front"},
                   {"dids",
                    {{{"slot", "1"}, {"did", "DEV1"}}, {{"slot", "2"}, {"did", "DEV2"}}}}}}};
         }},
        {"v1/group/rename",
         [](UACNetManager& u, Done d) { u.renameQuadGroup("Back", "g1", errorOnly(d)); },
         [] {
             // The call takes the new name first and the group id second. Both are plain strings,
             // so swapping them compiles and only this comparison would notice.
             return json{{"groupid", "g1"}, {"name", "Back"}};
         }},
        {"v1/group/add-entry",
         [](UACNetManager& u, Done d) { u.QuadGroupaddDevice("3", "DEV3", "g1", errorOnly(d)); },
         [] {
             // The arguments come as slot, device, group, all plain strings. Distinct values make
             // a mix-up visible in the body.
             return json{{"groupid", "g1"}, {"slot", "3"}, {"did", "DEV3"}};
         }},
        {"v1/group/del-entry",
         [](UACNetManager& u, Done d) { u.QuadGroupDeleDevice("3", "g1", errorOnly(d)); },
         [] {
             return json{{"groupid", "g1"}, {"slot", "3"}};
         }},
        {"v3/bind-invite-camera",
         [](UACNetManager& u, Done d) { u.bindInviteCamera("INV-1", errorOnly(d)); },
         [] {
             return json{{"inviteCode", "INV-1"}};
         }},
        {"v3/unbind-invite-camera",
         [](UACNetManager& u, Done d) { u.unbindInvitedCamera("DEV1", errorOnly(d)); },
         [] {
             return json{{"deviceId", "DEV1"}};
         }},
        {"v1/delete-share-entry",
         [](UACNetManager& u, Done d) { u.deleteShareEntry("DEV1", "INV-1", errorOnly(d)); },
         [] {
             return json{{"deviceId", "DEV1"}, {"inviteCode", "INV-1"}};
         }},
        {"v3/delete-share-all",
         [](UACNetManager& u, Done d) { u.deleteShareAll("DEV1", errorOnly(d)); },
         [] {
             return json{{"deviceId", "DEV1"}};
         }},
        {"v3/disable-share-entry",
         [](UACNetManager& u, Done d) { u.disableShareEntry("DEV1", "u-2", errorOnly(d)); },
         [] {
             return json{{"deviceId", "DEV1"}, {"receiverUid", "u-2"}};
         }},
        {"v3/enable-share-entry",
         [](UACNetManager& u, Done d) { u.enableShareEntry("DEV1", "u-2", errorOnly(d)); },
         [] {
             return json{{"deviceId", "DEV1"}, {"receiverUid", "u-2"}};
         }},
        {"v1/get-share-info",
         [](UACNetManager& u, Done d) {
             u.getShareInvitesInfo("DEV1", withRecord<ShareUserInviteModel>(d));
         },
         [] {
             return json{{"deviceId", "DEV1"}};
         },
         true},
        {"v1/pinner/add", [](UACNetManager& u, Done d) { u.pinnerAdd("DEV1", errorOnly(d)); },
         [] {
             // The pinner calls name the device "did", while the sharing and binding calls use
             // "deviceId".
             return json{{"did", "DEV1"}};
         }},
        {"v1/pinner/del", [](UACNetManager& u, Done d) { u.pinnerDel("DEV1", errorOnly(d)); },
         [] {
             return json{{"did", "DEV1"}};
         }},
        {"v3/add-share-entry",
         [](UACNetManager& u, Done d) {
             u.createNewShare(Json::object(), withRecord<ShareSendReceiverModel>(d));
         },
         [] { return json::object(); }, true},
        {"v1/set-share-entry",
         [](UACNetManager& u, Done d) {
             // The caller's JSON becomes "data" as it stands. The number, the boolean and the
             // nested object check that no value is turned into text or flattened on the way.
             u.modifyNewShare(
                 Json{{"deviceId", "DEV1"}, {"validTs", 1800000000}, {"nested", {{"a", true}}}},
                 errorOnly(d));
         },
         [] {
             return json{{"deviceId", "DEV1"}, {"validTs", 1800000000}, {"nested", {{"a", true}}}};
         }},
        {"v3/del-share-entry",
         [](UACNetManager& u, Done d) {
             u.delNewShare(Json{{"inviteCode", "INV-1"}}, errorOnly(d));
         },
         [] {
             return json{{"inviteCode", "INV-1"}};
         }},
        {"v3/receive-sharing",
         [](UACNetManager& u, Done d) {
             u.receiveNewShare(Json{{"inviteCode", "INV-1"}}, errorOnly(d));
         },
         [] {
             return json{{"inviteCode", "INV-1"}};
         }},
        {"v3/delete-sharing",
         [](UACNetManager& u, Done d) {
             u.delReceiveNewShare(Json{{"inviteCode", "INV-2"}}, errorOnly(d));
         },
         [] {
             return json{{"inviteCode", "INV-2"}};
         }},
        {"v3/share-sending-info",
         [](UACNetManager& u, Done d) {
             u.getShareSendInfo(Json{{"page", 1}}, withList<ShareSendReceiverModel>(d));
         },
         [] {
             return json{{"page", 1}};
         },
         true},
        {"v3/share-receiving-info",
         [](UACNetManager& u, Done d) {
             u.getShareReceiveInfo(Json::object(), withList<ShareSendReceiverModel>(d));
         },
         [] { return json::object(); }, true},
        {"v1/base-node-query",
         [](UACNetManager& u, Done d) {
             u.baseNode("GB", "en_GB", withRecord<AccessNodeModel>(d));
         },
         [] {
             return json{{"crCode", "GB"}, {"ctCode", "en_GB"}};
         },
         true},
    };

    cloud_->control("set-node", {{"url", ""}});
    // Everything the operations log, to look for secrets in afterwards.
    testing::internal::CaptureStdout();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Read anew before each call, because earlier rows can change the pair: an e-mail binding
        // that returns a whole set replaces it. The value before the call is the one the request
        // must carry.
        const std::string refresh = uac().refreshToken();
        // Requests and opened texts pile up over the rows, so both are counted before the call.
        // The second v3/req-bind row, for instance, starts at 1 and must end at 2.
        const size_t before = cloud_->requests("/api/" + std::string(c.path)).size();
        const size_t openedBefore = cloud_->control("opened").size();
        Outcome outcome;
        c.call(uac(), [&outcome](std::optional<ErrorModel> error, bool record) {
            outcome.error = std::move(error);
            outcome.record = record;
            outcome.done = true;
            ++outcome.calls;
        });
        wait(outcome);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.error) << (outcome.error ? *outcome.error->eMessage : "");
        EXPECT_EQ(outcome.record, c.record);

        const json requests = cloud_->requests("/api/" + std::string(c.path));
        // Stops the test if the operation sent nothing, or sent twice. Otherwise back() below
        // might return the request of an earlier row with the same path.
        ASSERT_EQ(requests.size(), before + 1);
        const json& request = requests.back();
        const std::string host = header(request, "host");
        // The port is cut off before the comparison. Paths that contain "node-query", such as
        // v1/base-node-query, must go to the portal, and the rest to the account node.
        EXPECT_EQ(
            host.substr(0, host.find(':')),
            std::string(c.path).find("node-query") != std::string::npos ? kPortalHost : kUacHost);
        json body = request["json"];
        ASSERT_TRUE(body.is_object());
        EXPECT_TRUE(body["meta"].is_object());
        json data = body["data"];
        markSealed(data);
        json expected = c.data();
        if (expected.contains("refreshToken") && expected["refreshToken"] == "<refresh>") {
            expected["refreshToken"] = refresh;
        }
        EXPECT_EQ(data, expected);

        if (c.challengePath) {
            const json challenge = lastBody(c.challengePath)["data"];
            EXPECT_EQ(challenge["action"], c.challengeAction);
            EXPECT_EQ(challenge["username"], c.challengeName);
            // Only the inner challenge is checked for the account type, which must equal the value
            // Login gave before the first row ran.
            if (std::string(c.challengePath) == "v3/inner-challenge") {
                EXPECT_EQ(challenge["accountType"], identType);
            }
        }
        const json opened = cloud_->control("opened");
        // An exact count, so a row without passwords also proves that the fake opened none for it.
        // change-password must add two, old before new.
        ASSERT_EQ(opened.size(), openedBefore + c.opened.size());
        for (size_t i = 0; i < c.opened.size(); ++i) {
            EXPECT_EQ(opened[openedBefore + i]["text"], c.opened[i]);
        }
    }
    // No password, sealed text, nonce or token reached the log.
    const std::string log = testing::internal::GetCapturedStdout();
    // Shows that the operations really did log into the capture. With an empty log, the searches
    // for secrets below would all pass without meaning anything.
    EXPECT_NE(log.find("v3/change-password"), std::string::npos);
    for (const char* password :
         {"new-pass", "sms-pass", "old-pass", "mid-pass", "Reset#Pw1", "SmsReset#Pw2", "bind-pass",
          "gone-pass", "table-access", "table-refresh", "ally-tok"}) {
        EXPECT_EQ(log.find(password), std::string::npos) << password;
    }
    // Tokens issued during the run are not known in advance, so they are searched for by shape:
    // one of three prefixes followed by 32 hexadecimal digits.
    EXPECT_FALSE(std::regex_search(log, std::regex("(at|rt|st)-[0-9a-f]{32}")));
    // Sealed texts and nonces also differ in each run, so they are taken from the requests the
    // fake received and then looked up in the log.
    for (const auto& request : cloud_->requests()) {
        const json data = request.value("json", json()).value("data", json());
        for (const char* key : {"password", "newPassword", "nonce"}) {
            // Empty values are skipped because find("") matches at position 0 in any string, which
            // would make the check fail for a member that holds nothing.
            if (data.contains(key) && data[key].is_string() &&
                !data[key].get<std::string>().empty()) {
                EXPECT_EQ(log.find(data[key].get<std::string>()), std::string::npos) << key;
            }
        }
    }

    // The password operations changed the fake's accounts as they should.
    EXPECT_EQ(cloud_->control("account-record", {{"username", "table@example.test"}})["password"],
              "SmsReset#Pw2");
    EXPECT_EQ(cloud_->control("account-record", {{"username", "new@example.test"}})["password"],
              "new-pass");
    // A null record means the fake no longer knows the account: the deletion row went through with
    // the password it had opened.
    EXPECT_TRUE(cloud_->control("account-record", {{"username", "gone@example.test"}}).is_null());
}

}  // namespace
