// The fake cloud helper itself, checked with plain libcurl: what later tests rely on.
#include "testbed/cloud/CloudServer.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace {

// result tells whether the exchange itself worked; status stays 0 when no HTTP response arrived,
// as after a refused connection or handshake.
struct Reply {
    CURLcode result = CURLE_OK;
    long status = 0;
    std::string body;
};

size_t append(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// One HTTPS exchange trusting the test CA, optionally pinning a key.
Reply fetch(const testbed::CloudServer& cloud, const std::string& url, const std::string& body = {},
            const std::string& pin = {}, std::vector<std::string> resolve = {}) {
    Reply r;
    CURL* c = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "X-Test: yes");
    curl_slist* hosts = nullptr;
    for (const auto& e : resolve) {
        // curl_slist_append copies the string, so the list does not depend on the vector. Without
        // entries the list stays null, which curl takes as no overrides.
        hosts = curl_slist_append(hosts, e.c_str());
    }
    std::string ca = cloud.caFile();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_RESOLVE, hosts);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
    if (!pin.empty()) {
        // The pin is checked on top of the CA and host name checks, so a certificate from the
        // right CA is still refused when its key differs.
        curl_easy_setopt(c, CURLOPT_PINNEDPUBLICKEY, pin.c_str());
    }
    if (!body.empty()) {
        // Setting POSTFIELDS also turns the request into a POST, so an empty body means GET. The
        // length comes from strlen, so a body ends at its first zero byte.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    }
    r.result = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    curl_slist_free_all(headers);
    curl_slist_free_all(hosts);
    curl_easy_cleanup(c);
    return r;
}

// The first script is good for one use and the second has no limit, so three requests get 201, 503
// and 503.
TEST(CloudServer, ScriptedRepliesAreUsedInOrderAndRequestsRecorded) {
    testbed::CloudServer cloud;
    cloud.script("/api/v1/x", {{"status", 201}, {"json", {{"code", 7}}}, {"times", 1}});
    cloud.script("/api/v1/x", {{"status", 503}, {"body", "<html>busy</html>"}});

    Reply first = fetch(cloud, cloud.url() + "/api/v1/x?b=2&a=x%20y", R"({"k":"v"})");
    ASSERT_EQ(first.result, CURLE_OK);
    EXPECT_EQ(first.status, 201);
    EXPECT_EQ(nlohmann::json::parse(first.body), (nlohmann::json{{"code", 7}}));
    Reply second = fetch(cloud, cloud.url() + "/api/v1/x");
    EXPECT_EQ(second.status, 503);
    EXPECT_EQ(fetch(cloud, cloud.url() + "/api/v1/x").status, 503);  // the last one stays

    // The lookup is by path alone: the first request is found although it carried a query, and
    // requests answered by different scripts share one list.
    auto recorded = cloud.requests("/api/v1/x");
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[0]["method"], "POST");
    // The query is recorded as sent, with %20 still encoded and b before a.
    EXPECT_EQ(recorded[0]["query"], "b=2&a=x%20y");
    EXPECT_EQ(recorded[0]["body"], R"({"k":"v"})");
    EXPECT_EQ(recorded[0]["json"]["k"], "v");
    EXPECT_EQ(recorded[0]["listener"], "pinned");
    bool sawHeader = false;
    for (const auto& h : recorded[0]["headers"]) {
        // Each header is a [name, value] pair in an array, so the test has to search for it
        // instead of using the name as a key.
        sawHeader |= h[0] == "X-Test" && h[1] == "yes";
    }
    EXPECT_TRUE(sawHeader);
    EXPECT_EQ(recorded[1]["method"], "GET");

    cloud.reset();
    EXPECT_TRUE(cloud.requests().empty());
    EXPECT_EQ(fetch(cloud, cloud.url() + "/api/v1/x").status, 404);  // scripts are gone
}

TEST(CloudServer, ServiceHostNamesAndBothListenersCarryTheirOwnKeys) {
    testbed::CloudServer cloud;
    auto resolve = cloud.resolveEntries({"api.zqcloud.test"});
    Reply pinned =
        fetch(cloud, cloud.url("api.zqcloud.test") + "/p", {}, cloud.pinnedKey(), resolve);
    EXPECT_EQ(pinned.result, CURLE_OK);
    EXPECT_EQ(pinned.status, 404);
    // This listener's certificate comes from the same CA and covers the same names, so the pin
    // alone causes the refusal.
    Reply other =
        fetch(cloud, cloud.unpinnedUrl("api.zqcloud.test") + "/p", {}, cloud.pinnedKey(), resolve);
    EXPECT_EQ(other.result, CURLE_SSL_PINNEDPUBKEYNOTMATCH);
    Reply otherOwnKey = fetch(cloud, cloud.unpinnedUrl() + "/p", {}, cloud.unpinnedKey(), resolve);
    EXPECT_EQ(otherOwnKey.result, CURLE_OK);
    auto recorded = cloud.requests("/p");
    // Three fetches but two records: the one with the wrong pin broke off during the TLS set-up,
    // before any HTTP request was sent. Index 1 is therefore the fetch with the listener's own
    // key.
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[1]["listener"], "unpinned");
}

TEST(CloudServer, RouteModulesGetRoutesVerifiersControlsAndSettings) {
    // The process id and the test name keep test processes that run at the same time out of each
    // other's folders.
    auto dir = std::filesystem::temp_directory_path() /
               ("zq-routes-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the module is completely on disk
    // before the server starts.
    std::ofstream(dir / "greeting.py") << R"(
def register(cloud):
    @cloud.route("/api/v1/hello", method="POST")
    def hello(request):
        return {"code": 0, "greeting": cloud.setting("greeting"), "name": request.json["name"],
                "count": cloud.state.get("count", 0)}

    @cloud.add_verifier
    def needs_token(request):
        if request.header("X-Test") == "yes" and request.params.get("token") != ["ok"]:
            return cloud.json_reply({"code": 401}, 401)
        return None

    @cloud.control("count")
    def count(args):
        cloud.state["count"] = args["value"]
        return {"count": args["value"]}
)";
    std::ofstream(dir / "_skipped.py") << "raise RuntimeError('must not be loaded')\n";
    {
        testbed::CloudServer cloud({.settings = {"greeting=hi"}, .routesDir = dir.string()});
        // The control command stores 3 in the shared state, and the hello route returns it as
        // "count" below.
        EXPECT_EQ(cloud.control("count", {{"value", 3}})["count"], 3);

        Reply ok = fetch(cloud, cloud.url() + "/api/v1/hello?token=ok", R"({"name":"ann"})");
        EXPECT_EQ(ok.status, 200);
        EXPECT_EQ(nlohmann::json::parse(ok.body),
                  (nlohmann::json{{"code", 0}, {"greeting", "hi"}, {"name", "ann"}, {"count", 3}}));
        // fetch() sends "X-Test: yes" with every request, which makes the verifier look for a
        // token. There is none in this URL, so it answers 401 in place of the route.
        Reply refused = fetch(cloud, cloud.url() + "/api/v1/hello", R"({"name":"ann"})");
        EXPECT_EQ(refused.status, 401);

        auto recorded = cloud.requests("/api/v1/hello");
        ASSERT_EQ(recorded.size(), 2u);
        EXPECT_EQ(recorded[0]["verification"][0],
                  (nlohmann::json{{"verifier", "needs_token"}, {"ok", true}}));
        // The refused request is recorded as well, with its failed verification.
        EXPECT_EQ(recorded[1]["verification"][0]["ok"], false);

        cloud.reset();  // clears the modules' state too
        // The count falls back to the route's default of 0, while the route itself still answers:
        // a reset clears state but does not unload modules.
        Reply after = fetch(cloud, cloud.url() + "/api/v1/hello?token=ok", R"({"name":"bo"})");
        EXPECT_EQ(nlohmann::json::parse(after.body)["count"], 0);
    }
    // The inner scope has ended the server by now, so its routes folder is not removed while it
    // runs.
    std::filesystem::remove_all(dir);
}

TEST(CloudServer, EachInstanceIsItsOwnProcessAndStopsWithItsOwner) {
    std::string firstUrl;
    {
        testbed::CloudServer a;
        testbed::CloudServer b;
        EXPECT_NE(a.port(), b.port());
        fetch(a, a.url() + "/only-a");
        EXPECT_EQ(a.requests().size(), 1u);
        EXPECT_TRUE(b.requests().empty());
        // Copied, because url() returns a reference into an object that is gone after this scope.
        firstUrl = a.url();
        testbed::CloudServer c;  // a server started after b must not keep b alive
    }
    testbed::CloudServer probe;  // for its CA only
    Reply gone = fetch(probe, firstUrl + "/after");
    // A refused connection shows that the listener is closed; a server still running would have
    // given an HTTP status.
    EXPECT_EQ(gone.result, CURLE_COULDNT_CONNECT);
}

}  // namespace
