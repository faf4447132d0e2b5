// Request descriptors, the body envelope and the small records of the request road.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>

#include "macos/net/BaseNetManager.h"
#include "macos/net/DiagnoseNetManager.h"
#include "macos/net/EmailCheckModel.h"
#include "macos/net/NetAPI.h"
#include "macos/net/NetRedaction.h"
#include "macos/net/NetRequest.h"
#include "macos/net/WebBridgeParamsModel.h"
#include "macos/session/StartUpModel.h"
#include "macos/support/DevicesManagerLink.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/UserDefaults.h"

namespace {

using platform::Json;

// Gives each test its own user defaults file and an in-memory keychain. Both go into process-wide
// slots, so code under test that asks for the standard stores gets these and the real ones of the
// machine stay untouched.
class Defaults : public ::testing::Test {
  protected:
    void SetUp() override {
        // The random suffix keeps test processes that run at the same time out of each other's
        // directory.
        dir_ = std::filesystem::temp_directory_path() /
               ("zq-net-desc-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_);
        defaults_ = std::make_shared<platform::UserDefaults>(dir_ / "defaults.json");
        platform::UserDefaults::setStandard(defaults_);
        platform::Keychain::setShared(std::make_shared<platform::MemoryKeychain>());
    }
    void TearDown() override {
        // The shared slots are emptied before the directory goes, so nothing can reach the stores
        // through them afterwards.
        platform::UserDefaults::setStandard(nullptr);
        platform::Keychain::setShared(nullptr);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    std::shared_ptr<platform::UserDefaults> defaults_;
};

TEST(NetHTTPMethodTest, MadeOnlyFromTheExactText) {
    EXPECT_EQ(NetHTTPMethodFromRawValue("get"), NetHTTPMethod::get);
    EXPECT_EQ(NetHTTPMethodFromRawValue("post"), NetHTTPMethod::post);
    // No case folding and no trimming: "GET" and "get " with a trailing blank both fail.
    for (const char* text : {"GET", "Post", "", "put", "get "}) {
        EXPECT_FALSE(NetHTTPMethodFromRawValue(text)) << text;
    }
    EXPECT_EQ(rawValue(NetHTTPMethod::get), "get");
}

// These descriptors keep no host of their own. Both host() and setHost() go through the shared
// NetAPI table, so setting the host on one request moves every request of that kind, including
// ones built earlier.
TEST_F(Defaults, TableHostKindsReadAndWriteTheEndpointTableEachTime) {
    NetAPI& table = NetAPI::shared();
    table.setUacUrl("https://uac-1.zqcloud.test/api");
    UACNetRequest<> early("v1/x", Json::object());
    UACNetRequest<> later("v1/y", Json::object());
    EXPECT_EQ(early.host(), "https://uac-1.zqcloud.test/api");

    later.setHost("https://uac-2.zqcloud.test/api");
    EXPECT_EQ(early.host(), "https://uac-2.zqcloud.test/api");
    EXPECT_EQ(table.uacUrl(), "https://uac-2.zqcloud.test/api");

    // Read at the moment, not when built: a start-up reply that arrives meanwhile counts.
    CapNetRequest<> cap("v1/capability", Json::object());
    // Only capUrl is filled in, as in a start-up reply that carries one address.
    ServerUrlsModel urls;
    urls.capUrl = "https://cap-new.zqcloud.test/api";
    table.setNetInfo(urls);
    EXPECT_EQ(cap.host(), "https://cap-new.zqcloud.test/api");
}

// In contrast to the table kinds, a device request owns its host, so changing the copy leaves the
// original alone.
TEST(DescriptorTest, CallerHostCopiesAreIndependentAndDefaultsHold) {
    DeviceNetRequest<> original("https://gw.zqcloud.test/api", "v1/fetch-infos", Json::object());
    DeviceNetRequest<> copy = original;
    copy.setHost("https://gw-acc.zqcloud.test/api");
    EXPECT_EQ(original.host(), "https://gw.zqcloud.test/api");
    EXPECT_EQ(copy.host(), "https://gw-acc.zqcloud.test/api");
    EXPECT_EQ(original.method(), NetHTTPMethod::post);
    EXPECT_TRUE(original.query().empty());
    // An empty object still counts as a body; only the diagnose request below has no parameter at
    // all.
    ASSERT_TRUE(original.parameter());

    DiagnoseNetRequest<> diagnose("https://probe.example.test", "");
    EXPECT_EQ(diagnose.method(), NetHTTPMethod::get);
    EXPECT_TRUE(diagnose.query().empty());
    EXPECT_FALSE(diagnose.parameter());

    // The clone is taken from the changed copy, so it must carry the host set after construction,
    // not the one passed to the constructor.
    auto cloned = copy.clone();
    EXPECT_EQ(cloned->host(), "https://gw-acc.zqcloud.test/api");
    EXPECT_EQ(cloned->path(), "v1/fetch-infos");
}

TEST_F(Defaults, EnvelopeCarriesTheEightMetaKeysAndTheData) {
    BaseNetManager base;
    const Json body = base.basicParams();
    ASSERT_TRUE(body["data"].is_object());
    EXPECT_TRUE(body["data"].empty());
    // Keys are gathered in iteration order, so the comparison fixes their order as well as their
    // number. A new meta key has to be added here in its place.
    std::vector<std::string> keys;
    for (auto it = body["meta"].begin(); it != body["meta"].end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"locale", "localtz", "appVendorCode", "appCountryCode",
                                        "appName", "osName", "appVersion", "agentName"}));
    // The envelope says "ios" even in the Mac app, while the refresh body names "osx" in its own
    // data. The two values are separate and must not be merged.
    EXPECT_EQ(body["meta"]["osName"], "ios");
    EXPECT_EQ(body["meta"]["appName"], "ostrevanlive");
    EXPECT_EQ(body["meta"]["appVendorCode"], "OVN");

    // The device id goes into meta, and the caller's data passes through unchanged, without a
    // second copy of the id.
    const Json device = base.basicParams("dev-1", Json{{"k", 1}});
    EXPECT_EQ(device["meta"]["deviceId"], "dev-1");
    EXPECT_EQ(device["data"], (Json{{"k", 1}}));
    EXPECT_FALSE(device["data"].contains("deviceId"));
}

// Minutes are positive east of UTC: Kathmandu at 5:45 gives 5 * 60 + 45 = 345, and St. John's at
// -3:30 gives -210. Zones with odd quarters and halves catch code that rounds to hours.
TEST_F(Defaults, LocalTimeZoneInWholeMinutes) {
    struct Case {
        const char* tz;
        long minutes;
    };
    const Case cases[] = {
        {"Asia/Shanghai", 480}, {"Asia/Kathmandu", 345}, {"America/St_Johns", -210}, {"UTC", 0}};
    const char* previous = std::getenv("TZ");
    // The old value is copied at once because setenv may invalidate the pointer; afterwards the
    // pointer only tells whether TZ was set.
    const std::string saved = previous ? previous : "";
    BaseNetManager base;
    for (const Case& c : cases) {
        setenv("TZ", c.tz, 1);
        // Makes the C library read TZ again after the change.
        tzset();
        const long expected = c.minutes;
        // St. John's observes daylight saving time: allow its summer offset too.
        const long got = base.basicParams()["meta"]["localtz"].get<long>();
        if (std::string(c.tz) == "America/St_Johns") {
            EXPECT_TRUE(got == -210 || got == -150) << got;
        } else {
            EXPECT_EQ(got, expected) << c.tz;
        }
    }
    // The loop uses only EXPECT checks, which don't leave the function, so this restore is reached
    // even after a mismatch. An ASSERT above would skip it and leave a foreign zone for later
    // tests.
    if (previous) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST_F(Defaults, LocaleParamRewritesOnlyHongKongAndVietnamese) {
    // Whole tags are compared, not endings: "zh-HK" gets an underscore, but "zh-Hant-HK" stays as
    // it is. For "vi-VN" the region is dropped.
    const std::pair<const char*, const char*> cases[] = {
        {"zh-HK", "zh_HK"}, {"vi-VN", "vi"}, {"en-US", "en-US"}, {"zh-Hant-HK", "zh-Hant-HK"}};
    BaseNetManager base;
    for (const auto& [tag, expected] : cases) {
        defaults_->set("AppleLanguages", Json::array({tag}));
        EXPECT_EQ(base.localeParam(), expected) << tag;
    }
}

TEST_F(Defaults, AgentTokenIsTheStoredMachineIdentifier) {
    BaseNetManager base;
    // The identifier is stored beforehand, so the token must be read from the defaults rather than
    // made anew.
    defaults_->set(kMacUUIDKey, "11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(base.agentToken(), "11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(base.modelName(), "mac");
    EXPECT_EQ(base.origin(), "mac_device");
    EXPECT_FALSE(base.agentName().empty());
}

TEST(BaseNetManagerTest, PathRewriteForDoorbellKinds) {
    auto registry = std::make_shared<DevicesManagerStandIn>();
    registry->setDeviceType("d5", DeviceModeType::batteryDoorbell);
    registry->setDeviceType("d6", DeviceModeType::stationDoorbell);
    registry->setDeviceType("d3", DeviceModeType::stationBattery);
    installDevicesManager(registry);
    BaseNetManager base;
    // Every "/" in the path becomes "/5/" or "/6/" according to the doorbell kind, which is why
    // "a/b/c" turns into "a/6/b/6/c". Other kinds and unknown ids leave the path alone.
    EXPECT_EQ(base.apiAdapter("d5", "v1/alarms-calendar"), "v1/5/alarms-calendar");
    EXPECT_EQ(base.apiAdapter("d6", "v1/group-list"), "v1/6/group-list");
    EXPECT_EQ(base.apiAdapter("d6", "a/b/c"), "a/6/b/6/c");
    EXPECT_EQ(base.apiAdapter("d3", "v1/alarms-list"), "v1/alarms-list");
    EXPECT_EQ(base.apiAdapter("unknown", "v1/alarms-list"), "v1/alarms-list");
    // The registry is installed globally, so it is taken out again before the next test.
    installDevicesManager(nullptr);

    const ErrorModel error = base.noSuchDeviceError();
    EXPECT_EQ(error.eCode, -1);
    EXPECT_EQ(error.eMessage, "camera info error");
}

TEST(RedactionTest, CredentialMembersAreLeftOutAtAnyDepth) {
    const Json body = Json::parse(R"({"meta": {"locale": "en-US"},
        "data": {"username": "a@b.test", "password": "p1", "accessToken": "t1",
                 "refreshToken": "t2", "signToken": "t3", "nonce": "n", "clientSecretKey": "k",
                 "list": [{"newPassword": "p2", "name": "x"}], "origin": "mac_device"}})");
    const std::string text = platform::dump(redacted(body));
    // The short values are searched with their quotes, because a bare n would also be found in
    // kept words such as "username". Names like newPassword and clientSecretKey show that more
    // than the plain word "password" is caught.
    for (const char* secret : {"p1", "t1", "t2", "t3", "\"n\"", "\"k\"", "p2"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
    }
    for (const char* kept : {"a@b.test", "mac_device", "en-US", "\"x\""}) {
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
    }
}

TEST(WebBridgeParamsTest, SuccessAndOutsideBrowserTests) {
    struct Case {
        const char* json;
        bool success;
        bool outside;
    };
    // Both tests compare exact text: "OK" and "ok " with a blank are no success, and "01" is not
    // read as the number 1. A missing param or member gives false for both, without an error.
    const Case cases[] = {
        {R"({"name": "n", "param": {"status": "ok", "mode": "1"}})", true, true},
        {R"({"param": {"status": "OK", "mode": "01"}})", false, false},
        {R"({"param": {"status": "ok ", "mode": "2"}})", false, false},
        {R"({"param": {}})", false, false},
        {R"({"name": "n"})", false, false},
    };
    for (const Case& c : cases) {
        // The outer status belongs to the reply envelope and lets the record be parsed. The status
        // that subsSuccess looks at is the one inside param.
        const auto parsed = NetDecodable<WebBridgeParamsModel>::parse(
            Json{{"status", "ok"}, {"result", Json::parse(c.json)}});
        ASSERT_TRUE(parsed.record) << c.json;
        EXPECT_EQ(parsed.record->subsSuccess(), c.success) << c.json;
        EXPECT_EQ(parsed.record->toOutBrowser(), c.outside) << c.json;
    }
    // Here the record is read directly, without a reply envelope around it.
    WebBridgeParamsModel full;
    from_json(Json::parse(R"({"name": "pay", "param": {"url": "https://x.test", "code": 7,
        "callbackname": "cb", "statusBarColor": "#fff"}})"),
              full);
    EXPECT_EQ(full.param->code, 7);
    EXPECT_EQ(full.param->callbackname, "cb");
}

// An absent member leaves its optional empty, whereas an empty object gives a record that is
// present with both flags false. Callers can thus tell "not told" from "told nothing".
TEST(EmailCheckModelTest, NestedStatesAndDefaults) {
    EmailCheckModel one;
    from_json(Json::parse(R"({"curAccount": {"isAccount": true, "hasDevice": false}})"), one);
    ASSERT_TRUE(one.curAccount);
    EXPECT_TRUE(one.curAccount->isAccount);
    EXPECT_FALSE(one.curAccount->hasDevice);
    EXPECT_FALSE(one.emailAccount);

    EmailCheckModel two;
    from_json(Json::parse(R"({"emailAccount": {}})"), two);
    ASSERT_TRUE(two.emailAccount);
    EXPECT_FALSE(two.emailAccount->isAccount);
    EXPECT_FALSE(two.emailAccount->hasDevice);

    EmailCheckModel none;
    from_json(Json::object(), none);
    EXPECT_FALSE(none.curAccount);
    EXPECT_FALSE(none.emailAccount);

    BindInviteCameraModel invite;
    from_json(Json{{"deviceId", "cam-9"}}, invite);
    EXPECT_EQ(invite.deviceId, "cam-9");

    DiagnoseModel diagnose;
    // A fresh record counts as not ok until a reply says otherwise.
    EXPECT_FALSE(diagnose.ok);
    from_json(Json{{"service", "uac"}, {"ok", true}}, diagnose);
    EXPECT_TRUE(diagnose.ok);
}

}  // namespace
