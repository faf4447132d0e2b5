// Derived answers of the start-up record: current region, ONVIF flag, banners and mall address.
#include <gtest/gtest.h>

#include "SessionFixture.h"
#include "macos/session/Login.h"
#include "macos/session/StartUpModel.h"

namespace {

// The parse result is dereferenced unchecked, so the text must be valid JSON.
StartUpModel startUp(const char* text) {
    StartUpModel record;
    from_json(*platform::parse(text), record);
    return record;
}

// The first entry with serverOpt wins wherever it stands, so B beats an earlier default A. Failing
// that, the first defaultOpt entry is taken, and with neither there is no current region. The last
// case shows that the string "true" is accepted as a set flag.
TEST(StartUpModel, CurrentRegionPrefersServerOptThenDefaultOpt) {
    struct Case {
        const char* multiSdc;
        std::optional<std::string> name;
    } cases[] = {
        {R"([{"name": "A", "defaultOpt": true}, {"name": "B", "serverOpt": true}])", "B"},
        {R"([{"name": "A", "defaultOpt": true}, {"name": "B", "defaultOpt": true}])", "A"},
        {R"([{"name": "A"}, {"name": "B", "serverOpt": false}])", std::nullopt},
        {R"([])", std::nullopt},
        {R"([{"name": "A", "serverOpt": "true"}])", "A"},
    };
    for (const auto& c : cases) {
        // Wraps the case's array into a whole record, for example {"multiSdc": []}.
        const auto record = startUp((std::string(R"({"multiSdc": )") + c.multiSdc + "}").c_str());
        const auto current = record.curMultiSdc();
        EXPECT_EQ(current ? current->name : std::nullopt, c.name) << c.multiSdc;
    }
    // A record without the member at all behaves like one with an empty list.
    EXPECT_FALSE(StartUpModel().curMultiSdc());
}

// M1 is listed twice, and its first entry, true, decides. M2 has no capability and M3 no entry, so
// both answer false. Asking with no model finds the entry that has no deviceMode, where the number
// 1 counts as true.
TEST(StartUpModel, OnvifDecidedByTheFirstEntryOfTheModel) {
    const auto record = startUp(R"({"modeCapabilities": [
        {"deviceMode": "M1", "capability": {"onvif": true}},
        {"deviceMode": "M1", "capability": {"onvif": false}},
        {"deviceMode": "M2"},
        {"capability": {"onvif": 1}}]})");
    EXPECT_TRUE(record.supportOnvif(std::string("M1")));
    EXPECT_FALSE(record.supportOnvif(std::string("M2")));
    EXPECT_FALSE(record.supportOnvif(std::string("M3")));
    EXPECT_TRUE(record.supportOnvif(std::nullopt));
    EXPECT_FALSE(StartUpModel().supportOnvif(std::string("M1")));
}

TEST(StartUpModel, ChinaAndBanners) {
    EXPECT_TRUE(startUp(R"({"appConfig": {"country": "CN"}})").isChina());
    // The country code is compared with case, so "cn" does not match.
    EXPECT_FALSE(startUp(R"({"appConfig": {"country": "cn"}})").isChina());
    EXPECT_FALSE(StartUpModel().isChina());

    // The duration falls back to 3 when the list is missing, when it is empty, and when the first
    // banner has no durationSec.
    EXPECT_EQ(StartUpModel().duration(), 3);
    EXPECT_EQ(startUp(R"({"appActivity": []})").duration(), 3);
    EXPECT_FALSE(startUp(R"({"appActivity": []})").navTitle());
    const auto banners = startUp(R"({"appActivity": [
        {"durationSec": 0, "clickUrl": "https://c", "clickUrlTitle": "T", "startTimestamp": "1",
         "endTimestamp": "2", "iosAdvUrls": {"large": "L"}},
        {"durationSec": 9}]})");
    // An explicit 0 is kept and not replaced by the default 3, and the second banner's 9 is
    // ignored because the first entry alone answers.
    EXPECT_EQ(banners.duration(), 0);
    EXPECT_EQ(banners.navTitle(), "T");
    EXPECT_EQ(banners.clickedUrl(), "https://c");
    EXPECT_EQ(banners.startTimeStamp(), "1");
    EXPECT_EQ(banners.endTimeStamp(), "2");
    EXPECT_EQ(banners.imageUrl(), "L");
    // A banner with just a small image yields no address, as the large one is the one asked for.
    EXPECT_FALSE(startUp(R"({"appActivity": [{"iosAdvUrls": {"small": "s"}}]})").imageUrl());
    EXPECT_EQ(startUp(R"({"appActivity": [{"title": "x"}]})").duration(), 3);
}

TEST(StartUpModel, MallAddressByRegionWithO1Fallback) {
    struct Case {
        const char* mall;
        std::optional<std::string> region;
        std::optional<std::string> address;
    } cases[] = {
        {"US=a;O1=b", "US", "a"},
        {"US=a;O1=b", "DE", "b"},
        {"US=a;O1=b", std::nullopt, std::nullopt},
        {"US=a;O1=b", "null", std::nullopt},
        {"US=a;O1=b", "", std::nullopt},
        {"O1=first;O1=second", "JP", "second"},
        {"US=https://m?x=1;O1=b", "US", "https://m?x=1"},
        {"US;O1=b", "US", "b"},  // an entry without "=" never matches
        {"O1;US=a", "JP", std::nullopt},
        {"O1=b;US=a", "US", "a"},
        {"", "US", std::nullopt},
    };
    for (const auto& c : cases) {
        StartUpModel record;
        // appConfig is optional and has to hold a value before its mallUrl can be set.
        record.appConfig = ServerUrlsModel{};
        record.appConfig->mallUrl = c.mall;
        EXPECT_EQ(record.mallUrlForRegion(c.region), c.address)
            << c.mall << " / " << c.region.value_or("(none)");
    }
    StartUpModel noConfig;
    EXPECT_FALSE(noConfig.mallUrlForRegion(std::string("US")));
}

// Needs the session fixture because getMallUrl takes the region from the stored sign-in instead of
// a parameter.
class MallFromSession : public SessionFixture {};

TEST_F(MallFromSession, UsesTheStoredAccountRegion) {
    StartUpModel record;
    record.appConfig = ServerUrlsModel{};
    record.appConfig->mallUrl = "US=a;O1=b";
    EXPECT_FALSE(record.getMallUrl());  // nobody signed in
    OauthModel oauth;
    oauth.ident = IdentModel{};
    // The region sits in ident, which is optional too and is therefore created first.
    oauth.ident->region = "US";
    Login::saveOauth(oauth);
    EXPECT_EQ(record.getMallUrl(), "a");
}

}  // namespace
