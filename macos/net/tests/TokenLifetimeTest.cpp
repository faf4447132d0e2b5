// The token lifetime rule with an injected clock, and the Apple ally lookup.
#include <gtest/gtest.h>

#include "macos/session/OauthModel.h"
#include "platform/dispatch/Clock.h"

namespace {

using namespace std::chrono;

// The access token is treated as expired after three quarters of its lifetime and the refresh
// token after all of it: 7200 seconds give 5400, while 2592000 stay as they are. The product is
// formed before the division, so 10 gives 30 / 4 = 7.
TEST(TokenLifetime, SetExpiresTimeFromTheInjectedClock) {
    struct Case {
        std::optional<std::int64_t> accessIn, refreshIn;
        std::int64_t accessAfter, refreshAfter;
    } cases[] = {
        {10, 100, 7, 100},  // 30 / 4 = 7
        {1, 1, 0, 1},       // 3 / 4 = 0: expired from the next second on
        {-1, -5, 0, -5},    // -3 / 4 truncates towards zero
        {-2, 0, -1, 0},     // -6 / 4 = -1
        {7200, 2592000, 5400, 2592000},
        {std::nullopt, std::nullopt, 0, 0},  // both absent: the current second
    };
    const std::int64_t start = 1700000000;
    // The clock stands 999 ms into the second, which shows that the fraction is dropped and not
    // rounded up.
    platform::ManualClock clock(system_clock::time_point(seconds(start)) + milliseconds(999));
    platform::ScopedClock scoped(clock);
    for (const auto& c : cases) {
        OauthModel oauth;
        oauth.accessExpiresIn = c.accessIn;
        oauth.refreshExpiresIn = c.refreshIn;
        oauth.accessExpiresTmp = 1;  // a reply's own members are overwritten
        oauth.setExpiresTime();
        // The -999 only labels an absent lifetime in a failure message.
        EXPECT_EQ(oauth.accessExpiresTmp, start + c.accessAfter) << c.accessIn.value_or(-999);
        EXPECT_EQ(oauth.refreshExpiresTmp, start + c.refreshAfter) << c.refreshIn.value_or(-999);
    }
}

// Adding the current time to INT64_MAX would overflow, so the refresh expiry stops at INT64_MAX.
// The access lifetime is multiplied by 3 in 128 bits and then divided, giving 6917529027641081855,
// which still has room for the 1700000000 on top.
TEST(TokenLifetime, HugeLifetimesSaturate) {
    platform::ManualClock clock(system_clock::time_point(seconds(1700000000)));
    platform::ScopedClock scoped(clock);
    OauthModel oauth;
    oauth.accessExpiresIn = INT64_MAX;
    oauth.refreshExpiresIn = INT64_MAX;
    oauth.setExpiresTime();
    EXPECT_EQ(oauth.refreshExpiresTmp, INT64_MAX);
    EXPECT_EQ(oauth.accessExpiresTmp,
              1700000000 + static_cast<std::int64_t>(static_cast<__int128>(INT64_MAX) * 3 / 4));
    oauth.refreshExpiresIn = INT64_MIN;
    oauth.accessExpiresIn = INT64_MIN;
    oauth.setExpiresTime();
    // No saturation at this end, since adding a positive time to INT64_MIN can't underflow.
    EXPECT_EQ(oauth.refreshExpiresTmp, INT64_MIN + 1700000000);
    EXPECT_LT(*oauth.accessExpiresTmp, 0);
}

// The lookup yields nothing without ident or without allies. It skips the entry that has no name
// and the google one, then takes the first of two appleid entries. The other login types asked for
// here have no ally.
TEST(TokenLifetime, AppleAllyIsTheFirstAppleidOfAppleAccounts) {
    OauthModel oauth;
    EXPECT_FALSE(oauth.getAlly(LoginType::apple));
    oauth.ident = IdentModel{};
    EXPECT_FALSE(oauth.getAlly(LoginType::apple));
    AllyModel other, first, second, unnamed;
    other.allyName = "google";
    first.allyName = "appleid";
    first.username = "first";
    second.allyName = "appleid";
    second.username = "second";
    oauth.ident->allies = std::vector<AllyModel>{unnamed, other, first, second};
    ASSERT_TRUE(oauth.getAlly(LoginType::apple));
    EXPECT_EQ(oauth.getAlly(LoginType::apple)->username, "first");
    EXPECT_FALSE(oauth.getAlly(LoginType::email));
    EXPECT_FALSE(oauth.getAlly(LoginType::moblie));
    EXPECT_EQ(LoginTypeFromRawValue("3"), LoginType::apple);
    EXPECT_EQ(LoginTypeFromRawValue("4"), std::nullopt);
    EXPECT_EQ(rawValue(LoginType::moblie), "1");
}

}  // namespace
