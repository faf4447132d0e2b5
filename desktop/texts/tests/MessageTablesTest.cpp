// The fourteen message tables: their keys, the texts given for every language, and that every
// language shows its own texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "desktop/texts/l10n.h"
#include "desktop/texts/messages_all.h"
#include "desktop/texts/messages_en.h"
#include "desktop/texts/messages_ja.h"
#include "desktop/texts/messages_pt.h"
#include "desktop/texts/messages_tr.h"
#include "desktop/texts/messages_zh.h"

namespace nimbrel {
namespace {

// Locale names the loops below run over; table() looks each one up by exactly this spelling.
// NoLanguageShowsAnothersTable pairs an entry with those after it, so a name listed twice would be
// compared with itself and fail.
const char* const kLocales[] = {"cs", "de", "en", "es", "fr", "it", "ja",
                                "nl", "pt", "ru", "th", "tr", "vi", "zh"};

// Keys whose message takes a number. The first test holds takesArgument() of every message against
// this list, so a new message with an argument has to be entered here too. The other tests use it
// to choose between simple() and counted().
const char* const kArgumentKeys[] = {"alert_summary_count", "countDown_stopAfter",
                                     "home_device_num", "quadScreen_groups"};

// Returns a reference in any case, so callers need no null check: a missing table is recorded as a
// failure and English stands in. ADD_FAILURE lets the function go on, whereas a fatal assertion
// can only be used in a function returning void.
const MessageLookupByLibrary& table(const std::string& locale) {
    const MessageLookupByLibrary* found = findExact(locale);
    if (found == nullptr) {
        ADD_FAILURE() << "no table " << locale;
        found = findExact("en");
    }
    return *found;
}

// Calls the message with an empty argument list, so it fits only keys outside kArgumentKeys.
std::string simple(const MessageLookupByLibrary& t, const std::string& key) {
    return t.messages().at(key)({});
}

// The counterpart of simple() for the keys in kArgumentKeys: n travels as the single element of an
// array that lives until the call has returned its string.
std::string counted(const MessageLookupByLibrary& t, const std::string& key, std::int64_t n) {
    const std::int64_t args[] = {n};
    return t.messages().at(key)(args);
}

bool isArgumentKey(const std::string& key) {
    return std::find(std::begin(kArgumentKeys), std::end(kArgumentKeys), key) !=
           std::end(kArgumentKeys);
}

// Code points of a UTF-8 text; a malformed sequence fails the test.
std::vector<char32_t> codePoints(const std::string& text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The leading bits of the first byte give the sequence length: 110 (6) means two bytes,
        // 1110 (14) three, 11110 (30) four. For 0xC3, the first byte of "é", 0xC3 >> 5 is 6, so
        // the length is 2. A continuation byte in first place, or 0xF8 and above, gives 0.
        const int length = b < 0x80         ? 1
                           : (b >> 5) == 6  ? 2
                           : (b >> 4) == 14 ? 3
                           : (b >> 3) == 30 ? 4
                                            : 0;
        // Length 0 has to leave here, since i would otherwise never advance. The second condition
        // catches a sequence cut off by the end of the text, before the loop below reads past it.
        // The code points read so far are returned.
        if (length == 0 || i + length > text.size()) {
            ADD_FAILURE() << "not UTF-8: " << text;
            return out;
        }
        // The mask keeps the payload bits of the first byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. One byte is taken whole.
        char32_t cp = length == 1 ? b : b & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            // Continuation bytes carry 10 in their top two bits; anything else means the sequence
            // broke off early.
            if ((c & 0xC0) != 0x80) {
                ADD_FAILURE() << "not UTF-8: " << text;
                return out;
            }
            // Each continuation byte appends six bits. For "设" (E8 AE BE) the value goes from 0x8
            // to 0x22E to 0x8BBE.
            cp = (cp << 6) | (c & 0x3F);
        }
        out.push_back(cp);
        i += length;
    }
    return out;
}

// Both ends of the range are included and one matching character is enough; an empty text gives
// false. Malformed text also fails the test, through codePoints().
bool hasCodePointIn(const std::string& text, char32_t low, char32_t high) {
    const auto cps = codePoints(text);
    return std::any_of(cps.begin(), cps.end(), [&](char32_t c) { return c >= low && c <= high; });
}

TEST(MessageTables, EveryTableAnswersTheSameKeysWithTheSameKinds) {
    const auto& english = table("en").messages();
    // The English table is the yardstick for all the others, so its size is pinned. Adding or
    // removing a message means changing this number as well.
    EXPECT_EQ(english.size(), 92u);
    for (const char* locale : kLocales) {
        const auto& t = table(locale);
        EXPECT_EQ(t.localeName(), locale);
        std::vector<std::string> keys;
        for (const auto& [key, message] : t.messages()) {
            keys.push_back(key);
            // A message of the wrong kind would be called with the wrong arguments by simple() or
            // counted() in the tests below.
            EXPECT_EQ(message.takesArgument(), isArgumentKey(key)) << locale << " " << key;
        }
        std::vector<std::string> englishKeys;
        for (const auto& entry : english) {
            englishKeys.push_back(entry.first);
        }
        // Comparing the two lists in iteration order finds a missing key, an extra key and a
        // different order in one step.
        EXPECT_EQ(keys, englishKeys) << locale;
        // The order is checked by itself too, because two tables could agree with each other and
        // still both be unsorted.
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << locale;
    }
}

TEST(MessageTables, EveryTextIsWellFormedAndNonEmpty) {
    for (const char* locale : kLocales) {
        for (const auto& [key, message] : table(locale).messages()) {
            // Messages with an argument get 7 as a sample number; the checks below don't depend on
            // which number it is.
            const std::string text =
                isArgumentKey(key) ? counted(table(locale), key, 7) : simple(table(locale), key);
            EXPECT_FALSE(text.empty()) << locale << " " << key;
            // Called only for its check: it fails the test on malformed UTF-8, and the code points
            // are dropped.
            codePoints(text);
            // The number of an argument message is the only value ever put into a text.
            EXPECT_EQ(text.find_first_of("{}%$"), std::string::npos) << locale << " " << key;
        }
    }
}

// The accessor's English texts, key by key, and the table of every language through the
// accessor: a wrong key name inside an operation shows up here.
struct Operation {
    // Pairs a key with the accessor method that should read it. The function takes the S as a
    // parameter, so one entry serves both the English S{} and S::current() after a load.
    const char* key;
    std::function<std::string(const S&)> text;
};

// Only messages without an argument belong here, because both tests that walk the list read the
// table side with simple(). Those with a number are compared in separate lines there.
const Operation kOperations[] = {
    {"alert_all_active", [](const S& s) { return s.alert_all_active(); }},
    {"alert_empty_tips", [](const S& s) { return s.alert_empty_tips(); }},
    {"alert_go_check", [](const S& s) { return s.alert_go_check(); }},
    {"alert_humanoid", [](const S& s) { return s.alert_humanoid(); }},
    {"alert_motion_event", [](const S& s) { return s.alert_motion_event(); }},
    {"alert_sound_alert", [](const S& s) { return s.alert_sound_alert(); }},
    {"alert_tamper", [](const S& s) { return s.alert_tamper(); }},
    {"alert_visitor_call", [](const S& s) { return s.alert_visitor_call(); }},
    {"cloud_ai_type_human", [](const S& s) { return s.cloud_ai_type_human(); }},
    {"cloud_ai_type_package", [](const S& s) { return s.cloud_ai_type_package(); }},
    {"cloud_ai_type_pet", [](const S& s) { return s.cloud_ai_type_pet(); }},
    {"cloud_ai_type_vehicle", [](const S& s) { return s.cloud_ai_type_vehicle(); }},
    {"common_cancel", [](const S& s) { return s.common_cancel(); }},
    {"common_confirm", [](const S& s) { return s.common_confirm(); }},
    {"common_continue", [](const S& s) { return s.common_continue(); }},
    {"common_deleted", [](const S& s) { return s.common_deleted(); }},
    {"common_done", [](const S& s) { return s.common_done(); }},
    {"common_today", [](const S& s) { return s.common_today(); }},
    {"countDown_haveStopped", [](const S& s) { return s.countDown_haveStopped(); }},
    {"countDown_msg", [](const S& s) { return s.countDown_msg(); }},
    {"home_alert", [](const S& s) { return s.home_alert(); }},
    {"home_camera", [](const S& s) { return s.home_camera(); }},
    {"home_connecting", [](const S& s) { return s.home_connecting(); }},
    {"home_no_answer", [](const S& s) { return s.home_no_answer(); }},
    {"home_no_device_info", [](const S& s) { return s.home_no_device_info(); }},
    {"home_offline", [](const S& s) { return s.home_offline(); }},
    {"home_online", [](const S& s) { return s.home_online(); }},
    {"home_pop_about", [](const S& s) { return s.home_pop_about(); }},
    {"home_pop_signout", [](const S& s) { return s.home_pop_signout(); }},
    {"home_quad", [](const S& s) { return s.home_quad(); }},
    {"home_setting", [](const S& s) { return s.home_setting(); }},
    {"login_agreement_tap_string", [](const S& s) { return s.login_agreement_tap_string(); }},
    {"login_email", [](const S& s) { return s.login_email(); }},
    {"login_password", [](const S& s) { return s.login_password(); }},
    {"login_phone_country", [](const S& s) { return s.login_phone_country(); }},
    {"login_phone_number", [](const S& s) { return s.login_phone_number(); }},
    {"login_remember", [](const S& s) { return s.login_remember(); }},
    {"login_sign_in", [](const S& s) { return s.login_sign_in(); }},
    {"login_welcome_to_quorvane", [](const S& s) { return s.login_welcome_to_quorvane(); }},
    {"me_about_privacy_policy", [](const S& s) { return s.me_about_privacy_policy(); }},
    {"me_select_all", [](const S& s) { return s.me_select_all(); }},
    {"play_empty", [](const S& s) { return s.play_empty(); }},
    {"play_image_folder_failed", [](const S& s) { return s.play_image_folder_failed(); }},
    {"play_msg_not_play", [](const S& s) { return s.play_msg_not_play(); }},
    {"play_no_answer", [](const S& s) { return s.play_no_answer(); }},
    {"play_record_folder_failed", [](const S& s) { return s.play_record_folder_failed(); }},
    {"play_snapshot_failed", [](const S& s) { return s.play_snapshot_failed(); }},
    {"play_title_delete", [](const S& s) { return s.play_title_delete(); }},
    {"play_title_download", [](const S& s) { return s.play_title_download(); }},
    {"play_try_again", [](const S& s) { return s.play_try_again(); }},
    {"quadScreen_add_camera", [](const S& s) { return s.quadScreen_add_camera(); }},
    {"quadScreen_creatGroup", [](const S& s) { return s.quadScreen_creatGroup(); }},
    {"quadScreen_creatGroupName", [](const S& s) { return s.quadScreen_creatGroupName(); }},
    {"quadScreen_exists", [](const S& s) { return s.quadScreen_exists(); }},
    {"setting_change", [](const S& s) { return s.setting_change(); }},
    {"setting_download_location", [](const S& s) { return s.setting_download_location(); }},
    {"setting_photo", [](const S& s) { return s.setting_photo(); }},
    {"setting_video", [](const S& s) { return s.setting_video(); }},
    {"signout_confirm_msg", [](const S& s) { return s.signout_confirm_msg(); }},
};

TEST(MessageTables, EnglishTableEqualsTheAccessorsEnglishTexts) {
    S::load(Locale{"ko", std::nullopt, std::nullopt});  // no table: built-in English
    for (const auto& op : kOperations) {
        // The key goes to the table and the method to the accessor, so a method reading a
        // neighbouring key shows up as a different text, labelled with the key.
        EXPECT_EQ(simple(table("en"), op.key), op.text(S{})) << op.key;
    }
    // Zero, one and a negative number are included because the texts have no special form for
    // them: 1 gives "1 devices".
    for (const std::int64_t n : {0, 1, 3, 60, -2}) {
        EXPECT_EQ(counted(table("en"), "alert_summary_count", n), S{}.alert_summary_count(n));
        EXPECT_EQ(counted(table("en"), "countDown_stopAfter", n), S{}.countDown_stopAfter(n));
        EXPECT_EQ(counted(table("en"), "home_device_num", n), S{}.home_device_num(n));
    }
}

TEST(MessageTables, AccessorReadsEveryLanguagesTable) {
    for (const char* locale : kLocales) {
        // Has to come before the comparisons, as S::current() answers in the language loaded last.
        // The load replaces that language for the whole program, and the last one stays in force
        // after the test; the tests below read the tables directly and don't depend on it.
        S::load(Locale{locale, std::nullopt, std::nullopt});
        for (const auto& op : kOperations) {
            // The expected text comes from the table, not from a literal, so rewording a
            // translation leaves this test alone while a mix-up of languages or keys breaks it.
            EXPECT_EQ(op.text(S::current()), simple(table(locale), op.key))
                << locale << " " << op.key;
        }
        EXPECT_EQ(S::current().home_device_num(4), counted(table(locale), "home_device_num", 4));
        EXPECT_EQ(S::current().alert_summary_count(4),
                  counted(table(locale), "alert_summary_count", 4));
        EXPECT_EQ(S::current().countDown_stopAfter(4),
                  counted(table(locale), "countDown_stopAfter", 4));
    }
}

// The expected texts are spelled out here instead of being read from a table, so a change of
// wording in one of these messages has to be made in both places.
TEST(MessageTables, ArgumentMessagesAsGivenForEachLanguage) {
    // A text is before, then the number, then after. An empty part puts the number at that end:
    // the Portuguese alert summary ends with it, the Chinese one begins with it.
    struct Case {
        const char* locale;
        const char* key;
        const char* before;
        const char* after;
    };
    // Russian and Thai have no rows; their messages are checked for script in
    // RussianAndThaiShowTheirOwnScripts.
    const Case cases[] = {
        {"cs", "alert_summary_count", "", " zařízení zaznamenalo výstražné sekvence"},
        {"de", "alert_summary_count", "", " Geräte haben Warnvideos aufgezeichnet"},
        {"en", "alert_summary_count", "", " device(s) recorded alert clips"},
        {"es", "alert_summary_count", "Clips de alerta grabados en ", " dispositivo(s)"},
        {"fr", "alert_summary_count", "", " périphérique(s) enregistré(s) clips d'alerte"},
        {"it", "alert_summary_count", "Filmati di allarme registrati di ", " dispositivo(i)"},
        {"ja", "alert_summary_count", "", "台のデバイスが警報録画を記録しました"},
        {"nl", "alert_summary_count", "", " apparaten hebben waarschuwingsvideo's opgenomen"},
        {"pt", "alert_summary_count", "Clips de alerta gravados em dispositivo(s) de ", ""},
        {"tr", "alert_summary_count", "", " cihaz(lar) uyarı klibi kaydetti"},
        {"vi", "alert_summary_count", "", " (các) clip cảnh báo được ghi lại của thiết bị"},
        {"zh", "alert_summary_count", "", "个设备产生了告警短片"},
        {"cs", "countDown_stopAfter", "Zastaví se za ", "s"},
        {"de", "countDown_stopAfter", "Stoppen nach ", "s"},
        {"en", "countDown_stopAfter", "Stop after ", "s"},
        {"es", "countDown_stopAfter", "Detente después ", "s"},
        {"fr", "countDown_stopAfter", "Arrêter ensuite ", "s"},
        {"it", "countDown_stopAfter", "Termina dopo ", "s"},
        {"ja", "countDown_stopAfter", "", "秒後に停止"},
        {"nl", "countDown_stopAfter", "Stop na ", "s"},
        {"pt", "countDown_stopAfter", "Pare depois de ", "s"},
        {"tr", "countDown_stopAfter", "", "s sonra dur"},
        {"vi", "countDown_stopAfter", "Dừng sau ", "s"},
        {"zh", "countDown_stopAfter", "", "秒后停止"},
        {"cs", "home_device_num", "", " zařízení"},
        {"de", "home_device_num", "", " Geräte"},
        {"en", "home_device_num", "", " devices"},
        {"es", "home_device_num", "", " dispositivos"},
        {"fr", "home_device_num", "", " appareils"},
        {"it", "home_device_num", "", " dispositivi"},
        {"ja", "home_device_num", "", "台デバイス"},
        {"nl", "home_device_num", "", " apparaten"},
        {"pt", "home_device_num", "", " dispositivos"},
        {"tr", "home_device_num", "", " cihaz"},
        {"vi", "home_device_num", "", " thiết bị"},
        {"zh", "home_device_num", "", "个设备"},
        {"cs", "quadScreen_groups", "", " skupin/y"},
        {"de", "quadScreen_groups", "", " Gruppen"},
        {"en", "quadScreen_groups", "", " Groups"},
        {"es", "quadScreen_groups", "", " Grupos"},
        {"fr", "quadScreen_groups", "", " groupes"},
        {"it", "quadScreen_groups", "", " Gruppi"},
        {"ja", "quadScreen_groups", "", " グループ"},
        {"nl", "quadScreen_groups", "", " Groepen"},
        {"pt", "quadScreen_groups", "", " Grupos"},
        {"tr", "quadScreen_groups", "", " Gruplar"},
        {"vi", "quadScreen_groups", "", " Nhóm"},
        {"zh", "quadScreen_groups", "", "个分组"},
    };
    for (const auto& c : cases) {
        // The number has to appear just as std::to_string writes it, with no grouping and no
        // plural choice: for "de" and home_device_num, 1 gives "1 Geräte" and -15 gives "-15
        // Geräte".
        for (const std::int64_t n : {0, 1, 3, 60, -15}) {
            EXPECT_EQ(counted(table(c.locale), c.key, n),
                      std::string(c.before) + std::to_string(n) + c.after)
                << c.locale << " " << c.key << " " << n;
        }
    }
}

// Calls the functions directly, without going through a key. The expected texts are those the
// cases of the previous test give for the same languages and numbers.
TEST(MessageTables, ArgumentMessagesAreAlsoFunctionsOfTheTable) {
    EXPECT_EQ(messages_pt::MessageLookup::m0(3), "Clips de alerta gravados em dispositivo(s) de 3");
    EXPECT_EQ(messages_zh::MessageLookup::m0(3), "3个设备产生了告警短片");
    EXPECT_EQ(messages_en::MessageLookup::m1(60), "Stop after 60s");
    EXPECT_EQ(messages_tr::MessageLookup::m1(60), "60s sonra dur");
    EXPECT_EQ(messages_ja::MessageLookup::m1(60), "60秒後に停止");
    EXPECT_EQ(messages_en::MessageLookup::m2(1), "1 devices");
    EXPECT_EQ(messages_en::MessageLookup::m3(2), "2 Groups");
}

TEST(MessageTables, CountDownNoticeIsBrokenIntoLinesThatStartWithABlank) {
    struct Case {
        const char* locale;
        // Number of '\n' characters expected in the notice, one less than its number of lines.
        std::size_t breaks;
    };
    // The count belongs to the translation: Japanese and Chinese break once, Turkish twice, the
    // others three times. A translation that is wrapped differently needs its number changed here.
    const Case cases[] = {{"cs", 3}, {"de", 3}, {"en", 3}, {"es", 3}, {"fr", 3},
                          {"it", 3}, {"ja", 1}, {"nl", 3}, {"pt", 3}, {"ru", 3},
                          {"th", 3}, {"tr", 2}, {"vi", 3}, {"zh", 1}};
    for (const auto& c : cases) {
        const std::string text = simple(table(c.locale), "countDown_msg");
        // std::count returns a signed number; the cast lets it be compared with the unsigned
        // breaks.
        EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), c.breaks)
            << c.locale;
        // Visits every break. The search resumes at at + 1, since starting at at would find the
        // same break again without end.
        for (std::size_t at = text.find('\n'); at != std::string::npos;
             at = text.find('\n', at + 1)) {
            // A break may not be the last character. This is an ASSERT because the next check
            // looks at the character behind the break.
            ASSERT_LT(at + 1, text.size()) << c.locale;
            // Compares two truth values: a blank must follow the break in every language but
            // Chinese, where it must not. Building a std::string makes the comparison go by
            // content instead of by pointer.
            EXPECT_EQ(text[at + 1] == ' ', std::string(c.locale) != "zh") << c.locale;
        }
    }
    // No other key holds a line break.
    for (const char* locale : kLocales) {
        for (const auto& [key, message] : table(locale).messages()) {
            // Messages with an argument are left out because simple() has no number to give them.
            if (key != "countDown_msg" && !isArgumentKey(key)) {
                EXPECT_EQ(simple(table(locale), key).find('\n'), std::string::npos)
                    << locale << " " << key;
            }
        }
    }
}

TEST(MessageTables, WelcomeAndRightsNoticeKeepTheBrand) {
    for (const char* locale : kLocales) {
        // The name has to stand in Latin letters in every language, so a transliterated one fails.
        EXPECT_NE(simple(table(locale), "login_welcome_to_quorvane").find("Quorvane"),
                  std::string::npos)
            << locale;
        // This key isn't in kOperations, so the notice is read straight from the table.
        const std::string notice = simple(table(locale), "me_about_us_tips");
        // The year is part of the check: a notice moved to another year needs this line changed
        // with it.
        EXPECT_NE(notice.find("2026"), std::string::npos) << locale;
        EXPECT_NE(notice.find("Quorvane"), std::string::npos) << locale;
    }
}

TEST(MessageTables, RussianAndThaiShowTheirOwnScripts) {
    struct Case {
        const char* locale;
        char32_t low;
        char32_t high;
    };
    // The Unicode blocks for Cyrillic and Thai, first and last code point included.
    const Case cases[] = {{"ru", 0x0400, 0x04FF}, {"th", 0x0E00, 0x0E7F}};
    const auto& dutch = table("nl");
    for (const auto& c : cases) {
        const auto& t = table(c.locale);
        for (const auto& [key, message] : t.messages()) {
            // With a number such as 2 in the text, the digits alone don't satisfy the script
            // check; the words around it must.
            const std::string text = isArgumentKey(key) ? counted(t, key, 2) : simple(t, key);
            // One character of the script is enough, so Latin names inside a sentence are fine,
            // but a text written wholly in Latin letters fails, even a short one such as "OK".
            EXPECT_TRUE(hasCodePointIn(text, c.low, c.high))
                << c.locale << " " << key << ": " << text;
            const std::string nl = isArgumentKey(key) ? counted(dutch, key, 2) : simple(dutch, key);
            // A second, separate check: even a text that passes the script check may not equal the
            // Dutch one for the same key.
            EXPECT_NE(text, nl) << c.locale << " " << key;
        }
    }
}

TEST(MessageTables, NoLanguageShowsAnothersTable) {
    // Short words ("OK", "Online", "Video") may be shared by related languages, but a table
    // that is largely another's is a copy.
    for (std::size_t i = 0; i < std::size(kLocales); ++i) {
        // Starting at i + 1 takes each pair of languages once and never a language with itself: 14
        // * 13 / 2 = 91 pairs.
        for (std::size_t j = i + 1; j < std::size(kLocales); ++j) {
            const auto& a = table(kLocales[i]);
            const auto& b = table(kLocales[j]);
            int same = 0;
            for (const auto& [key, message] : a.messages()) {
                // Looks up the keys of a in b, which relies on both tables having the same keys,
                // as the first test checks. Both sides get the same number, so only the words can
                // differ.
                const bool equal = isArgumentKey(key) ? counted(a, key, 5) == counted(b, key, 5)
                                                      : simple(a, key) == simple(b, key);
                same += equal ? 1 : 0;
            }
            // Up to 19 of the 92 texts may coincide. A new language close to an existing one, or
            // many new short words, can reach this limit without being a copy.
            EXPECT_LT(same, 20) << kLocales[i] << " and " << kLocales[j];
        }
    }
}

TEST(MessageTables, ChineseAndJapaneseUseTheirScripts) {
    // Simplified characters in the Chinese table: none of these traditional forms.
    for (const auto& [key, message] : table("zh").messages()) {
        // simple() can't call these, and their Chinese wording is already compared letter for
        // letter in ArgumentMessagesAsGivenForEachLanguage.
        if (isArgumentKey(key)) {
            continue;
        }
        const std::string text = simple(table("zh"), key);
        // Each entry is a whole UTF-8 character, and no such character can begin in the middle of
        // another, so a plain byte search finds only real occurrences.
        for (const char* traditional :
             {"設", "備", "單", "錄", "視", "頻", "開", "關", "組", "機"}) {
            EXPECT_EQ(text.find(traditional), std::string::npos) << key << ": " << text;
        }
    }
    // Japanese texts are written in kana or kanji, not in Latin letters alone.
    int japanese = 0;
    for (const auto& [key, message] : table("ja").messages()) {
        const std::string text =
            isArgumentKey(key) ? counted(table("ja"), key, 1) : simple(table("ja"), key);
        // Adds 1 for a text with at least one character from the hiragana and katakana blocks or
        // from the main block of CJK ideographs. A text with both still counts once.
        japanese += hasCodePointIn(text, 0x3040, 0x30FF) || hasCodePointIn(text, 0x4E00, 0x9FFF);
    }
    // A lower bound and not the full 92, which leaves room for up to 12 texts in Latin letters
    // alone, as with short words shared between languages.
    EXPECT_GE(japanese, 80);
}

}  // namespace
}  // namespace nimbrel
