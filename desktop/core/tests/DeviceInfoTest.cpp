// The device information record: its reading, quality rules and predicates.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "desktop/core/AppSession.h"
#include "desktop/core/DeviceInfo.h"
#include "desktop/core/Time.h"

namespace nimbrel {
namespace {

// Checks how device records are read from JSON and what their quality lists, quality texts and
// support predicates answer. infoWith wraps an info object with an id and a type and parses it
// with DeviceInfo::fromJson; a refusal is recorded as a failure and the test goes on with an empty
// record. withCapability does the same for a lone capability object. Tables of cases then compare
// the answers with expected values, and in the quality and food tables a null Json means that the
// member is left out. The quality-text test also stores records in the static AppSession, which
// its fixture resets afterwards.
DeviceInfo infoWith(const Json& info, const char* deviceId = "D1") {
    Json object = {{"deviceId", deviceId}, {"deviceType", 1}, {"info", info}};
    std::string error;
    auto record = DeviceInfo::fromJson(object, &error);
    EXPECT_TRUE(record) << error;
    return record.value_or(DeviceInfo{});
}

DeviceInfo withCapability(const Json& capability) {
    return infoWith(Json{{"capability", capability}});
}

class SessionDevices : public ::testing::Test {
  protected:
    // Runs even when a test stops at a fatal assertion, so stored devices do not reach later
    // tests.
    void TearDown() override { AppSession::resetAll(); }
};

TEST(DeviceInfoReadTest, StrictAndOptionalMembers) {
    auto record = DeviceInfo::fromJson(Json::parse(R"({
        "did": "D1", "deviceId": "D1", "deviceType": 4,
        "info": {"base": {"deviceId": "D1", "onlineStatus": 2, "accessKey": "k",
                          "chargeStatus": true, "snapshotUrl": "https://p/1.jpg"},
                 "capability": {"siren  ": "1", "siren": "0", "ptz": 1},
                 "timeConfig": null}})"));
    ASSERT_TRUE(record && record->info && record->info->base);
    // Numbers and booleans in these base members are accepted and kept as text: 2 becomes "2" and
    // true becomes "true".
    EXPECT_EQ(record->info->base->onlineStatus, "2");
    EXPECT_EQ(record->info->base->chargeStatus, "true");
    // The text "true" does not count as charging, while the number 1 further down does.
    EXPECT_FALSE(record->isCharging());
    EXPECT_EQ(record->info->base->shownSnapshotUrl.get(), "https://p/1.jpg");
    // The key with trailing spaces supplies the value here, not the plain "siren" key, which holds
    // "0".
    EXPECT_EQ(record->info->capability->siren, "1");
    EXPECT_TRUE(record->isSupportPtz());
    // An explicit null reads the same as a missing member.
    EXPECT_FALSE(record->info->timeConfig);
    EXPECT_FALSE(record->info->base->whiteBalance);

    // One member of the wrong type, even a nested one, makes the whole record unreadable. The
    // outer deviceType must not be text, although the one inside base may be, as the filter test
    // shows.
    const char* bad[] = {
        R"({"deviceId": 5})",
        R"({"deviceType": "4"})",
        R"({"info": {"base": {"lastCamAlarmResReqTime": 17}}})",
        R"({"info": {"base": []}})",
        R"({"info": 1})",
    };
    for (const char* json : bad) {
        EXPECT_FALSE(DeviceInfo::fromJson(Json::parse(json))) << json;
    }
    auto charging = infoWith(Json{{"base", {{"chargeStatus", 1}}}});
    EXPECT_TRUE(charging.isCharging());
    auto noPicture = infoWith(Json{{"base", {{"deviceId", "D1"}}}});
    EXPECT_EQ(noPicture.info->base->shownSnapshotUrl.get(), "");
}

TEST(DeviceInfoQualityTest, QualityListsAndDefaults) {
    // Each entry's id is the trimmed number before its first colon, and entries without one are
    // dropped: "1:a,b2:x" gives {1}. Order and duplicates are kept, and the default is the largest
    // id, so " 3 :x,1" gives {3, 1} and 3. Empty text yields quality 1, but a missing member
    // yields an empty list and no default.
    struct Case {
        Json qualities;
        std::vector<int64_t> list;
        std::optional<int64_t> best;
    } cases[] = {
        {"1:640x360:15:SD,2:1280x720:15:HD", {1, 2}, 2},
        {"", {1}, 1},
        {"1:a,b2:x", {1}, 1},
        {" 3 :x,1", {3, 1}, 3},
        {"2,2,1", {2, 2, 1}, 2},
        {"-1:x", {-1}, -1},
        {Json(), {}, std::nullopt},
    };
    for (const auto& c : cases) {
        Json capability = Json::object();
        if (!c.qualities.is_null()) {
            capability["qualities"] = c.qualities;
        }
        auto record = withCapability(capability);
        EXPECT_EQ(record.getQualities(), c.list) << c.qualities;
        EXPECT_EQ(record.getDefultQuality(), c.best) << c.qualities;
    }
    // A record without an info object must answer like one without qualities.
    DeviceInfo bare;
    EXPECT_TRUE(bare.getQualities().empty());
    EXPECT_FALSE(bare.getDefultQuality());
}

TEST_F(SessionDevices, QualityTextsFromTheDeviceOrTheTable) {
    // The fourth field of an entry is its text. For quality 6 the first D1 entry has an empty
    // text, so the later "Six" is used; 7 has no text at all and falls back to the built-in table.
    AppSession::deviceInfos = std::vector<std::shared_ptr<DeviceInfo>>{
        std::make_shared<DeviceInfo>(infoWith(
            Json{{"capability", {{"qualities", "1:a:b:Low,5:x:y:Ultra,6:x:y:,6:q:r:Six,7"}}}},
            "D1")),
        std::make_shared<DeviceInfo>(
            infoWith(Json{{"capability", {{"qualities", "5,2:x:y:"}}}}, "D2")),
    };
    struct Case {
        const char* deviceId;
        int64_t quality;
        const char* text;
    } cases[] = {
        {"D1", 1, "Low"},   {"D1", 5, "Ultra"}, {"D1", 6, "Six"},  {"D1", 7, "2.5K"},
        {"D2", 5, "FHD"},   {"D2", 2, "HD"},    {"NONE", 8, "5m"}, {"NONE", 3, "SD"},
        {"NONE", 9, "6m"},  {"NONE", 10, "4K"}, {"NONE", 0, "SD"}, {"NONE", -2, "SD"},
        {"NONE", 11, "SD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            DeviceInfo::getQualityText(AppSession::findDeviceInfo(c.deviceId).get(), c.quality),
            c.text)
            << c.deviceId << " " << c.quality;
    }
}

TEST(DeviceInfoPredicateTest, FoodShortageComparesAmounts) {
    // Amounts are compared as numbers against 100: "11" is short although it sorts after "100" as
    // text. Surrounding spaces are ignored, and empty, unreadable or missing amounts count as
    // short.
    struct Case {
        Json feedRemain;
        bool shortage;
    } cases[] = {
        {"0", true},    {"1", true},    {"10", true},     {"099", true},  {"", true},
        {"2", true},    {"11", true},   {"50", true},     {"99.5", true}, {"many", true},
        {"100", false}, {"250", false}, {" 100 ", false}, {100, false},   {Json(), true},
    };
    for (const auto& c : cases) {
        Json feed = Json::object();
        if (!c.feedRemain.is_null()) {
            feed["feedRemain"] = c.feedRemain;
        }
        auto record = infoWith(Json{{"feedConfig", feed}});
        EXPECT_EQ(record.isFoodShortage(), c.shortage) << c.feedRemain;
    }
    // Without a feedConfig there is no shortage, unlike a feedConfig that lacks the amount.
    EXPECT_FALSE(infoWith(Json::object()).isFoodShortage());
}

TEST(DeviceInfoPredicateTest, RecognitionAndFilter) {
    // Type names must match a whole comma-separated entry, spaces included, so "pet, humanoid"
    // does not count. insideCognitiveTypes counts by being present, even when empty, but not when
    // null. The filter is expected as soon as one of the three recognitions is supported.
    struct Case {
        Json capability;
        bool humanoid, sound, ai, filter;
    } cases[] = {
        {{{"cognitiveTypes", "pet,humanoid"}}, true, false, false, true},
        {{{"cognitiveTypes", "pet, humanoid"}}, false, false, false, false},
        {{{"cognitiveTypes", "humanoids"}}, false, false, false, false},
        {{{"soundDetect", "1"}}, false, true, false, true},
        {{{"soundDetect", 1}}, false, true, false, true},
        {{{"soundDetect", "true"}}, false, false, false, false},
        {{{"insideCognitiveTypes", ""}}, false, false, true, true},
        {{{"insideCognitiveTypes", nullptr}}, false, false, false, false},
    };
    for (const auto& c : cases) {
        auto record = withCapability(c.capability);
        EXPECT_EQ(record.isSupportHumanoid(), c.humanoid) << c.capability;
        EXPECT_EQ(record.isSupportSoundDetect(), c.sound) << c.capability;
        EXPECT_EQ(record.isSupportAI(), c.ai) << c.capability;
        EXPECT_EQ(record.isSupportFilter(), c.filter) << c.capability;
    }
    // Device type 5 has the filter without any capability; type 4 does not.
    auto doorbell = infoWith(Json{{"base", {{"deviceType", 5}}}});
    EXPECT_TRUE(doorbell.isSupportFilter());
    auto other = infoWith(Json{{"base", {{"deviceType", "4"}}}});
    EXPECT_FALSE(other.isSupportFilter());
}

TEST(DeviceInfoPredicateTest, CloudRecognitionNeedsAPlanStillRunning) {
    // Read once, so all rows share one base time. The hour of margin keeps the running plans valid
    // however long the loop takes.
    const int64_t now = nowMillis();
    struct Case {
        Json plan;
        bool cloudAI;
    } cases[] = {
        {{{"alarmRek", true}, {"validTsEnd", std::to_string(now + 3600000)}}, true},
        {{{"alarmRek", "true"}, {"validTsEnd", now + 3600000}}, true},
        {{{"alarmRek", "True"}, {"validTsEnd", now + 3600000}}, false},
        {{{"alarmRek", true}, {"validTsEnd", now - 1000}}, false},
        {{{"alarmRek", true}, {"validTsEnd", "soon"}}, false},
        {{{"alarmRek", true}}, false},
        {{{"alarmRek", false}, {"validTsEnd", now + 3600000}}, false},
    };
    for (const auto& c : cases) {
        auto record = infoWith(Json{{"protectionPlan", c.plan}});
        EXPECT_EQ(record.isCloudSupportAI(), c.cloudAI) << c.plan;
        // These records have no capability object, so general AI support here comes from the plan
        // alone.
        EXPECT_EQ(record.isSupportAI(), c.cloudAI) << c.plan;
    }
}

}  // namespace
}  // namespace nimbrel
