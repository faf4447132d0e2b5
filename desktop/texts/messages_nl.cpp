/*
 * Supplies the Dutch interface text, keyed by the same message names as the other language tables.
 * Fixed messages are stored as complete strings, while messages with a number are stored as
 * functions that place the number inside a Dutch phrase. Both kinds pass through the constructor
 * to the base class together with the locale code. The table is then shared through messages(), so
 * the list is handed over once and not for each piece of text shown.
 */
#include "desktop/texts/messages_nl.h"

namespace nimbrel::messages_nl {

// Stands behind alert_summary_count. The verb "hebben" and the noun "apparaten" are both plural
// and do not depend on the count, so a change to one of them has to keep the two in agreement.
std::string MessageLookup::m0(std::int64_t count) {
    // The third piece begins with a space because the number comes directly before it: 3 reads "3
    // apparaten hebben waarschuwingsvideo's opgenomen".
    return aroundNumber("", count, " apparaten hebben waarschuwingsvideo's opgenomen");
}

// Stands behind countDown_stopAfter and expects seconds, since the unit is fixed in the text.
std::string MessageLookup::m1(std::int64_t seconds) {
    // Here the number sits inside the phrase, so both pieces are filled. The space after "na"
    // separates it from the digits, while the "s" follows directly: 10 reads "Stop na 10s".
    return aroundNumber("Stop na ", seconds, "s");
}

std::string MessageLookup::m2(std::int64_t count) {
    // Used for home_device_num; 4 reads "4 apparaten". The plural is fixed and the count is not
    // examined.
    return aroundNumber("", count, " apparaten");
}

// Supplies the plural wording for quadScreen_groups. The singular has its own entry,
// quadScreen_group, whose text already contains the digit 1, so choosing between the two is up to
// the code that asks for the message.
std::string MessageLookup::m3(std::int64_t count) {
    // With 2 groups the result is "2 Groepen"; the space comes from the last piece.
    return aroundNumber("", count, " Groepen");
}

// The breaks in countDown_msg are placed by hand and split it into four lines, each after the
// first starting with a space; a longer translation needs its breaks placed again. The same text
// quotes "Doorgaan", which is the wording of common_continue, and signout_confirm_desc names
// Bevestigen, the wording of common_confirm, so a new label must be carried into the sentence that
// mentions it. The quotation marks around Doorgaan are escaped because they would otherwise end
// the literal, whereas the apostrophe in "Video's" needs no escape.
MessageLookup::MessageLookup()
    : MessageLookupByLibrary(
          "nl", {
                    {"alert_all_active", "Alle activiteiten"},
                    {"alert_empty_tips", "Geen meldingen"},
                    {"alert_go_check", "Bekijken"},
                    {"alert_humanoid", "Menselijke beweging"},
                    {"alert_motion_event", "Bewegingsmelding"},
                    {"alert_sound_alert", "Geluidsmelding"},
                    {"alert_summary_count", &m0},
                    {"alert_tamper", "Demontagemelding"},
                    {"alert_visitor_call", "Oproep van bezoeker"},
                    {"cloud_ai_type_human", "Persoon"},
                    {"cloud_ai_type_package", "Pakket"},
                    {"cloud_ai_type_pet", "Huisdier"},
                    {"cloud_ai_type_vehicle", "Voertuig"},
                    {"common_cancel", "Annuleren"},
                    {"common_confirm", "Bevestigen"},
                    {"common_continue", "Doorgaan"},
                    {"common_deleted", "Verwijderd"},
                    {"common_done", "Klaar"},
                    {"common_error", "Fout"},
                    {"common_ok", "OK"},
                    {"common_refresh", "Vernieuwen"},
                    {"common_tips", "Tip"},
                    {"common_today", "Vandaag"},
                    {"countDown_haveStopped", "Gestopt"},
                    {"countDown_msg",
                     "Via internet kunt u \n telkens maximaal 10 minuten live\n video bekijken.\n "
                     "Klik op \"Doorgaan\" om verder te kijken."},
                    {"countDown_stopAfter", &m1},
                    {"dialog_new_version_1", "Nieuwe versie"},
                    {"home_alert", "Meldingen"},
                    {"home_camera", "Camera"},
                    {"home_connecting", "Verbinden..."},
                    {"home_deleted_by_owner", "De camera is door de eigenaar verwijderd"},
                    {"home_device_num", &m2},
                    {"home_devices", "Apparaten"},
                    {"home_force_tips",
                     "Er is een nieuwe versie gevonden. U kunt nu bijwerken om deze te proberen."},
                    {"home_no_answer", "Geen antwoord"},
                    {"home_no_device_info", "Geen apparaat gekoppeld"},
                    {"home_offline", "Offline"},
                    {"home_online", "Online"},
                    {"home_pop_about", "Over"},
                    {"home_pop_account", "Account"},
                    {"home_pop_signout", "Afmelden"},
                    {"home_quad", "Viervoudig scherm"},
                    {"home_setting", "Instellingen"},
                    {"localFile_movies", "Video's"},
                    {"localFile_picture", "Foto's"},
                    {"localFile_title", "Lokale bestanden"},
                    {"login_agreement_tap_string", "Gebruiksvoorwaarden"},
                    {"login_email", "E-mail"},
                    {"login_enter_username", "Voer gebruikersnaam in"},
                    {"login_keyring_locked",
                     "Het onthouden wachtwoord kon niet worden gelezen: de sleutelbos is "
                     "vergrendeld. Ontgrendel deze of voer het wachtwoord in."},
                    {"login_password", "Wachtwoord"},
                    {"login_phone_country", "Land/regio"},
                    {"login_phone_number", "Telefoonnummer"},
                    {"login_remember", "Onthoud mij"},
                    {"login_sign_in", "Aanmelden"},
                    {"login_welcome_to_quorvane", "Welkom bij Quorvane"},
                    {"me_about_privacy_policy", "Privacybeleid"},
                    {"me_about_us_tips", "Copyright © 2026 Quorvane. Alle rechten voorbehouden."},
                    {"me_enter_password", "Voer wachtwoord in"},
                    {"me_select_all", "Alles selecteren"},
                    {"play_empty", "Selecteer de camera die u live wilt bekijken"},
                    {"play_error_offline", "De camera is offline"},
                    {"play_establishing_channel", "beveiligd kanaal opzetten..."},
                    {"play_image_folder_failed", "De fotomap kan niet worden gemaakt"},
                    {"play_msg_not_play", "Speel eerst de video af."},
                    {"play_network_interruption", "opnieuw verbinden"},
                    {"play_no_answer", "De camera reageert niet. Probeer het later opnieuw."},
                    {"play_preraring", "afspelen van video voorbereiden..."},
                    {"play_record_folder_failed", "De opnamemap kan niet worden gemaakt"},
                    {"play_snapshot_failed", "Momentopname mislukt"},
                    {"play_title_delete", "Verwijderen"},
                    {"play_title_download", "Downloaden"},
                    {"play_try_again", "Opnieuw proberen"},
                    {"quadScreen_add_camera", "Camera toevoegen"},
                    {"quadScreen_creatGroup", "Groep maken"},
                    {"quadScreen_creatGroupName", "Voer groepsnaam in"},
                    {"quadScreen_delete_group", "Weet u zeker dat u de groep wilt verwijderen?"},
                    {"quadScreen_exists", "Groepsnamen mogen niet hetzelfde zijn"},
                    {"quadScreen_group", "1 groep"},
                    {"quadScreen_groups", &m3},
                    {"quadScreen_manageGroup", "Groep beheren"},
                    {"quadScreen_remove",
                     "Weet u zeker dat u de camera uit de huidige groep wilt verwijderen?"},
                    {"quadScreen_tip_cameras", "Selecteer camera's"},
                    {"quadScreen_tip_name", "Voer een groepsnaam in"},
                    {"set_off", "Uit"},
                    {"set_upgrading", "Bezig met bijwerken"},
                    {"setting_change", "Wijzigen"},
                    {"setting_download_location", "Downloadlocatie:"},
                    {"setting_photo", "Lokale foto's"},
                    {"setting_video", "Lokale video's"},
                    {"signout_confirm_desc", "Klik op Bevestigen om u af te melden bij uw account"},
                    {"signout_confirm_msg", "Wilt u zich afmelden?"},
                }) {}

// Each language namespace has a function of this name, so the namespace in the call decides which
// language is returned. The const reference lets callers read the shared table but not alter it.
const MessageLookup& messages() {
    // Built on the first call and not at program start, so a language that is never asked for
    // through this function costs no table construction here.
    static const MessageLookup table;
    // Binding the result to a reference keeps using this object; storing it by value would ask for
    // a copy of the table.
    return table;
}

}  // namespace nimbrel::messages_nl
