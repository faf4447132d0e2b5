// Which of the fourteen languages the texts are shown in, and what the delegate offers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/texts/LanguageChoice.h"
#include "desktop/texts/l10n.h"

namespace nimbrel {
namespace {

Locale only(const char* language) {
    return Locale{language, std::nullopt, std::nullopt};
}

TEST(LanguageChoice, AtStartTheFirstSupportedPreferredLanguageDecides) {
    struct Case {
        std::vector<std::string> preferred;
        const char* expected;
    };
    const Case cases[] = {
        {{"ko", "fr"}, "fr"},  // Korean is not offered; French is
        {{"ko"}, "en"},        // nothing offered: English
        {{}, "en"},
        {{"zh-Hant-TW"}, "zh"},  // one Chinese table for every script and region
        {{"zh-Hans-CN", "en"}, "zh"},
        {{"pt-BR"}, "pt"},
        {{"de_AT.UTF-8"}, "de"},
        {{"ko-KR", "ja-JP", "fr"}, "ja"},  // order of preference counts
        {{"ru"}, "ru"},
        {{"th-TH"}, "th"},
        {{"TR"}, "tr"},
        {{"", "x-private", "nl"}, "nl"},  // unreadable entries are passed over
        {{"yue-HK", "sv"}, "en"},         // Cantonese is not Chinese "zh"
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chooseLocale(c.preferred), only(c.expected))
            << (c.preferred.empty() ? "(none)" : c.preferred.front());
    }
}

TEST(LanguageChoice, AfterAChangeOnlyThePrimaryLanguageCounts) {
    // At start Korean then French gives French; once the languages change with Korean still
    // first, the primary language alone decides and the texts become English.
    EXPECT_EQ(chooseLocale({"ko", "fr"}), only("fr"));
    EXPECT_EQ(chooseLocaleAfterChange({"ko", "fr"}), only("en"));
    EXPECT_EQ(chooseLocaleAfterChange({"vi-VN", "fr"}), only("vi"));
    EXPECT_EQ(chooseLocaleAfterChange({"zh-Hant-HK"}), only("zh"));
    EXPECT_EQ(chooseLocaleAfterChange({}), only("en"));
}

TEST(AppLocalizationDelegate, OffersTheFourteenLanguagesEnglishFirst) {
    std::vector<std::string> codes;
    for (const Locale& locale : AppLocalizationDelegate::supportedLocales()) {
        EXPECT_FALSE(locale.scriptCode);
        EXPECT_FALSE(locale.countryCode);
        codes.push_back(locale.languageCode);
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"en", "cs", "de", "es", "fr", "it", "ja", "nl", "pt",
                                               "ru", "th", "tr", "vi", "zh"}));
}

TEST(AppLocalizationDelegate, SupportsALocaleByItsLanguageCodeAlone) {
    const AppLocalizationDelegate delegate;
    EXPECT_TRUE(delegate.isSupported(only("fr")));
    EXPECT_TRUE(delegate.isSupported(Locale{"zh", "Hant", "TW"}));
    EXPECT_TRUE(delegate.isSupported(Locale{"pt", std::nullopt, "BR"}));
    EXPECT_FALSE(delegate.isSupported(only("ko")));
    EXPECT_FALSE(delegate.isSupported(only("")));
}

TEST(AppLocalizationDelegate, NeverReloads) {
    const AppLocalizationDelegate delegate;
    const AppLocalizationDelegate previous;
    EXPECT_FALSE(delegate.shouldReload(previous));
    EXPECT_FALSE(delegate.shouldReload(delegate));
}

TEST(AppLocalizationDelegate, LoadMakesTheCurrentAccessor) {
    const AppLocalizationDelegate delegate;
    delegate.load(only("de"));
    EXPECT_EQ(S::current().home_camera(), "Kamera");
    EXPECT_EQ(delegate.load(only("en")).home_camera(), "Camera");
    EXPECT_EQ(S::current().home_camera(), "Camera");
}

}  // namespace
}  // namespace nimbrel
