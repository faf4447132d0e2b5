// The one "https address" rule both programs use for credentials and for addresses taken from
// replies and settings.
#include <gtest/gtest.h>

#include "platform/http/HttpClient.h"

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

}  // namespace
