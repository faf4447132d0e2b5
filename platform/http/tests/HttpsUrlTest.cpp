// The one "web address" rule both programs use: https for credentials and for addresses taken
// from replies and settings; http or https for what is fetched, played or opened.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/http/HttpClient.h"
#include "platform/http/WebUrl.h"

namespace {

TEST(HttpsUrl, SchemeThenAHostAndNothingThatCannotBeSent) {
    struct Case {
        std::string_view url;
        bool https;
    };
    const Case cases[] = {
        {"https://uac.example.test/api", true},
        {"https://h", true},
        {"HTTPS://host", true},  // the scheme's letter case does not matter
        {"hTtPs://host:8443/x?y#z", true},
        {"https://[::1]:8443/", true},
        {"http://host/api", false},
        {"https:/host", false},
        {"https://", false},
        {"https:///path", false},  // no host
        {"https://:443", false},
        {"https://?q", false},
        {"https://#f", false},
        {"https://@host", false},
        {"https://ho st", false},  // a blank anywhere
        {"https://host/\t", false},
        {"https://host/\x7f", false},
        {" https://host", false},
        {"httpsx://host", false},
        {"null", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::isHttpsUrl(c.url), c.https) << c.url;
    }
}

// The addresses the callers meet: clip, picture and download addresses of alert replies, play
// and probe addresses of cameras, update and help pages.
TEST(WebUrl, HttpOrHttpsThenAHostAndTheHostAsLibcurlReadsIt) {
    struct Case {
        std::string_view url;
        bool web;
        std::optional<std::string> host;  // webUrlHost
    };
    const Case cases[] = {
        {"http://example.test", true, "example.test"},
        {"https://media.zqcloud.test/clip/1.mp4?sig=a%20b#t=3", true, "media.zqcloud.test"},
        {"http://127.0.0.1:8080/live.flv", true, "127.0.0.1"},
        {"https://[::1]:8443/x", true, "[::1]"},
        {"http://192.168.1.20@evil.example/p", true, "evil.example"},  // the user part is no host
        {"HTTP://host.test/", true, "host.test"},  // the scheme's letter case does not matter
        {"Https://host.test", true, "host.test"},
        {"http://host.test:99999/", true, std::nullopt},  // a web address libcurl cannot read
        {"ftp://host.test/clip.mp4", false, std::nullopt},
        {"file:///etc/passwd", false, std::nullopt},
        {"rtsp://192.168.1.9/stream", false, std::nullopt},
        {"javascript:alert(1)", false, std::nullopt},
        {"httpx://host.test", false, std::nullopt},
        {"http://", false, std::nullopt},
        {"http:///path", false, std::nullopt},  // no host
        {"http:/host.test/path", false, std::nullopt},
        {"http:host.test", false, std::nullopt},
        {"http://:80/x", false, std::nullopt},
        {"http://?q", false, std::nullopt},
        {"http://@host.test", false, std::nullopt},
        {"//host.test/x", false, std::nullopt},
        {"http://host test/", false, std::nullopt},  // a blank anywhere
        {"http://host.test/a b", false, std::nullopt},
        {" http://host.test/", false, std::nullopt},
        {"http://host.test/\n", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::isWebUrl(c.url), c.web) << '"' << c.url << '"';
        EXPECT_EQ(platform::webUrlHost(c.url), c.host) << '"' << c.url << '"';
        // https is the web address of the second scheme, nothing else
        const bool https = c.url.size() >= 8 && (c.url[4] == 's' || c.url[4] == 'S');
        EXPECT_EQ(platform::isHttpsUrl(c.url), c.web && https) << '"' << c.url << '"';
    }
}

}  // namespace
