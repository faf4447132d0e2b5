// The pre-send gate and the sender's session rules against the fake cloud.
#include "RoadFixture.h"

#include "macos/net/NMBRequestRetrier.h"
#include "macos/net/SDCPortalNetManager.h"

namespace {

using platform::Json;

// Sends echo requests through the shared sender and records how each one ends. Tests set up the
// fake cloud and the session first, send, pump until every outcome has a completion, and then
// compare the outcomes with the requests the cloud received.
class Gate : public RoadFixture {
  protected:
    // Counts completions instead of keeping a flag, so a caller that is completed twice is
    // noticed. It is shared with the callback, which can therefore still write to it if it runs
    // after the test's own copy is gone.
    struct Outcome {
        int calls = 0;
        std::optional<ErrorModel> error;
    };
    // An echo request through the shared sender; the outcome counts every completion.
    void echo(const std::shared_ptr<Outcome>& out, const std::string& path = "v1/echo") {
        NetManager::shared().send(
            UACNetRequest<>(path, Json{{"data", {{"n", 1}}}}),
            NetManager::Completion<ResultModel>(
                [out](std::optional<ResultModel>, std::optional<ErrorModel> e) {
                    ++out->calls;
                    out->error = std::move(e);
                }));
    }
    // All requests are sent back to back without waiting between them, which is how the tests get
    // several waiters behind one start-up fetch or refresh.
    std::vector<std::shared_ptr<Outcome>> echoes(int n) {
        std::vector<std::shared_ptr<Outcome>> outs;
        for (int i = 0; i < n; ++i) {
            outs.push_back(std::make_shared<Outcome>());
            echo(outs.back());
        }
        return outs;
    }
    // True once each outcome has at least one completion. It doesn't rule out a second one, so
    // tests check for a count of exactly 1 themselves.
    static bool allDone(const std::vector<std::shared_ptr<Outcome>>& outs) {
        for (const auto& o : outs) {
            if (o->calls == 0) {
                return false;
            }
        }
        return true;
    }
    // Headers are recorded as name and value pairs. An empty result means the request carried no
    // such header.
    std::string bearerOf(const nlohmann::json& request) const {
        for (const auto& h : request["headers"]) {
            if (h[0] == "Authorization") {
                return h[1];
            }
        }
        return "";
    }
};

TEST_F(Gate, RequestsBeforeStartUpDataWaitForOneFetchAndGoInOrder) {
    // The delay of 0.3 keeps the fetch open while all three requests queue up; without it the
    // check that nothing has been released yet would depend on timing.
    cloud_->script(
        "/api/v1/app-startup",
        {{"delay", 0.3},
         {"json", {{"status", "ok"}, {"result", {{"appConfig", {{"capUrl", url("cap")}}}}}}}});
    // A gate of its own, driven directly, so its callbacks can be watched without the sender in
    // between.
    auto gate = std::make_shared<NMBRequestRetrier>(settings(), [] {});
    std::vector<int> order;
    const std::string cap = url("cap");
    for (int i = 1; i <= 3; ++i) {
        UACNetRequest<> r("v1/echo", Json::object());
        gate->shouldRetry(
            r, [&order, i, cap](bool ok, double delay, std::optional<ErrorModel> dropped) {
                EXPECT_TRUE(ok);
                EXPECT_EQ(delay, 0);
                EXPECT_FALSE(dropped);
                // Released after the addresses went in, before the record is stored.
                EXPECT_EQ(NetAPI::shared().capUrl(), cap);
                EXPECT_FALSE(AppVariable::sharedInstance().startUpModel());
                order.push_back(i);
            });
    }
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(pump([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(NetAPI::shared().haveLoadAppStartUpRequestSuccess());
    EXPECT_EQ(NetAPI::shared().capUrl(), url("cap"));
    EXPECT_TRUE(AppVariable::sharedInstance().startUpModel());
    // Three waiters but one fetch: the second and third request join the one already under way.
    EXPECT_EQ(cloud_->requests("/api/v1/app-startup").size(), 1u);
    EXPECT_EQ(verdicts("/api/v1/app-startup"), std::vector<bool>{true});

    // Loaded now: the next request goes at once, on the calling thread.
    bool atOnce = false;
    // No pump follows, so a gate that answered later, even with the right value, would fail here.
    gate->shouldRetry(UACNetRequest<>("v1/echo", Json::object()),
                      [&](bool ok, double, std::optional<ErrorModel>) { atOnce = ok; });
    EXPECT_TRUE(atOnce);
}

// The same sharing seen from outside: each caller is completed once, and all three echoes go out
// after a single start-up fetch.
TEST_F(Gate, ThreeSendsBeforeStartUpProduceOneFetchThroughTheSender) {
    const auto outs = echoes(3);
    ASSERT_TRUE(pump([&] { return allDone(outs); }));
    for (const auto& o : outs) {
        EXPECT_EQ(o->calls, 1);
        EXPECT_FALSE(o->error);
    }
    EXPECT_EQ(cloud_->requests("/api/v1/app-startup").size(), 1u);
    EXPECT_EQ(cloud_->requests("/api/v1/echo").size(), 3u);
}

TEST_F(Gate, FailedStartUpReleasesWithFalseAndTheNextRequestFetchesAgain) {
    // The script answers only once, so the second fetch gets the cloud's normal reply.
    cloud_->script("/api/v1/app-startup",
                   {{"status", 502}, {"body", "<html>bad</html>"}, {"times", 1}});
    auto gate = std::make_shared<NMBRequestRetrier>(settings(), [] {});
    // An optional tells "not called yet" from "called with false", and both matter here.
    std::optional<bool> first;
    gate->shouldRetry(UACNetRequest<>("v1/echo", Json::object()),
                      [&](bool ok, double, std::optional<ErrorModel>) { first = ok; });
    ASSERT_TRUE(pump([&] { return first.has_value(); }));
    // The waiter is let go with false rather than left hanging. The loaded flag stays off, and
    // that is what makes the next request fetch again.
    EXPECT_FALSE(*first);
    EXPECT_FALSE(NetAPI::shared().haveLoadAppStartUpRequestSuccess());

    std::optional<bool> second;
    gate->shouldRetry(UACNetRequest<>("v1/echo", Json::object()),
                      [&](bool ok, double, std::optional<ErrorModel>) { second = ok; });
    ASSERT_TRUE(pump([&] { return second.has_value(); }));
    EXPECT_TRUE(*second);
    EXPECT_EQ(cloud_->requests("/api/v1/app-startup").size(), 2u);
}

TEST_F(Gate, SignedInStartUpIsFollowedByOneRefresh) {
    // The token has 3600 left, so expiry can't be the reason for the refresh; the start-up fetch
    // is.
    signIn(now() + 3600);  // not expired: the refresh runs all the same
    const auto outs = echoes(2);
    ASSERT_TRUE(pump([&] { return allDone(outs); }));
    EXPECT_EQ(cloud_->requests("/api/v1/app-startup").size(), 1u);
    EXPECT_EQ(cloud_->requests("/api/v1/refresh-token").size(), 1u);
    for (const auto& r : cloud_->requests("/api/v1/echo")) {
        // A bearer of access-r1 proves the order: start-up, then refresh, then the echoes. An echo
        // sent too early would still carry the old token.
        EXPECT_EQ(bearerOf(r), "Bearer access-r1");
    }
    EXPECT_EQ(TokenHolder::shared().accessToken().value_or(""), "access-r1");
}

// Start-up counts as loaded, so only the expired token holds the requests back. With no node
// stored, the gate must first look the node up, store it, and then refresh once for all three
// waiters.
TEST_F(Gate, ExpiredAccessTokenProducesExactlyOneRefresh) {
    startUpLoaded();
    signIn(now() - 5, /*nodeStored=*/false);
    const auto outs = echoes(3);
    ASSERT_TRUE(pump([&] { return allDone(outs); }));
    for (const auto& o : outs) {
        EXPECT_EQ(o->calls, 1);
        // The message is read only when the check fails, and then the error is present.
        EXPECT_FALSE(o->error) << *o->error->eMessage;
    }
    EXPECT_EQ(cloud_->requests("/api/v1/refresh-token").size(), 1u);
    // The node was looked up on the gate's own client, not behind the refresh.
    const auto node = cloud_->requests("/api/v1/account-node-query");
    ASSERT_EQ(node.size(), 1u);
    EXPECT_EQ(node[0]["json"]["data"]["username"], kUser);
    EXPECT_EQ(node[0]["json"]["data"]["accountType"], "email");
    EXPECT_TRUE(Login::getUacNode(kUser));

    const auto refresh = cloud_->requests("/api/v1/refresh-token")[0]["json"]["data"];
    // The refresh sends both old tokens, the expired access token included.
    EXPECT_EQ(refresh["refreshToken"], "refresh-0");
    EXPECT_EQ(refresh["accessToken"], "access-0");
    EXPECT_EQ(refresh["osName"], "osx");
    EXPECT_EQ(refresh["origin"], "mac_device");

    for (const auto& r : cloud_->requests("/api/v1/echo")) {
        EXPECT_EQ(bearerOf(r), "Bearer access-r1");
    }
    EXPECT_EQ(verdicts("/api/v1/echo"), (std::vector<bool>{true, true, true}));
    const auto stored = Login::userOauth();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->signToken, "sign-r1");
    EXPECT_GT(*stored->accessExpiresTmp, now());

    // The exempt paths never wait for a token.
    EXPECT_TRUE(NMBRequestRetrier::notRefreshToken("v1/signin"));
    EXPECT_TRUE(NMBRequestRetrier::notRefreshToken("v3/outer-challenge"));
    // The node query is not exempt. Sent through the gated sender with an expired token, it would
    // wait for the very refresh that needs its answer, hence the gate's own client.
    EXPECT_FALSE(NMBRequestRetrier::notRefreshToken("v1/account-node-query"));
    // Paths are compared whole, so a trailing slash is enough to lose the exemption.
    EXPECT_FALSE(NMBRequestRetrier::notRefreshToken("v1/signin/"));
}

// A phone account is named by "00", the country code and the number: 44 and 12345678 give
// 004412345678. An email account is named by its address. An ally account has an empty username
// and puts its node key into ext as allyToken.
TEST_F(Gate, NodeQueryNamesTheAccountByItsType) {
    struct Case {
        const char* rawType;
        const char* user;
        const char* nodeKey;
        const char* username;
        const char* typeText;
        bool ext;
    };
    const Case cases[] = {
        {"1", "12345678", "", "004412345678", "phone", false},
        {"2", "bob@example.test", "", "bob@example.test", "email", false},
        {"3", "apple-user", "apple-node-key", "", "ally", true},
    };
    for (const Case& c : cases) {
        // Each row starts from a reset cloud, so the request counts below cover that row alone.
        cloud_->reset();
        startUpLoaded();
        signIn(now() - 5, /*nodeStored=*/false);
        // Replaces the account signIn set up with the one of this row, whose name the query must
        // carry.
        Login::doLogin(c.user);
        Login::saveAccountLoginType(c.rawType);
        CountryModel country;
        country.code = "44";
        Login::saveLoginCountry(country, c.user);
        if (*c.nodeKey) {
            Login::saveCurrentUacNodeKey(c.nodeKey);
        } else {
            // The empty value is saved on purpose, to overwrite a key kept from another row and
            // bring the account name into use.
            Login::saveCurrentUacNodeKey("");
        }
        // Sets what the reset cloud knows of the account; access-0 and refresh-0 are the tokens
        // the refresh of a signed-in test session sends.
        cloud_->control("account", {{"accessToken", "access-0"},
                                    {"refreshToken", "refresh-0"},
                                    {"signToken", "sign-0"},
                                    {"uacNodeUrl", url("uac")}});
        const auto outs = echoes(1);
        ASSERT_TRUE(pump([&] { return allDone(outs); })) << c.rawType;
        const auto node = cloud_->requests("/api/v1/account-node-query");
        ASSERT_EQ(node.size(), 1u) << c.rawType;
        const auto data = node[0]["json"]["data"];
        EXPECT_EQ(data["username"], c.username) << c.rawType;
        EXPECT_EQ(data["accountType"], c.typeText) << c.rawType;
        EXPECT_EQ(data.contains("ext"), c.ext) << c.rawType;
        if (c.ext) {
            EXPECT_EQ(data["ext"]["allyName"], "appleid");
            EXPECT_EQ(data["ext"]["allyToken"], c.nodeKey);
        }
        // The node is kept under the node key (the account name when none is stored).
        EXPECT_TRUE(Login::getUacNode(*c.nodeKey ? c.nodeKey : c.user)) << c.rawType;
        EXPECT_EQ(cloud_->requests("/api/v1/refresh-token").size(), 1u) << c.rawType;
        Login::doLogout();
    }
}

TEST_F(Gate, Code1008CompletesItsCallerOnceAndClearsTheSession) {
    startUpLoaded();
    signIn(now() + 3600);
    // The token is still valid and start-up is done, so the request passes the gate and the code
    // arrives on its own reply.
    cloud_->script("/api/v1/echo", {{"json", {{"code", 1008}, {"message", "session ended"}}}});
    testing::internal::CaptureStdout();
    auto out = std::make_shared<Outcome>();
    echo(out);
    ASSERT_TRUE(pump([&] { return out->calls > 0; }));
    // Gives a late second completion time to arrive before the count is compared with 1.
    settle();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out->calls, 1);
    ASSERT_TRUE(out->error);
    EXPECT_EQ(out->error->eCode, 1008);
    EXPECT_FALSE(Login::isLogin());
    EXPECT_FALSE(Login::userOauth());
    EXPECT_EQ(TokenHolder::shared().accessToken().value_or(""), "");
    // The log line is the only trace here of the sign-in screen being asked for, so its text must
    // not change unnoticed.
    EXPECT_NE(log.find("setupLoginViewController"), std::string::npos);
}

// The refresh itself is refused, so the gate has no token to release the waiters with. Each gets
// the refresh's error once, no echo reaches the cloud, and the session is cleared.
TEST_F(Gate, Code1011OnTheGatesRefreshDropsEveryWaiterOnce) {
    startUpLoaded();
    signIn(now() - 5);
    cloud_->script("/api/v1/refresh-token",
                   {{"json", {{"code", 1011}, {"message", "signed in elsewhere"}}}, {"times", 1}});
    const auto outs = echoes(3);
    ASSERT_TRUE(pump([&] { return allDone(outs); }));
    settle();
    for (const auto& o : outs) {
        EXPECT_EQ(o->calls, 1);
        ASSERT_TRUE(o->error);
        EXPECT_EQ(o->error->eCode, 1011);
        // The message comes through as sent, without the code added.
        EXPECT_EQ(o->error->eMessage, "signed in elsewhere");
    }
    // Dropped waiters must not go out with the old token.
    EXPECT_TRUE(cloud_->requests("/api/v1/echo").empty());
    EXPECT_FALSE(Login::isLogin());
    EXPECT_FALSE(Login::userOauth());
    EXPECT_EQ(cloud_->requests("/api/v1/refresh-token").size(), 1u);
}

// A session code counts on the start-up fetch too: unlike the 502 above, which releases the waiter
// with false, it ends the waiters with the error and signs the user out.
TEST_F(Gate, Code1008OnTheStartUpFetchDropsTheWaiters) {
    signIn(now() + 3600);
    cloud_->script("/api/v1/app-startup",
                   {{"json", {{"code", 1008}, {"message", "m"}}}, {"times", 1}});
    const auto outs = echoes(2);
    ASSERT_TRUE(pump([&] { return allDone(outs); }));
    settle();
    for (const auto& o : outs) {
        EXPECT_EQ(o->calls, 1);
        EXPECT_EQ(o->error->eCode, 1008);
    }
    EXPECT_FALSE(Login::isLogin());
    // The script is used up after one answer. The loaded flag is still off, so this request
    // triggers the second fetch.
    EXPECT_FALSE(NetAPI::shared().haveLoadAppStartUpRequestSuccess());
    // The next request starts a new fetch and goes out.
    const auto again = echoes(1);
    ASSERT_TRUE(pump([&] { return allDone(again); }));
    EXPECT_FALSE(again[0]->error);
    EXPECT_EQ(cloud_->requests("/api/v1/app-startup").size(), 2u);
}

// The portal client called directly, not through a waiting request: it must put the addresses into
// NetAPI and the record into AppVariable before the caller is told.
TEST_F(Gate, StartUpPortalClientStoresWhatItFetches) {
    startUpLoaded();
    cloud_->control(
        "startup",
        {{"result",
          {{"appConfig", {{"emcPortalUrl", url("emc")}}}, {"modeCapabilities", Json::array()}}}});
    std::optional<StartUpModel> record;
    bool done = false;
    SDCPortalNetManager::sharedInstance().appStartUp(
        [&](std::optional<StartUpModel> r, std::optional<ErrorModel> e) {
            EXPECT_FALSE(e);
            record = std::move(r);
            done = true;
        });
    ASSERT_TRUE(pump([&] { return done; }));
    ASSERT_TRUE(record);
    EXPECT_EQ(NetAPI::shared().emcPortalUrl(), url("emc"));
    ASSERT_TRUE(AppVariable::sharedInstance().startUpModel());
    EXPECT_EQ(cloud_->requests("/api/v1/app-startup")[0]["json"]["data"]["appVendorCode"], "OVN");

    // Without appConfig the record is still stored and handed on.
    cloud_->control("startup", {{"result", {{"modeCapabilities", Json::array()}}}});
    done = false;
    // Both markers are cleared, or the record of the first call would satisfy the checks on the
    // second.
    record.reset();
    SDCPortalNetManager::sharedInstance().appStartUp(
        [&](std::optional<StartUpModel> r, std::optional<ErrorModel>) {
            record = std::move(r);
            done = true;
        });
    ASSERT_TRUE(pump([&] { return done; }));
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->appConfig);
    // With no appConfig there are no new addresses, so the one from the earlier reply stays in
    // force.
    EXPECT_EQ(NetAPI::shared().emcPortalUrl(), url("emc"));

    std::optional<TimezoneListModel> zones;
    done = false;
    SDCPortalNetManager::sharedInstance().fetchTimezones(
        "7", [&](std::optional<TimezoneListModel> r, std::optional<ErrorModel>) {
            zones = std::move(r);
            done = true;
        });
    ASSERT_TRUE(pump([&] { return done; }));
    ASSERT_TRUE(zones);
    // The version passed in comes back in the record, which shows it reached the cloud.
    EXPECT_EQ(zones->version, "7");
    ASSERT_TRUE(zones->timeZones);
    EXPECT_EQ(zones->timeZones->size(), 1u);
}

// An ordinary error code, in contrast to 1008 and 1011. The caller gets the error, and neither the
// address table nor the stored record changes.
TEST_F(Gate, StartUpPortalErrorChangesNothing) {
    startUpLoaded();
    const std::string before = NetAPI::shared().emcPortalUrl();
    cloud_->script("/api/v1/app-startup", {{"json", {{"code", 3001}, {"message", "down"}}}});
    std::optional<ErrorModel> error;
    bool done = false;
    SDCPortalNetManager::sharedInstance().appStartUp(
        [&](std::optional<StartUpModel> r, std::optional<ErrorModel> e) {
            EXPECT_FALSE(r);
            error = std::move(e);
            done = true;
        });
    ASSERT_TRUE(pump([&] { return done; }));
    ASSERT_TRUE(error);
    // The code is added to the message in brackets: "down" with 3001 becomes "down (3001)".
    EXPECT_EQ(error->eMessage, "down (3001)");
    EXPECT_EQ(NetAPI::shared().emcPortalUrl(), before);
    // Empty although startUpLoaded ran, so that helper marks start-up as done without storing a
    // record.
    EXPECT_FALSE(AppVariable::sharedInstance().startUpModel());
}

}  // namespace
