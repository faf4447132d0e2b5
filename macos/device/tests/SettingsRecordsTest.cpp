// The detection, light, siren and tracking records: decoding, presets by device kind and
// capability, display texts, detection areas, light modes and time windows, copies.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "macos/device/CameraModel.h"
#include "macos/device/SettingsRecords.h"
#include "macos/device/tests/DeviceTestSupport.h"
#include "macos/support/CameraUtils.h"

namespace {

// Decodes settings records from JSON text, or fills them field by field, and compares the values,
// texts and presets derived from them with literals. `from` is the way in for JSON: it parses the
// text, lets `from_json` fill a default record, and returns that default after a recorded failure
// if the text does not parse. The fixture installs a small string table before each test, so
// expected texts can be spelled out. `camera` places a device's kind and capability where
// `newCustomLevel` finds them by id, so it has to run before that call.
template <class R>
R from(const std::string& text) {
    R record{};
    const auto json = platform::parse(text);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
    // function must return a record. The `if` below therefore has to guard the dereference.
    EXPECT_TRUE(json) << text;
    if (json) {
        from_json(*json, record);
    }
    return record;
}

class SettingsRecordsTest : public DeviceRecordTest {
  protected:
    // The base set-up runs first, so the string table installed here is the one in force when the
    // test body starts.
    void SetUp() override {
        DeviceRecordTest::SetUp();
        // `%@` marks where a value goes: "%@ m" with "4.5" reads "4.5 m". The values are short and
        // differ from one another, so a text taken from the wrong key shows up as a mismatch.
        setLocalizedStringsTable({{"set_meters", "%@ m"},
                                  {"setting_stay_time", "stay %@ s"},
                                  {"set_min", "min"},
                                  {"set_s", "s"},
                                  {"set_low", "low"},
                                  {"set_middle_low", "mid-low"},
                                  {"set_normal", "normal"},
                                  {"set_middle_high", "mid-high"},
                                  {"set_high", "high"},
                                  {"set_medium", "medium"},
                                  {"set_detective_distance_near", "near"},
                                  {"set_detective_distance_middle", "middle"},
                                  {"set_detective_distance_far", "far"},
                                  {"me_local_video", "video"},
                                  {"advanced_image", "picture"}});
    }

    // A camera of `kind` whose capability record says `zeroRetrigger` (none: no record).
    void camera(const std::string& id, std::optional<DeviceModeType> kind,
                std::optional<bool> zeroRetrigger) {
        // An empty `kind` is passed on too, which covers an id that was mentioned to the registry
        // but has no kind.
        kinds_->setKind(id, kind);
        // Three states are kept apart: true and false both create a camera record carrying the
        // flag, while an empty value creates none. It does not remove a record stored earlier
        // under the same id.
        if (zeroRetrigger) {
            auto cap = std::make_shared<WCapability>();
            cap->lpRetriggerIntervalType = *zeroRetrigger;
            auto record = std::make_shared<CameraModel>();
            record->capability = cap;
            lookup_->setCamera(id, record);
        }
    }
};

// A preset is recognised by range, susceptiveness and retrigger together: 1, 1, 60 is Low; 2, 3,
// 30 is Normal; 3, 5 is High with a retrigger of 0 if the capability flag is set and of 10
// otherwise. Kinds 5 and 6 must match the linger as well, so 1, 1, 60 with linger 5 is Custom on
// kind 5 but Low with linger 10. Kinds 2 and 8, and a missing kind, give Custom even for matching
// values.
TEST_F(SettingsRecordsTest, MotionPresetDependsOnKindCapabilityAndValues) {
    using K = DeviceModeType;
    using L = MotionDetectLevel;
    struct Case {
        const char* name;
        std::optional<K> kind;
        std::optional<bool> zeroRetrigger;
        std::array<std::int64_t, 4> values;  // range, susceptiveness, retrigger, linger
        L expected;
    } cases[] = {
        {"kind 1 low ignores the linger", K::ipc, false, {1, 1, 60, 99}, L::Low},
        {"kind 4 normal", K::battery, std::nullopt, {2, 3, 30, 10}, L::Normal},
        {"kind 5 checks the linger", K::batteryDoorbell, false, {1, 1, 60, 5}, L::Custom},
        {"kind 5 low with its linger", K::batteryDoorbell, false, {1, 1, 60, 10}, L::Low},
        {"kind 6 normal with its linger", K::stationDoorbell, false, {2, 3, 30, 5}, L::Normal},
        {"kind 6 normal with another linger", K::stationDoorbell, false, {2, 3, 30, 10}, L::Custom},
        {"kind 3 high, capability says 0", K::stationBattery, true, {3, 5, 0, 3}, L::High},
        {"kind 3 high 10 when capability says 0",
         K::stationBattery,
         true,
         {3, 5, 10, 3},
         L::Custom},
        {"kind 3 high 10 without the flag", K::stationBattery, false, {3, 5, 10, 3}, L::High},
        {"kind 3 high 0 without the flag", K::stationBattery, false, {3, 5, 0, 3}, L::Custom},
        {"no device record counts as no flag", K::ipc, std::nullopt, {3, 5, 10, 3}, L::High},
        {"kind 2 is always custom", K::kind2, false, {2, 3, 30, 5}, L::Custom},
        {"kind 8 is always custom", K::gateway, false, {1, 1, 60, 10}, L::Custom},
        {"no kind", std::nullopt, false, {2, 3, 30, 5}, L::Custom},
        {"range outside 1 to 3", K::ipc, false, {5, 3, 30, 5}, L::Custom},
        {"one value off", K::ipc, false, {2, 4, 30, 5}, L::Custom},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own id, "dev0", "dev1" and so on. With a shared id, a row without a
        // device record would still find the record and flag left by an earlier row.
        const std::string id = "dev" + std::to_string(n++);
        camera(id, c.kind, c.zeroRetrigger);
        MotionDetectConfig config;
        config.pirDetectRange = c.values[0];
        config.susceptiveness = c.values[1];
        config.retriggerInterval = c.values[2];
        config.pirLingerDuration = c.values[3];
        // The config holds only the four numbers; the kind and the retrigger flag are reached
        // through the id. That is why the same 3, 5, 10, 3 is Custom in one row and High in
        // another.
        EXPECT_EQ(config.newCustomLevel(id), c.expected);
    }
    // An id the registry does not know.
    EXPECT_EQ(MotionDetectConfig().newCustomLevel("stranger"), L::Custom);
}

TEST_F(SettingsRecordsTest, MotionDefaultsAndLevelByRange) {
    // The defaults have the Normal range, susceptiveness and retrigger, but a linger of 10 instead
    // of 5. On kind 6, which checks the linger, these same values count as Custom in the preset
    // test above.
    const MotionDetectConfig fresh = from<MotionDetectConfig>("{}");
    EXPECT_EQ(fresh.pirDetectRange, 2);
    EXPECT_EQ(fresh.pirLingerDuration, 10);
    EXPECT_EQ(fresh.retriggerInterval, 30);
    EXPECT_EQ(fresh.susceptiveness, 3);
    EXPECT_FALSE(fresh.level);
    // With no level text present the result still is Normal, because it is worked out from the
    // range of 2.
    EXPECT_EQ(fresh.levelEnum(), LevelEnum::Normal);

    struct Case {
        std::int64_t range;
        LevelEnum level;
        const char* distance;
    } cases[] = {{1, LevelEnum::Low, "near"},
                 {2, LevelEnum::Normal, "middle"},
                 {3, LevelEnum::High, "far"},
                 {5, LevelEnum::Normal, "middle"}};
    // A range of 5 falls back to Normal and "middle" here, whereas `newCustomLevel` answers Custom
    // for such a range.
    for (const Case& c : cases) {
        MotionDetectConfig config;
        config.pirDetectRange = c.range;
        config.level = "High";  // not read by levelEnum
        EXPECT_EQ(config.levelEnum(), c.level) << c.range;
        EXPECT_EQ(config.newDetectiveDistanceComment(), c.distance) << c.range;
    }
}

// The text is a comma-separated list of "range:distance" pieces. The first piece that starts with
// the wanted digit wins, and everything after its first colon is the distance, so "2:1:5" gives
// "1:5 m". Empty pieces are passed over. With no match, or a match without a colon, the distance
// is "2.0".
TEST_F(SettingsRecordsTest, DetectionRangeTextsTakeTheFirstPieceOfTheRange) {
    struct Case {
        const char* ranges;
        std::int64_t range;
        const char* expected;
    } cases[] = {
        {"1:2.0,2:4.5,3:8.0", 2, "4.5 m"},
        {"1:2.0,2:4.5,3:8.0", 3, "8.0 m"},
        {"", 2, "2.0 m"},
        {"1:3.0,3:9.0", 2, "2.0 m"},
        {"2", 2, "2.0 m"},
        {",,2:7.5,", 2, "7.5 m"},
        {"2:6.0,2:9.0", 2, "6.0 m"},
        {"2:1:5", 2, "1:5 m"},
        {"12:9.9", 12, "2.0 m"},  // only one character is compared
        {"2", 22, "2.0 m"},
    };
    // Both record types run through the same rows, so a change to the lookup in one of them alone
    // makes this test fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ranges) + " @" + std::to_string(c.range));
        MotionDetectConfig motion;
        motion.pirDetectRange = c.range;
        EXPECT_EQ(motion.detectionRangeComment(c.ranges), c.expected);
        PirConfig pir;
        pir.detectionRange = c.range;
        EXPECT_EQ(pir.detectionRangeComment(c.ranges), c.expected);
    }
    // A PIR record without a range looks up range 2, and shows a stay time of 1.
    EXPECT_EQ(PirConfig().detectionRangeComment("1:1.0,2:3.5"), "3.5 m");
    // This default-built record shows 1, while a default `MotionDetectConfig` starts with a linger
    // of 10; the two records do not share a stay-time default.
    EXPECT_EQ(PirConfig().lengthComment(), "stay 1 s");
    MotionDetectConfig motion;
    motion.pirLingerDuration = 5;
    EXPECT_EQ(motion.lengthComment(), "stay 5 s");
}

// The retrigger text is built from whole minutes and a remainder: 125 is 2 * 60 + 5, hence "2min
// 5s". The seconds part brings its own leading space, which stays when there are no minutes, as in
// " 30s". It is dropped at full minutes, so 120 reads "2min", but 0 still reads " 0s".
TEST_F(SettingsRecordsTest, RetriggerAndSensitivityTexts) {
    struct Retrigger {
        std::int64_t seconds;
        const char* expected;
    } retriggers[] = {{30, " 30s"}, {60, "1min"},     {90, "1min 30s"},
                      {0, " 0s"},   {125, "2min 5s"}, {120, "2min"}};
    for (const Retrigger& c : retriggers) {
        MotionDetectConfig config;
        config.retriggerInterval = c.seconds;
        EXPECT_EQ(config.retriggerDurationComment(), c.expected) << c.seconds;
    }

    struct Sensitivity {
        MotionDetectLevel level;
        std::int64_t susceptiveness;
        const char* expected;
    } sensitivities[] = {
        {MotionDetectLevel::Low, 4, "low"},       {MotionDetectLevel::Normal, 1, "normal"},
        {MotionDetectLevel::High, 1, "high"},     {MotionDetectLevel::Custom, 4, "mid-high"},
        {MotionDetectLevel::Custom, 1, "low"},    {MotionDetectLevel::Custom, 0, "medium"},
        {MotionDetectLevel::Custom, 6, "medium"},
    };
    // A preset level names the sensitivity by itself and the stored number is ignored: Low with 4
    // still reads "low". Only Custom looks at the number, where 4 gives "mid-high" and values
    // outside 1 to 5, such as 0 and 6, give "medium".
    for (const Sensitivity& c : sensitivities) {
        MotionDetectConfig config;
        config.susceptiveness = c.susceptiveness;
        EXPECT_EQ(config.motionSensitivityComment(c.level), c.expected);
    }
    // Custom is raw value 3 and 4 has no level. The text enumeration compares case, so "low" is
    // not a level while "Custom" is.
    EXPECT_EQ(MotionDetectLevelFromRawValue(3), MotionDetectLevel::Custom);
    EXPECT_FALSE(MotionDetectLevelFromRawValue(4));
    EXPECT_FALSE(LevelEnumFromRawValue("low"));
    EXPECT_EQ(LevelEnumFromRawValue("Custom"), LevelEnum::Custom);

    // "2" selects the video text; "1" and a missing type both show the picture text.
    EXPECT_EQ(from<MonitorConfig>(R"({"respondMediaType":"2"})").alarmMediaTypeString(), "video");
    EXPECT_EQ(from<MonitorConfig>(R"({"respondMediaType":"1"})").alarmMediaTypeString(), "picture");
    EXPECT_EQ(MonitorConfig().alarmMediaTypeString(), "picture");
}

// The level text must match exactly; "low", "Medium" and a missing text all count as Normal. As
// the level rises from Low to High the linger falls from 10 to 3 while the range grows from 1 to
// 3. Custom keeps its own name but takes the same numbers as High.
TEST_F(SettingsRecordsTest, PirPresetsFollowTheLevelText) {
    struct Case {
        std::optional<std::string> level;
        LevelEnum levelEnum;
        const char* presetLevel;
        std::int64_t linger;
        std::int64_t range;
    } cases[] = {
        {std::nullopt, LevelEnum::Normal, "Normal", 5, 2},
        {"Low", LevelEnum::Low, "Low", 10, 1},
        {"low", LevelEnum::Normal, "Normal", 5, 2},
        {"Medium", LevelEnum::Normal, "Normal", 5, 2},
        {"High", LevelEnum::High, "High", 3, 3},
        {"Custom", LevelEnum::Custom, "Custom", 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level.value_or("none"));
        PirConfig pir;
        pir.level = c.level;
        // No preset uses 42, so this one value shows both that the returned preset replaced the
        // linger and that the source record kept its own.
        pir.lingerDuration = 42;
        EXPECT_EQ(pir.levelEnum(), c.levelEnum);
        const PirConfig preset = pir.defaultPirConfig();
        EXPECT_EQ(preset.level, c.presetLevel);
        EXPECT_EQ(preset.lingerDuration, c.linger);
        EXPECT_EQ(preset.detectionRange, c.range);
        EXPECT_EQ(pir.lingerDuration, 42);  // the receiver is left alone
    }
}

// The first area is split at commas and each of the four places is read separately, so a bad
// number empties its own place without shifting the others: "+-5,,9," still puts 9 third. A
// leading plus or minus is accepted, but a leading space, a fraction or a double sign is not.
// Missing places stay empty and a fifth number is ignored.
TEST_F(SettingsRecordsTest, DetectionAreaCoordinatesComeFromTheFirstArea) {
    using Coords = std::array<std::optional<std::int64_t>, 4>;
    const std::nullopt_t none = std::nullopt;
    struct Case {
        const char* json;
        Coords expected;
    } cases[] = {
        {"{}", {none, none, none, none}},
        {R"({"areas":[]})", {none, none, none, none}},
        {R"({"areas":["10,20,300,400","1,2,3,4"]})", {10, 20, 300, 400}},
        {R"({"areas":["10,20"]})", {10, 20, none, none}},
        {R"({"areas":["a,b,c,d"]})", {none, none, none, none}},
        {R"({"areas":[" 10,20,30,40"]})", {none, 20, 30, 40}},
        {R"({"areas":["+5,-6,1.5,7,8"]})", {5, -6, none, 7}},
        {R"({"areas":["+-5,,9,"]})", {none, none, 9, none}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(from<DetectionShare>(c.json).coordinateArea(), c.expected);
    }
    // Without any fields the share covers the full viewport and has no area list at all, which is
    // distinct from an empty list.
    const DetectionShare fresh = from<DetectionShare>("{}");
    EXPECT_TRUE(fresh.fullViewport);
    EXPECT_FALSE(fresh.areas);
    EXPECT_FALSE(fresh.liveShowDetectionArea());
    // The text "1" turns the live display on; 1.5 must not be cut down to 1 and do the same.
    EXPECT_TRUE(from<DetectionShare>(R"({"areaShowStyle":"1"})").liveShowDetectionArea());
    EXPECT_FALSE(from<DetectionShare>(R"({"areaShowStyle":1.5})").liveShowDetectionArea());

    // The susceptiveness arrives as the text "4" and has to end up as the number 4, so quoted
    // numbers are accepted for integer fields.
    const DetectionsConfig config = from<DetectionsConfig>(
        R"({"share":{"name":"all","susceptiveness":"4","fullViewport":false,"areas":["1,2,3,4"]}})");
    // A fatal assertion, because the lines below dereference `share` and would have undefined
    // behaviour on an empty one.
    ASSERT_TRUE(config.share);
    EXPECT_EQ(config.share->susceptiveness, 4);
    EXPECT_FALSE(config.share->fullViewport);
    EXPECT_EQ(config.share->coordinateArea()[3], 4);
}

// The mode follows a fixed ranking, not the order of the trigger list. An enable of "0" means off
// whatever the triggers are; after that action-detect beats night-mode, night-mode beats timing,
// and timing beats infrared. An empty list, or one with only unknown names, gives action-detect.
// Enable texts other than "0", even "" and "2", do not switch the light off.
TEST_F(SettingsRecordsTest, AutomaticLightModeFollowsTheFixedRuleOrder) {
    struct Case {
        const char* enable;
        std::vector<std::string> triggers;
        AutoLightMode expected;
    } cases[] = {
        {"0", {"night-mode"}, AutoLightMode::AutoLightModeLightOff},
        {"1", {"timing", "night-mode"}, AutoLightMode::AutoLightModeNightMode},
        {"1", {"infrared", "timing"}, AutoLightMode::AutoLightModeTiming},
        {"1", {"infrared"}, AutoLightMode::AutoLightModeInfrared},
        {"1", {}, AutoLightMode::AutoLightModeActionDetect},
        {"1", {"lightOff", "siren"}, AutoLightMode::AutoLightModeActionDetect},
        {"", {"timing"}, AutoLightMode::AutoLightModeTiming},
        {"2", {"night-mode", "action-detect"}, AutoLightMode::AutoLightModeActionDetect},
    };
    for (const Case& c : cases) {
        AutoPolicy policy;
        policy.enable = c.enable;
        policy.triggersOn = c.triggers;
        EXPECT_EQ(policy.autoLightMode(), c.expected) << c.enable;
    }
    // A new policy is off through its "0", yet already lists action-detect as its trigger. Both
    // durations and flags are held as text, hence the quoted 60.
    const AutoPolicy fresh = from<AutoPolicy>("{}");
    EXPECT_EQ(fresh.enable, "0");
    EXPECT_EQ(fresh.lightingDur, "60");
    EXPECT_EQ(fresh.triggersOn, std::vector<std::string>{"action-detect"});
    // The raw text is the full enumerator name including its prefix, so the short form "Timing"
    // finds nothing.
    EXPECT_EQ(AutoLightModeFromRawValue("AutoLightModeAutoSwitchNightVision"),
              AutoLightMode::AutoLightModeAutoSwitchNightVision);
    EXPECT_FALSE(AutoLightModeFromRawValue("Timing"));
}

// `timePolice1` looks for the window numbered "1" and `timePolice2` for "2", wherever they stand
// in the list. Without a match, in a list of two, the first takes the front entry and the second
// the back one: 3 and 4 give "3" and "4". A single window serves both, so the two results can be
// the same window.
TEST_F(SettingsRecordsTest, FloodlightWindowsAndTheirTimes) {
    struct Case {
        const char* json;
        std::optional<std::string> first;   // `no` of timePolice1
        std::optional<std::string> second;  // `no` of timePolice2
    } cases[] = {
        {"{}", std::nullopt, std::nullopt},
        {R"({"timePolicies":[]})", std::nullopt, std::nullopt},
        {R"({"timePolicies":[{"no":"2"},{"no":"3"}]})", "2", "2"},
        {R"({"timePolicies":[{"no":"2"},{"no":"1"}]})", "1", "2"},
        {R"({"timePolicies":[{"no":"3"},{"no":"4"}]})", "3", "4"},
        {R"({"timePolicies":[{"no":"7"}]})", "7", "7"},
        {R"({"timePolicies":[{}]})", "1", "1"},  // a window without a number is "1"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const FloodlightConfig config = from<FloodlightConfig>(c.json);
        const auto one = config.timePolice1();
        const auto two = config.timePolice2();
        // A missing window is turned into an empty optional, so one comparison checks both whether
        // a window exists and which number it has.
        EXPECT_EQ(one ? std::optional(one->no) : std::nullopt, c.first);
        EXPECT_EQ(two ? std::optional(two->no) : std::nullopt, c.second);
    }

    // Accepted forms are six digits, "HH:mm:ss" and "HH:mm"; seconds are cut off, so "23:59:59"
    // reads "23:59". Four bare digits and one-digit parts are refused. `TimePolicy` then returns
    // nothing, while `Policy` falls back to 09:00 for the start and 17:00 for the end.
    struct Time {
        std::optional<std::string> text;
        std::optional<std::string> window;  // TimePolicy's display
        const char* start;                  // Policy's start display
        const char* end;                    // Policy's end display
    } times[] = {
        {"180000", "18:00", "18:00", "18:00"},          {"23:59:59", "23:59", "23:59", "23:59"},
        {"09:30", "09:30", "09:30", "09:30"},           {"0930", std::nullopt, "09:00", "17:00"},
        {"", std::nullopt, "09:00", "17:00"},           {"1:2:3", std::nullopt, "09:00", "17:00"},
        {std::nullopt, std::nullopt, "09:00", "17:00"},
    };
    for (const Time& c : times) {
        SCOPED_TRACE(c.text.value_or("none"));
        Policy policy;
        policy.startTime = c.text;
        policy.endTime = c.text;
        EXPECT_EQ(policy.formatStartTime(), c.start);
        EXPECT_EQ(policy.formatEndTime(), c.end);
        // A missing time is only tried on `Policy`; the `TimePolicy` part needs a text to work
        // with.
        if (c.text) {
            TimePolicy window;
            window.startTime = *c.text;
            EXPECT_EQ(window.formatStartTime(), c.window);
        }
    }
    EXPECT_EQ(TimePolicy().formatEndTime(), "23:59");
    EXPECT_EQ(TimePolicy::createDefault("2").no, "2");

    // JSON numbers become text here: 80 turns into "80" and 1 into "1". The key "switch" fills
    // `switch_`, since the plain word is reserved in C++. A policy that is present but incomplete
    // keeps its default duration of "60".
    const FloodlightConfig decoded = from<FloodlightConfig>(
        R"({"toggle":"on","switch":"on","brightness":80,"autoPolicy":{"enable":1}})");
    EXPECT_EQ(decoded.toggle, "on");
    EXPECT_EQ(decoded.switch_, "on");
    EXPECT_EQ(decoded.brightness, "80");
    ASSERT_TRUE(decoded.autoPolicy);
    EXPECT_EQ(decoded.autoPolicy->enable, "1");
    EXPECT_EQ(decoded.autoPolicy->lightingDur, "60");
}

// A toggle sent as the boolean true is stored as "1", not as "on". An empty policy object still
// yields a policy, with enable "0", whereas a value that is not an object leaves the policy
// absent.
TEST_F(SettingsRecordsTest, SirenStatesAndSoundsDecode) {
    struct Case {
        const char* json;
        const char* toggle;
        std::optional<std::string> policyEnable;
    } cases[] = {
        {"{}", "off", std::nullopt},
        {R"({"toggle":"on"})", "on", std::nullopt},
        {R"({"toggle":"on","autoPolicy":{"enable":"1","triggersOn":["action-detect"]}})", "on",
         "1"},
        {R"({"autoPolicy":{}})", "off", "0"},
        {R"({"toggle":true,"autoPolicy":"on"})", "1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const SirenConfig siren = from<SirenConfig>(c.json);
        EXPECT_EQ(siren.toggle, c.toggle);
        EXPECT_EQ(siren.autoPolicy ? std::optional(siren.autoPolicy->enable) : std::nullopt,
                  c.policyEnable);
    }
    // The list that was not sent stays absent instead of becoming empty, and each sound keeps its
    // own gaps: the second has no url although the first does.
    const SirenSoundsConfig sounds = from<SirenSoundsConfig>(
        R"({"curSndName":"dog","customs":[{"name":"dog","url":"https://s.example.test/d"},
            {"name":"cat","rects":"r"}]})");
    EXPECT_FALSE(sounds.builtins);
    ASSERT_TRUE(sounds.customs);
    // The size must be confirmed before the second entry is used, as `at(1)` throws on a shorter
    // list.
    ASSERT_EQ(sounds.customs->size(), 2u);
    EXPECT_EQ(sounds.customs->at(1).rects, "r");
    EXPECT_FALSE(sounds.customs->at(1).url);

    const NightVisionConfig night = from<NightVisionConfig>(R"({"nightMode":"auto"})");
    EXPECT_EQ(night.nightMode, "auto");
    EXPECT_FALSE(night.colorWhenOff);
    EXPECT_FALSE(night.ledMode);
}

// `setTrackEvents` merges into the present targets: humanoid and pet plus vehicle and pet gives
// humanoid, pet, vehicle. An empty argument is the exception and clears the list.
// `removeTrackEvents` erases only the first match and ignores a kind that is not there.
TEST_F(SettingsRecordsTest, TrackingTargetsAreEditedInPlace) {
    using Targets = std::vector<std::string>;
    struct Case {
        const char* name;
        Targets start;
        Targets add;  // setTrackEvents, when not removing
        std::optional<std::string> remove;
        Targets expected;
    } cases[] = {
        {"duplicates added once", {}, {"pet", "pet"}, std::nullopt, {"pet"}},
        {"empty clears", {"pet", "fall"}, {}, std::nullopt, {}},
        {"appended after the kept ones",
         {"humanoid", "pet"},
         {"vehicle", "pet"},
         std::nullopt,
         {"humanoid", "pet", "vehicle"}},
        {"first occurrence removed",
         {"humanoid", "pet", "humanoid"},
         {},
         "humanoid",
         {"pet", "humanoid"}},
        {"absent kind changes nothing", {"pet"}, {}, "fall", {"pet"}},
        {"last kind removed means every kind", {"pet"}, {}, "pet", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackConfig track;
        track.targets = c.start;
        // `remove` decides which method a row exercises; when it is set, the row's `add` list
        // plays no part.
        if (c.remove) {
            track.removeTrackEvents(*c.remove);
        } else {
            track.setTrackEvents(c.add);
        }
        EXPECT_EQ(track.targets, c.expected);
    }

    // An empty target list means that all events are tracked, yet the per-kind questions still
    // answer false. Code that asks about a single kind must therefore ask `isTrackAllEvents` too.
    const TrackConfig fresh = from<TrackConfig>("{}");
    EXPECT_FALSE(fresh.isActive());
    EXPECT_TRUE(fresh.isTrackAllEvents());
    EXPECT_FALSE(fresh.haveAutoTrackHumanoid() || fresh.haveAutoTrackVehicle() ||
                 fresh.haveAutoTrackPet() || fresh.haveAutoTrackPackage() ||
                 fresh.haveAutoTrackFall());
    EXPECT_FALSE(fresh.isStopAtOriPos() || fresh.isStopAtCurPos());
    // The toggle is compared with its case, so "ON" does not count as active. Stop type "2" is the
    // current position; a record without a type reports neither position.
    const TrackConfig decoded =
        from<TrackConfig>(R"({"toggle":"ON","stopPosType":"2","targets":["fall","package"]})");
    EXPECT_FALSE(decoded.isActive());
    EXPECT_TRUE(decoded.isStopAtCurPos());
    EXPECT_TRUE(decoded.haveAutoTrackFall() && decoded.haveAutoTrackPackage());
    EXPECT_FALSE(decoded.haveAutoTrackPet());
}

// Encoding must give back exactly the JSON that was read: absent fields are left out, not written
// as null, and an empty day list stays an empty list. Equality and copying keep the same
// distinction between absent and empty.
TEST_F(SettingsRecordsTest, ScheduleEntriesRoundTripCompareAndCopy) {
    const char* texts[] = {
        R"({"no":"1","enable":true,"format":"mp4","quality":"2","startTime":"090000",)"
        R"("endTime":"170000","weekDays":["1","2"]})",
        R"({"enable":false})",
        R"({"no":"3","enable":true,"weekDays":[]})",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const Policy entry = from<Policy>(text);
        platform::Json encoded = platform::Json::object();
        to_json(encoded, entry);
        EXPECT_EQ(encoded, *platform::parse(text));
        Policy back;
        from_json(encoded, back);
        EXPECT_TRUE(back.isEqual(entry));
    }

    const Policy base = from<Policy>(texts[0]);
    // Each row alters at most one field of a freshly decoded entry, so a failing row points at the
    // field whose comparison changed.
    struct Case {
        const char* name;
        std::function<void(Policy&)> change;
        bool equal;
    } cases[] = {
        {"same values in new lists", [](Policy&) {}, true},
        {"days in another order",
         [](Policy& p) {
             // The days are compared as a sequence, so the same two days in reverse order make the
             // entries unequal.
             p.weekDays = {"2", "1"};
         },
         false},
        {"no number", [](Policy& p) { p.no.reset(); }, false},
        {"no days versus empty days", [](Policy& p) { p.weekDays.reset(); }, false},
        {"format differs in case", [](Policy& p) { p.format = "MP4"; }, false},
        {"disabled", [](Policy& p) { p.enable = false; }, false},
    };
    for (const Case& c : cases) {
        // Decoding again gives this entry lists of its own; the unchanged row then proves that
        // contents are compared and not storage.
        Policy other = from<Policy>(texts[0]);
        c.change(other);
        // Asked in both directions, because a field missing on one side only could otherwise be
        // noticed from just one of them.
        EXPECT_EQ(other.isEqual(base), c.equal) << c.name;
        EXPECT_EQ(base.isEqual(other), c.equal) << c.name;
    }
    Policy copy = from<Policy>(texts[1]).copy();
    EXPECT_FALSE(copy.weekDays);
    copy = base.copy();
    // Adding a day to the copy must leave the source at two, which fails if the copy shares its
    // list.
    copy.weekDays->push_back("7");
    EXPECT_EQ(base.weekDays->size(), 2u);
}

// With no areas, `selectAreas` and `coordinateArea` both answer with the region
// 2500,2500,7500,7500. Otherwise `selectAreas` returns the stored texts unchecked, while
// `coordinateArea` reads the first four places of the first one. So "1,2,3,4,5" is selected whole
// but gives 1, 2, 3, 4, and a malformed first area does not bring the default back.
TEST_F(SettingsRecordsTest, PrivacyMaskFallsBackToTheDefaultRegion) {
    using Coords = std::array<std::optional<std::int64_t>, 4>;
    const std::nullopt_t none = std::nullopt;
    struct Case {
        const char* json;
        std::vector<std::string> selected;
        Coords coordinates;
    } cases[] = {
        {"{}", {"2500,2500,7500,7500"}, {2500, 2500, 7500, 7500}},
        {R"({"areas":[]})", {"2500,2500,7500,7500"}, {2500, 2500, 7500, 7500}},
        {R"({"areas":["10,20,30"]})", {"10,20,30"}, {10, 20, 30, none}},
        {R"({"areas":["a,20,30,40","1,1,1,1"]})", {"a,20,30,40", "1,1,1,1"}, {none, 20, 30, 40}},
        {R"({"areas":[",,5"]})", {",,5"}, {none, none, 5, none}},
        {R"({"areas":["1,2,3,4,5"]})", {"1,2,3,4,5"}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const PrivateRegionConfig mask = from<PrivateRegionConfig>(c.json);
        const std::vector<std::string> before = mask.areas;
        EXPECT_EQ(mask.selectAreas(), c.selected);
        EXPECT_EQ(mask.coordinateArea(), c.coordinates);
        EXPECT_EQ(mask.areas, before);  // the default never enters the record
    }
    // Types are converted while decoding: the text "1" becomes true for `enable` and the number 2
    // becomes "2" for `name`.
    const PrivateRegionConfig decoded =
        from<PrivateRegionConfig>(R"({"enable":"1","coverMode":"black","name":2})");
    EXPECT_TRUE(decoded.enable);
    EXPECT_EQ(decoded.coverMode, "black");
    EXPECT_EQ(decoded.name, "2");
    EXPECT_FALSE(PrivateRegionConfig().enable);
}

TEST_F(SettingsRecordsTest, FeederScheduleStateAndLogDecode) {
    // A missing schedule and an empty one stay distinguishable: the first leaves `timings` unset,
    // the second sets it to a list without entries.
    EXPECT_FALSE(from<feedTimingConfig>("{}").timings);
    const feedTimingConfig empty = from<feedTimingConfig>(R"({"timings":[]})");
    ASSERT_TRUE(empty.timings);
    EXPECT_TRUE(empty.timings->empty());
    // Feed entries hold text, so 3 becomes "3" and true becomes "1". They stay in the order
    // received, with number "2" ahead of "1", so a position in the list is not the entry's number.
    const feedTimingConfig schedule = from<feedTimingConfig>(
        R"({"timings":[{"no":"2","feedQuantity":3,"enable":true},{"no":"1"}]})");
    ASSERT_TRUE(schedule.timings);
    ASSERT_EQ(schedule.timings->size(), 2u);
    EXPECT_EQ(schedule.timings->at(0).no, "2");
    EXPECT_EQ(schedule.timings->at(0).feedQuantity, "3");
    EXPECT_EQ(schedule.timings->at(0).enable, "1");
    EXPECT_FALSE(schedule.timings->at(1).feedUnit);
    EXPECT_EQ(from<feedConfig>(R"({"feedRemain":"100","lastUpdate":"17"})").feedRemain, "100");

    // "ctime" occurs at two levels, as a number of seconds on the log and as a clock text in the
    // entry; the check below makes sure the outer one is read for the log.
    const feedLogsModel log = from<feedLogsModel>(
        R"({"ctime":"1700000000","feedLogs":[
            {"did":"f1","cdate":"2024-01-02","ctime":"08:00","cts":"1","pts":"2","ats":"3",
             "feedQuantity":"2","trigger":"timing","feedRemain":"80","feedUnit":"portion",
             "performTs":"4","performTz":"480","performResult":"ok","expireViewAt":"5",
             "expireDelAt":"6"},
            {"did":"f1","trigger":"manual"}]})");
    EXPECT_EQ(log.ctime, "1700000000");
    ASSERT_TRUE(log.feedLogs);
    ASSERT_EQ(log.feedLogs->size(), 2u);
    const feedLogModel& first = log.feedLogs->at(0);
    EXPECT_EQ(first.cdate, "2024-01-02");
    EXPECT_EQ(first.performTz, "480");
    EXPECT_EQ(first.expireDelAt, "6");
    EXPECT_EQ(log.feedLogs->at(1).trigger, "manual");
    // The first entry has this field and the second does not, so a value carried over between
    // entries would be caught.
    EXPECT_FALSE(log.feedLogs->at(1).feedRemain);
}

TEST_F(SettingsRecordsTest, CopiesAreIndependentOfTheirSource) {
    const AlarmRekConfig rek =
        from<AlarmRekConfig>(R"({"rekPet":true,"pnmO1":true,"__persistent":true})");
    EXPECT_TRUE(rek.persistent);
    // `copy` carries the recognition flags over but resets `persistent`, so it is not a plain
    // member-wise copy.
    const AlarmRekConfig copy = rek.copy();
    EXPECT_FALSE(copy.persistent);
    EXPECT_TRUE(copy.rekPet && copy.pnmO1);
    EXPECT_FALSE(AlarmRekConfig().rekHumanoid || TamperGuardConfig().enable);

    // A cancelled edit of a copy never reaches the held record, nested policies included.
    FloodlightConfig held = from<FloodlightConfig>(
        R"({"autoPolicy":{"enable":"0"},"timePolicies":[{"no":"1","weekDays":["1"]}]})");
    FloodlightConfig edit = held.copy();
    // The nested policy and the nested window list are both changed, since a copy that shared
    // either one would pass the edit on to `held`.
    edit.autoPolicy->enable = "1";
    edit.timePolicies->at(0).weekDays.push_back("2");
    EXPECT_EQ(held.autoPolicy->enable, "0");
    EXPECT_EQ(held.timePolicies->at(0).weekDays, std::vector<std::string>{"1"});

    MotionDetectConfig motion;
    MotionDetectConfig motionCopy = motion.copy();
    // Each side changes a different field, which shows independence in both directions: the source
    // keeps 3 and the copy keeps its range of 2.
    motionCopy.susceptiveness = 5;
    motion.pirDetectRange = 1;
    EXPECT_EQ(motion.susceptiveness, 3);
    EXPECT_EQ(motionCopy.pirDetectRange, 2);
}

}  // namespace
