// The locale-name rules the lookup matches names by, and the reading of language tags.
#include <gtest/gtest.h>

#include <set>

#include "desktop/texts/Locale.h"
#include "desktop/texts/LocaleNames.h"

namespace nimbrel {
namespace {

struct NameCase {
    const char* name;
    const char* expected;
};

TEST(LocaleNames, CanonicalForm) {
    const NameCase cases[] = {
        {"C", "en_ISO"},
        {"en", "en"},
        {"en_US", "en_US"},
        {"en-us", "en_US"},
        {"en_us", "en_US"},
        {"EN-us", "EN_US"},            // only the part after the separator changes case
        {"es-419", "es_419"},          // a three-character region is upper-cased (digits stay)
        {"fil-ph", "fil_PH"},          // a three-letter language
        {"zh-Hant", "zh_Hant"},        // four characters after the separator stay as they are
        {"zh-hant-tw", "zh_hant-tw"},  // a long tail is not touched, only the separator joins
        {"zh_Hant_TW", "zh_Hant_TW"},
        {"pt-b", "pt-b"},  // four characters or fewer: unchanged
        {"abcd", "abcd"},
        {"english", "english"},  // no separator at position 2 or 3
        {"e-us", "e-us"},        // separator at position 1 does not count
        {"engl-us", "engl-us"},  // nor at position 4
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(canonicalizedLocale(c.name), c.expected) << c.name;
    }
}

TEST(LocaleNames, LanguagePart) {
    const NameCase cases[] = {
        {"en_US", "en"},        {"EN-us", "en"}, {"pt_BR", "pt"}, {"fil_PH", "fil"},
        {"zh_Hant_TW", "zh"},   {"FR", "fr"},    {"Fil", "fil"},  {"ABCD", "ABCD"},
        {"English", "English"}, {"x", "x"},      {"", ""},        {"C", "C"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shortLocale(c.name), c.expected) << c.name;
    }
}

TEST(LocaleNames, FallBackTriesNameThenCanonicalThenLanguageThenFallback) {
    struct Case {
        const char* name;
        std::set<std::string> available;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"en_US", {"en_US", "en"}, "en_US"},        // the name itself first
        {"en-us", {"en_US", "en"}, "en_US"},        // then its canonical form
        {"en-us", {"en"}, "en"},                    // then its language part
        {"EN_us", {"en"}, "en"},                    // the language part is lower-cased
        {"zh_Hant_TW", {"zh", "zh_TW"}, "zh"},      // script and region never reach zh_TW
        {"ko_KR", {"en", "fr"}, std::nullopt},      // nothing fits
        {"ko_KR", {"en", "fallback"}, "fallback"},  // the last resort, when offered
        {"C", {"en_ISO", "en"}, "en_ISO"},
        {"", {"en"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto matched = verifiedLocale(c.name, [&c](std::string_view name) {
            return c.available.contains(std::string(name));
        });
        EXPECT_EQ(matched, c.expected) << c.name;
    }
}

TEST(Locale, ReadsLanguageTagsAndPosixNames) {
    struct Case {
        const char* tag;
        Locale expected;
    };
    const Case cases[] = {
        {"fr", {"fr", std::nullopt, std::nullopt}},  {"pt-BR", {"pt", std::nullopt, "BR"}},
        {"zh-Hant-TW", {"zh", "Hant", "TW"}},        {"zh_hant_tw", {"zh", "Hant", "TW"}},
        {"de_DE.UTF-8", {"de", std::nullopt, "DE"}}, {"sr_RS@latin", {"sr", std::nullopt, "RS"}},
        {"es-419", {"es", std::nullopt, "419"}},     {"KO", {"ko", std::nullopt, std::nullopt}},
        {"en-US-posix", {"en", std::nullopt, "US"}}, {"", {"", std::nullopt, std::nullopt}},
        {"1a-US", {"", std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Locale::fromLanguageTag(c.tag), c.expected) << c.tag;
    }
}

TEST(Locale, TextFormJoinsThePresentCodes) {
    EXPECT_EQ((Locale{"en", std::nullopt, std::nullopt}).toString(), "en");
    EXPECT_EQ((Locale{"en", std::nullopt, "US"}).toString(), "en_US");
    EXPECT_EQ((Locale{"zh", "Hant", "TW"}).toString(), "zh_Hant_TW");
    EXPECT_EQ((Locale{"zh", "Hans", std::nullopt}).toString(), "zh_Hans");
    EXPECT_EQ((Locale{"en", std::nullopt, ""}).toString(), "en");
}

}  // namespace
}  // namespace nimbrel
