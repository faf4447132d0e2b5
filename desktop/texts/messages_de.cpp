/*
 * Supplies the German wording for the message keys. Four small builders put a number into a text,
 * the constructor lists them beside the fixed texts, and messages() gives out the one shared
 * table, from which lookupMessage picks an entry by key. A text with a number needs a builder and
 * a fixed text must not have one, because calling an entry with the wrong argument list aborts.
 * Blanks, punctuation and line breaks are yielded as written here.
 */
#include "desktop/texts/messages_de.h"

namespace nimbrel::messages_de {

// For 2 the text is "2 Geräte haben Warnvideos aufgezeichnet". The verb is fixed in the plural;
// the count fills its place and changes nothing else.
std::string MessageLookup::m0(std::int64_t count) {
    return aroundNumber("", count, " Geräte haben Warnvideos aufgezeichnet");
}

// The unit follows the number directly, because `after` is only "s": 30 gives "Stoppen nach 30s".
// aroundNumber adds no blanks of its own, so a wanted blank has to be in one of the two parts.
std::string MessageLookup::m1(std::int64_t seconds) {
    return aroundNumber("Stoppen nach ", seconds, "s");
}

// The digits are not grouped: 4 gives "4 Geräte" and 1200 gives "1200 Geräte".
std::string MessageLookup::m2(std::int64_t count) {
    return aroundNumber("", count, " Geräte");
}

// Plural text for quadScreen_groups: 3 gives "3 Gruppen". The fixed "1 Gruppe" is stored under
// quadScreen_group, and this function does not switch to it.
std::string MessageLookup::m3(std::int64_t count) {
    return aroundNumber("", count, " Gruppen");
}

// "de" is the same code under which findExact() returns this table. The builders are static
// members, which is why `&m0` converts to the plain function pointer MessageFunction takes; a
// member function that needs an object would not fit. Long texts are split into literals that the
// compiler joins: "Entsperren oder " keeps its last blank so that "Passwort" does not run into it.
// In countDown_msg each line after a break starts with a blank. „Weiter“ there names the text of
// common_continue, and signout_confirm_desc names Bestätigen from common_confirm, so a new button
// text must be repeated in these sentences.
MessageLookup::MessageLookup()
    : MessageLookupByLibrary(
          "de", {
                    {"alert_all_active", "Alle Aktivitäten"},
                    {"alert_empty_tips", "Keine Alarme"},
                    {"alert_go_check", "Ansehen"},
                    {"alert_humanoid", "Personenbewegung"},
                    {"alert_motion_event", "Bewegungsalarm"},
                    {"alert_sound_alert", "Geräuschalarm"},
                    {"alert_summary_count", &m0},
                    {"alert_tamper", "Demontagealarm"},
                    {"alert_visitor_call", "Besucheranruf"},
                    {"cloud_ai_type_human", "Person"},
                    {"cloud_ai_type_package", "Paket"},
                    {"cloud_ai_type_pet", "Haustier"},
                    {"cloud_ai_type_vehicle", "Fahrzeug"},
                    {"common_cancel", "Abbrechen"},
                    {"common_confirm", "Bestätigen"},
                    {"common_continue", "Weiter"},
                    {"common_deleted", "Gelöscht"},
                    {"common_done", "Fertig"},
                    {"common_error", "Fehler"},
                    {"common_ok", "OK"},
                    {"common_refresh", "Aktualisieren"},
                    {"common_tips", "Hinweis"},
                    {"common_today", "Heute"},
                    {"countDown_haveStopped", "Angehalten"},
                    {"countDown_msg",
                     "Über das Internet können Sie \n Live-Video jeweils bis zu 10 Minuten\n lang "
                     "ansehen.\n Klicken Sie auf „Weiter“, um weiterzusehen."},
                    {"countDown_stopAfter", &m1},
                    {"dialog_new_version_1", "Neue Version"},
                    {"home_alert", "Alarme"},
                    {"home_camera", "Kamera"},
                    {"home_connecting", "Verbindung wird hergestellt..."},
                    {"home_deleted_by_owner", "Die Kamera wurde vom Besitzer gelöscht"},
                    {"home_device_num", &m2},
                    {"home_devices", "Geräte"},
                    {"home_force_tips",
                     "Eine neue Version ist verfügbar. Sie können jetzt aktualisieren und sie "
                     "ausprobieren."},
                    {"home_no_answer", "Keine Antwort"},
                    {"home_no_device_info", "Kein Gerät gekoppelt"},
                    {"home_offline", "Offline"},
                    {"home_online", "Online"},
                    {"home_pop_about", "Über"},
                    {"home_pop_account", "Konto"},
                    {"home_pop_signout", "Abmelden"},
                    {"home_quad", "Vierfachansicht"},
                    {"home_setting", "Einstellungen"},
                    {"localFile_movies", "Videos"},
                    {"localFile_picture", "Fotos"},
                    {"localFile_title", "Lokale Dateien"},
                    {"login_agreement_tap_string", "Nutzungsbedingungen"},
                    {"login_email", "E-Mail"},
                    {"login_enter_username", "Benutzernamen eingeben"},
                    {"login_keyring_locked",
                     "Gespeichertes Passwort nicht lesbar: Schlüsselbund gesperrt. Entsperren oder "
                     "Passwort eingeben."},
                    {"login_password", "Passwort"},
                    {"login_phone_country", "Land/Region"},
                    {"login_phone_number", "Telefonnummer"},
                    {"login_remember", "Angemeldet bleiben"},
                    {"login_sign_in", "Anmelden"},
                    {"login_welcome_to_quorvane", "Willkommen bei Quorvane"},
                    {"me_about_privacy_policy", "Datenschutzerklärung"},
                    {"me_about_us_tips", "Copyright © 2026 Quorvane. Alle Rechte vorbehalten."},
                    {"me_enter_password", "Passwort eingeben"},
                    {"me_select_all", "Alle auswählen"},
                    {"play_empty", "Wählen Sie die Kamera aus, die Sie live ansehen möchten"},
                    {"play_error_offline", "Die Kamera ist offline"},
                    {"play_establishing_channel", "sicherer Kanal wird aufgebaut..."},
                    {"play_image_folder_failed", "Der Bilderordner kann nicht angelegt werden"},
                    {"play_msg_not_play", "Bitte starten Sie zuerst die Videowiedergabe."},
                    {"play_network_interruption", "neu verbinden"},
                    {"play_no_answer", "Die Kamera antwortet nicht. Später erneut versuchen."},
                    {"play_preraring", "Videowiedergabe wird vorbereitet..."},
                    {"play_record_folder_failed", "Der Aufnahmeordner kann nicht angelegt werden"},
                    {"play_snapshot_failed", "Schnappschuss fehlgeschlagen"},
                    {"play_title_delete", "Löschen"},
                    {"play_title_download", "Herunterladen"},
                    {"play_try_again", "Erneut versuchen"},
                    {"quadScreen_add_camera", "Kamera hinzufügen"},
                    {"quadScreen_creatGroup", "Gruppe erstellen"},
                    {"quadScreen_creatGroupName", "Gruppennamen eingeben"},
                    {"quadScreen_delete_group", "Möchten Sie die Gruppe wirklich löschen?"},
                    {"quadScreen_exists", "Gruppennamen dürfen nicht doppelt vorkommen"},
                    {"quadScreen_group", "1 Gruppe"},
                    {"quadScreen_groups", &m3},
                    {"quadScreen_manageGroup", "Gruppe verwalten"},
                    {"quadScreen_remove",
                     "Möchten Sie die Kamera wirklich aus der aktuellen Gruppe entfernen?"},
                    {"quadScreen_tip_cameras", "Bitte Kameras auswählen"},
                    {"quadScreen_tip_name", "Bitte Gruppennamen eingeben"},
                    {"set_off", "Aus"},
                    {"set_upgrading", "Wird aktualisiert"},
                    {"setting_change", "Ändern"},
                    {"setting_download_location", "Speicherort für Downloads:"},
                    {"setting_photo", "Lokale Fotos"},
                    {"setting_video", "Lokale Videos"},
                    {"signout_confirm_desc",
                     "Klicken Sie auf Bestätigen, um sich von Ihrem Konto abzumelden"},
                    {"signout_confirm_msg", "Wirklich abmelden?"},
                }) {}

// The constructor runs at the first call and not at program start, so a language that is never
// looked up costs no map. C++ runs this initialisation once even if several threads arrive
// together. findExact() takes the address of the result, which works because the object is static
// and not a temporary.
const MessageLookup& messages() {
    static const MessageLookup table;
    return table;
}

}  // namespace nimbrel::messages_de
