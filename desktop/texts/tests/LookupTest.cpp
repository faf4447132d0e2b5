// Loading a locale, registering its table and looking texts up, with the English defaults.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "desktop/texts/CompositeMessageLookup.h"
#include "desktop/texts/l10n.h"
#include "desktop/texts/messages_all.h"

namespace nimbrel {
namespace {

// Leaves script and country absent, which is not the same as empty: NameOfTheLoadedLocale shows
// that an empty country code has an effect of its own.
Locale only(const char* language) {
    return Locale{language, std::nullopt, std::nullopt};
}

// A table of our own, to show what the registry does with a key a table lacks.
class SmallTable final : public MessageLookupByLibrary {
  public:
    // Holds one fixed text and one that takes a number, so both kinds can be found and every other
    // key is missing. The code "xx" is not one of the fourteen languages.
    SmallTable()
        : MessageLookupByLibrary(
              "xx", {{"home_online", "Xonline"}, {"countDown_stopAfter", &stopAfter}}) {}
    // The X and x around the number set the result apart from the English default: 60 gives
    // "X60x".
    static std::string stopAfter(std::int64_t seconds) { return aroundNumber("X", seconds, "x"); }
};

// Tells two names apart: the current locale stays "en_US", while the table is registered under
// "en", the name that matched.
TEST(TextLoad, EnglishOfTheUsRegistersTheEnglishTableThroughItsLanguage) {
    EXPECT_EQ(findExact("en_US"), nullptr);
    EXPECT_FALSE(messagesExistFor("en_US"));
    // If this were null, the pointer comparison further down could succeed with null on both sides
    // and prove nothing.
    ASSERT_NE(findExact("en"), nullptr);

    const S texts = S::load(Locale{"en", std::nullopt, "US"});
    EXPECT_EQ(currentLocaleName(), "en_US");
    ASSERT_NE(messageLookup(), nullptr);
    EXPECT_TRUE(messageLookup()->localeExists("en"));
    EXPECT_FALSE(messageLookup()->localeExists("en_US"));
    // findExact takes the name as it is, whereas this search falls back to the language part, so
    // "en_US" reaches the very same table object as "en".
    EXPECT_EQ(findGeneratedMessagesFor("en_US"), findExact("en"));
    EXPECT_EQ(texts.home_online(), "Online");
}

// The current name is the canonical form of what was asked for, not the name of the table found:
// "ko" is recorded although it has no table, and "us" becomes "US".
TEST(TextLoad, NameOfTheLoadedLocale) {
    struct Case {
        Locale locale;
        const char* current;
    };
    const Case cases[] = {
        {only("fr"), "fr"},
        {Locale{"pt", std::nullopt, "BR"}, "pt_BR"},
        {Locale{"zh", "Hant", "TW"}, "zh_Hant_TW"},
        {Locale{"zh", "Hant", ""}, "zh"},  // an empty country code leaves the language alone
        {Locale{"en", std::nullopt, "us"}, "en_US"},
        {only("ko"), "ko"},
    };
    for (const auto& c : cases) {
        // The returned accessor is dropped because only the effect of the load on the process-wide
        // name is checked.
        S::load(c.locale);
        EXPECT_EQ(currentLocaleName(), c.current) << c.locale.toString();
    }
}

// The loaded language is shared by the whole process, so the French texts have to be read before
// German is loaded.
TEST(TextLoad, EachLoadMakesTheCurrentAccessorAndSwitchesEveryInstance) {
    const S french = S::load(only("fr"));
    EXPECT_EQ(french.common_cancel(), "Annuler");
    EXPECT_EQ(S::current().common_cancel(), "Annuler");

    S::load(only("de"));
    // Instances carry no state: an accessor made earlier reads the new language too.
    EXPECT_EQ(french.common_cancel(), "Abbrechen");
    EXPECT_EQ(S{}.common_cancel(), "Abbrechen");
}

// A failed match is no error for S::load: it still records the name and returns an accessor, whose
// texts are then the English defaults.
TEST(TextLoad, LocaleWithoutTableShowsEnglish) {
    EXPECT_FALSE(initializeMessages("ko"));
    EXPECT_FALSE(initializeMessages("ko_KR"));
    const S texts = S::load(Locale{"ko", std::nullopt, "KR"});
    EXPECT_EQ(currentLocaleName(), "ko_KR");
    EXPECT_EQ(texts.login_sign_in(), "Sign in");
    // The number is already in the default text, so a language without a table does not lose it.
    EXPECT_EQ(texts.home_device_num(2), "2 devices");
    EXPECT_EQ(texts.countDown_msg(),
              "Through the Internet, it allow to \n view live video for up to 10 minutes\n each "
              "time.\n Click \"Continue\" to continue viewing.");
}

// "zh_Hant_TW" matches no table as it stands, and its canonical form is the same, so the language
// part "zh" decides. "pt_BR" and "de_CH" reach "pt" and "de" in the same way.
TEST(TextLoad, RegionAndScriptFindTheLanguageTable) {
    S::load(Locale{"zh", "Hant", "TW"});
    EXPECT_EQ(S::current().home_online(), "在线");
    EXPECT_TRUE(messageLookup()->localeExists("zh"));
    S::load(Locale{"pt", std::nullopt, "BR"});
    EXPECT_EQ(S::current().home_pop_about(), "Sobre");
    S::load(Locale{"de", std::nullopt, "CH"});
    EXPECT_EQ(S::current().home_pop_about(), "Über");
}

TEST(TextLoad, RussianAndThaiReadTheirOwnTables) {
    S::load(only("ru"));
    EXPECT_EQ(S::current().login_sign_in(), "Войти");
    // The number comes last in Russian, so no plural form has to agree with it.
    EXPECT_EQ(S::current().home_device_num(2), "Устройств: 2");
    S::load(Locale{"th", std::nullopt, "TH"});
    EXPECT_EQ(S::current().login_sign_in(), "ลงชื่อเข้าใช้");
    EXPECT_EQ(S::current().home_device_num(2), "2 อุปกรณ์");
}

TEST(TextLoad, InitializeMessagesMatchesByTheFallBackRule) {
    EXPECT_TRUE(initializeMessages("it"));
    // "it-ch" becomes "it_CH" in canonical form, which has no table, and then "it", which has one.
    EXPECT_TRUE(initializeMessages("it-ch"));
    EXPECT_TRUE(initializeMessages("NL"));  // the language part of a short name is lower-cased
    EXPECT_TRUE(messageLookup()->localeExists("nl"));
    // Without a separator in third or fourth position a long name has no shorter language part, so
    // "english" is tried whole and is not cut down to "en".
    EXPECT_FALSE(initializeMessages("english"));
    EXPECT_FALSE(initializeMessages(""));
    // One entry for each offered language; adding a language changes this number.
    EXPECT_EQ(deferredLibraries().size(), 14u);
}

TEST(EnglishTexts, ArgumentMessagesPutTheNumberInWithoutPluralForms) {
    S::load(only("en"));
    const S s = S::current();
    EXPECT_EQ(s.home_device_num(1), "1 devices");
    EXPECT_EQ(s.home_device_num(0), "0 devices");
    // Neither negative numbers nor large ones are grouped, rounded or refused; the plain decimal
    // digits go in.
    EXPECT_EQ(s.home_device_num(-4), "-4 devices");
    EXPECT_EQ(s.home_device_num(1234567), "1234567 devices");
    EXPECT_EQ(s.alert_summary_count(3), "3 device(s) recorded alert clips");
    EXPECT_EQ(s.countDown_stopAfter(60), "Stop after 60s");
    // The smallest 64-bit value has no positive counterpart in the type, so code that negated it
    // before printing the digits would overflow.
    EXPECT_EQ(s.countDown_stopAfter(std::numeric_limits<std::int64_t>::min()),
              "Stop after -9223372036854775808s");
}

TEST(EnglishTexts, ExactTextsKeepTheirCharacters) {
    S::load(only("en"));
    const S s = S::current();
    // The ending is the full-width colon, three bytes in UTF-8, so an ASCII ":" would fail here. A
    // hex escape takes in every hex digit that follows, so text added after \x9A needs a literal
    // of its own.
    EXPECT_EQ(s.setting_download_location(), "Download location\xEF\xBC\x9A");  // U+FF1A
    EXPECT_EQ(s.login_remember(), "remember me");
    EXPECT_EQ(s.quadScreen_creatGroup(), "Create a group");
    EXPECT_EQ(s.login_welcome_to_quorvane(), "Welcome to Quorvane");
}

// The caller passes the finished English text first; the registry returns it unchanged when the
// table has no entry for the key.
TEST(Registry, KeyMissingFromTheTableShowsEnglishWithItsNumber) {
    // Declared before the registry and so destroyed after it, which keeps the pointer handed to
    // addLocale valid throughout.
    const SmallTable table;
    CompositeMessageLookup registry;
    registry.addLocale("xx", [&table](std::string_view) { return &table; });

    const std::int64_t three[] = {3};
    const std::int64_t sixty[] = {60};
    EXPECT_EQ(registry.lookupMessage("Online", "xx", "home_online", {}), "Xonline");
    // The argument, not the default text, supplies the number: 60 goes to stopAfter and the
    // English sentence is dropped.
    EXPECT_EQ(registry.lookupMessage("Stop after 60s", "xx", "countDown_stopAfter", sixty), "X60x");
    EXPECT_EQ(registry.lookupMessage("Offline", "xx", "home_offline", {}), "Offline");
    EXPECT_EQ(registry.lookupMessage("3 devices", "xx", "home_device_num", three), "3 devices");
    // Keys match exactly, letter case included.
    EXPECT_EQ(registry.lookupMessage("Online", "xx", "Home_online", {}), "Online");
}

// "xx-yy" has the canonical form "xx_YY". The finder is asked for that form, and both spellings
// are registered, but the bare language "xx" is not.
TEST(Registry, RegistersUnderTheNameAndItsCanonicalForm) {
    const SmallTable table;
    CompositeMessageLookup registry;
    std::string askedFor;
    registry.addLocale("xx-yy", [&](std::string_view name) {
        // Assigning to a std::string copies the characters, so the name can still be compared
        // after the view given to the finder has gone.
        askedFor = name;
        return &table;
    });
    EXPECT_EQ(askedFor, "xx_YY");
    EXPECT_TRUE(registry.localeExists("xx-yy"));
    EXPECT_TRUE(registry.localeExists("xx_YY"));
    EXPECT_FALSE(registry.localeExists("xx"));

    // A registered name is not registered again.
    registry.addLocale("xx-yy", [](std::string_view) -> const MessageLookupByLibrary* {
        // Runs only if the finder is called for a name already registered, and then marks the test
        // as failed without stopping it.
        ADD_FAILURE() << "asked again";
        return nullptr;
    });
    // A finder that finds nothing registers nothing.
    registry.addLocale("zz", [](std::string_view) { return nullptr; });
    EXPECT_FALSE(registry.localeExists("zz"));
}

TEST(Registry, NameLookedUpBeforeItsTableArrivedFindsItAfterwards) {
    const SmallTable table;
    CompositeMessageLookup registry;
    // The first lookup finds nothing and is cached...
    EXPECT_EQ(registry.lookupMessage("Online", "xx_YY", "home_online", {}), "Online");
    EXPECT_EQ(registry.lookupMessage("Online", "xx_YY", "home_online", {}), "Online");
    // ...but a table registered later is not hidden by that cache.
    registry.addLocale("xx", [&table](std::string_view) { return &table; });
    // "xx_YY" itself is still unregistered; its language part "xx" now leads to the table.
    EXPECT_EQ(registry.lookupMessage("Online", "xx_YY", "home_online", {}), "Xonline");
}

TEST(Registry, EmptyRegistryAnswersEnglish) {
    CompositeMessageLookup registry;
    const std::int64_t two[] = {2};
    EXPECT_EQ(registry.lookupMessage("2 devices", "en", "home_device_num", two), "2 devices");
}

// Only the root holds an accessor, so the search from pane has to climb through screen, which has
// none. Parents are declared first because each child keeps a pointer to its parent.
TEST(Accessor, OfFindsTheNearestScopeHoldingAnAccessor) {
    const S texts = S::load(only("it"));
    const LocalizationScope root(nullptr, texts);
    const LocalizationScope screen(&root);
    const LocalizationScope pane(&screen);
    EXPECT_EQ(S::of(pane).common_done(), "Fine");
    // Stops the test here if nothing was found, as the next line dereferences the result.
    ASSERT_TRUE(S::maybeOf(pane));
    EXPECT_EQ(S::maybeOf(pane)->common_done(), "Fine");

    const LocalizationScope bare;
    const LocalizationScope child(&bare);
    // A missing accessor is an ordinary answer for maybeOf, whereas S::of ends the process in the
    // same situation.
    EXPECT_FALSE(S::maybeOf(bare));
    EXPECT_FALSE(S::maybeOf(child));
}

TEST(AccessorDeathTest, OfWithoutAScopeFailsAtOnce) {
    const LocalizationScope bare;
    const LocalizationScope child(&bare);
    // The statement runs in a child process, so the abort does not end the test run; the text must
    // appear in what the child writes to its error output.
    EXPECT_DEATH(S::of(child), "no localisation scope");
}

TEST(AccessorDeathTest, CurrentBeforeTheFirstLoadFailsAtOnce) {
    // A fresh process, so no load of another test has run in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The "threadsafe" style starts the test program again and runs only this test up to the
    // statement, instead of continuing from a copy of the current process, where a language might
    // already be loaded.
    EXPECT_DEATH(S::current(), "before the first S::load");
}

TEST(AccessorDeathTest, TextsBeforeTheFirstLoadAreEnglish) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The checks run in the child process, and its exit code carries the result back: 0 if the
    // lookup was still null and both texts were English, otherwise 1.
    EXPECT_EXIT(
        {
            const S s;
            const bool english = messageLookup() == nullptr && s.home_online() == "Online" &&
                                 s.home_device_num(5) == "5 devices";
            std::exit(english ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A message function holds either a fixed text, which accepts no argument, or a function, which
// needs exactly one. Too few and too many both end the process instead of giving a wrong text.
TEST(MessageFunctionDeathTest, WrongArgumentsAreAProgrammingError) {
    const MessageFunction simple(" Text \n ");
    const MessageFunction counted(&SmallTable::stopAfter);
    const std::int64_t one[] = {1};
    const std::int64_t two[] = {1, 2};
    EXPECT_EQ(simple({}), " Text \n ");  // nothing trimmed
    EXPECT_EQ(counted(one), "X1x");
    EXPECT_DEATH(simple(one), "simple message");
    EXPECT_DEATH(counted({}), "argument message");
    EXPECT_DEATH(counted(two), "argument message");
}

}  // namespace
}  // namespace nimbrel
