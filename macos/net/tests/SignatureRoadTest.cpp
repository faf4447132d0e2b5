// Signed requests through the whole road, checked by the fake cloud's own (Python) verifier.
#include "RoadFixture.h"

#include "macos/net/NetAdapter.h"
#include "platform/crypto/Crypto.h"

namespace {

using platform::Json;

// Requests here go through NetAdapter's signing to the fake cloud, and verdicts() gives back one
// bool per request received on a path, in order, telling whether the signature matched.
class SignatureRoad : public RoadFixture {
  protected:
    // Sends one echo request through the shared sender and waits for it.
    std::optional<ErrorModel> echo(NetQuery query, std::optional<Json> data,
                                   NetHTTPMethod method = NetHTTPMethod::post) {
        // The completion writes these locals by reference, so the wait in pump comes before the
        // return.
        bool done = false;
        std::optional<ErrorModel> error;
        const std::string path = "v1/echo";
        auto complete = [&](std::optional<ResultModel>, std::optional<ErrorModel> e) {
            error = std::move(e);
            done = true;
        };
        // An empty Json::object() still counts as data and takes this branch. Only nullopt selects
        // the request type that is built without parameters.
        if (data) {
            NetManager::shared().send(
                DynamicUrlNetRequest<>(url("echo"), path, *data, std::move(query), method),
                NetManager::Completion<ResultModel>(complete));
        } else {
            NetManager::shared().send(
                DiagnoseNetRequest<>(url("echo"), path, std::move(query), method),
                NetManager::Completion<ResultModel>(complete));
        }
        EXPECT_TRUE(pump([&] { return done; }));
        return error;
    }
};

TEST_F(SignatureRoad, TheCloudAcceptsWhatTheClientSigns) {
    startUpLoaded();
    // The time passed lies an hour ahead, so the tokens are still valid while the cases run. The
    // log test of Transport passes a past time to bring on a refresh.
    signIn(now() + 3600);
    struct Case {
        const char* name;
        NetQuery query;
        std::optional<Json> data;
        NetHTTPMethod method;
    };
    // The cases vary what has to be turned into the same bytes on both sides: query keys out of
    // alphabetical order, reserved and accented characters, slashes and backslashes inside JSON
    // strings, and a missing body under both GET and POST.
    const Case cases[] = {
        {"post, no query", {}, Json{{"data", {{"a", 1}}}}, NetHTTPMethod::post},
        {"post with query",
         {{"proxy", "1"}, {"b", "x y"}, {"a", "é&=/"}},
         Json::object(),
         NetHTTPMethod::post},
        {"slashes and non-ASCII text",
         {},
         Json{{"data", {{"url", "https://a/b/c"}, {"name", "Zoë 東京"}, {"bs", "a\\/b"}}}},
         NetHTTPMethod::post},
        {"get, no body", {{"q", "1"}}, std::nullopt, NetHTTPMethod::get},
        {"post without parameters", {}, std::nullopt, NetHTTPMethod::post},
    };
    for (const Case& c : cases) {
        // Verdicts pile up per path, and all cases use the same path. Without the reset the second
        // case would find two entries where exactly one is expected. The account is then set up
        // again for the case about to run.
        cloud_->reset();
        cloud_->control("account", {{"accessToken", "access-0"}, {"signToken", "sign-0"}});
        const auto error = echo(c.query, c.data, c.method);
        EXPECT_FALSE(error) << c.name << ": " << (error ? *error->eMessage : "");
        EXPECT_EQ(verdicts("/api/v1/echo"), std::vector<bool>{true}) << c.name;
    }
}

// Signs a request by hand and sends it with a bare HttpClient, so that the body can be exchanged
// after signing while the signature headers stay as they were.
TEST_F(SignatureRoad, ABodyChangedAfterSigningIsRefused) {
    signIn(now() + 3600);
    DynamicUrlNetRequest<> r(url("echo"), "v1/echo", Json{{"data", {{"amount", 1}}}});
    platform::HttpRequest http;
    http.method = "POST";
    http.url = AFNetClient::urlOf(r);
    http.body = NetAdapter::bodyText(r.parameter());
    http.setHeader("Content-Type", "application/json");
    // Signing comes last, once method, URL, body and content type are in place, because the
    // signature depends on them.
    NetAdapter(r).adapt(http);

    platform::HttpConfig config;
    // The bare client does not go through NetManager, so it has to be given the fake cloud's CA
    // and the fixture's host name mapping itself.
    config.extraCaFiles = {cloud_->caFile()};
    config.resolve = settings().resolve;
    platform::HttpClient client(config);
    // The request is taken by value, so http keeps its signed headers and can be sent a second
    // time.
    auto send = [&](platform::HttpRequest request) {
        std::optional<platform::HttpResponse> reply;
        bool done = false;
        client.send(
            std::move(request), platform::dispatch::mainQueue(),
            [&](std::optional<platform::HttpResponse> r, std::optional<platform::HttpError>) {
                reply = std::move(r);
                done = true;
            });
        EXPECT_TRUE(pump([&] { return done; }));
        return reply;
    };
    const auto good = send(http);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->status, 200);

    // Only the amount changes, from 1 to 1000. The headers still carry the signature made for 1.
    http.body = NetAdapter::bodyText(Json{{"data", {{"amount", 1000}}}});
    const auto changed = send(http);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 401);
    EXPECT_EQ(platform::parse(changed->body)->value("code", 0), 40101);
    // Both requests are on record: the untouched one accepted, the altered one refused.
    EXPECT_EQ(verdicts("/api/v1/echo"), (std::vector<bool>{true, false}));

    // Through the road, the refusal reaches the caller as the service's error.
    startUpLoaded();
    // From here the cloud checks access-0 against another key, while the client goes on signing
    // with the key it holds.
    cloud_->control("sign-token", {{"accessToken", "access-0"}, {"signToken", "another-key"}});
    std::optional<ErrorModel> error;
    bool done = false;
    NetManager::shared().send(DynamicUrlNetRequest<>(url("echo"), "v1/echo", Json::object()),
                              NetManager::ErrorCompletion([&](std::optional<ErrorModel> e) {
                                  error = e;
                                  done = true;
                              }));
    ASSERT_TRUE(pump([&] { return done; }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->eCode, 40101);
    EXPECT_EQ(error->eMessage, "X-UAC-Signature does not match (40101)");
}

TEST_F(SignatureRoad, CanonicalTextMatchesThePythonVerifier) {
    DynamicUrlNetRequest<> r(url("echo"), "v1/group-list", Json{{"v", "a/b é"}},
                             NetQuery{{"b", "2"}, {"a", "x y"}, {"k", "a&b=c"}});
    const std::string body = NetAdapter::bodyText(r.parameter());
    const std::string url = AFNetClient::urlOf(r);
    // This is the query as it goes over the wire, sorted and escaped. By the rule that
    // UrlOfADescriptor checks, it reads a=x%20y&b=2&k=a%26b%3Dc.
    const auto query = url.substr(url.find('?') + 1);
    // Base64 carries the exact body bytes, including the non-ASCII ones, through the JSON control
    // call, so both sides work on identical input.
    const auto python =
        cloud_->control("canonical", {{"method", "POST"},
                                      {"path", "/api/v1/group-list"},
                                      {"query", query},
                                      {"bodyBase64", platform::base64Encode(body)}});
    EXPECT_EQ(python.value("canonical", ""), NetAdapter(r).canonicalText(body));
}

}  // namespace
