// The endpoint table: defaults, what a start-up reply replaces, the page addresses, the
// per-account flags and whole reads from request threads.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "macos/net/NetAPI.h"
#include "macos/net/NetConfig.h"
#include "macos/session/Login.h"
#include "macos/session/StartUpModel.h"
#include "macos/support/AppVariable.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

// Gives each test a fresh table, so addresses set by one test do not reach the next. The object is
// created with new inside this struct, so this is the place that needs access to the constructor.
struct NetAPITestAccess {
    static std::unique_ptr<NetAPI> make() { return std::unique_ptr<NetAPI>(new NetAPI()); }
};

namespace {

class EndpointTable : public ::testing::Test {
  protected:
    void SetUp() override {
        // The random suffix keeps test runs on the same machine out of each other's settings file.
        dir_ = std::filesystem::temp_directory_path() /
               ("zq-net-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_);
        defaults_ = std::make_shared<platform::UserDefaults>(dir_ / "defaults.json");
        platform::UserDefaults::setStandard(defaults_);
        platform::Keychain::setShared(std::make_shared<platform::MemoryKeychain>());
        // The table is built last, when the user defaults and the keychain of this test are
        // already in place.
        table_ = NetAPITestAccess::make();
    }
    void TearDown() override {
        // The start-up record is process-wide and a new table reads it while being built; left in
        // place, it would give the next test's table a store web base.
        AppVariable::sharedInstance().setStartUpModel(nullptr);
        platform::UserDefaults::setStandard(nullptr);
        platform::Keychain::setShared(nullptr);
        std::filesystem::remove_all(dir_);
    }

    static std::optional<ServerUrlsModel> urls(const char* json) {
        ServerUrlsModel model;
        // The text has to be valid JSON, because the parse result is dereferenced without a check.
        from_json(*platform::parse(json), model);
        return model;
    }

    std::filesystem::path dir_;
    std::shared_ptr<platform::UserDefaults> defaults_;
    std::unique_ptr<NetAPI> table_;
};

TEST_F(EndpointTable, StartsFromTheBuiltInDefaults) {
    EXPECT_FALSE(table_->haveLoadAppStartUpRequestSuccess());
    EXPECT_FALSE(table_->haveFirstRefreshedToken());
    EXPECT_EQ(table_->sdcPortalUrl(), ZQ_SDC_PORTAL_URL);
    EXPECT_EQ(table_->uacPortalUrl(), ZQ_UAC_PORTAL_URL);
    EXPECT_EQ(table_->uacUrl(), ZQ_UAC_URL);
    EXPECT_EQ(table_->emcPortalUrl(), ZQ_EMC_PORTAL_URL);
    EXPECT_EQ(table_->storePortalUrl(), ZQ_STORE_PORTAL_URL);
    // Until a reply names its own address, capUrl() gives the same one as sdcUrl().
    EXPECT_EQ(table_->capUrl(), table_->sdcUrl());
    EXPECT_EQ(table_->wanIP(), "");
    // These two have no built-in value and start unset, unlike wanIP(), which starts as an empty
    // text.
    EXPECT_FALSE(table_->cloudBaseUrl());
    EXPECT_FALSE(table_->sptMallUrl());
    EXPECT_EQ(table_->helpGuideUrl(), std::string(ZQ_DOCS_URL) + "/mail-account-guide/ovn/");
    EXPECT_TRUE(table_->agreementUrl().ends_with("/docs/zqc/en/agreement.html"));
    EXPECT_TRUE(table_->cloudStorAgreementUrl().ends_with("/docs/zqc/en/cloudstor-agreement.html"));
    EXPECT_TRUE(table_->sdcUrl().ends_with("/api"));
    EXPECT_EQ(table_->b2OriginalAPI(), ZQ_B2_ORIGINAL_DOMAIN);
    EXPECT_EQ(table_->b2DelegateAPI(), ZQ_B2_DELEGATE_DOMAIN);
    EXPECT_EQ(NetHelpGuideURL::FromSign, "?from=h_sign");
}

TEST_F(EndpointTable, ConstructionSeedsTheStoreWebBaseFromTheStartUpRecord) {
    auto startUp = std::make_shared<StartUpModel>();
    startUp->appConfig = ServerUrlsModel{};
    startUp->appConfig->storePortalWebUrl = "https://store-web.example.test";
    // The record has to be set before make(), since it is read during construction. The fixture's
    // table_ was built earlier, which is why a new one is made here.
    AppVariable::sharedInstance().setStartUpModel(startUp);
    EXPECT_EQ(NetAPITestAccess::make()->cloudBaseUrl(), "https://store-web.example.test");
}

TEST_F(EndpointTable, NoReplyOnlyMarksTheStartUpDataLoaded) {
    // Joining three addresses lets one comparison notice a change in any of them.
    const std::string before = table_->agreementUrl() + table_->capUrl() + table_->wanIP();
    // No reply still marks the start-up data as loaded, so the flag says that the request is over,
    // not that addresses arrived. An empty object likewise changes no address.
    table_->setNetInfo(std::nullopt);
    EXPECT_TRUE(table_->haveLoadAppStartUpRequestSuccess());
    EXPECT_EQ(table_->agreementUrl() + table_->capUrl() + table_->wanIP(), before);
    table_->setNetInfo(urls("{}"));
    EXPECT_EQ(table_->agreementUrl() + table_->capUrl() + table_->wanIP(), before);
}

TEST_F(EndpointTable, StartUpReplyReplacesWhatItNames) {
    // The reply names nearly everything at once, including uacUrl, which must be ignored, and both
    // FAQ keys, of which faqv2Url wins.
    table_->setNetInfo(urls(R"({
        "uacUrl": "https://uac-other.example.test/api",
        "agreementUrl": "https://docs.example.test/agreement",
        "privacyUrl": "https://docs.example.test/privacy",
        "cloudStorAgreementUrl": "https://docs.example.test/cloud",
        "capUrl": "https://cap.example.test/api",
        "emcPortalUrl": "https://emc.example.test/api",
        "storePortalUrl": "https://store.example.test/api",
        "wanIp": "203.0.113.7",
        "faqUrl": "https://faq-old.example.test/",
        "faqv2Url": "https://faq-v2.example.test/",
        "storePortalWebUrl": "https://web.example.test"})"));
    EXPECT_TRUE(table_->haveLoadAppStartUpRequestSuccess());
    EXPECT_EQ(table_->uacUrl(), ZQ_UAC_URL);  // the account node decides that one
    EXPECT_EQ(table_->agreementUrl(), "https://docs.example.test/agreement");
    EXPECT_EQ(table_->privacyUrl(), "https://docs.example.test/privacy");
    EXPECT_EQ(table_->cloudStorAgreementUrl(), "https://docs.example.test/cloud");
    EXPECT_EQ(table_->capUrl(), "https://cap.example.test/api");
    EXPECT_EQ(table_->emcPortalUrl(), "https://emc.example.test/api");
    EXPECT_EQ(table_->storePortalUrl(), "https://store.example.test/api");
    EXPECT_EQ(table_->wanIP(), "203.0.113.7");
    EXPECT_EQ(table_->faqUrl(), "https://faq-v2.example.test/");
    EXPECT_EQ(table_->cloudBaseUrl(), "https://web.example.test");
    // Page addresses are put together from the store web base, "/#" and the page path, so a new
    // base from the reply shows up in them at once.
    EXPECT_EQ(table_->ipcCloudTrailUrl(), "https://web.example.test/#/info/IPC");
    EXPECT_EQ(table_->sdcPortalUrl(), ZQ_SDC_PORTAL_URL);
    EXPECT_EQ(table_->uacPortalUrl(), ZQ_UAC_PORTAL_URL);
}

TEST_F(EndpointTable, EmptyNullOrPlainHttpAddressesNeverReplaceWorkingOnes) {
    // Working values go in first. Each case then sends one bad value, and all four addresses are
    // compared after every round, so a bad value that changed a different entry would be noticed
    // too.
    table_->setNetInfo(urls(R"({"agreementUrl": "https://a", "capUrl": "https://cap/api",
        "wanIp": "198.51.100.1", "storePortalWebUrl": "https://web"})"));
    // The text "null" is treated like an empty one, and a number where a text belongs counts as
    // not given. For capUrl the scheme matters as well: http and ftp are both refused.
    struct Case {
        const char* reply;
    } cases[] = {
        {R"({"agreementUrl": ""})"},
        {R"({"agreementUrl": "null"})"},
        {R"({"capUrl": ""})"},
        {R"({"capUrl": "null"})"},
        {R"({"capUrl": "http://cap-plain/api"})"},
        {R"({"capUrl": "ftp://cap/api"})"},
        {R"({"capUrl": 5})"},
        {R"({"wanIp": ""})"},
        {R"({"storePortalWebUrl": "null"})"},
        {R"({"storePortalWebUrl": ""})"},
    };
    testing::internal::CaptureStdout();
    for (const auto& c : cases) {
        table_->setNetInfo(urls(c.reply));
        EXPECT_EQ(table_->agreementUrl(), "https://a") << c.reply;
        EXPECT_EQ(table_->capUrl(), "https://cap/api") << c.reply;
        EXPECT_EQ(table_->wanIP(), "198.51.100.1") << c.reply;
        EXPECT_EQ(table_->cloudBaseUrl(), "https://web") << c.reply;
    }
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("refused a capUrl that is not an https address"), std::string::npos);
    // The log names the refused key but not the address that came with it.
    EXPECT_EQ(log.find("cap-plain"), std::string::npos);
}

TEST_F(EndpointTable, OnlyWanIpChangesOnlyWanIp) {
    const std::string agreement = table_->agreementUrl(), cap = table_->capUrl();
    table_->setNetInfo(urls(R"({"wanIp": "192.0.2.44"})"));
    EXPECT_EQ(table_->wanIP(), "192.0.2.44");
    EXPECT_EQ(table_->agreementUrl(), agreement);
    EXPECT_EQ(table_->capUrl(), cap);
    EXPECT_FALSE(table_->cloudBaseUrl());
}

TEST_F(EndpointTable, HostWritesTakeHttpsAddressesOnly) {
    const std::string accelerated = "https://uac-acc.quorcloud.test/api";
    table_->setUacUrl(accelerated);
    EXPECT_EQ(table_->uacUrl(), accelerated);
    // The setters refuse an empty text, "null" and plain http just as a reply does, and the last
    // accepted address stays. The output is captured only to keep the refusals out of the test
    // log.
    testing::internal::CaptureStdout();
    table_->setUacUrl("");
    table_->setUacUrl("http://uac.quorcloud.test/api");
    table_->setStorePortalUrl("null");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(table_->uacUrl(), accelerated);
    EXPECT_EQ(table_->storePortalUrl(), ZQ_STORE_PORTAL_URL);
}

TEST_F(EndpointTable, WebPagesHangOffTheStoreWebBase) {
    // Without a store web base the result is just "/#" and the path, not an empty text, so a
    // caller cannot tell from emptiness that the base is unset.
    EXPECT_EQ(table_->webCloudUrl("/buy/planList"), "/#/buy/planList");
    EXPECT_EQ(table_->ipcCloudExpireLittleUrl(), "/#/info/expired_little");
    table_->setCloudBaseUrl("https://web");
    EXPECT_EQ(table_->ipcCloudPlanUrl(), "https://web/#/buy/planList");
    EXPECT_EQ(table_->ipcCloudActivityTitleUrl(), "https://web/#/activity/IPC_little");
}

TEST_F(EndpointTable, NewAddressFlagsAreSetOnlyAndAnnouncedFirst) {
    Login::saveUsername("alice");
    // It starts as true so that the false expected later can only come from the observer, which
    // reads the flag during the announcement.
    bool seenBefore = true;
    int posts = 0;
    auto& center = platform::NotificationCenter::defaultCenter();
    const auto token = center.addObserver("HaveNewMallURL", [&](const platform::Notification&) {
        ++posts;
        seenBefore = table_->haveNewMallUrl();
    });
    EXPECT_FALSE(table_->haveNewMallUrl());
    table_->setHaveNewMallUrl(true);
    EXPECT_EQ(posts, 1);
    EXPECT_FALSE(seenBefore);  // observers still read the old value
    EXPECT_TRUE(table_->haveNewMallUrl());
    // The flag is stored under the notification's name, a dash and the current account name, which
    // is why another account starts with it unset.
    EXPECT_EQ(defaults_->object("HaveNewMallURL-alice"), platform::Json(true));
    // Writing false is ignored: the flag stays on and nothing is announced, so observers hear
    // about it once.
    table_->setHaveNewMallUrl(false);
    EXPECT_TRUE(table_->haveNewMallUrl());
    EXPECT_EQ(posts, 1);
    // The observer refers to local variables of this test, so it has to be removed before they go
    // out of scope.
    center.removeObserver(token);

    EXPECT_FALSE(table_->haveNewCloudUrl());
    table_->setHaveNewCloudUrl(true);
    EXPECT_TRUE(table_->haveNewCloudUrl());
    Login::saveUsername("bob");  // per account
    EXPECT_FALSE(table_->haveNewCloudUrl());
}

TEST_F(EndpointTable, SettingsDefaultsRegisteredOnce) {
    const auto file = dir_ / "Root.json";
    // Only entries with both a key and a default are registered. One without a default, a bare
    // text and one without a key are skipped, and they do not stop the rest from being read.
    std::ofstream(file) << R"({"PreferenceSpecifiers": [
        {"Key": "sd_certificate_enabled", "DefaultValue": true},
        {"Key": "quality", "DefaultValue": 2}, {"Key": "noDefault"}, "junk", {"Title": "x"}]})";
    table_->registRootSetting(file);
    EXPECT_EQ(defaults_->object("sd_certificate_enabled"), platform::Json(true));
    EXPECT_EQ(defaults_->object("quality"), platform::Json(2));
    EXPECT_FALSE(defaults_->object("noDefault"));

    // With a value present, nothing more is registered.
    std::ofstream(file) << R"({"PreferenceSpecifiers": [{"Key": "later", "DefaultValue": 1}]})";
    table_->registRootSetting(file);
    EXPECT_FALSE(defaults_->object("later"));
    EXPECT_FALSE(table_->initRootSetting());
}

TEST_F(EndpointTable, SignOutClearsTheMallAddressOfTheSharedTable) {
    NetAPI& shared = NetAPI::shared();
    // Sign-out acts on the shared table, not on the fixture's table_, so the address has to be set
    // there.
    shared.setSptMallUrl("https://mall.example.test");
    Login::doLogout();
    EXPECT_FALSE(shared.sptMallUrl());
}

TEST_F(EndpointTable, RequestThreadsReadWholeEntries) {
    // The two addresses differ in length and in every letter of the host, 72 and 102 characters in
    // all, so a read that mixed an old and a new value would match neither.
    const std::string a = "https://" + std::string(60, 'a') + "/api";
    const std::string b = "https://" + std::string(90, 'b') + "/api";
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                const std::string seen = table_->capUrl();
                // The built-in address is allowed too, because the readers may start before the
                // first reply is applied.
                if (seen != a && seen != b && seen != ZQ_SDC_URL) {
                    ++bad;
                }
            }
        });
    }
    for (int i = 0; i < 5000; ++i) {
        ServerUrlsModel reply;
        // Odd rounds write a and even ones b, so every reply really changes the entry.
        reply.capUrl = i % 2 ? a : b;
        table_->setNetInfo(reply);
    }
    // The readers loop until they see this flag, so it has to be set before the joins or these
    // would never return.
    stop = true;
    for (auto& t : readers) {
        t.join();
    }
    EXPECT_EQ(bad, 0);
}

}  // namespace
