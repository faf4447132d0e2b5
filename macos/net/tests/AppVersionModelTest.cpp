// The release rule on its own examples: build 15 March 2024, releases on 1 April or 15 March.
#include <gtest/gtest.h>

#include "SessionFixture.h"
#include "macos/session/AppVersionModel.h"

namespace {

// The part after the last dot starts with the build date as yymmdd: 24031501 gives 240315, that is
// 15 March 2024. The day counts in the cases below start from it.
constexpr const char* kVersion = "1.0.24031501";

// The argument is the inside of the "apps" array, so it may hold several entries parted by commas.
// It must be valid JSON, because the parse result is dereferenced unchecked.
AppVersionModel release(const char* app) {
    AppVersionModel model;
    from_json(*platform::parse(std::string(R"({"apps": [)") + app + "]}"), model);
    return model;
}

// The members text must start with a comma, as it continues an open object. The macos entry stands
// first, so a rule that simply took the first entry would fail.
std::string iosEntry(const std::string& members) {
    return R"({"os": "macos", "url": "mac"}, {"os": "ios", "osVers": [11], "url": "https://dl")" +
           members + "}";
}

class UpgradeRule : public SessionFixture {};

// A release on or before the build date gives None whatever its priority, and so does a missing or
// differently written date. For a later one, "9" means Must, and "1" or no priority means None.
// "4" is Optional unless the version is listed or the gap exceeds the day limit: 17 days pass 10
// but not 30. A limit that is not a number counts as 90.
TEST_F(UpgradeRule, AprilReleaseOfAMarchBuild) {
    struct Case {
        const char* members;
        ForceRule rule;
    } cases[] = {
        {R"(, "releaseDate": "20240401", "priority": "9")", ForceRule::Must},
        {R"(, "releaseDate": "20240401", "priority": "4", "mustUpgradeVersions": ["1.0.24031501"])",
         ForceRule::Must},
        {R"(, "releaseDate": "20240401", "priority": "4", "mustUpgradeBeforeDays": "10")",
         ForceRule::Must},  // 17 days exceed 10
        {R"(, "releaseDate": "20240401", "priority": "4", "mustUpgradeBeforeDays": "30")",
         ForceRule::Optional},
        {R"(, "releaseDate": "20240401", "priority": "4", "mustUpgradeBeforeDays": "30",
              "versionName": "v2")",
         ForceRule::Optional},
        {R"(, "releaseDate": "20240401", "priority": "4")", ForceRule::Optional},  // 90 days
        {R"(, "releaseDate": "20240401", "priority": "4", "mustUpgradeBeforeDays": "ten")",
         ForceRule::Optional},
        {R"(, "releaseDate": "20240701", "priority": "4", "mustUpgradeBeforeDays": "x")",
         ForceRule::Must},  // 108 days exceed the default 90
        {R"(, "releaseDate": "20240401", "priority": "1")", ForceRule::None},
        {R"(, "releaseDate": "20240401")", ForceRule::None},
        {R"(, "releaseDate": "20240315", "priority": "9")", ForceRule::None},
        {R"(, "releaseDate": "20240315", "priority": "4")", ForceRule::None},
        {R"(, "releaseDate": "2024-04-01", "priority": "9")", ForceRule::None},
        {R"(, "priority": "9")", ForceRule::None},
    };
    for (const auto& c : cases) {
        const auto model = release(iosEntry(c.members).c_str());
        EXPECT_EQ(model.upgradeRule(kVersion), c.rule) << c.members;
    }
}

// The version name itself is the key in the user defaults. The rule reads the flag at each call,
// so the same unchanged model goes from Optional to None once it is set.
TEST_F(UpgradeRule, VersionNameFlagSilencesAnOptionalUpdate) {
    const auto model = release(iosEntry(R"(, "releaseDate": "20240401", "priority": "4",
        "mustUpgradeBeforeDays": "30", "versionName": "v2")")
                                   .c_str());
    EXPECT_EQ(model.upgradeRule(kVersion), ForceRule::Optional);
    defaults_->set("v2", true);
    EXPECT_EQ(model.upgradeRule(kVersion), ForceRule::None);
}

TEST_F(UpgradeRule, CurrentEntryIsTheIosEntryForSystem11) {
    // Both conditions must hold: a macos entry is passed over even when it lists system 11, and
    // below an ios entry is passed over when it lists only 10 and 12.
    EXPECT_FALSE(release(R"({"os": "macos", "osVers": [11], "url": "m"})").getCurAppRule());
    EXPECT_FALSE(release(R"({"os": "macos", "url": "m", "releaseDate": "20240401",
                             "priority": "9"})")
                     .address());
    // Without a current entry the priority "9" has nothing to act on, so the rule is None.
    EXPECT_EQ(release(R"({"os": "macos", "priority": "9"})").upgradeRule(kVersion),
              ForceRule::None);
    EXPECT_FALSE(release(R"({"os": "ios", "osVers": [10, 12]})").getCurAppRule());
    const auto model = release(R"({"os": "ios", "osVers": [10, 12], "url": "a"},
                                   {"os": "ios", "osVers": [11], "url": "b"},
                                   {"os": "ios", "osVers": [11], "url": "c"})");
    // Entry "a" lacks 11, and "b" and "c" both fit: the first fitting entry wins.
    EXPECT_EQ(model.address(), "b");
    EXPECT_FALSE(AppVersionModel().getCurAppRule());
    // Missing lists are read as empty ones, so an entry with few members still parses.
    const auto lists = release(R"({"os": "ios"})");
    EXPECT_TRUE(lists.apps->front().osVers.empty());
    EXPECT_TRUE(lists.apps->front().mustUpgradeVersions.empty());
}

TEST_F(UpgradeRule, VersionTextsOutsideTheConvention) {
    // This release would be Must for a readable March build, so each None below comes from the
    // version text alone.
    const auto model = release(iosEntry(R"(, "releaseDate": "20240401", "priority": "9")").c_str());
    EXPECT_EQ(model.upgradeRule("1"), ForceRule::None);
    EXPECT_EQ(model.upgradeRule(""), ForceRule::None);
    // The day part "xx" is not a number, so no build date is found and no update is demanded.
    EXPECT_EQ(model.upgradeRule("1.0.2403xx01"), ForceRule::None);
    EXPECT_EQ(model.upgradeRule("240315ab"), ForceRule::Must);  // no dot: the whole text
}

}  // namespace
