// Server trust, the error policy and the exchange log of the sender against the fake cloud.
#include "RoadFixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "macos/net/DiagnoseNetManager.h"
#include "macos/support/CameraUtils.h"

namespace {

using platform::Json;

// A loopback port that nothing listens on.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which makes bind pick a free one.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // getsockname reported the chosen port in network byte order. As listen was never called and
    // the socket is closed, a connection to it is refused.
    return ntohs(addr.sin_port);
}

// Runs requests through the shared NetManager with the start-up data already loaded, and adds a
// second, unpinned listener for the trust tests.
class Transport : public RoadFixture {
  protected:
    void SetUp() override {
        RoadFixture::SetUp();
        // Gives the refusal text a known wording, so the tests can compare whole messages.
        setLocalizedStringsTable({{"login_network_error_proxy", "Network proxy in the way"}});
        startUpLoaded();
    }
    void TearDown() override {
        setLocalizedStringsTable({});
        RoadFixture::TearDown();
    }

    // Sends one request and returns its error, or nullopt on success. It also proves that the
    // completion runs exactly once, which matters for requests that are retried inside.
    template <class Req>
    std::optional<ErrorModel> run(Req request) {
        int calls = 0;
        std::optional<ErrorModel> error;
        NetManager::shared().send(
            std::move(request),
            NetManager::Completion<typename Req::Response>(
                [&](std::optional<typename Req::Response>, std::optional<ErrorModel> e) {
                    ++calls;
                    error = std::move(e);
                }));
        EXPECT_TRUE(pump([&] { return calls > 0; }));
        // Leaves time for a wrong second completion to arrive before the calls are counted.
        settle();
        EXPECT_EQ(calls, 1);
        return error;
    }

    // Sends the accelerated host of the unpinned listener to 127.0.0.2, where a relay forwards
    // to the listener named by target.
    void accelerate(int targetPort) {
        auto s = settings();
        // The accelerated address changes the host and keeps the port, so the relay must listen on
        // the same port number as the unpinned listener. A second loopback address makes that
        // possible. The entry has the form host:port:address.
        s.resolve.push_back("uac-acc.zqcloud.test:" + std::to_string(cloud_->unpinnedPort()) +
                            ":127.0.0.2");
        install(s);
        cloud_->control(
            "relay",
            {{"address", "127.0.0.2"}, {"port", cloud_->unpinnedPort()}, {"target", targetPort}});
    }
    std::string unpinnedUac() const { return cloud_->unpinnedUrl("uac.zqcloud.test") + "/api"; }
    std::string acceleratedUac() const {
        return cloud_->unpinnedUrl("uac-acc.zqcloud.test") + "/api";
    }
};

TEST_F(Transport, UnpinnedServiceServerIsRetriedOnceOnTheAcceleratedHost) {
    // The relay leads to the pinned listener, so the second attempt passes the trust check.
    accelerate(cloud_->port());
    NetAPI::shared().setUacUrl(unpinnedUac());
    const auto error = run(UACNetRequest<>("v1/echo", Json{{"data", {{"n", 1}}}}));
    // The message is evaluated only when the expectation fails, that is, when there is an error to
    // dereference.
    EXPECT_FALSE(error) << *error->eMessage;
    // The refused attempt never got past the handshake; the second one reached the cloud.
    const auto recorded = cloud_->requests("/api/v1/echo");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0]["listener"], "pinned");
    // The switch is kept: the address stored in NetAPI now names the accelerated host.
    EXPECT_EQ(NetAPI::shared().uacUrl(), acceleratedUac());

    // Later requests of the service go to the accelerated host from the start.
    EXPECT_FALSE(run(UACNetRequest<>("v1/echo", Json::object())));
    EXPECT_EQ(cloud_->requests("/api/v1/echo").size(), 2u);
}

TEST_F(Transport, RefusedTwiceEndsWithTheProxyTextAndNoThirdAttempt) {
    // This time the relay leads back to the unpinned listener, so the accelerated host is refused
    // just like the first one.
    accelerate(cloud_->unpinnedPort());
    NetAPI::shared().setUacUrl(unpinnedUac());
    const auto error = run(UACNetRequest<>("v1/echo", Json::object()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->eCode, -999);
    EXPECT_EQ(error->eMessage, "Network proxy in the way (-999)");
    // Both attempts ended in the handshake, so no request was recorded.
    EXPECT_TRUE(cloud_->requests("/api/v1/echo").empty());
    // The accelerated address stays in place although it failed as well.
    EXPECT_EQ(NetAPI::shared().uacUrl(), acceleratedUac());
}

TEST_F(Transport, HostsOutsideTheServiceDomainGetTheDefaultChecks) {
    // Not pinned, but issued by a trusted CA for this name: accepted.
    const std::string outside = cloud_->unpinnedUrl("localhost") + "/api";
    EXPECT_FALSE(run(DynamicUrlNetRequest<>(outside, "v1/echo", Json::object())));
    EXPECT_EQ(cloud_->requests("/api/v1/echo").size(), 1u);

    // A name the certificate does not carry: refused, and not tried elsewhere.
    const auto error =
        run(DynamicUrlNetRequest<>(cloud_->url("other.test") + "/api", "v1/echo", Json::object()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->eCode, -999);
    EXPECT_EQ(error->eMessage, "Network proxy in the way (-999)");
    // Still the one request from the first half; the refused name added none.
    EXPECT_EQ(cloud_->requests("/api/v1/echo").size(), 1u);

    const auto& policies = NetManager::shared().trustPolicyManager();
    // A policy applies to the service domain itself and to names below it. The match needs a dot
    // in front of the domain, so evilzqcloud.test gets none although it ends in the same letters.
    EXPECT_TRUE(policies.serverTrustPolicy("uac.zqcloud.test"));
    EXPECT_TRUE(policies.serverTrustPolicy("zqcloud.test"));
    EXPECT_FALSE(policies.serverTrustPolicy("evilzqcloud.test"));
    EXPECT_FALSE(policies.serverTrustPolicy("media.objectstore.test"));
}

// An empty pin list does not switch pinning off. It leaves nothing that a service server could
// match, so the connection is refused.
TEST_F(Transport, WithoutPinnedCertificatesEveryServiceServerIsRefused) {
    auto s = settings();
    s.pinnedPublicKeys.clear();
    install(s);
    const auto error = run(DynamicUrlNetRequest<>(url("echo"), "v1/echo", Json::object()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->eCode, -999);
}

// The code comes from the JSON body if there is one, so status 500 with code 2001 reports 2001.
// Otherwise it is the HTTP status or the transport error. The suffix depends on the path:
// v3/device-list puts a 4 before the code, giving (4502) and (4-1004), v1/alarms-list puts nothing
// before it, and v2/account-active has no suffix at all.
TEST_F(Transport, ErrorsReachTheCallerWithCodeAndSuffix) {
    const std::string refused = "https://127.0.0.1:" + std::to_string(closedPort()) + "/api";
    cloud_->script("/api/v3/device-list", {{"status", 502},
                                           {"body", "<html>Bad Gateway</html>"},
                                           {"headers", {{"Content-Type", "text/html"}}}});
    cloud_->script("/api/v1/dev-config",
                   {{"status", 500}, {"json", {{"code", 2001}, {"message", "config broken"}}}});
    cloud_->script("/api/v1/fetch-infos", {{"hang", true}});
    cloud_->script("/api/v1/alarms-list", {{"json", {{"code", 1234}, {"message", "m"}}}});
    cloud_->script("/api/v2/account-active", {{"json", {{"code", 1234}, {"message", "m"}}}});
    // Status 200 with a body that is not JSON is still an error, reported with the code 200.
    cloud_->script("/api/v1/plain", {{"body", "not json"}});
    // The request time-out is the road's setting: short only for the request that hangs, so
    // no answer the others wait for races it on a loaded machine.
    const auto answers = settings().timeout, hangs = std::chrono::milliseconds(2000);
    struct Case {
        std::string host;
        const char* path;
        long long code;
        std::string message;
        std::chrono::milliseconds timeout;
    };
    const Case cases[] = {
        {url("echo"), "v3/device-list", 502, std::string(kJsonReadFailureMessage) + " (4502)",
         answers},
        {url("echo"), "v1/dev-config", 2001, "config broken (52001)", answers},
        {url("echo"), "v1/fetch-infos", -1001, "The request timed out. (6-1001)", hangs},
        {refused, "v3/device-list", -1004, "Could not connect to the server. (4-1004)", answers},
        {url("echo"), "v1/alarms-list", 1234, "m (1234)", answers},
        {url("echo"), "v2/account-active", 1234, "m", answers},
        {url("echo"), "v1/plain", 200, std::string(kJsonReadFailureMessage) + " (200)", answers},
    };
    for (const Case& c : cases) {
        // Each case installs its own time-out, so the short one does not carry over to the cases
        // after it.
        auto s = settings();
        s.timeout = c.timeout;
        install(s);
        const auto error = run(DeviceNetRequest<>(c.host, c.path, Json::object()));
        ASSERT_TRUE(error) << c.path;
        EXPECT_EQ(error->eCode, c.code) << c.path;
        EXPECT_EQ(error->eMessage, c.message) << c.path;
    }
}

// Covers the two other ways to receive an answer: arrSend, which decodes result as a list, and
// send with a completion that gets just the error.
TEST_F(Transport, ListAndErrorOnlyForms) {
    cloud_->script("/api/v1/share-list",
                   {{"json", {{"status", "ok"}, {"result", Json::array({Json::object()})}}}});
    cloud_->script("/api/v1/share-fail", {{"json", {{"code", 77}, {"message", "no"}}}});
    std::optional<std::vector<ResultModel>> list;
    std::optional<ErrorModel> error;
    int calls = 0;
    NetManager::shared().arrSend(UACNetRequest<>("v1/share-list", Json::object()),
                                 NetManager::ArrCompletion<ResultModel>([&](auto l, auto e) {
                                     ++calls;
                                     list = std::move(l);
                                     error = std::move(e);
                                 }));
    ASSERT_TRUE(pump([&] { return calls == 1; }));
    ASSERT_TRUE(list);
    // The scripted result array holds one empty object, and that still makes one list element.
    EXPECT_EQ(list->size(), 1u);

    // pump waits for calls to reach 1. Without going back to 0 it would return at once, with the
    // previous answer still in place.
    calls = 0;
    NetManager::shared().arrSend(UACNetRequest<>("v1/share-fail", Json::object()),
                                 NetManager::ArrCompletion<ResultModel>([&](auto, auto e) {
                                     ++calls;
                                     error = std::move(e);
                                 }));
    ASSERT_TRUE(pump([&] { return calls == 1; }));
    EXPECT_EQ(error->eMessage, "no");  // no suffix on the list form

    calls = 0;
    error.reset();
    NetManager::shared().send(UACNetRequest<>("v1/echo", Json::object()),
                              NetManager::ErrorCompletion([&](std::optional<ErrorModel> e) {
                                  ++calls;
                                  error = std::move(e);
                              }));
    ASSERT_TRUE(pump([&] { return calls == 1; }));
    settle();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(error);
}

TEST_F(Transport, DiagnosisReportsOnlyWhetherItFailed) {
    cloud_->script("/probe/ok", {{"json", {{"status", "ok"}, {"result", Json::object()}}}});
    cloud_->script("/probe/page", {{"body", "<html>hi</html>"}});
    // Runs one diagnosis to its end and returns its error, or nullopt if the address answered
    // properly.
    auto diagnose = [&](const std::string& address) {
        std::optional<ErrorModel> error;
        bool done = false;
        DiagnoseNetManager::shared().diagnoseUrl(address, [&](std::optional<ErrorModel> e) {
            error = std::move(e);
            done = true;
        });
        EXPECT_TRUE(pump([&] { return done; }));
        return error;
    };
    EXPECT_FALSE(diagnose(cloud_->url("echo.zqcloud.test") + "/probe/ok"));
    const auto failed = diagnose(cloud_->url("echo.zqcloud.test") + "/probe/page");
    ASSERT_TRUE(failed);
    // The page arrived with status 200 but is not JSON, which counts as a failure, and the status
    // becomes the error code.
    EXPECT_EQ(failed->eCode, 200);
    // A diagnosis is a plain GET with an empty body.
    EXPECT_EQ(cloud_->requests("/probe/ok")[0]["method"], "GET");
    EXPECT_EQ(cloud_->requests("/probe/ok")[0]["body"], "");

    DiagnoseNetManager* a = nullptr;
    DiagnoseNetManager* b = nullptr;
    // Two threads may race to create the instance, and both must get the same one. The pointers
    // are compared after the joins, when both writes are done.
    std::thread t1([&] { a = &DiagnoseNetManager::shared(); });
    std::thread t2([&] { b = &DiagnoseNetManager::shared(); });
    t1.join();
    t2.join();
    EXPECT_EQ(a, b);
}

// Base and path are joined with a slash, and an empty path adds none. Query keys come out sorted,
// with values escaped: "a&b=c d" becomes a%26b%3Dc%20d.
TEST_F(Transport, UrlOfADescriptor) {
    EXPECT_EQ(AFNetClient::urlOf(
                  DynamicUrlNetRequest<>("https://h.test/api", "v1/app-startup", Json::object())),
              "https://h.test/api/v1/app-startup");
    EXPECT_EQ(AFNetClient::urlOf(DiagnoseNetRequest<>("https://h.test/x", "")), "https://h.test/x");
    EXPECT_EQ(AFNetClient::urlOf(DynamicUrlNetRequest<>("https://h.test/api", "v1/group-list",
                                                        Json::object(),
                                                        {{"proxy", "1"}, {"k", "a&b=c d"}})),
              "https://h.test/api/v1/group-list?k=a%26b%3Dc%20d&proxy=1");
    // The first label of the host gets "-acc", while port and path stay.
    EXPECT_EQ(NetManager::shared().acceleratedHost("https://uac.zqcloud.test:8443/api"),
              "https://uac-acc.zqcloud.test:8443/api");
    // A host that is already accelerated has no further alternative, which is what keeps the
    // sender from trying a third time.
    EXPECT_FALSE(NetManager::shared().acceleratedHost("https://uac-acc.zqcloud.test/api"));
    // The service domain must be the end of the host name. Here it merely appears at the front.
    EXPECT_FALSE(NetManager::shared().acceleratedHost("https://zqcloud.test.evil.test/api"));
    EXPECT_FALSE(NetManager::shared().acceleratedHost("https://other.test/api"));
}

// The whole road with credentials everywhere: none of them may reach the log.
TEST_F(Transport, NoCredentialReachesTheLog) {
    // Takes back what SetUp marked as loaded, so the requests start without the start-up data in
    // place.
    NetAPI::shared().setHaveLoadAppStartUpRequestSuccess(false);
    // An expiry five seconds in the past makes the road refresh the tokens first, which brings a
    // second set of secrets into play.
    signIn(now() - 5, /*nodeStored=*/false);
    // Capture starts after the sign-in and before the first request. Both streams are taken, so a
    // leak shows whichever one the log uses.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::vector<std::string> signatures;
    int done = 0;
    for (int i = 0; i < 2; ++i) {
        NetManager::shared().send(
            UACNetRequest<>("v1/echo", Json{{"data",
                                             {{"password", kPassword},
                                              {"sealedPassword", "c2VhbGVk-secret"},
                                              {"nonce", "nonce-value-1"}}}}),
            NetManager::ErrorCompletion([&](std::optional<ErrorModel>) { ++done; }));
    }
    cloud_->script("/api/v1/bye", {{"json", {{"code", 1008}, {"message", "bye"}}}});
    // The third request waits for the first two, so that its scripted error can't disturb them.
    ASSERT_TRUE(pump([&] { return done == 2; }));
    NetManager::shared().send(
        UACNetRequest<>("v1/bye", Json::object()),
        NetManager::ErrorCompletion([&](std::optional<ErrorModel>) { ++done; }));
    ASSERT_TRUE(pump([&] { return done == 3; }));
    settle();
    // Fetching the text also ends the capture, so settle() has to come first to catch late lines.
    const std::string log =
        testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();

    for (const auto& r : cloud_->requests()) {
        for (const auto& h : r["headers"]) {
            if (h[0] == "X-UAC-Signature") {
                const std::string v = h[1];
                // The signature is the part after the last semicolon. If there were none, rfind
                // would give npos, and npos + 1 wraps to 0, so the whole value would be taken.
                signatures.push_back(v.substr(v.rfind(';') + 1));
            }
        }
    }
    // Without this check, an empty list would let the search for signatures pass without having
    // looked for one.
    ASSERT_FALSE(signatures.empty());
    // Request fields come first, then the tokens of both sets. The signatures the cloud actually
    // received are added below, because they are not known in advance.
    std::vector<std::string> secrets = {kPassword,   "c2VhbGVk-secret", "nonce-value-1",
                                        "access-0",  "refresh-0",       "sign-0",
                                        "access-r1", "refresh-r1",      "sign-r1"};
    secrets.insert(secrets.end(), signatures.begin(), signatures.end());
    for (const auto& secret : secrets) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " appears in the log";
    }
    // The log did record the exchanges.
    EXPECT_NE(log.find("Parameters: "), std::string::npos);
    // The refresh must show up too, otherwise the absence of the second token set from the log
    // would prove nothing.
    EXPECT_NE(log.find("v1/refresh-token"), std::string::npos);
}

}  // namespace
