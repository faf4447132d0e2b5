/*
 * Checks how POSIX locale names become language tags, preferred-language lists, region codes and
 * locale identifiers. The functions that read the environment take a lookup function, so each case
 * passes its own map through lookupIn and the variables of the running process play no part. Three
 * tables drive parameterized suites. One further test adds a UserDefaults file in a temporary
 * folder and shows when its list replaces the environment.
 */
#include "platform/foundation/Locale.h"

#include <gtest/gtest.h>

#include <map>

#include "TestSupport.h"
#include "platform/foundation/UserDefaults.h"

namespace platform {
namespace {

using Env = std::map<std::string, std::string>;

// The lambda refers to env and returns pointers into its strings, so the map must outlive the
// lookup and stay unchanged meanwhile. A missing name gives nullptr, as getenv does, while a
// variable set to empty text gives a pointer to "", so the two states stay distinct.
EnvironmentLookup lookupIn(const Env& env) {
    return [&env](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
}

struct TagCase {
    const char* input;
    // nullopt means no tag can be made from the input, unlike "C" and "POSIX", which do give a
    // tag, "en".
    std::optional<std::string> expected;
};

// GoogleTest finds this overload by the argument's type and prints the input in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const TagCase& c, std::ostream* os) {
    *os << '"' << c.input << '"';
}

class LanguageTag : public ::testing::TestWithParam<TagCase> {};

TEST_P(LanguageTag, PosixNamesBecomeBcp47Tags) {
    EXPECT_EQ(languageTag(GetParam().input), GetParam().expected);
}

// The codeset after the dot is dropped, and letter case is normalized, so EN_gb gives en-GB. The
// modifier @latin becomes a script between language and region, sr_RS@latin giving sr-Latn-RS,
// while @euro leaves no trace. Three digits are accepted as a region, three letters are not.
INSTANTIATE_TEST_SUITE_P(
    Table, LanguageTag,
    ::testing::Values(TagCase{"zh_CN.UTF-8", "zh-CN"}, TagCase{"en_US", "en-US"},
                      TagCase{"de", "de"}, TagCase{"pt_BR.utf8", "pt-BR"}, TagCase{"C", "en"},
                      TagCase{"POSIX", "en"}, TagCase{"C.UTF-8", "en"},
                      TagCase{"sr_RS@latin", "sr-Latn-RS"}, TagCase{"de_DE@euro", "de-DE"},
                      TagCase{"es_419.UTF-8", "es-419"}, TagCase{"ast_ES", "ast-ES"},
                      TagCase{"zh-Hans-CN", "zh-Hans-CN"}, TagCase{"EN_gb", "en-GB"},
                      TagCase{"", std::nullopt}, TagCase{"e", std::nullopt},
                      TagCase{"english", std::nullopt}, TagCase{"en_USA", std::nullopt},
                      TagCase{"12_34", std::nullopt}));

struct LanguagesCase {
    // Used as the test's name suffix, so it must be unique in the table and hold no spaces or
    // punctuation.
    const char* name;
    Env env;
    std::vector<std::string> expected;
};

void PrintTo(const LanguagesCase& c, std::ostream* os) {
    *os << c.name;
}

class PreferredLanguages : public ::testing::TestWithParam<LanguagesCase> {};

TEST_P(PreferredLanguages, FollowGettextPrecedence) {
    const auto& c = GetParam();
    // With nullptr for the store there is no user override, and the environment alone decides.
    EXPECT_EQ(preferredLanguages(nullptr, lookupIn(c.env)), c.expected);
}

// The first non-empty variable of LC_ALL, LC_MESSAGES and LANG names the locale. LANGUAGE then
// goes ahead of it unless that locale is C. The list fr_FR:de:en_US:fr_FR gives three tags,
// because the repeated one is dropped. When nothing usable is left the result is "en", not an
// empty list.
INSTANTIATE_TEST_SUITE_P(
    Table, PreferredLanguages,
    ::testing::Values(
        LanguagesCase{"NothingSet", {}, {"en"}},
        LanguagesCase{"LangOnly", {{"LANG", "zh_CN.UTF-8"}}, {"zh-CN"}},
        LanguagesCase{"LcMessagesBeatsLang",
                      {{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}},
                      {"fr-FR"}},
        LanguagesCase{"LcAllBeatsAll",
                      {{"LANG", "de_DE"}, {"LC_MESSAGES", "fr_FR"}, {"LC_ALL", "it_IT.UTF-8"}},
                      {"it-IT"}},
        LanguagesCase{"LanguageListFirst",
                      {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fr_FR:de:en_US:fr_FR"}},
                      {"fr-FR", "de", "en-US"}},
        LanguagesCase{
            "LanguageIgnoredForCLocale", {{"LANG", "C.UTF-8"}, {"LANGUAGE", "fr"}}, {"en"}},
        LanguagesCase{
            "EmptyEntriesSkipped", {{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", ":ko::"}}, {"ko"}},
        LanguagesCase{"UnusableLanguageFallsBackToLocale",
                      {{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", "!!"}},
                      {"ja-JP"}},
        LanguagesCase{"EmptyVariablesCountAsUnset",
                      {{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "es_MX.UTF-8"}},
                      {"es-MX"}},
        LanguagesCase{"UnparsableLocale", {{"LANG", "klingon"}}, {"en"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PreferredLanguagesOverride, UserDefaultsListReplacesTheEnvironment) {
    testsupport::TempDir dir;
    UserDefaults defaults(dir.path() / "defaults.json");
    const Env env{{"LANG", "de_DE.UTF-8"}};
    EXPECT_EQ(preferredLanguages(&defaults, lookupIn(env)), std::vector<std::string>{"de-DE"});

    defaults.set(kPreferredLanguagesKey, UserDefaults::Json::array({"en-US", "fr-FR", "de"}));
    // The parentheses around the vector keep the preprocessor from taking the commas inside the
    // braces as macro argument separators.
    EXPECT_EQ(preferredLanguages(&defaults, lookupIn(env)),
              (std::vector<std::string>{"en-US", "fr-FR", "de"}));

    // An override with nothing usable in it does not count.
    defaults.set(kPreferredLanguagesKey, UserDefaults::Json::array({42, ""}));
    EXPECT_EQ(preferredLanguages(&defaults, lookupIn(env)), std::vector<std::string>{"de-DE"});
}

struct RegionCase {
    const char* name;
    Env env;
    // Empty when the locale has no two-letter region.
    std::string region;
    std::string identifier;
};

void PrintTo(const RegionCase& c, std::ostream* os) {
    *os << c.name;
}

class Region : public ::testing::TestWithParam<RegionCase> {};

TEST_P(Region, ComesFromTheFormatsLocale) {
    const auto& c = GetParam();
    EXPECT_EQ(regionCode(lookupIn(c.env)), c.region);
    EXPECT_EQ(localeIdentifier(lookupIn(c.env)), c.identifier);
}

// LC_TIME takes the place that LC_MESSAGES has for languages. The numeric region of es_419 stays
// in the identifier but gives no region code, and the C locale gives en_US_POSIX with an empty
// region. With nothing set both results are empty, with no fallback to English.
INSTANTIATE_TEST_SUITE_P(
    Table, Region,
    ::testing::Values(RegionCase{"Lang", {{"LANG", "en_GB.UTF-8"}}, "GB", "en_GB"},
                      RegionCase{"LcTimeBeatsLang",
                                 {{"LANG", "en_US.UTF-8"}, {"LC_TIME", "de_AT.UTF-8"}},
                                 "AT",
                                 "de_AT"},
                      RegionCase{"LcAllBeatsLcTime",
                                 {{"LC_ALL", "zh_TW.UTF-8"}, {"LC_TIME", "de_AT.UTF-8"}},
                                 "TW",
                                 "zh_TW"},
                      RegionCase{"NoRegion", {{"LANG", "de"}}, "", "de"},
                      RegionCase{"CLocale", {{"LANG", "C.UTF-8"}}, "", "en_US_POSIX"},
                      RegionCase{"NumericRegion", {{"LANG", "es_419"}}, "", "es_419"},
                      RegionCase{"Script", {{"LANG", "sr_RS@latin"}}, "RS", "sr_Latn_RS"},
                      RegionCase{"Nothing", {}, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform
