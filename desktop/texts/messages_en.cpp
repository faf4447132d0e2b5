/*
 * Builds the English text table and hands out one shared instance of it. Most keys map to a fixed
 * string, while four map to functions that build a sentence around a number supplied at lookup
 * time. The constructor passes the locale code and all entries to the base class, so this code
 * adds only data and the four builders. Callers reach the table through messages(), which creates
 * it on first use. The Spanish, French and Italian tables repeat the same class and function names
 * in their own namespaces, so the four can be linked together.
 */
#include "desktop/texts/messages_en.h"

namespace nimbrel::messages_en {

// Serves the key "alert_summary_count". The "(s)" in the suffix covers singular and plural, so the
// count is not tested: 1 and 3 both get " device(s) recorded alert clips".
std::string MessageLookup::m0(std::int64_t count) {
    return aroundNumber("", count, " device(s) recorded alert clips");
}

// Serves "countDown_stopAfter". The unit is fixed as seconds by the "s" suffix, so a caller
// holding minutes must convert first; 30 goes between "Stop after " and "s".
std::string MessageLookup::m1(std::int64_t seconds) {
    return aroundNumber("Stop after ", seconds, "s");
}

std::string MessageLookup::m2(std::int64_t count) {
    // The empty prefix puts the number first, and the leading space in the suffix is what
    // separates it from the word. The same suffix is used for every count.
    return aroundNumber("", count, " devices");
}

// Holds the plural wording only. The singular is the separate fixed entry "quadScreen_group", so
// choosing between the two is left to whoever does the lookup.
std::string MessageLookup::m3(std::int64_t count) {
    return aroundNumber("", count, " Groups");
}

// Keys are identifiers shared with the other language tables, so their spelling, "creatGroup"
// included, must change in all of them together. Writing &m0 without a class qualifier works
// because the builders are static members, which makes them plain function pointers. Long texts
// are split into adjacent literals that the compiler joins: the space ending "each " is needed
// before "time.", and a comma between the pieces would break the key and value pair. The word
// Continue in "countDown_msg" and Confirm in "signout_confirm_desc" repeat "common_continue" and
// "common_confirm", so reword them together.
MessageLookup::MessageLookup()
    : MessageLookupByLibrary(
          "en",
          {
              {"alert_all_active", "All activities"},
              {"alert_empty_tips", "No alert"},
              {"alert_go_check", "Go to check"},
              {"alert_humanoid", "Human motion"},
              {"alert_motion_event", "Motion alert"},
              {"alert_sound_alert", "Sound alert"},
              {"alert_summary_count", &m0},
              {"alert_tamper", "Anti-removal alert"},
              {"alert_visitor_call", "Visitor call"},
              {"cloud_ai_type_human", "Person"},
              {"cloud_ai_type_package", "Package"},
              {"cloud_ai_type_pet", "Pet"},
              {"cloud_ai_type_vehicle", "Vehicle"},
              {"common_cancel", "Cancel"},
              {"common_confirm", "Confirm"},
              {"common_continue", "Continue"},
              {"common_deleted", "Deleted"},
              {"common_done", "Done"},
              {"common_error", "Error"},
              {"common_ok", "OK"},
              {"common_refresh", "Refresh"},
              {"common_tips", "Tips"},
              {"common_today", "Today"},
              {"countDown_haveStopped", "Have stopped"},
              {"countDown_msg",
               "Through the Internet, it allow to \n view live video for up to 10 minutes\n each "
               "time.\n Click \"Continue\" to continue viewing."},
              {"countDown_stopAfter", &m1},
              {"dialog_new_version_1", "New Version"},
              {"home_alert", "Alert"},
              {"home_camera", "Camera"},
              {"home_connecting", "Connecting..."},
              {"home_deleted_by_owner", "Camera is deleted by owner"},
              {"home_device_num", &m2},
              {"home_devices", "Devices"},
              {"home_force_tips",
               "A new version has been detected, you can upgrade to experience it now."},
              {"home_no_answer", "No answer"},
              {"home_no_device_info", "No device paired"},
              {"home_offline", "Offline"},
              {"home_online", "Online"},
              {"home_pop_about", "About"},
              {"home_pop_account", "Account"},
              {"home_pop_signout", "Sign out"},
              {"home_quad", "Quad screen"},
              {"home_setting", "Settings"},
              {"localFile_movies", "Videos"},
              {"localFile_picture", "Photos"},
              {"localFile_title", "Local file"},
              {"login_agreement_tap_string", "Terms of Use"},
              {"login_email", "Email"},
              {"login_enter_username", "Enter Username"},
              {"login_keyring_locked",
               "The remembered password could not be read: the keyring is locked. Unlock it or "
               "enter the password."},
              {"login_password", "Password"},
              {"login_phone_country", "Country/region"},
              {"login_phone_number", "Phone number"},
              {"login_remember", "remember me"},
              {"login_sign_in", "Sign in"},
              {"login_welcome_to_quorvane", "Welcome to Quorvane"},
              {"me_about_privacy_policy", "Privacy Policy"},
              {"me_about_us_tips", "Copyright © 2026 Quorvane. All rights reserved."},
              {"me_enter_password", "Enter Password"},
              {"me_select_all", "Select all"},
              {"play_empty", "Select the camera that you want to view live"},
              {"play_error_offline", "Camera is offline"},
              {"play_establishing_channel", "establishing secure channel..."},
              {"play_image_folder_failed", "Cannot create the picture folder"},
              {"play_msg_not_play", "Please play the video first."},
              {"play_network_interruption", "reconnect"},
              {"play_no_answer", "The camera does not answer. Try again later."},
              {"play_preraring", "preparing to play video..."},
              {"play_record_folder_failed", "Cannot create the recording folder"},
              {"play_snapshot_failed", "Snapshot failed"},
              {"play_title_delete", "Delete"},
              {"play_title_download", "Download"},
              {"play_try_again", "Try again"},
              {"quadScreen_add_camera", "Add camera"},
              {"quadScreen_creatGroup", "Create a group"},
              {"quadScreen_creatGroupName", "Enter group name"},
              {"quadScreen_delete_group", "Are you sure to delete the group?"},
              {"quadScreen_exists", "Group naming cannot be the same"},
              {"quadScreen_group", "1 Group"},
              {"quadScreen_groups", &m3},
              {"quadScreen_manageGroup", "Manage group"},
              {"quadScreen_remove", "Are you sure to remove the camera from the current group?"},
              {"quadScreen_tip_cameras", "Please select cameras"},
              {"quadScreen_tip_name", "Please enter group name"},
              {"set_off", "Off"},
              {"set_upgrading", "Upgrading"},
              {"setting_change", "Change"},
              {"setting_download_location", "Download location："},
              {"setting_photo", "Local photo"},
              {"setting_video", "Local video"},
              {"signout_confirm_desc", "Click Confirm to sign out your account"},
              {"signout_confirm_msg", "Confirm sign out?"},
          }) {}

const MessageLookup& messages() {
    // A function-local static is built on the first call, once even if several threads arrive
    // together, and this avoids depending on the initialization order of globals in other source
    // files. The returned reference stays valid until static objects are destroyed at program
    // exit.
    static const MessageLookup table;
    return table;
}

}  // namespace nimbrel::messages_en
