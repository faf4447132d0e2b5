// The REST client: the request envelope, the reply envelope of every kind of answer, the
// https-only rule and the request signature (vectors computed with Python's hmac and hashlib).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "desktop/core/SignatureInterceptor.h"
#include "desktop/core/tests/CloudTestSupport.h"
#include "platform/dispatch/Clock.h"

namespace nimbrel {
namespace {

using testsupport::waitFor;

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
  public:
    // A null value removes the variable for the lifetime of the object. The name is kept as a
    // pointer, so it has to outlive the object, as a literal does.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // Copied at once, since the text getenv returns may change with the next setenv or
            // unsetenv.
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
        // The C library keeps the zone it has read; tzset makes it look at TZ again. For other
        // variables the call changes nothing.
        tzset();
    }
    ~ScopedEnv() {
        // A variable that was unset before is unset again and not left as an empty text, which
        // would mean something else for TZ.
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
        tzset();
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// The header has three fields parted by semicolons: the scheme, the time in milliseconds as passed
// in, and the digest in URL-safe base64 without padding, so 32 bytes give 43 characters. The
// arguments are path, body, time and key. The second body's literal is split after \xBC because
// the hex escape would otherwise take in the following "c".
TEST(SignatureTest, MatchesIndependentlyComputedVectors) {
    EXPECT_EQ(SignatureInterceptor::signatureHeader("/api/v1/signin", R"({"a":1})", "1700000000000",
                                                    "st-key"),
              "UAC1-HMAC-SHA256;1700000000000;q_bfUnrurHXVI-1UaLqWfiA1FRRBiRA2kagkzBoucvs");
    // Non-ASCII texts enter as UTF-8 bytes: the sign token and the body alike.
    EXPECT_EQ(SignatureInterceptor::signatureHeader("/nimbrel/node/v3/device-list",
                                                    "{\"meta\":{\"agentName\":\"K\xC3\xBC"
                                                    "che\"},\"data\":{}}",
                                                    "1700000001000", "schl\xC3\xBCssel"),
              "UAC1-HMAC-SHA256;1700000001000;lY-RAD8mcCm015QlvIRYwqwrwNcy5dyuJ2L_FOQLt7s");
}

// The path is what enters the signature: host, port, query and fragment are dropped, so
// ":8443/a/b?x=1#f" leaves "/a/b". An address without a path gives an empty text, not "/".
TEST(SignatureTest, PathOfUrl) {
    struct Case {
        const char* url;
        const char* path;
    } cases[] = {
        {"https://h.example/api/v1/signin", "/api/v1/signin"},
        {"https://h.example:8443/a/b?x=1#f", "/a/b"},
        {"https://h.example", ""},
        {"https://h.example/", "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SignatureInterceptor::urlPath(c.url), c.path) << c.url;
    }
}

TEST(SignatureTest, OnlySignedInPostsAreSigned) {
    platform::ManualClock clock;
    platform::ScopedClock scoped(clock);
    // The session is shared by the whole process, so the case starts and ends with a reset.
    AppSession::resetAll();
    platform::HttpRequest post;
    // Written in lower case on purpose: this same request is signed further down, so the method's
    // case must not matter.
    post.method = "post";
    post.url = "https://h.example/v3/device-list";
    post.body = "{}";
    SignatureInterceptor::onRequest(post);
    // No sign-in yet, so there is neither a token to send nor a key to sign with.
    EXPECT_EQ(post.header("Authorization"), nullptr);

    AppSession::signInBean = *SignInBean::fromJson(Json{{"accessToken", "AT"}, {"signToken", "K"}});
    // The method stays at the default of HttpRequest. Even with a session such a request passes
    // without a signature.
    platform::HttpRequest get;
    get.url = "https://h.example/clip.ts";
    SignatureInterceptor::onRequest(get);
    EXPECT_EQ(get.header("X-UAC-Signature"), nullptr);

    SignatureInterceptor::onRequest(post);
    ASSERT_NE(post.header("Authorization"), nullptr);
    EXPECT_EQ(*post.header("Authorization"), "Bearer AT");
    // The manual clock's wall time in milliseconds, the unit of the signature's time field.
    const int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow().time_since_epoch())
            .count();
    const std::string first = *post.header("X-UAC-Signature");
    // The signed time runs one second ahead of the clock: now + 1000 here, and now + 2000 once the
    // clock has moved on by a second.
    EXPECT_EQ(first, SignatureInterceptor::signatureHeader("/v3/device-list", "{}",
                                                           std::to_string(now + 1000), "K"));
    clock.advance(std::chrono::seconds(1));
    // The request still carries the headers of its first pass; signing it again has to put the new
    // values in their place.
    SignatureInterceptor::onRequest(post);
    const std::string second = *post.header("X-UAC-Signature");
    EXPECT_NE(first, second);
    // The semicolons on both sides make this match the whole time field and not a part of a longer
    // number.
    EXPECT_NE(second.find(";" + std::to_string(now + 2000) + ";"), std::string::npos);
    AppSession::resetAll();
}

// A session without a sign token (an empty one) has nothing to key the signature with: the
// request goes on unsigned and without the bearer header, as before the sign-in.
TEST(SignatureTest, SessionWithEmptySignTokenLeavesPostUnsigned) {
    AppSession::resetAll();
    // There is an access token, so the empty sign token alone decides that both headers stay away.
    AppSession::signInBean = *SignInBean::fromJson(Json{{"accessToken", "AT"}, {"signToken", ""}});
    platform::HttpRequest post;
    post.method = "POST";
    post.url = "https://h.example/v3/device-list";
    post.body = "{}";
    SignatureInterceptor::onRequest(post);
    EXPECT_EQ(post.header("Authorization"), nullptr);
    EXPECT_EQ(post.header("X-UAC-Signature"), nullptr);
    // The interceptor leaves the body as it was.
    EXPECT_EQ(post.body, "{}");
    AppSession::resetAll();
}

TEST(EnvelopeTest, MetaFollowsLocaleZoneAndSession) {
    AppSession::resetAll();
    AppSession::agentName = "desk";
    // The region comes from the part after the underscore, with withdrawn codes turned into
    // current ones: DD gives DE, BU gives MM, FX gives FR. "C" names no region and gives null. The
    // offset is in minutes east of UTC: Shanghai is 8 * 60 = 480, St. John's is -(3 * 60 + 30) =
    // -210. The two American zones are expected at their standard time.
    struct Case {
        const char* locale;
        const char* tz;
        Json region;
        int64_t offset;
    } cases[] = {
        {"en_US.UTF-8", "UTC", "US", 0},
        {"de_DD.UTF-8", "Asia/Shanghai", "DE", 480},
        {"my_BU", "America/St_Johns", "MM", -210},
        {"C", "Asia/Kolkata", Json(), 330},
        {"fr_FX.UTF-8", "America/New_York", "FR", -300},
    };
    for (const auto& c : cases) {
        // Both variables are restored at the end of each round, so no row sees the settings of the
        // one before.
        ScopedEnv all("LC_ALL", c.locale);
        ScopedEnv zone("TZ", c.tz);
        const Json body = DioManager::getInstance().getRequestBody(Json{{"x", 1}});
        EXPECT_EQ(body["meta"]["locale"], c.region) << c.locale;
        EXPECT_EQ(body["meta"]["localtz"], c.offset) << c.tz;
        EXPECT_EQ(body["data"].dump(), R"({"x":1})");
    }
    const Json anonymous = DioManager::getInstance().getRequestBody(std::nullopt);
    std::vector<std::string> keys;
    // Collects the keys in the order they are sent, which the comparison below pins too.
    for (auto it = anonymous["meta"].begin(); it != anonymous["meta"].end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"locale", "localtz", "appName", "appVendorCode",
                                              "agentName", "accessToken", "appCountryCode",
                                              "appContinentCode"}));
    EXPECT_TRUE(anonymous["data"].is_null());
    // Before the sign-in the key is present with a null value; it is not left out.
    EXPECT_TRUE(anonymous["meta"]["accessToken"].is_null());

    // The country and continent come from the session's ident, not from the machine's locale.
    AppSession::signInBean = *SignInBean::fromJson(
        Json{{"accessToken", "AT"}, {"ident", {{"region", "DE"}, {"continent", "EU"}}}});
    const Json signedIn = DioManager::getInstance().getRequestBody(std::nullopt);
    EXPECT_EQ(signedIn["meta"]["accessToken"], "AT");
    EXPECT_EQ(signedIn["meta"]["appCountryCode"], "DE");
    EXPECT_EQ(signedIn["meta"]["appContinentCode"], "EU");
    AppSession::resetAll();
}

class ReplyEnvelopeTest : public testsupport::CloudFixture {
  protected:
    // Posts a small body and pumps until the reply arrives, so cases can treat the client as
    // synchronous. The answer must not come during post() itself, since callers may rely on
    // finishing their own setup first.
    ResponseBean post(const std::string& url) {
        std::optional<ResponseBean> reply;
        DioManager::getInstance().post(url, Json{{"k", "v"}},
                                       [&](const ResponseBean& r) { reply = r; });
        EXPECT_FALSE(reply) << "never completes inside the call";
        EXPECT_TRUE(waitFor([&] { return reply.has_value(); }));
        // Without a reply the wait above has already failed the case; an empty envelope then lets
        // the remaining checks run.
        return reply.value_or(ResponseBean{});
    }
};

TEST_F(ReplyEnvelopeTest, EveryAnswerBecomesAnEnvelope) {
    // What the fake cloud answers and the envelope expected from it. An unset message means it is
    // not checked, while an empty one asks only that some message exists. The last flag tells
    // whether a result is present: an empty object counts as one.
    struct Case {
        nlohmann::json script;
        bool success;
        std::optional<std::string> message;  // part of it
        bool result;
    } cases[] = {
        {{{"json", {{"status", "OK"}, {"result", nlohmann::json::object()}}}}, true, {}, true},
        {{{"json", {{"status", "ok"}, {"code", 0}, {"message", nullptr}}}}, true, {}, false},
        {{{"json", {{"status", "error"}, {"message", "bad day"}, {"code", 7}}}},
         false,
         "bad day",
         false},
        {{{"json", {{"message", "no status"}}}}, false, "no status", false},
        {{{"json", {{"status", "ok"}, {"code", "5"}}}}, false, "code", false},
        {{{"json", {{"status", "ok"}, {"result", "x"}}}}, false, "result", false},
        {{{"json", {{"status", 1}}}}, false, "status", false},
        {{{"json", nlohmann::json::array({1})}}, false, "object", false},
        {{{"body", "<html>"}}, false, "JSON", false},
        {{{"status", 201}, {"reason", "Created"}, {"json", {{"status", "ok"}}}},
         false,
         "Created",
         false},
        {{{"status", 500}, {"json", {{"status", "ok"}}}}, false, "500", false},
        {{{"status", 502}, {"body", "gateway down"}}, false, "", false},
        {{{"close", true}}, false, "", false},
    };
    int n = 0;
    // Success takes HTTP status 200 and a body whose status is "ok" in either case. So 201 and 500
    // fail although their bodies say ok, and a field of the wrong type, such as code "5", fails
    // with a message that names the field.
    for (const auto& c : cases) {
        // A path of its own for each row keeps the scripts and the recorded requests apart.
        const std::string path = "/plain/reply" + std::to_string(n++);
        cloud->script(path, c.script);
        const ResponseBean reply = post(cloud->url() + path);
        EXPECT_EQ(reply.isSuccess(), c.success) << c.script.dump();
        if (c.message) {
            ASSERT_TRUE(reply.message) << c.script.dump();
            EXPECT_NE(reply.message->find(*c.message), std::string::npos)
                << *reply.message << " for " << c.script.dump();
        }
        EXPECT_EQ(reply.result.has_value(), c.result) << c.script.dump();
    }
    // The body went out once, as sent: compact UTF-8 JSON carrying the agent token header.
    const auto sent = cloud->requests("/plain/reply0");
    // Exactly one request: the client did not repeat it.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["json"]["data"].dump(), R"({"k":"v"})");
    // No space anywhere in the body shows the compact form. This works only while none of the
    // values sent contains a space.
    EXPECT_EQ(sent[0]["body"].get<std::string>().find(' '), std::string::npos);
    bool agentToken = false;
    for (const auto& header : sent[0]["headers"]) {
        if (header[0] == "x-agent-token") {
            // The token's value is left open; it only has to be non-empty.
            agentToken = !header[1].get<std::string>().empty();
        }
    }
    EXPECT_TRUE(agentToken);
}

TEST_F(ReplyEnvelopeTest, OnlyHttpsAddressesAreUsed) {
    // The port is the fake cloud's own, where something does listen. A request let through would
    // therefore be able to show up in the list checked at the end.
    const std::string plain = "http://127.0.0.1:" + std::to_string(cloud->port()) + "/plain/x";
    for (const std::string& url : {plain, std::string("null/v3/outer-challenge"), std::string(""),
                                   std::string("https:///nohost")}) {
        // The refusal takes the same way as any answer: post() also checks that it arrives after
        // the call and not inside it.
        const ResponseBean reply = post(url);
        EXPECT_FALSE(reply.isSuccess());
        EXPECT_EQ(reply.status, "error");
    }
    // Refused before anything was sent, not after a failed attempt.
    EXPECT_TRUE(cloud->requests().empty());
}

}  // namespace
}  // namespace nimbrel
