/*
 * Provides the Italian texts under the same keys as the English, Spanish and French tables, so
 * code that looks up a key need not know which language is active. Texts without a number are
 * plain strings, and those with one are functions that pass the words before and after it to a
 * common helper. The constructor loads them all into the base class with the code "it". One const
 * instance, created at the first call to messages(), serves all callers for the rest of the run.
 */
#include "desktop/texts/messages_it.h"

namespace nimbrel::messages_it {

// The number sits between two pieces of text, as in Spanish. With 4 the pieces are "Filmati di
// allarme registrati di " and " dispositivo(i)", where "(i)" marks the Italian plural ending in
// place of a test on the count.
std::string MessageLookup::m0(std::int64_t count) {
    return aroundNumber("Filmati di allarme registrati di ", count, " dispositivo(i)");
}

// The argument is a number of seconds and is passed on as given: there is no range check, so zero
// or a negative value would also be put into the text.
std::string MessageLookup::m1(std::int64_t seconds) {
    return aroundNumber("Termina dopo ", seconds, "s");
}

std::string MessageLookup::m2(std::int64_t count) {
    // Only the words are translated here; turning the number into text is left to the helper, so a
    // change to number formatting belongs there and not in the four builders.
    return aroundNumber("", count, " dispositivi");
}

// Pairs with the fixed entry "1 gruppo" under "quadScreen_group". The lookup must use that key for
// a single group, because this function keeps the plural for any count.
std::string MessageLookup::m3(std::int64_t count) {
    return aroundNumber("", count, " Gruppi");
}

// To add a text, insert its key in all four language tables, and give it a function only if a
// number must appear inside it. An entry's kind has to agree across languages: "home_device_num"
// takes a number in each table, so a fixed string here would drop the count for Italian alone.
// Where a literal is split over two lines, the space before the closing quote belongs to the text,
// as in "Sbloccalo " before "o inserisci". Continua in "countDown_msg" and Conferma in
// "signout_confirm_desc" repeat the texts of "common_continue" and "common_confirm".
MessageLookup::MessageLookup()
    : MessageLookupByLibrary(
          "it",
          {
              {"alert_all_active", "Tutte le attività"},
              {"alert_empty_tips", "Nessun allarme"},
              {"alert_go_check", "Vai a vedere"},
              {"alert_humanoid", "Movimento umano"},
              {"alert_motion_event", "Allarme movimento"},
              {"alert_sound_alert", "Allarme sonoro"},
              {"alert_summary_count", &m0},
              {"alert_tamper", "Allarme antirimozione"},
              {"alert_visitor_call", "Chiamata visitatore"},
              {"cloud_ai_type_human", "Persona"},
              {"cloud_ai_type_package", "Pacco"},
              {"cloud_ai_type_pet", "Animale domestico"},
              {"cloud_ai_type_vehicle", "Veicolo"},
              {"common_cancel", "Annulla"},
              {"common_confirm", "Conferma"},
              {"common_continue", "Continua"},
              {"common_deleted", "Eliminata"},
              {"common_done", "Fine"},
              {"common_error", "Errore"},
              {"common_ok", "OK"},
              {"common_refresh", "Aggiorna"},
              {"common_tips", "Avviso"},
              {"common_today", "Oggi"},
              {"countDown_haveStopped", "Interrotto"},
              {"countDown_msg",
               "Tramite Internet puoi \n guardare il video dal vivo per un massimo di 10 minuti\n "
               "alla volta.\n Fai clic su \"Continua\" per continuare a guardare."},
              {"countDown_stopAfter", &m1},
              {"dialog_new_version_1", "Nuova versione"},
              {"home_alert", "Allarmi"},
              {"home_camera", "Videocamera"},
              {"home_connecting", "Connessione in corso..."},
              {"home_deleted_by_owner", "La videocamera è stata eliminata dal proprietario"},
              {"home_device_num", &m2},
              {"home_devices", "Dispositivi"},
              {"home_force_tips",
               "È disponibile una nuova versione: puoi aggiornare subito per provarla."},
              {"home_no_answer", "Nessuna risposta"},
              {"home_no_device_info", "Nessun dispositivo associato"},
              {"home_offline", "Offline"},
              {"home_online", "Online"},
              {"home_pop_about", "Informazioni"},
              {"home_pop_account", "Account"},
              {"home_pop_signout", "Esci"},
              {"home_quad", "Schermo quadruplo"},
              {"home_setting", "Impostazioni"},
              {"localFile_movies", "Video"},
              {"localFile_picture", "Foto"},
              {"localFile_title", "File locali"},
              {"login_agreement_tap_string", "Condizioni d'uso"},
              {"login_email", "E-mail"},
              {"login_enter_username", "Inserisci il nome utente"},
              {"login_keyring_locked",
               "Impossibile leggere la password memorizzata: il portachiavi è bloccato. Sbloccalo "
               "o inserisci la password."},
              {"login_password", "Password"},
              {"login_phone_country", "Paese/area geografica"},
              {"login_phone_number", "Numero di telefono"},
              {"login_remember", "Ricordami"},
              {"login_sign_in", "Accedi"},
              {"login_welcome_to_quorvane", "Benvenuto in Quorvane"},
              {"me_about_privacy_policy", "Informativa sulla privacy"},
              {"me_about_us_tips", "Copyright © 2026 Quorvane. Tutti i diritti riservati."},
              {"me_enter_password", "Inserisci la password"},
              {"me_select_all", "Seleziona tutto"},
              {"play_empty", "Seleziona la videocamera da guardare dal vivo"},
              {"play_error_offline", "La videocamera è offline"},
              {"play_establishing_channel", "creazione del canale sicuro..."},
              {"play_image_folder_failed", "Impossibile creare la cartella delle foto"},
              {"play_msg_not_play", "Avvia prima la riproduzione del video."},
              {"play_network_interruption", "riconnetti"},
              {"play_no_answer", "La videocamera non risponde. Riprova più tardi."},
              {"play_preraring", "preparazione della riproduzione del video..."},
              {"play_record_folder_failed", "Impossibile creare la cartella delle registrazioni"},
              {"play_snapshot_failed", "Istantanea non riuscita"},
              {"play_title_delete", "Elimina"},
              {"play_title_download", "Scarica"},
              {"play_try_again", "Riprova"},
              {"quadScreen_add_camera", "Aggiungi videocamera"},
              {"quadScreen_creatGroup", "Crea un gruppo"},
              {"quadScreen_creatGroupName", "Inserisci il nome del gruppo"},
              {"quadScreen_delete_group", "Vuoi davvero eliminare il gruppo?"},
              {"quadScreen_exists", "I nomi dei gruppi non possono essere uguali"},
              {"quadScreen_group", "1 gruppo"},
              {"quadScreen_groups", &m3},
              {"quadScreen_manageGroup", "Gestisci gruppo"},
              {"quadScreen_remove", "Vuoi davvero rimuovere la videocamera dal gruppo corrente?"},
              {"quadScreen_tip_cameras", "Seleziona le videocamere"},
              {"quadScreen_tip_name", "Digita il nome del gruppo"},
              {"set_off", "Disattivato"},
              {"set_upgrading", "Aggiornamento in corso"},
              {"setting_change", "Cambia"},
              {"setting_download_location", "Percorso di download:"},
              {"setting_photo", "Foto locali"},
              {"setting_video", "Video locali"},
              {"signout_confirm_desc", "Fai clic su Conferma per uscire dal tuo account"},
              {"signout_confirm_msg", "Vuoi davvero uscire?"},
          }) {}

// Gives access without passing ownership: the caller must not delete the result, and may keep the
// reference because later calls return the same object.
const MessageLookup& messages() {
    static const MessageLookup table;
    return table;
}

}  // namespace nimbrel::messages_it
