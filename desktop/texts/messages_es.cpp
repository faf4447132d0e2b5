/*
 * Supplies the Spanish wording for the same set of keys as the English table. Fixed texts are
 * stored directly, and the texts that contain a number are stored as pointers to small functions
 * that place the number within Spanish word order. The constructor gives everything to the base
 * class under the code "es". The only way in for other code is messages(), which returns a const
 * reference to a single table made on demand, so lookups share it and cannot alter it through that
 * reference.
 */
#include "desktop/texts/messages_es.h"

namespace nimbrel::messages_es {

// Word order differs from English here: the number falls inside the sentence, so both pieces carry
// text. For 3 they are "Clips de alerta grabados en " and " dispositivo(s)". This is why each
// language has its own builder instead of sharing one pattern with a translated suffix.
std::string MessageLookup::m0(std::int64_t count) {
    return aroundNumber("Clips de alerta grabados en ", count, " dispositivo(s)");
}

std::string MessageLookup::m1(std::int64_t seconds) {
    // The space ending the prefix separates the words from the number, while the "s" follows the
    // number with no space. The value is taken as whole seconds, with no conversion to minutes.
    return aroundNumber("Detente después ", seconds, "s");
}

// Used by "home_device_num", which is a different key from "home_devices": that one is the bare
// heading "Dispositivos" and takes no number.
std::string MessageLookup::m2(std::int64_t count) {
    return aroundNumber("", count, " dispositivos");
}

// Reached through "quadScreen_groups" for a counted list of groups. The text for exactly one group
// is the fixed "1 grupo" under "quadScreen_group", and nothing here switches to it when the count
// is 1.
std::string MessageLookup::m3(std::int64_t count) {
    return aroundNumber("", count, " Grupos");
}

// The entries follow the same order as in the English table, sorted by key, which makes a missing
// translation easy to spot side by side. Accented letters and the opening "¿" are typed directly
// in the literals, so the file must be saved in the encoding the compiler expects or the stored
// bytes change. In "countDown_msg" the \n marks force line breaks, and the quotes around Continuar
// are escaped so that they don't end the literal. That word matches "common_continue", just as
// Confirmar in "signout_confirm_desc" matches "common_confirm".
MessageLookup::MessageLookup()
    : MessageLookupByLibrary(
          "es",
          {
              {"alert_all_active", "Todas las actividades"},
              {"alert_empty_tips", "Sin alertas"},
              {"alert_go_check", "Ir a ver"},
              {"alert_humanoid", "Movimiento humano"},
              {"alert_motion_event", "Alerta de movimiento"},
              {"alert_sound_alert", "Alerta de sonido"},
              {"alert_summary_count", &m0},
              {"alert_tamper", "Alerta de desmontaje"},
              {"alert_visitor_call", "Llamada de visitante"},
              {"cloud_ai_type_human", "Persona"},
              {"cloud_ai_type_package", "Paquete"},
              {"cloud_ai_type_pet", "Mascota"},
              {"cloud_ai_type_vehicle", "Vehículo"},
              {"common_cancel", "Cancelar"},
              {"common_confirm", "Confirmar"},
              {"common_continue", "Continuar"},
              {"common_deleted", "Eliminada"},
              {"common_done", "Listo"},
              {"common_error", "Error"},
              {"common_ok", "Aceptar"},
              {"common_refresh", "Actualizar"},
              {"common_tips", "Aviso"},
              {"common_today", "Hoy"},
              {"countDown_haveStopped", "Detenido"},
              {"countDown_msg",
               "A través de Internet puede \n ver vídeo en directo hasta 10 minutos\n cada vez.\n "
               "Haga clic en \"Continuar\" para seguir viendo."},
              {"countDown_stopAfter", &m1},
              {"dialog_new_version_1", "Nueva versión"},
              {"home_alert", "Alertas"},
              {"home_camera", "Cámara"},
              {"home_connecting", "Conectando..."},
              {"home_deleted_by_owner", "El propietario ha eliminado la cámara"},
              {"home_device_num", &m2},
              {"home_devices", "Dispositivos"},
              {"home_force_tips",
               "Hay una nueva versión disponible. Puede actualizar ahora para probarla."},
              {"home_no_answer", "Sin respuesta"},
              {"home_no_device_info", "No hay ningún dispositivo vinculado"},
              {"home_offline", "Sin conexión"},
              {"home_online", "En línea"},
              {"home_pop_about", "Acerca de"},
              {"home_pop_account", "Cuenta"},
              {"home_pop_signout", "Cerrar sesión"},
              {"home_quad", "Pantalla cuádruple"},
              {"home_setting", "Configuración"},
              {"localFile_movies", "Vídeos"},
              {"localFile_picture", "Fotos"},
              {"localFile_title", "Archivos locales"},
              {"login_agreement_tap_string", "Condiciones de uso"},
              {"login_email", "Correo electrónico"},
              {"login_enter_username", "Introduzca el nombre de usuario"},
              {"login_keyring_locked",
               "No se pudo leer la contraseña recordada: el llavero está bloqueado. Desbloquéelo o "
               "introduzca la contraseña."},
              {"login_password", "Contraseña"},
              {"login_phone_country", "País/región"},
              {"login_phone_number", "Número de teléfono"},
              {"login_remember", "Recordarme"},
              {"login_sign_in", "Iniciar sesión"},
              {"login_welcome_to_quorvane", "Bienvenido a Quorvane"},
              {"me_about_privacy_policy", "Política de privacidad"},
              {"me_about_us_tips", "Copyright © 2026 Quorvane. Todos los derechos reservados."},
              {"me_enter_password", "Introduzca la contraseña"},
              {"me_select_all", "Seleccionar todo"},
              {"play_empty", "Seleccione la cámara que desea ver en directo"},
              {"play_error_offline", "La cámara no está conectada"},
              {"play_establishing_channel", "estableciendo un canal seguro..."},
              {"play_image_folder_failed", "No se puede crear la carpeta de fotos"},
              {"play_msg_not_play", "Reproduzca primero el vídeo."},
              {"play_network_interruption", "volver a conectar"},
              {"play_no_answer", "La cámara no responde. Inténtelo más tarde."},
              {"play_preraring", "preparando la reproducción del vídeo..."},
              {"play_record_folder_failed", "No se puede crear la carpeta de grabaciones"},
              {"play_snapshot_failed", "Error al capturar la imagen"},
              {"play_title_delete", "Eliminar"},
              {"play_title_download", "Descargar"},
              {"play_try_again", "Reintentar"},
              {"quadScreen_add_camera", "Añadir cámara"},
              {"quadScreen_creatGroup", "Crear un grupo"},
              {"quadScreen_creatGroupName", "Introduzca el nombre del grupo"},
              {"quadScreen_delete_group", "¿Seguro que desea eliminar el grupo?"},
              {"quadScreen_exists", "Los nombres de grupo no pueden repetirse"},
              {"quadScreen_group", "1 grupo"},
              {"quadScreen_groups", &m3},
              {"quadScreen_manageGroup", "Gestionar grupo"},
              {"quadScreen_remove", "¿Seguro que desea quitar la cámara del grupo actual?"},
              {"quadScreen_tip_cameras", "Seleccione las cámaras"},
              {"quadScreen_tip_name", "Escriba el nombre del grupo"},
              {"set_off", "Desactivado"},
              {"set_upgrading", "Actualizando"},
              {"setting_change", "Cambiar"},
              {"setting_download_location", "Ubicación de descarga:"},
              {"setting_photo", "Fotos locales"},
              {"setting_video", "Vídeos locales"},
              {"signout_confirm_desc", "Haga clic en Confirmar para cerrar la sesión de su cuenta"},
              {"signout_confirm_msg", "¿Desea cerrar la sesión?"},
          }) {}

// Returns a reference, so bind it to a const reference rather than to a plain auto variable, which
// would ask for a copy of the table.
const MessageLookup& messages() {
    // Construction happens on the first call only, and later calls skip straight to the return. If
    // building the table throws, for instance on failed allocation, the static counts as
    // uninitialized and the next call tries again.
    static const MessageLookup table;
    return table;
}

}  // namespace nimbrel::messages_es
