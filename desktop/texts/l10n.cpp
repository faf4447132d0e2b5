/*
 * Turns each text operation into a lookup of its key, with the English wording supplied by the
 * operation itself. S::load registers the matching table, sets the current locale name and fills
 * one process-wide slot; S::current() reads that slot, while S::of() walks a scope chain instead.
 * Because an S has no state, an accessor obtained before another load also yields the texts of the
 * new locale. The keys here must equal the table keys byte for byte.
 */
#include "desktop/texts/l10n.h"

#include "desktop/texts/CompositeMessageLookup.h"
#include "desktop/texts/Fatal.h"
#include "desktop/texts/LocaleNames.h"
#include "desktop/texts/MessageLookupByLibrary.h"
#include "desktop/texts/messages_all.h"

namespace nimbrel {
namespace {

// Holds the one current accessor in a function-local static that starts empty. The reference
// refers to the same object on each call, so S::load can assign through it and S::current() can
// tell an empty slot from a filled one.
std::optional<S>& currentSlot() {
    static std::optional<S> current;
    return current;
}

// The supported locale of a language code, if there is one.
std::optional<Locale> supportedLocaleOf(const std::string& languageCode) {
    // Compares the language code alone and exactly: language "pt" with country "BR" finds "pt",
    // while "PT" as the language code finds nothing.
    for (const Locale& locale : AppLocalizationDelegate::supportedLocales()) {
        if (locale.languageCode == languageCode) {
            return locale;
        }
    }
    return std::nullopt;
}

}  // namespace

S S::current() {
    const std::optional<S>& current = currentSlot();
    if (!current) {
        texts_detail::fatal("S::current() was read before the first S::load");
    }
    return *current;
}

S S::load(const Locale& locale) {
    // A country code that is present but empty counts as none, and the name is then the bare
    // language code: language "de" with country "" gives "de". An absent country takes the
    // toString() branch, because the test needs a value before it looks at the text.
    const std::string name = (locale.countryCode && locale.countryCode->empty())
                                 ? locale.languageCode
                                 : locale.toString();
    // The same canonical name goes to the registration and to the current-name setting, so both
    // steps speak of one locale.
    const std::string localeName = canonicalizedLocale(name);
    // Without a table the locale still becomes current, and every text shows in English.
    initializeMessages(localeName);
    setCurrentLocaleName(localeName);
    // Filled last, so a first load that throws earlier leaves the slot empty. The value itself
    // carries nothing; what the assignment changes is that S::current() no longer aborts.
    currentSlot() = S();
    return *currentSlot();
}

S S::of(const LocalizationScope& context) {
    const std::optional<S> texts = context.nearestTexts();
    if (!texts) {
        texts_detail::fatal("S::of found no localisation scope; install AppLocalizationDelegate");
    }
    return *texts;
}

std::optional<S> S::maybeOf(const LocalizationScope& context) {
    return context.nearestTexts();
}

// Pattern of the operations without a number: the English text comes first and the key second, and
// no number is passed, so the table entry has to be plain text. Swapping the two strings would
// still compile, since both are text.
std::string S::alert_all_active() const {
    return lookupCurrentMessage("All activities", "alert_all_active");
}

std::string S::alert_empty_tips() const {
    return lookupCurrentMessage("No alert", "alert_empty_tips");
}

std::string S::alert_go_check() const {
    return lookupCurrentMessage("Go to check", "alert_go_check");
}

std::string S::alert_humanoid() const {
    return lookupCurrentMessage("Human motion", "alert_humanoid");
}

std::string S::alert_motion_event() const {
    return lookupCurrentMessage("Motion alert", "alert_motion_event");
}

std::string S::alert_sound_alert() const {
    return lookupCurrentMessage("Sound alert", "alert_sound_alert");
}

// Pattern of the operations with a number, which is used twice: in the English text, built on each
// call even when the table has the key, and in `args` for the table's own builder. For count 2 the
// English text is "2 device(s) recorded alert clips".
std::string S::alert_summary_count(std::int64_t count) const {
    // A one-element array, because an argument message aborts on any other length; it lives until
    // the lookup has returned its string.
    const std::int64_t args[] = {count};
    return lookupCurrentMessage(aroundNumber("", count, " device(s) recorded alert clips"),
                                "alert_summary_count", args);
}

std::string S::alert_tamper() const {
    return lookupCurrentMessage("Anti-removal alert", "alert_tamper");
}

std::string S::alert_visitor_call() const {
    return lookupCurrentMessage("Visitor call", "alert_visitor_call");
}

std::string S::cloud_ai_type_human() const {
    return lookupCurrentMessage("Person", "cloud_ai_type_human");
}

std::string S::cloud_ai_type_package() const {
    return lookupCurrentMessage("Package", "cloud_ai_type_package");
}

std::string S::cloud_ai_type_pet() const {
    return lookupCurrentMessage("Pet", "cloud_ai_type_pet");
}

std::string S::cloud_ai_type_vehicle() const {
    return lookupCurrentMessage("Vehicle", "cloud_ai_type_vehicle");
}

std::string S::common_cancel() const {
    return lookupCurrentMessage("Cancel", "common_cancel");
}

std::string S::common_confirm() const {
    return lookupCurrentMessage("Confirm", "common_confirm");
}

std::string S::common_continue() const {
    return lookupCurrentMessage("Continue", "common_continue");
}

std::string S::common_deleted() const {
    return lookupCurrentMessage("Deleted", "common_deleted");
}

std::string S::common_done() const {
    return lookupCurrentMessage("Done", "common_done");
}

std::string S::common_today() const {
    return lookupCurrentMessage("Today", "common_today");
}

std::string S::countDown_haveStopped() const {
    return lookupCurrentMessage("Have stopped", "countDown_haveStopped");
}

std::string S::countDown_msg() const {
    // The blanks around the line breaks are part of the text. The quoted word repeats the English
    // text of common_continue, so the two should change together.
    return lookupCurrentMessage(
        "Through the Internet, it allow to \n view live video for up to 10 minutes\n each time.\n "
        "Click \"Continue\" to continue viewing.",
        "countDown_msg");
}

std::string S::countDown_stopAfter(std::int64_t seconds) const {
    const std::int64_t args[] = {seconds};
    return lookupCurrentMessage(aroundNumber("Stop after ", seconds, "s"), "countDown_stopAfter",
                                args);
}

std::string S::home_alert() const {
    return lookupCurrentMessage("Alert", "home_alert");
}

std::string S::home_camera() const {
    return lookupCurrentMessage("Camera", "home_camera");
}

std::string S::home_connecting() const {
    return lookupCurrentMessage("Connecting...", "home_connecting");
}

std::string S::home_device_num(std::int64_t count) const {
    const std::int64_t args[] = {count};
    return lookupCurrentMessage(aroundNumber("", count, " devices"), "home_device_num", args);
}

std::string S::home_no_answer() const {
    return lookupCurrentMessage("No answer", "home_no_answer");
}

std::string S::home_no_device_info() const {
    return lookupCurrentMessage("No device paired", "home_no_device_info");
}

std::string S::home_offline() const {
    return lookupCurrentMessage("Offline", "home_offline");
}

std::string S::home_online() const {
    return lookupCurrentMessage("Online", "home_online");
}

std::string S::home_pop_about() const {
    return lookupCurrentMessage("About", "home_pop_about");
}

std::string S::home_pop_signout() const {
    return lookupCurrentMessage("Sign out", "home_pop_signout");
}

std::string S::home_quad() const {
    return lookupCurrentMessage("Quad screen", "home_quad");
}

std::string S::home_setting() const {
    return lookupCurrentMessage("Settings", "home_setting");
}

std::string S::login_agreement_tap_string() const {
    return lookupCurrentMessage("Terms of Use", "login_agreement_tap_string");
}

std::string S::login_email() const {
    return lookupCurrentMessage("Email", "login_email");
}

std::string S::login_keyring_locked() const {
    return lookupCurrentMessage(
        "The remembered password could not be read: the keyring is locked. Unlock it or enter the "
        "password.",
        "login_keyring_locked");
}

std::string S::login_password() const {
    return lookupCurrentMessage("Password", "login_password");
}

std::string S::login_phone_country() const {
    return lookupCurrentMessage("Country/region", "login_phone_country");
}

std::string S::login_phone_number() const {
    return lookupCurrentMessage("Phone number", "login_phone_number");
}

std::string S::login_remember() const {
    return lookupCurrentMessage("remember me", "login_remember");
}

std::string S::login_sign_in() const {
    return lookupCurrentMessage("Sign in", "login_sign_in");
}

std::string S::login_welcome_to_quorvane() const {
    return lookupCurrentMessage("Welcome to Quorvane", "login_welcome_to_quorvane");
}

std::string S::me_about_privacy_policy() const {
    return lookupCurrentMessage("Privacy Policy", "me_about_privacy_policy");
}

std::string S::me_select_all() const {
    return lookupCurrentMessage("Select all", "me_select_all");
}

std::string S::play_empty() const {
    return lookupCurrentMessage("Select the camera that you want to view live", "play_empty");
}

std::string S::play_image_folder_failed() const {
    return lookupCurrentMessage("Cannot create the picture folder", "play_image_folder_failed");
}

std::string S::play_msg_not_play() const {
    return lookupCurrentMessage("Please play the video first.", "play_msg_not_play");
}

std::string S::play_no_answer() const {
    return lookupCurrentMessage("The camera does not answer. Try again later.", "play_no_answer");
}

std::string S::play_record_folder_failed() const {
    return lookupCurrentMessage("Cannot create the recording folder", "play_record_folder_failed");
}

std::string S::play_snapshot_failed() const {
    return lookupCurrentMessage("Snapshot failed", "play_snapshot_failed");
}

std::string S::play_title_delete() const {
    return lookupCurrentMessage("Delete", "play_title_delete");
}

std::string S::play_title_download() const {
    return lookupCurrentMessage("Download", "play_title_download");
}

std::string S::play_try_again() const {
    return lookupCurrentMessage("Try again", "play_try_again");
}

std::string S::quadScreen_add_camera() const {
    return lookupCurrentMessage("Add camera", "quadScreen_add_camera");
}

// The key's spelling is shared with the tables. A change made only here would no longer match
// their entries, and the English text would appear instead of the translation.
std::string S::quadScreen_creatGroup() const {
    return lookupCurrentMessage("Create a group", "quadScreen_creatGroup");
}

std::string S::quadScreen_creatGroupName() const {
    return lookupCurrentMessage("Enter group name", "quadScreen_creatGroupName");
}

std::string S::quadScreen_exists() const {
    return lookupCurrentMessage("Group naming cannot be the same", "quadScreen_exists");
}

std::string S::setting_change() const {
    return lookupCurrentMessage("Change", "setting_change");
}

std::string S::setting_download_location() const {
    return lookupCurrentMessage("Download location：", "setting_download_location");
}

std::string S::setting_photo() const {
    return lookupCurrentMessage("Local photo", "setting_photo");
}

std::string S::setting_video() const {
    return lookupCurrentMessage("Local video", "setting_video");
}

std::string S::signout_confirm_msg() const {
    return lookupCurrentMessage("Confirm sign out?", "signout_confirm_msg");
}

// Starts at this scope itself and follows the parent pointers, so an inner accessor hides an outer
// one. A bare scope directly under one with texts is passed over in the first round, and the
// parent's accessor is returned in the second. The parents are not owned and must still exist
// during the walk.
std::optional<S> LocalizationScope::nearestTexts() const {
    for (const LocalizationScope* scope = this; scope != nullptr; scope = scope->parent_) {
        if (scope->texts_) {
            return scope->texts_;
        }
    }
    return std::nullopt;
}

const std::vector<Locale>& AppLocalizationDelegate::supportedLocales() {
    static const std::vector<Locale> locales = [] {
        std::vector<Locale> list;
        // After English the codes run alphabetically. Each one also needs an entry in
        // deferredLibraries() and in findExact(); without them the locale would count as supported
        // but show English.
        for (const char* code :
             {"en", "cs", "de", "es", "fr", "it", "ja", "nl", "pt", "ru", "th", "tr", "vi", "zh"}) {
            list.push_back(Locale{code, std::nullopt, std::nullopt});
        }
        return list;
    }();
    return locales;
}

bool AppLocalizationDelegate::isSupported(const Locale& locale) const {
    return supportedLocaleOf(locale.languageCode).has_value();
}

S AppLocalizationDelegate::load(const Locale& locale) const {
    return S::load(locale);
}

// The delegate has no fields, so an old and a new one cannot differ and the argument is not looked
// at.
bool AppLocalizationDelegate::shouldReload(const AppLocalizationDelegate&) const {
    return false;
}

}  // namespace nimbrel
