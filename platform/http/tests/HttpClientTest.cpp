// HttpClient against the fake cloud: trust, replies, errors, adapter, time-outs, cancelling.
#include "HttpTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <filesystem>
#include <thread>

namespace {

using namespace httptest;
using platform::HttpClient;
using platform::HttpRequest;
namespace code = platform::HttpErrorCode;

// GoogleTest builds a new fixture for each test, so every test has its own fake cloud, with no
// scripts or recorded requests from another.
class HttpClientTest : public ::testing::Test {
  protected:
    testbed::CloudServer cloud;

    std::string api(const std::string& path) { return cloud.url(kApiHost) + path; }
};

TEST_F(HttpClientTest, PinnedServerAnswersAndRequestArrivesAsSent) {
    HttpClient client(cloudConfig(cloud));
    cloud.script("/api/v1/items",
                 {{"status", 201}, {"json", {{"code", 0}}}, {"headers", {{"X-Reply", "r"}}}});
    // The length is given because the body holds a zero byte, at which a plain C string would end.
    // The 11 bytes are six characters, the three raw bytes, then a quote and a brace.
    const std::string body("{\"a\":\"\x01\x00\xff\"}", 11);  // bytes, not text
    Outcome out = exchange(
        client, {"PUT", api("/api/v1/items?x=1"), {{"Content-Type", "application/json"}}, body});

    ASSERT_TRUE(out.response) << out.error->message;
    EXPECT_EQ(out.response->status, 201);
    EXPECT_EQ(out.response->statusText, "Created");
    EXPECT_EQ(out.response->body, R"({"code":0})");
    // Sent as "X-Reply" and looked up as "x-reply": header names are matched without regard to
    // letter case.
    ASSERT_NE(out.response->header("x-reply"), nullptr);
    EXPECT_EQ(*out.response->header("x-reply"), "r");
    EXPECT_EQ(out.response->effectiveUrl, api("/api/v1/items?x=1"));

    auto recorded = cloud.requests("/api/v1/items");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0]["method"], "PUT");
    EXPECT_EQ(recorded[0]["query"], "x=1");
    // The Base64 form shows the raw bytes exactly: 01 00 FF appears as "AQD/" in the middle.
    EXPECT_EQ(recorded[0]["bodyBase64"], "eyJhIjoiAQD/In0=");
    int contentTypes = 0;
    for (const auto& h : recorded[0]["headers"]) {
        // Each match adds 1, so a default Content-Type sent beside the caller's would give 2. An
        // Expect header would hold the body back until the server sent an interim reply.
        contentTypes += h[0] == "Content-Type";
        EXPECT_NE(h[0], "Expect");
    }
    EXPECT_EQ(contentTypes, 1);
}

// Every way a server can fail the trust check ends in -999 before any HTTP request is made.
TEST_F(HttpClientTest, ServersFailingTheTrustCheckAreRefused) {
    // The configuration and the address are functions, so a case can start from the working
    // configuration and change just the part it is about when its turn comes.
    struct Case {
        const char* name;
        std::function<platform::HttpConfig()> config;
        std::function<std::string()> url;
    };
    const std::vector<Case> cases = {
        {"chain valid and name right, but the key is not pinned",
         [&] { return cloudConfig(cloud); }, [&] { return cloud.unpinnedUrl(kApiHost) + "/t"; }},
        {"pinned key, but the certificate does not name the host",
         [&] { return cloudConfig(cloud); }, [&] { return cloud.url(kDeepHost) + "/t"; }},
        {"host outside every policy whose name the certificate lacks",
         [&] { return cloudConfig(cloud); }, [&] { return cloud.url(kForeignHost) + "/t"; }},
        {"pinned key, but the chain does not lead to a trusted CA",
         [&] {
             // The pin still matches here, so the case shows that a pinned key does not replace
             // the check of the chain.
             auto c = cloudConfig(cloud);
             c.extraCaFiles.clear();
             return c;
         },
         [&] { return api("/t"); }},
        {"a policy without keys refuses its hosts",
         [&] {
             // An empty key list must not be read as "no pinning wanted": the host is still
             // covered, and no key can match.
             auto c = cloudConfig(cloud);
             c.policies[0].pinnedPublicKeys.clear();
             return c;
         },
         [&] { return api("/t"); }},
        {"a pin that is not a hash is no pin",
         [&] {
             // The pin here is the path of a key file instead of a hash. It must neither match nor
             // switch pinning off.
             auto c = cloudConfig(cloud);
             c.policies[0].pinnedPublicKeys = {cloud.certsDir() + "/server.key"};
             return c;
         },
         [&] { return api("/t"); }},
        {"plain http to a pinned host", [&] { return cloudConfig(cloud); },
         [&] {
             // Without TLS there is no certificate to compare with the pin, so a covered host
             // cannot be reached this way at all.
             return "http://" + std::string(kApiHost) + ":" + std::to_string(cloud.port()) + "/t";
         }},
        {"the policy covers an IP address host",
         [&] {
             // The added policy lists the key of the other, unpinned server, so the refusal shows
             // that policies also apply to hosts given as an IP address.
             auto c = cloudConfig(cloud);
             c.policies.push_back({"127.0.0.1", {cloud.unpinnedKey()}});
             return c;
         },
         [&] { return cloud.url() + "/t"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpClient client(c.config());
        Outcome out = exchange(client, {"GET", c.url()});
        EXPECT_EQ(out.code(), code::Cancelled);
    }
    // Checked over all cases together: a request that slipped out before its refusal would be
    // recorded here, even if the client then reported the right code.
    EXPECT_TRUE(cloud.requests().empty());
}

TEST_F(HttpClientTest, ExtraCaFilesAreReadOnceAndTrustedOnEveryNewConnection) {
    // A copy of the test CA that is gone once the client is made, beside a file that never was.
    const std::string copy = ::testing::TempDir() + "extra-ca-copy.pem";
    std::filesystem::copy_file(cloud.caFile(), copy,
                               std::filesystem::copy_options::overwrite_existing);
    auto config = cloudConfig(cloud);
    // The missing file comes first on purpose: failing to read it must not keep the client from
    // loading the one after it.
    config.extraCaFiles = {cloud.certsDir() + "/no-such-ca.pem", copy};
    HttpClient client(config);
    // Removed before the first request, so the handshakes below can succeed only if the
    // constructor has already read the certificate.
    std::filesystem::remove(copy);

    cloud.script("/t", {{"json", {{"ok", true}}}});
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("request " + std::to_string(i));
        // Each on a connection of its own: every handshake checks the chain anew.
        Outcome out = exchange(client, {"GET", api("/t"), {{"Connection", "close"}}});
        ASSERT_TRUE(out.response) << out.code();
    }
    EXPECT_EQ(cloud.requests("/t").size(), 3u);
}

TEST_F(HttpClientTest, RefusalLogNamesTheServerButNoCredential) {
    HttpClient client(cloudConfig(cloud));
    ::testing::internal::CaptureStderr();
    // The user part, the query and the header each hold a secret containing "s3cr3t", so one
    // search of the log covers all three. The unpinned port brings about the refusal that gets
    // logged.
    Outcome out = exchange(client, {"GET",
                                    "https://user:pw-s3cr3t@" + std::string(kApiHost) + ":" +
                                        std::to_string(cloud.unpinnedPort()) + "/t?token=q-s3cr3t",
                                    {{"Authorization", "Bearer h-s3cr3t"}}});
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.code(), code::Cancelled);
    // These two checks keep the last one meaningful: an empty log would hold no secret either.
    EXPECT_NE(log.find("refused"), std::string::npos) << log;
    EXPECT_NE(log.find(kApiHost), std::string::npos) << log;
    EXPECT_EQ(log.find("s3cr3t"), std::string::npos) << log;
}

TEST_F(HttpClientTest, TrustPolicyAppliesOnlyToTheHostsItCovers) {
    HttpClient client(cloudConfig(cloud));
    // localhost is outside the policy: the CA and the name are checked, the key is not.
    Outcome out = exchange(client, {"GET", cloud.unpinnedUrl("localhost") + "/t"});
    ASSERT_TRUE(out.response);
    EXPECT_EQ(out.response->status, 404);  // the fake cloud's JSON 404 is a reply

    // The lookup ignores letter case and a final dot, and the policy covers the bare domain as
    // well as names below it. "evilzqcloud.test" ends in the same letters but not after a dot, and
    // "zqcloud.test.example" merely starts with the domain.
    EXPECT_NE(client.serverTrustPolicy("api.zqcloud.test"), nullptr);
    EXPECT_NE(client.serverTrustPolicy("ZQCLOUD.test."), nullptr);
    EXPECT_EQ(client.serverTrustPolicy("evilzqcloud.test"), nullptr);
    EXPECT_EQ(client.serverTrustPolicy("zqcloud.test.example"), nullptr);
}

TEST(HostSuffix, MatchesOnLabelBoundaries) {
    struct Case {
        const char* host;
        const char* suffix;
        bool match;
    };
    // A leading "*." or "." changes nothing, so "*.zqcloud.test" also covers "zqcloud.test"
    // itself. The last two suffixes hold no domain at all and must match nothing; otherwise a
    // blank entry in a policy would cover every host.
    const Case cases[] = {
        {"zqcloud.test", "zqcloud.test", true},
        {"api.zqcloud.test", "zqcloud.test", true},
        {"api.zqcloud.test", "*.zqcloud.test", true},
        {"api.zqcloud.test", ".zqcloud.test", true},
        {"zqcloud.test", "*.zqcloud.test", true},
        {"Api.ZQCloud.Test", "zqcloud.test", true},
        {"xzqcloud.test", "zqcloud.test", false},
        {"zqcloud.test.evil", "zqcloud.test", false},
        {"test", "zqcloud.test", false},
        {"api.zqcloud.test", "", false},
        {"api.zqcloud.test", "*.", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::hostMatchesSuffix(c.host, c.suffix), c.match)
            << c.host << " / " << c.suffix;
    }
}

// An error page is an error carrying its status; a JSON body is a reply whatever the status.
TEST_F(HttpClientTest, StatusAndBodyDecideBetweenReplyAndError) {
    struct Case {
        const char* path;
        nlohmann::json reply;
        int errorCode;  // 0: a reply with that status
        long status;
    };
    // Status 500 with JSON is a reply, so the caller can read the code 1234 in it, while 502 with
    // HTML is an error with code 502. A 404 without a body is an error too. HTML with status 200
    // stays a reply, since only a failing status makes the body matter.
    const std::vector<Case> cases = {
        {"/html502", {{"status", 502}, {"body", "<html><body>Bad Gateway</body></html>"}}, 502, 0},
        {"/json500", {{"status", 500}, {"json", {{"code", 1234}, {"message", "m"}}}}, 0, 500},
        {"/empty404", {{"status", 404}}, 404, 0},
        {"/json401", {{"status", 401}, {"json", {{"code", 1008}}}}, 0, 401},
        {"/html200", {{"status", 200}, {"body", "<html/>"}}, 0, 200},
    };
    HttpClient client(cloudConfig(cloud));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        cloud.script(c.path, c.reply);
        Outcome out = exchange(client, {"GET", api(c.path)});
        if (c.errorCode) {
            ASSERT_TRUE(out.error);
            EXPECT_EQ(out.error->code, c.errorCode);
            // The message must contain the status number, so that a log line with the text alone
            // still tells what happened.
            EXPECT_NE(out.error->message.find(std::to_string(c.errorCode)), std::string::npos);
        } else {
            ASSERT_TRUE(out.response) << out.error->message;
            EXPECT_EQ(out.response->status, c.status);
        }
    }
    // One request for each case: the client does not repeat a request by itself after a 5xx
    // status.
    EXPECT_EQ(cloud.requests().size(), cases.size());
}

// Redirects are followed as a browser would, without taking trust or credentials along. Every
// address here is the fake cloud's: a redirect must never lead a test off the machine.
TEST_F(HttpClientTest, RedirectsAreFollowedWithoutCarryingCredentialsAway) {
    const std::string elsewhere = cloud.unpinnedUrl("localhost");  // outside the policy
    // Run again for each case, because the reset in the loop also clears the scripts.
    auto scriptTargets = [&] {
        cloud.script("/target", {{"json", {{"at", "target"}}}});
        cloud.script("/other", {{"json", {{"at", "other"}}}});
        cloud.script("/loop", {{"status", 302}, {"headers", {{"Location", "/loop"}}}});
    };
    struct Case {
        const char* name;
        int status;
        std::string location;
        const char* method;
        int errorCode;            // 0: a reply
        long replyStatus;         // of the reply
        const char* arrivedAt;    // path that answered, when the redirect was followed
        const char* arrivedWith;  // method it saw there
        bool bodyKept, credentialsKept;
    };
    // 302 and 303 turn a POST into a GET without its body; 307 and 308 repeat the method and the
    // body. Credentials stay only on the same server. A step down to plain http is not followed,
    // so the caller gets the 301 itself as the reply, while a target with the wrong key ends in an
    // error.
    const std::vector<Case> cases = {
        {"relative, same server", 302, "/target", "GET", 0, 200, "/target", "GET", false, true},
        {"303 after POST", 303, "/target", "POST", 0, 200, "/target", "GET", false, true},
        {"302 after POST", 302, "/target", "POST", 0, 200, "/target", "GET", false, true},
        {"307 keeps method and body", 307, "/target", "POST", 0, 200, "/target", "POST", true,
         true},
        {"another server", 302, elsewhere + "/other", "GET", 0, 200, "/other", "GET", false, false},
        {"another server, 308 with body", 308, elsewhere + "/other", "PUT", 0, 200, "/other", "PUT",
         true, false},
        {"pinned domain with the wrong key", 302, cloud.unpinnedUrl(kApiHost) + "/other", "GET",
         code::Cancelled, 0, nullptr, nullptr, false, false},
        {"down to plain http", 301, "http://127.0.0.1:" + std::to_string(cloud.port()) + "/target",
         "GET", 0, 301, nullptr, nullptr, false, false},
        {"endless", 302, "/loop", "GET", code::TooManyRedirects, 0, nullptr, nullptr, false, false},
    };
    HttpClient client(cloudConfig(cloud));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cloud.reset();
        scriptTargets();
        cloud.script("/from",
                     {{"status", c.status}, {"headers", {{"Location", c.location}}}, {"times", 1}});
        // Two of these headers are credentials, Authorization and the signature. Accept-Language
        // is not, and must arrive after every followed redirect, which shows that the client drops
        // chosen headers and not all of them.
        Outcome out = exchange(client, {c.method,
                                        api("/from"),
                                        {{"Authorization", "Bearer secret"},
                                         {"X-UAC-Signature", "sig"},
                                         {"Accept-Language", "en-US;q=1.0"},
                                         {"Content-Type", "application/json"}},
                                        std::string(c.method) == "GET" ? "" : "{\"k\":1}"});
        if (c.errorCode) {
            EXPECT_EQ(out.code(), c.errorCode);
        } else {
            ASSERT_TRUE(out.response) << out.error->message;
            EXPECT_EQ(out.response->status, c.replyStatus);
        }
        auto recorded = cloud.requests();
        ASSERT_FALSE(recorded.empty());
        if (c.arrivedAt) {
            // The redirecting server recorded the first request, so the last one is what reached
            // the target.
            const auto& last = recorded.back();
            EXPECT_EQ(last["path"], c.arrivedAt);
            EXPECT_EQ(last["method"], c.arrivedWith);
            EXPECT_EQ(last["body"], c.bodyKept ? "{\"k\":1}" : "");
            const std::string headers = last["headers"].dump();
            // Compared with the expected value in both directions: credentials that leak to
            // another server fail, and so do credentials lost on the way to the same one.
            EXPECT_EQ(headers.find("Bearer secret") != std::string::npos, c.credentialsKept);
            EXPECT_EQ(headers.find("\"sig\"") != std::string::npos, c.credentialsKept);
            EXPECT_NE(headers.find("en-US;q=1.0"), std::string::npos);
            // The effective address is that of the final target and not the one first asked for.
            EXPECT_TRUE(out.response->effectiveUrl.ends_with(c.arrivedAt));
        } else if (c.errorCode != code::TooManyRedirects) {
            EXPECT_EQ(recorded.size(), 1u);  // nothing went further
        }
    }
}

TEST_F(HttpClientTest, GzipReplyIsDecoded) {
    HttpClient client(cloudConfig(cloud));
    nlohmann::json value = {{"code", 0}, {"data", std::string(4000, 'z')}};
    cloud.script("/gz", {{"json", value}, {"gzip", true}});
    // The way the request adapter asks for it, and with no header at all.
    for (bool header : {true, false}) {
        // The second round sets no Accept-Encoding, and the server compresses its reply all the
        // same; the client has to decode it in both rounds.
        HttpRequest request{"POST", api("/gz"), {}, "{}"};
        if (header) {
            request.setHeader("Accept-Encoding", "gzip");
        }
        Outcome out = exchange(client, request);
        ASSERT_TRUE(out.response);
        EXPECT_EQ(nlohmann::json::parse(out.response->body), value);
        // The header stays although the body is already decoded, so a caller must not take it as a
        // sign to decompress again.
        ASSERT_NE(out.response->header("Content-Encoding"), nullptr);
    }
    auto recorded = cloud.requests("/gz");
    ASSERT_EQ(recorded.size(), 2u);
    // The first record is the round with the header. The value must be the caller's "gzip" alone,
    // not a longer list put in by the client.
    for (const auto& h : recorded[0]["headers"]) {
        if (h[0] == "Accept-Encoding") {
            EXPECT_EQ(h[1], "gzip");
        }
    }
}

TEST_F(HttpClientTest, ServerThatNeverAnswersTimesOut) {
    HttpClient client(cloudConfig(cloud));
    cloud.script("/silent", {{"hang", true}});
    HttpRequest request{"GET", api("/silent")};
    request.timeout = 1500ms;
    auto start = std::chrono::steady_clock::now();
    Outcome out = exchange(client, request);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(out.code(), code::TimedOut);
    // The lower bound leaves 100 ms below the 1500 ms time-out for timer rounding. It shows that
    // the client really waited and did not fail early for another reason.
    EXPECT_GE(took, 1400ms);
    EXPECT_LT(took, 15s);  // the time-out, not some later limit
}

TEST_F(HttpClientTest, TransportFailuresHaveStableCodes) {
    // A bound port that does not listen refuses connections; keep it bound so nobody takes it.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one at bind; getsockname then tells which, in
    // network byte order, hence the ntohs below.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string refused = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";

    cloud.script("/close", {{"close", true}});
    struct Case {
        const char* name;
        HttpRequest request;
        int code;
    };
    // The first two cases fail on the network, the other four before anything is sent. The line
    // break in the header value would otherwise put a second header, X-B, into the request, and
    // the blank in the method would break the request line.
    const std::vector<Case> cases = {
        {"connection refused", {"GET", refused}, code::CannotConnectToHost},
        {"closed without a reply", {"GET", api("/close")}, code::NetworkConnectionLost},
        {"not a URL", {"GET", "::nonsense"}, code::BadURL},
        {"not http", {"GET", "ftp://127.0.0.1/x"}, code::UnsupportedURL},
        {"header with a line break", {"GET", api("/x"), {{"X-A", "1\r\nX-B: 2"}}}, code::BadURL},
        {"method with a blank", {"GE T", api("/x")}, code::BadURL},
    };
    HttpClient client(cloudConfig(cloud));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome out = exchange(client, c.request);
        EXPECT_EQ(out.code(), c.code);
        EXPECT_FALSE(out.error->message.empty());
    }
    // Held until every case has run; once it is closed another process could take the port and
    // answer.
    close(fd);
    // Both /x cases must be turned down on the client's side, so the server has seen neither of
    // them.
    EXPECT_EQ(cloud.requests("/x").size(), 0u);
}

TEST_F(HttpClientTest, AdapterRunsOnTheCallingThreadAndShapesTheRequest) {
    HttpClient client(cloudConfig(cloud));
    std::thread::id adapterThread;
    // The adapter writes to a local variable without a lock, which is sound because it runs inside
    // send on this same thread, as the check below confirms.
    client.setRequestAdapter([&](HttpRequest& r) {
        adapterThread = std::this_thread::get_id();
        r.setHeader("Authorization", "Bearer adapted");  // replaces the caller's value
        r.setHeader("X-UAC-Signature", "UAC1-HMAC-SHA256;1;sig");
    });
    cloud.script("/signed", {{"json", {{"code", 0}}}});
    // The caller writes the name in lower case and the adapter does not. Replacing must ignore
    // letter case, or the server would get two Authorization values.
    Outcome out =
        exchange(client, {"POST", api("/signed"), {{"authorization", "Bearer old"}}, "{}"});
    ASSERT_TRUE(out.response);
    EXPECT_EQ(adapterThread, std::this_thread::get_id());

    auto recorded = cloud.requests("/signed");
    ASSERT_EQ(recorded.size(), 1u);
    std::vector<std::string> authorizations;
    for (const auto& h : recorded[0]["headers"]) {
        if (h[0] == "Authorization") {
            authorizations.push_back(h[1]);
        }
    }
    EXPECT_EQ(authorizations, std::vector<std::string>{"Bearer adapted"});

    // A null adapter takes the old one out, so the second request, at index 1 of the records,
    // carries none of its headers.
    client.setRequestAdapter(nullptr);
    exchange(client, {"POST", api("/signed"), {}, "{}"});
    EXPECT_EQ(cloud.requests("/signed")[1]["headers"].dump().find("adapted"), std::string::npos);
}

TEST_F(HttpClientTest, CancelledRequestCompletesOnceWithCancelled) {
    HttpClient client(cloudConfig(cloud));
    cloud.script("/slow", {{"hang", true}});
    // Shared with the completion, so the outcome still exists if the callback runs after a failed
    // assertion has left the test.
    auto out = std::make_shared<Outcome>();
    auto id =
        client.send({"GET", api("/slow")}, platform::dispatch::mainQueue(), completionInto(out));
    // Let it reach the server first.
    ASSERT_TRUE(
        platform::dispatch::runUntil([&] { return !cloud.requests("/slow").empty(); }, 30s));
    client.cancel(id);
    ASSERT_TRUE(wait(*out));
    // Cancelling and the end of the transfer could each report the result; exactly one of them
    // may.
    expectOneCompletion(*out);
    EXPECT_EQ(out->code(), code::Cancelled);
    client.cancel(id);  // cancelling a finished request changes nothing
    expectOneCompletion(*out);
}

TEST_F(HttpClientTest, DestroyingTheClientCompletesWhatIsInFlight) {
    cloud.script("/slow", {{"hang", true}});
    // Declared outside the inner block, because the completion may run after the client is gone.
    auto out = std::make_shared<Outcome>();
    {
        HttpClient client(cloudConfig(cloud));
        client.send({"GET", api("/slow")}, platform::dispatch::mainQueue(), completionInto(out));
        // The client must not be destroyed until the request has reached the server, or the test
        // would not cover a transfer under way. The server never answers, so nothing but the
        // destructor can end it.
        ASSERT_TRUE(
            platform::dispatch::runUntil([&] { return !cloud.requests("/slow").empty(); }, 30s));
    }
    // Destroying the client must not drop the callback without a word: a caller waiting for its
    // completion would otherwise wait for ever.
    ASSERT_TRUE(wait(*out));
    expectOneCompletion(*out);
    EXPECT_EQ(out->code(), code::Cancelled);
}

}  // namespace
