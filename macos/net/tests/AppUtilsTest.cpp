// Country code, push topics, per-account flag keys and the JSON text of request bodies.
#include <gtest/gtest.h>

#include <cstdlib>

#include "SessionFixture.h"
#include "macos/session/AppUtils.h"
#include "macos/session/Login.h"
#include "macos/session/StartUpModel.h"
#include "macos/support/AppVariable.h"

namespace {

// Sets the formats locale for one scope.
class ScopedLocale {
  public:
    // All three variables are cleared first, so a value from the developer's shell can't leak into
    // a case. Only LC_ALL is then set, as it outranks LC_TIME and LANG. A null value leaves all
    // three unset.
    explicit ScopedLocale(const char* value) {
        for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
            const char* old = std::getenv(name);
            // The value is copied into a string before unsetenv, because the pointer from getenv
            // may not survive the change. nullopt records "was not set", which differs from "set
            // to empty".
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            unsetenv(name);
        }
        if (value) {
            setenv("LC_ALL", value, 1);
        }
    }
    // A variable that did not exist before is removed again rather than left empty.
    ~ScopedLocale() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class CountryCode : public SessionFixture {
  protected:
    // The start-up record sits in a process-wide singleton, so it is cleared here, or its market
    // list would decide country codes in later tests.
    void TearDown() override {
        AppVariable::sharedInstance().setStartUpModel(nullptr);
        SessionFixture::TearDown();
    }
    // The region is stored exactly as given, so a missing region, "" and "null" reach the code as
    // three different inputs. No expiry is set here; the expiry test adds its own.
    void signIn(std::optional<std::string> region) {
        Login::doLogin("alice");
        OauthModel oauth;
        oauth.ident = IdentModel{};
        oauth.ident->region = std::move(region);
        Login::saveOauth(oauth);
    }
    // Each call installs a fresh record holding only the market text, which replaces the whole
    // record set before.
    void market(std::optional<std::string> codes) {
        auto startUp = std::make_shared<StartUpModel>();
        startUp->appConfig = ServerUrlsModel{};
        startUp->appConfig->mktCountryCodes = std::move(codes);
        AppVariable::sharedInstance().setStartUpModel(startUp);
    }
};

// The locale alone would give JP, as the next test shows, so FR can only come from the account.
TEST_F(CountryCode, AccountRegionWinsOverTheLocale) {
    ScopedLocale locale("ja_JP.UTF-8");
    signIn("FR");
    EXPECT_EQ(AppUtils::appCountryCode(), "FR");
}

// The four letters "null" count as no region, just like the empty text and a missing region.
TEST_F(CountryCode, EmptyAccountRegionFallsBackToTheLocale) {
    for (const char* region : {"null", ""}) {
        signIn(std::string(region));
        ScopedLocale locale("ja_JP.UTF-8");
        EXPECT_EQ(AppUtils::appCountryCode(), "JP") << region;
    }
    signIn(std::nullopt);
    ScopedLocale locale("de_DE.UTF-8");
    EXPECT_EQ(AppUtils::appCountryCode(), "DE");
}

// With no start-up record a built-in choice applies: JP passes and BR becomes O1. A market text
// replaces that choice instead of adding to it: under "US,GB" the region DE, accepted without a
// record in the test above, turns into O1. A locale without a region, such as "C", also gives O1.
TEST_F(CountryCode, LocaleRegionOnlyWhenTheMarketNamesIt) {
    struct Case {
        std::optional<std::string> market;  // none: no start-up record
        const char* locale;
        const char* expected;
    } cases[] = {
        {std::nullopt, "ja_JP.UTF-8", "JP"}, {std::nullopt, "pt_BR.UTF-8", "O1"},
        {std::nullopt, "C", "O1"},           {std::nullopt, nullptr, "O1"},
        {"US,GB", "de_DE.UTF-8", "O1"},      {"US,GB", "en_GB.UTF-8", "GB"},
        {"", "en_US.UTF-8", "O1"},  // an empty market text is used as it is
    };
    for (const auto& c : cases) {
        if (c.market) {
            market(c.market);
        } else {
            // Clears the record a former row may have left, so the rows don't depend on their
            // order.
            AppVariable::sharedInstance().setStartUpModel(nullptr);
        }
        ScopedLocale locale(c.locale);
        EXPECT_EQ(AppUtils::appCountryCode(), c.expected)
            << c.market.value_or("(none)") << " " << (c.locale ? c.locale : "(unset)");
    }
}

TEST_F(CountryCode, ExpiredSessionUsesTheLocale) {
    signIn("FR");
    OauthModel oauth = *Login::userOauth();
    // Only the refresh expiry moves into the past. The region FR is still stored, so a result of
    // JP shows that the expiry makes the code pass over it.
    oauth.refreshExpiresTmp = now() - 10;
    Login::saveOauth(oauth);
    ScopedLocale locale("ja_JP.UTF-8");
    // Whatever the expired session prints is captured and dropped; no check depends on the text.
    testing::internal::CaptureStdout();
    EXPECT_EQ(AppUtils::appCountryCode(), "JP");
    testing::internal::GetCapturedStdout();
}

class FlagKeys : public SessionFixture {};

TEST_F(FlagKeys, EndWithTheAccountName) {
    // With no account name stored, the key still ends in its dash. The name is read at each call,
    // so the same calls give new keys once it is saved.
    EXPECT_EQ(AppUtils::isHaveNewMallURLUserDefaultsKey(), "HaveNewMallURL-");
    EXPECT_EQ(AppUtils::isHaveNewCloudURLUserDefaultsKey(), "HaveNewCloudURL-");
    Login::saveUsername("alice@example.test");
    EXPECT_EQ(AppUtils::isHaveNewMallURLUserDefaultsKey(), "HaveNewMallURL-alice@example.test");
    EXPECT_EQ(AppUtils::isHaveNewCloudURLUserDefaultsKey(), "HaveNewCloudURL-alice@example.test");
}

TEST(PushTopics, AllValuesInOrder) {
    const auto& all = SubscribeTopicNameAllValues();
    // An assertion that stops the test, since the checks below index up to 16.
    ASSERT_EQ(all.size(), 17u);
    EXPECT_EQ(rawValue(all[0]), "StorNoSale");
    EXPECT_EQ(rawValue(all[1]), "StorExpiredTrial");
    EXPECT_EQ(rawValue(all[8]), "Notices");
    EXPECT_EQ(rawValue(all[9]), "DevNotOutdoor");
    EXPECT_EQ(rawValue(all[16]), "DevHasBattery");
    // Three topics stay out of the list, yet they are still valid values: "Marketing" can be made
    // from its text below. The round trip guards against two topics sharing one text.
    for (const auto topic : all) {
        EXPECT_NE(topic, SubscribeTopicName::StorCancel);
        EXPECT_NE(topic, SubscribeTopicName::StorCancelBattery);
        EXPECT_NE(topic, SubscribeTopicName::Marketing);
        EXPECT_EQ(SubscribeTopicNameFromRawValue(rawValue(topic)), topic);
    }
    // The match is case-sensitive: "Notices" is a topic, "notices" is not.
    EXPECT_EQ(SubscribeTopicNameFromRawValue("notices"), std::nullopt);
    EXPECT_EQ(SubscribeTopicNameFromRawValue("Marketing"), SubscribeTopicName::Marketing);
    AppUtils::subscribeTopic(SubscribeTopicName::Marketing);  // no transport: nothing happens
    EXPECT_EQ(AppUtils::appVendorCode, "OVN");
}

TEST(JsonString, CompactWithEscapedSolidus) {
    const auto body = *platform::parse(
        R"({"meta": {"appName": "ostrevanlive", "url": "https://a/b"}, "data": {"name": "Jos\u00e9 \u20ac", "n": 1, "ok": true}})");
    EXPECT_EQ(AppUtils::jsonString(body),
              "{\"meta\":{\"appName\":\"ostrevanlive\",\"url\":\"https:\\/\\/a\\/b\"},"
              "\"data\":{\"name\":\"Jos\xc3\xa9 \xe2\x82\xac\",\"n\":1,\"ok\":true}}");
    EXPECT_EQ(AppUtils::jsonString(platform::Json::object()), "{}");
    platform::Json bad = platform::Json::object();
    // The byte 0xff never occurs in valid UTF-8, so this text can't be written as JSON. The caller
    // gets an empty string, not an exception.
    bad["x"] = std::string("\xff");
    EXPECT_EQ(AppUtils::jsonString(bad), "");
    // "\/" read back as "/" gives the same value.
    EXPECT_EQ(platform::parse(AppUtils::jsonString(body)), body);
}

}  // namespace
