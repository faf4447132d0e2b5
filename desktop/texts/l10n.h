// The localised-text accessor `S`, the scope through which screens reach it, and the
// localisation delegate the application shell installs.
//
// Every operation of S yields the text of its key in the current locale, or the English text
// built into the operation when no table of that locale has the key. Instances carry no state:
// all of them read the process-wide registry and current locale name, so they are
// interchangeable. Everything here runs on the application's one event loop.
//
// Programming errors abort at once with a line on stderr: S::current() before the first
// S::load, and S::of on a scope chain that holds no accessor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/texts/Locale.h"

namespace nimbrel {

class LocalizationScope;

class S {
  public:
    S() = default;

    // The accessor made by the most recent load. Aborts before the first load.
    static S current();
    // Prepares the texts of `locale` and yields a new accessor, which also becomes current.
    // Completes at once. A locale without a table still becomes current; its texts are English.
    static S load(const Locale& locale);
    // The accessor of the nearest scope holding one. Aborts when no scope holds one (the
    // localisation delegate was not installed).
    static S of(const LocalizationScope& context);
    // The same, or nothing when no scope holds an accessor.
    static std::optional<S> maybeOf(const LocalizationScope& context);

    std::string alert_all_active() const;
    std::string alert_empty_tips() const;
    std::string alert_go_check() const;
    std::string alert_humanoid() const;
    std::string alert_motion_event() const;
    std::string alert_sound_alert() const;
    std::string alert_summary_count(std::int64_t count) const;
    std::string alert_tamper() const;
    std::string alert_visitor_call() const;
    std::string cloud_ai_type_human() const;
    std::string cloud_ai_type_package() const;
    std::string cloud_ai_type_pet() const;
    std::string cloud_ai_type_vehicle() const;
    std::string common_cancel() const;
    std::string common_confirm() const;
    std::string common_continue() const;
    std::string common_deleted() const;
    std::string common_done() const;
    std::string common_today() const;
    std::string countDown_haveStopped() const;
    std::string countDown_msg() const;
    std::string countDown_stopAfter(std::int64_t seconds) const;
    std::string home_alert() const;
    std::string home_camera() const;
    std::string home_connecting() const;
    std::string home_device_num(std::int64_t count) const;
    std::string home_no_answer() const;
    std::string home_no_device_info() const;
    std::string home_offline() const;
    std::string home_online() const;
    std::string home_pop_about() const;
    std::string home_pop_signout() const;
    std::string home_quad() const;
    std::string home_setting() const;
    std::string login_agreement_tap_string() const;
    std::string login_email() const;
    std::string login_keyring_locked() const;
    std::string login_password() const;
    std::string login_phone_country() const;
    std::string login_phone_number() const;
    std::string login_remember() const;
    std::string login_sign_in() const;
    std::string login_welcome_to_quorvane() const;
    std::string me_about_privacy_policy() const;
    std::string me_select_all() const;
    std::string play_empty() const;
    std::string play_image_folder_failed() const;
    std::string play_msg_not_play() const;
    std::string play_no_answer() const;
    std::string play_record_folder_failed() const;
    std::string play_snapshot_failed() const;
    std::string play_title_delete() const;
    std::string play_title_download() const;
    std::string play_try_again() const;
    std::string quadScreen_add_camera() const;
    std::string quadScreen_creatGroup() const;
    std::string quadScreen_creatGroupName() const;
    std::string quadScreen_exists() const;
    std::string setting_change() const;
    std::string setting_download_location() const;
    std::string setting_photo() const;
    std::string setting_video() const;
    std::string signout_confirm_msg() const;
};

// Where a screen sits among the localisation scopes. The shell opens the outermost scope with
// the accessor its delegate loaded; a screen passes its own scope, or its parent's, to S::of.
// A scope must not outlive its parent.
class LocalizationScope {
  public:
    // A scope with no accessor of its own under `parent` (none: the root of a tree).
    explicit LocalizationScope(const LocalizationScope* parent = nullptr) : parent_(parent) {}
    // A scope that holds `texts` for everything beneath it.
    LocalizationScope(const LocalizationScope* parent, S texts) : parent_(parent), texts_(texts) {}

    // The accessor of this scope or of the nearest scope above it that holds one.
    std::optional<S> nearestTexts() const;

  private:
    const LocalizationScope* parent_ = nullptr;
    std::optional<S> texts_;
};

// The localisation delegate of S: which locales the application offers and how they load.
class AppLocalizationDelegate {
  public:
    // The fourteen language-only locales, English first: en, cs, de, es, fr, it, ja, nl, pt, ru,
    // th, tr, vi, zh.
    static const std::vector<Locale>& supportedLocales();

    // True when the locale's language code is one of the fourteen; script and country are
    // ignored.
    bool isSupported(const Locale& locale) const;
    // S::load(locale).
    S load(const Locale& locale) const;
    // Rebuilding the application object never reloads the texts.
    bool shouldReload(const AppLocalizationDelegate& old) const;
};

}  // namespace nimbrel
