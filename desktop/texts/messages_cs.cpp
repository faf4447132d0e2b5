/*
 * Holds the Czech texts and the four builders for texts that contain a number. The constructor
 * hands the base class the locale name and a map from key to text or builder, and messages() keeps
 * the single table that findExact() points to. The keys must match those used in S exactly; a key
 * missing here gives the English text. An entry must also keep its kind: S passes one number for
 * alert_summary_count, countDown_stopAfter and home_device_num, and plain text there would abort.
 */
#include "desktop/texts/messages_cs.h"

namespace nimbrel::messages_cs {

// The number opens the sentence, so `before` is empty: 3 gives "3 zařízení zaznamenalo výstražné
// sekvence". The blank after the number belongs to the `after` part.
std::string MessageLookup::m0(std::int64_t count) {
    return aroundNumber("", count, " zařízení zaznamenalo výstražné sekvence");
}

// Here the number stands inside the text, so the blank before it ends the first part: 10 gives
// "Zastaví se za 10s".
std::string MessageLookup::m1(std::int64_t seconds) {
    return aroundNumber("Zastaví se za ", seconds, "s");
}

// The noun is the same for each count: 1 gives "1 zařízení" and 5 gives "5 zařízení".
std::string MessageLookup::m2(std::int64_t count) {
    return aroundNumber("", count, " zařízení");
}

// The ending "skupin/y" covers more than one plural form, since the number cannot select a
// wording: 2 gives "2 skupin/y". The text for a single group is a separate entry,
// quadScreen_group, and this function does not choose between the two keys.
std::string MessageLookup::m3(std::int64_t count) {
    return aroundNumber("", count, " skupin/y");
}

// Each value becomes a MessageFunction through an implicit constructor: a literal is stored as a
// simple message, and the address of a builder makes an argument message. The map sorts by key, so
// the order of the lines has no effect, but a key listed twice would keep only one entry without
// any error. Adjacent literals join, so a blank at the end of a piece is needed between words.
// „Pokračovat“ in countDown_msg and Potvrdit in signout_confirm_desc repeat the texts of
// common_continue and common_confirm and should change with them.
MessageLookup::MessageLookup()
    : MessageLookupByLibrary(
          "cs", {
                    {"alert_all_active", "Všechny aktivity"},
                    {"alert_empty_tips", "Žádná upozornění"},
                    {"alert_go_check", "Zobrazit"},
                    {"alert_humanoid", "Pohyb osoby"},
                    {"alert_motion_event", "Upozornění na pohyb"},
                    {"alert_sound_alert", "Upozornění na zvuk"},
                    {"alert_summary_count", &m0},
                    {"alert_tamper", "Upozornění na demontáž"},
                    {"alert_visitor_call", "Volání návštěvníka"},
                    {"cloud_ai_type_human", "Osoba"},
                    {"cloud_ai_type_package", "Balík"},
                    {"cloud_ai_type_pet", "Domácí zvíře"},
                    {"cloud_ai_type_vehicle", "Vozidlo"},
                    {"common_cancel", "Zrušit"},
                    {"common_confirm", "Potvrdit"},
                    {"common_continue", "Pokračovat"},
                    {"common_deleted", "Smazáno"},
                    {"common_done", "Hotovo"},
                    {"common_error", "Chyba"},
                    {"common_ok", "OK"},
                    {"common_refresh", "Obnovit"},
                    {"common_tips", "Informace"},
                    {"common_today", "Dnes"},
                    {"countDown_haveStopped", "Zastaveno"},
                    {"countDown_msg",
                     "Přes internet můžete \n sledovat živé video vždy nejvýše\n 10 minut.\n "
                     "Kliknutím na „Pokračovat“ budete sledovat dál."},
                    {"countDown_stopAfter", &m1},
                    {"dialog_new_version_1", "Nová verze"},
                    {"home_alert", "Upozornění"},
                    {"home_camera", "Kamera"},
                    {"home_connecting", "Připojování..."},
                    {"home_deleted_by_owner", "Kameru smazal její vlastník"},
                    {"home_device_num", &m2},
                    {"home_devices", "Zařízení"},
                    {"home_force_tips",
                     "Byla nalezena nová verze. Můžete ji hned nainstalovat a vyzkoušet."},
                    {"home_no_answer", "Neodpovídá"},
                    {"home_no_device_info", "Žádné spárované zařízení"},
                    {"home_offline", "Offline"},
                    {"home_online", "Online"},
                    {"home_pop_about", "O aplikaci"},
                    {"home_pop_account", "Účet"},
                    {"home_pop_signout", "Odhlásit se"},
                    {"home_quad", "Čtyřnásobné zobrazení"},
                    {"home_setting", "Nastavení"},
                    {"localFile_movies", "Videa"},
                    {"localFile_picture", "Fotky"},
                    {"localFile_title", "Místní soubory"},
                    {"login_agreement_tap_string", "Podmínky použití"},
                    {"login_email", "E-mail"},
                    {"login_enter_username", "Zadejte uživatelské jméno"},
                    {"login_keyring_locked",
                     "Zapamatované heslo nelze přečíst: klíčenka je zamčená. Odemkněte ji nebo "
                     "zadejte heslo."},
                    {"login_password", "Heslo"},
                    {"login_phone_country", "Země/oblast"},
                    {"login_phone_number", "Telefonní číslo"},
                    {"login_remember", "Zapamatovat si mě"},
                    {"login_sign_in", "Přihlásit se"},
                    {"login_welcome_to_quorvane", "Vítejte v Quorvane"},
                    {"me_about_privacy_policy", "Zásady ochrany osobních údajů"},
                    {"me_about_us_tips", "Copyright © 2026 Quorvane. Všechna práva vyhrazena."},
                    {"me_enter_password", "Zadejte heslo"},
                    {"me_select_all", "Vybrat vše"},
                    {"play_empty", "Vyberte kameru, kterou chcete sledovat živě"},
                    {"play_error_offline", "Kamera je offline"},
                    {"play_establishing_channel", "navazování zabezpečeného kanálu..."},
                    {"play_image_folder_failed", "Složku pro fotografie nelze vytvořit"},
                    {"play_msg_not_play", "Nejprve spusťte přehrávání videa."},
                    {"play_network_interruption", "znovu připojit"},
                    {"play_no_answer", "Kamera neodpovídá. Zkuste to později."},
                    {"play_preraring", "příprava přehrávání videa..."},
                    {"play_record_folder_failed", "Složku pro záznamy nelze vytvořit"},
                    {"play_snapshot_failed", "Snímek se nezdařil"},
                    {"play_title_delete", "Smazat"},
                    {"play_title_download", "Stáhnout"},
                    {"play_try_again", "Zkusit znovu"},
                    {"quadScreen_add_camera", "Přidat kameru"},
                    {"quadScreen_creatGroup", "Vytvořit skupinu"},
                    {"quadScreen_creatGroupName", "Zadejte název skupiny"},
                    {"quadScreen_delete_group", "Opravdu chcete skupinu smazat?"},
                    {"quadScreen_exists", "Názvy skupin se nesmějí opakovat"},
                    {"quadScreen_group", "1 skupina"},
                    {"quadScreen_groups", &m3},
                    {"quadScreen_manageGroup", "Spravovat skupinu"},
                    {"quadScreen_remove", "Opravdu chcete kameru odebrat z aktuální skupiny?"},
                    {"quadScreen_tip_cameras", "Vyberte kamery"},
                    {"quadScreen_tip_name", "Zadejte prosím název skupiny"},
                    {"set_off", "Vypnuto"},
                    {"set_upgrading", "Probíhá aktualizace"},
                    {"setting_change", "Změnit"},
                    {"setting_download_location", "Umístění stahování:"},
                    {"setting_photo", "Místní fotky"},
                    {"setting_video", "Místní videa"},
                    {"signout_confirm_desc", "Kliknutím na Potvrdit se odhlásíte ze svého účtu"},
                    {"signout_confirm_msg", "Opravdu se chcete odhlásit?"},
                }) {}

// Builds the table on the first call and returns the same object afterwards. The type cannot be
// copied, so callers hold a reference or pointer, valid until the program's statics are destroyed.
const MessageLookup& messages() {
    // If the constructor throws, the static stays unbuilt and the next call tries again.
    static const MessageLookup table;
    return table;
}

}  // namespace nimbrel::messages_cs
