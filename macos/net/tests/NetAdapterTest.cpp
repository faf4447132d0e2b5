// The canonical text, the headers and the reply check of the request adapter.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "macos/net/MacUUIDLink.h"
#include "macos/net/NetAdapter.h"
#include "macos/session/Login.h"
#include "macos/session/TokenHolder.h"
#include "platform/crypto/Crypto.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/UserDefaults.h"

namespace {

using platform::Json;

// The clock stands still at 1700000000 seconds, so the millisecond time stamp in a signature is
// "1700000000000" and whole header values can be compared.
class Adapter : public ::testing::Test {
  protected:
    Adapter()
        : clock_(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000))),
          scoped_(clock_) {}
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("zq-net-adapter-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_);
        defaults_ = std::make_shared<platform::UserDefaults>(dir_ / "defaults.json");
        platform::UserDefaults::setStandard(defaults_);
        platform::Keychain::setShared(std::make_shared<platform::MemoryKeychain>());
        // A fixed answer makes the x-agent-token header predictable.
        MacUUIDLink::setProvider(
            [] { return std::string("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"); });
    }
    void TearDown() override {
        MacUUIDLink::setProvider({});
        // TokenHolder outlives the test, so its tokens are dropped here, while the stores are
        // still installed; otherwise the signed-out test could find a token.
        TokenHolder::shared().clear();
        platform::UserDefaults::setStandard(nullptr);
        platform::Keychain::setShared(nullptr);
        std::filesystem::remove_all(dir_);
    }

    // Members are initialised in this order, and scoped_ is built from clock_, so the clock has to
    // come first.
    platform::ManualClock clock_;
    platform::ScopedClock scoped_;
    std::filesystem::path dir_;
    std::shared_ptr<platform::UserDefaults> defaults_;
};

std::string hex(std::string_view text) {
    return platform::sha256Hex(text);
}

// The text is the method, the path with the base's "/api" in front, the query if there is one, and
// the SHA-256 of the body, each closed by a line break. A missing query leaves no blank line
// behind.
TEST(CanonicalText, ExamplesOfTheSigningScheme) {
    // The order of keys is kept as written: "meta" comes before "data" in the hashed text, and
    // sorting them would give another hash.
    const Json m = Json{{"meta", {{"locale", "en-US"}}}, {"data", {{"username", "a"}}}};
    struct Case {
        const char* name;
        std::function<std::string()> got;
        std::string expected;
    };
    const Case cases[] = {
        {"post without query",
         [&] {
             UACNetRequest<> r("v1/signin", m);
             return NetAdapter(r).canonicalText(NetAdapter::bodyText(r.parameter()));
         },
         "POST\n/api/v1/signin\n" + hex(R"({"meta":{"locale":"en-US"},"data":{"username":"a"}})") +
             "\n"},
        {"post without parameters hashes {}",
         [&] {
             DiagnoseNetRequest<> r("https://h.test/api", "v1/x", {}, NetHTTPMethod::post);
             return NetAdapter(r).canonicalText("{}");
         },
         "POST\n/api/v1/x\n" + hex("{}") + "\n"},
        {"escaped slash hashed as a plain one",
         [&] {
             // JSON may write a slash as "\/", but the hash is taken over the plain form, so the
             // body sent has to use that form too.
             DynamicUrlNetRequest<> r("https://h.test/api", "v1/y", Json{{"v", "a/b"}});
             return NetAdapter(r).canonicalText(NetAdapter::bodyText(r.parameter()));
         },
         "POST\n/api/v1/y\n" + hex(R"({"v":"a/b"})") + "\n"},
        {"get without query has no body line",
         [&] {
             // With no method given this request type is a GET, and the text ends after the path,
             // with no body hash. The other two-argument type, used above, defaults to POST.
             DiagnoseNetRequest<> r("https://h.test/api", "v1/x");
             return NetAdapter(r).canonicalText("");
         },
         "GET\n/api/v1/x\n"},
        {"query sorted and encoded",
         [&] {
             // The pairs are given as b, a and come out sorted by name, and the space turns into
             // %20, not a plus sign.
             DynamicUrlNetRequest<> r("https://h.test/api", "v1/group-list", Json::object(),
                                      NetQuery{{"b", "2"}, {"a", "x y"}});
             return NetAdapter(r).canonicalText("{}");
         },
         "POST\n/api/v1/group-list\na=x%20y&b=2\n" + hex("{}") + "\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got(), c.expected) << c.name;
    }
}

// Ampersand, equals sign, slash and question mark stay as they are inside a value, while letters
// outside ASCII are encoded byte by byte from UTF-8: "é" becomes %C3%A9.
TEST(CanonicalText, QueryLineKeepsAmpersandAndEqualsInsideValues) {
    EXPECT_EQ(NetAdapter::queryString(NetQuery{{"k", "a&b=c"}}), "k=a&b=c");
    EXPECT_EQ(NetAdapter::queryString(std::nullopt), "");
    EXPECT_EQ(NetAdapter::queryString(NetQuery{{"é", "ü/?"}}), "%C3%A9=%C3%BC/?");
}

// The body text is both sent and hashed, so its form is fixed: plain slashes, unescaped UTF-8, and
// "{}" for no parameters. In the last case the value itself contains a backslash before a slash,
// which a blunt replacement of "\/" would damage.
TEST(CanonicalText, BodyIsSerialisedWithPlainSlashesAndUtf8) {
    EXPECT_EQ(NetAdapter::bodyText(Json{{"u", "https://x/y"}, {"n", "Zoë"}}),
              R"({"u":"https://x/y","n":"Zoë"})");
    EXPECT_EQ(NetAdapter::bodyText(std::nullopt), "{}");
    // A backslash before a slash survives as an escaped backslash.
    EXPECT_EQ(*platform::parse(NetAdapter::bodyText(Json{{"p", "a\\/b"}})), (Json{{"p", "a\\/b"}}));
}

TEST_F(Adapter, HeadersCarryTokenSignatureLanguagesAndAgent) {
    // Eight languages are set but only six are sent, with weights falling by 0.1 from 1.0 to 0.5.
    defaults_->set("AppleLanguages",
                   Json::array({"en-US", "fr-FR", "de", "es", "it", "nl", "pt", "sv"}));
    OauthModel oauth;
    oauth.accessToken = "acc-1";
    oauth.refreshToken = "ref-1";
    oauth.signToken = "sign-key-1";
    Login::saveOauth(oauth);

    DynamicUrlNetRequest<> r("https://uac.zqcloud.test/api", "v1/signin", Json{{"a", 1}});
    platform::HttpRequest http;
    http.url = "https://uac.zqcloud.test/api/v1/signin";
    http.method = "POST";
    http.body = NetAdapter::bodyText(r.parameter());
    // The stale header is written in lower case on purpose: names compare without regard to case,
    // so adapt() has to replace this one, not add a second. The count further down looks for both
    // spellings.
    http.setHeader("authorization", "Bearer stale");
    NetAdapter(r).adapt(http);

    EXPECT_EQ(*http.header("Authorization"), "Bearer acc-1");
    EXPECT_EQ(*http.header("Accept-Encoding"), "gzip");
    EXPECT_EQ(*http.header("x-agent-token"), "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    EXPECT_EQ(*http.header("Accept-Language"),
              "en-US;q=1.0, fr-FR;q=0.9, de;q=0.8, es;q=0.7, it;q=0.6, nl;q=0.5");
    int authorizations = 0;
    for (const auto& h : http.headers) {
        authorizations += h.first == "Authorization" || h.first == "authorization";
    }
    EXPECT_EQ(authorizations, 1);

    const std::string sig = *http.header("X-UAC-Signature");
    ASSERT_EQ(sig.rfind("UAC1-HMAC-SHA256;1700000000000;", 0), 0u) << sig;
    const std::string last = sig.substr(sig.rfind(';') + 1);
    EXPECT_EQ(std::count(sig.begin(), sig.end(), ';'), 2);
    // An HMAC-SHA256 is 32 bytes, which base64 writes as 44 characters with one padding sign.
    // Dropping the padding leaves 43, and the URL alphabet has no plus or slash.
    EXPECT_EQ(last.size(), 43u);
    EXPECT_EQ(last.find_first_of("+/="), std::string::npos);
    // The value is worked out again from the body in the request, so a signature made over any
    // other text would not match.
    const std::string expected = NetAdapter::hmacSha256(
        NetAdapter::stringToSign("1700000000000", NetAdapter(r).canonicalText(http.body)),
        "sign-key-1");
    EXPECT_EQ(last, expected);
}

// Tokens are held here, so the missing headers are due to the http scheme alone. An Authorization
// header already on the request is taken off as well, while the language header is still added.
TEST_F(Adapter, PlainHttpGetsNoCredentials) {
    TokenHolder::shared().setTokens("acc-1", "ref-1");
    DynamicUrlNetRequest<> r("http://192.168.1.20:8080", "v1/group-list", Json::object());
    platform::HttpRequest http;
    http.url = "http://192.168.1.20:8080/v1/group-list";
    http.setHeader("Authorization", "Bearer old");
    NetAdapter(r).adapt(http);
    EXPECT_FALSE(http.header("Authorization"));
    EXPECT_FALSE(http.header("X-UAC-Signature"));
    EXPECT_FALSE(http.header("x-agent-token"));
    EXPECT_TRUE(http.header("Accept-Language"));
}

// Being signed out does not drop the headers: Authorization carries "Bearer " with nothing after
// it, and the signature is still computed over the same canonical text.
TEST_F(Adapter, SignedOutRequestsUseTheEmptyKeyAndBearer) {
    DynamicUrlNetRequest<> r("https://sdc-portal.zqcloud.test/api", "v1/app-startup",
                             Json::object());
    platform::HttpRequest http;
    http.url = "https://sdc-portal.zqcloud.test/api/v1/app-startup";
    http.body = "{}";
    NetAdapter(r).adapt(http);
    EXPECT_EQ(*http.header("Authorization"), "Bearer ");
    const std::string sig = *http.header("X-UAC-Signature");
    EXPECT_EQ(
        sig.substr(sig.rfind(';') + 1),
        NetAdapter::hmacSha256(
            NetAdapter::stringToSign("1700000000000", NetAdapter(r).canonicalText("{}")), ""));
}

TEST(ReplySignature, ChecksTheThirdPartWithTheSecondAsTimeStamp) {
    const std::string key = "dGVzdC1yZXBseS1rZXktb2YtdGhlLWZha2UtY2xvdWQ=";
    const std::string body = R"({"status":"ok"})";
    // The signed text is the scheme name, the time stamp and the SHA-256 of the body on three
    // lines, so a changed stamp (124) or one extra space in the body is enough to fail.
    const std::string good =
        NetAdapter::hmacSha256("HMAC-SHA256\n123\n" + platform::sha256Hex(body), key);
    EXPECT_TRUE(NetAdapter::isAissignatureVaild("x;123;" + good, body, key));
    // The first part is not compared, but it has to be there: exactly three parts are accepted,
    // and two or four are refused.
    EXPECT_TRUE(NetAdapter::isAissignatureVaild("anything;123;" + good, body, key));
    EXPECT_FALSE(NetAdapter::isAissignatureVaild("x;124;" + good, body, key));
    EXPECT_FALSE(NetAdapter::isAissignatureVaild("x;123;" + good, body + " ", key));
    EXPECT_FALSE(NetAdapter::isAissignatureVaild("123;" + good, body, key));
    EXPECT_FALSE(NetAdapter::isAissignatureVaild("a;123;" + good + ";d", body, key));
    EXPECT_FALSE(NetAdapter::isAissignatureVaild("x;123;" + good.substr(1), body, key));

    testing::internal::CaptureStdout();
    NetAdapter::isAissignatureVaild("x;123;wrong", body, key);
    const std::string log = testing::internal::GetCapturedStdout();
    // A mismatch logs the value that was received, which helps to trace it, but not the one that
    // was computed.
    EXPECT_NE(log.find("respSignature: wrong"), std::string::npos);
    EXPECT_EQ(log.find(good), std::string::npos) << "the expected value must not be logged";
}

}  // namespace
