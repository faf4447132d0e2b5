/*
 * Holds the French wording for the keys used by the other language tables. A key leads either to a
 * finished string or, where a number is part of the sentence, to one of four functions that take
 * the number and return the sentence. The constructor registers both kinds with the base class
 * under "fr", and messages() exposes one lazily built, read-only instance. The functions keep no
 * state, so their result depends only on the number passed in.
 */
#include "desktop/texts/messages_fr.h"

namespace nimbrel::messages_fr {

// The number opens the sentence, as in English and unlike Spanish and Italian, so the prefix is
// empty and the suffix holds all the words. For 2 the suffix still reads " périphérique(s)
// enregistré(s) clips d'alerte", since the bracketed endings stand in for a choice by count.
std::string MessageLookup::m0(std::int64_t count) {
    return aroundNumber("", count, " périphérique(s) enregistré(s) clips d'alerte");
}

// The signature, one 64-bit integer in and a string out, is the same for all four builders, so
// their pointers can sit in one table. Keep it when adding another, such as one for a new counted
// text.
std::string MessageLookup::m1(std::int64_t seconds) {
    return aroundNumber("Arrêter ensuite ", seconds, "s");
}

std::string MessageLookup::m2(std::int64_t count) {
    // The suffix must keep its leading space, because the prefix is empty and no other piece
    // passed here separates the number from the word.
    return aroundNumber("", count, " appareils");
}

// Plural form for "quadScreen_groups". For one group the table has the ready text "1 groupe" under
// "quadScreen_group", which already contains its number and takes no argument.
std::string MessageLookup::m3(std::int64_t count) {
    return aroundNumber("", count, " groupes");
}

MessageLookup::MessageLookup()
    : MessageLookupByLibrary(
          "fr",
          {
              {"alert_all_active", "Toutes les activités"},
              {"alert_empty_tips", "Aucune alerte"},
              {"alert_go_check", "Voir"},
              {"alert_humanoid", "Mouvement humain"},
              {"alert_motion_event", "Alerte de mouvement"},
              {"alert_sound_alert", "Alerte sonore"},
              {"alert_summary_count", &m0},
              {"alert_tamper", "Alerte d'arrachement"},
              {"alert_visitor_call", "Appel de visiteur"},
              {"cloud_ai_type_human", "Personne"},
              {"cloud_ai_type_package", "Colis"},
              {"cloud_ai_type_pet", "Animal de compagnie"},
              {"cloud_ai_type_vehicle", "Véhicule"},
              {"common_cancel", "Annuler"},
              {"common_confirm", "Confirmer"},
              {"common_continue", "Continuer"},
              {"common_deleted", "Supprimée"},
              {"common_done", "Terminé"},
              {"common_error", "Erreur"},
              {"common_ok", "OK"},
              {"common_refresh", "Actualiser"},
              {"common_tips", "Information"},
              {"common_today", "Aujourd'hui"},
              {"countDown_haveStopped", "Arrêté"},
              {"countDown_msg",
               "Via Internet, vous pouvez \n regarder la vidéo en direct jusqu'à 10 minutes\n à "
               "chaque fois.\n Cliquez sur «\u00A0Continuer\u00A0» pour poursuivre."},
              {"countDown_stopAfter", &m1},
              {"dialog_new_version_1", "Nouvelle version"},
              {"home_alert", "Alertes"},
              {"home_camera", "Caméra"},
              {"home_connecting", "Connexion..."},
              {"home_deleted_by_owner", "La caméra a été supprimée par son propriétaire"},
              {"home_device_num", &m2},
              {"home_devices", "Appareils"},
              {"home_force_tips",
               "Une nouvelle version est disponible. Vous pouvez la mettre à jour dès maintenant "
               "pour la découvrir."},
              {"home_no_answer", "Sans réponse"},
              {"home_no_device_info", "Aucun appareil associé"},
              {"home_offline", "Hors ligne"},
              {"home_online", "En ligne"},
              {"home_pop_about", "À propos"},
              {"home_pop_account", "Compte"},
              {"home_pop_signout", "Se déconnecter"},
              {"home_quad", "Vue quadruple"},
              {"home_setting", "Paramètres"},
              {"localFile_movies", "Vidéos"},
              {"localFile_picture", "Photos"},
              {"localFile_title", "Fichiers locaux"},
              {"login_agreement_tap_string", "Conditions d'utilisation"},
              {"login_email", "E-mail"},
              {"login_enter_username", "Saisissez le nom d'utilisateur"},
              {"login_keyring_locked",
               "Le mot de passe mémorisé n'a pas pu être lu : le trousseau est verrouillé. "
               "Déverrouillez-le ou saisissez le mot de passe."},
              {"login_password", "Mot de passe"},
              {"login_phone_country", "Pays/région"},
              {"login_phone_number", "Numéro de téléphone"},
              {"login_remember", "Se souvenir de moi"},
              {"login_sign_in", "Se connecter"},
              {"login_welcome_to_quorvane", "Bienvenue sur Quorvane"},
              {"me_about_privacy_policy", "Politique de confidentialité"},
              {"me_about_us_tips", "Copyright © 2026 Quorvane. Tous droits réservés."},
              {"me_enter_password", "Saisissez le mot de passe"},
              {"me_select_all", "Tout sélectionner"},
              {"play_empty", "Sélectionnez la caméra à regarder en direct"},
              {"play_error_offline", "La caméra est hors ligne"},
              {"play_establishing_channel", "établissement d'un canal sécurisé..."},
              {"play_image_folder_failed", "Impossible de créer le dossier des photos"},
              {"play_msg_not_play", "Veuillez d'abord lancer la vidéo."},
              {"play_network_interruption", "reconnecter"},
              {"play_no_answer", "La caméra ne répond pas. Réessayez plus tard."},
              {"play_preraring", "préparation de la lecture vidéo..."},
              {"play_record_folder_failed", "Impossible de créer le dossier des enregistrements"},
              {"play_snapshot_failed", "Échec de la capture"},
              {"play_title_delete", "Supprimer"},
              {"play_title_download", "Télécharger"},
              {"play_try_again", "Réessayer"},
              {"quadScreen_add_camera", "Ajouter une caméra"},
              {"quadScreen_creatGroup", "Créer un groupe"},
              {"quadScreen_creatGroupName", "Saisissez le nom du groupe"},
              {"quadScreen_delete_group", "Voulez-vous vraiment supprimer le groupe\u00A0?"},
              {"quadScreen_exists", "Deux groupes ne peuvent pas porter le même nom"},
              {"quadScreen_group", "1 groupe"},
              {"quadScreen_groups", &m3},
              {"quadScreen_manageGroup", "Gérer le groupe"},
              {"quadScreen_remove",
               "Voulez-vous vraiment retirer la caméra du groupe actuel\u00A0?"},
              {"quadScreen_tip_cameras", "Veuillez sélectionner des caméras"},
              {"quadScreen_tip_name", "Veuillez saisir le nom du groupe"},
              {"set_off", "Désactivé"},
              {"set_upgrading", "Mise à jour en cours"},
              {"setting_change", "Modifier"},
              {"setting_download_location", "Emplacement de téléchargement\u00A0:"},
              {"setting_photo", "Photos locales"},
              {"setting_video", "Vidéos locales"},
              {"signout_confirm_desc",
               "Cliquez sur Confirmer pour vous déconnecter de votre compte"},
              {"signout_confirm_msg", "Confirmer la déconnexion\u00A0?"},
          }) {}

// Each language namespace has its own function of this name, so call it qualified. A
// using-directive for two of these namespaces would make an unqualified call ambiguous.
const MessageLookup& messages() {
    // The static is local rather than global, so a program that never asks for French never builds
    // this table. C++ guarantees a single initialization even when the first calls overlap, and no
    // extra lock is needed for that.
    static const MessageLookup table;
    return table;
}

}  // namespace nimbrel::messages_fr
