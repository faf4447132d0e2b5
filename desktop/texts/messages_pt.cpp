/*
 * Supplies the Portuguese interface text and the number phrases that go with it. The constructor
 * gives the base class one list in which a key leads either to a ready string or to a static
 * function taking a 64-bit count. The number is therefore supplied when a phrase is built, while
 * the fixed strings are complete from the start. A single table, created on first use by
 * messages(), serves later calls as well.
 */
#include "desktop/texts/messages_pt.h"

namespace nimbrel::messages_pt {

// Linked to alert_summary_count. The written form "dispositivo(s)" covers singular and plural at
// once, so the wording is chosen without looking at the count.
std::string MessageLookup::m0(std::int64_t count) {
    // The number closes the sentence, which is why the last piece is empty and the first one ends
    // in a space.
    return aroundNumber("Clips de alerta gravados em dispositivo(s) de ", count, "");
}

// Linked to countDown_stopAfter. The caller passes the seconds as a number and must not add the
// unit, because the phrase already ends with it.
std::string MessageLookup::m1(std::int64_t seconds) {
    // The "s" touches the digits on purpose of the text as written: 10 reads "Pare depois de 10s".
    return aroundNumber("Pare depois de ", seconds, "s");
}

std::string MessageLookup::m2(std::int64_t count) {
    // For home_device_num, 5 reads "5 dispositivos". An empty first piece means that nothing, not
    // even a space, comes before the number.
    return aroundNumber("", count, " dispositivos");
}

// Gives the plural for quadScreen_groups, while the fixed "1 grupo" under quadScreen_group covers
// a single group without calling a function.
std::string MessageLookup::m3(std::int64_t count) {
    // A count of 3 reads "3 Grupos".
    return aroundNumber("", count, " Grupos");
}

// Gender is settled in the text itself: common_deleted is the feminine "Excluída", which agrees
// with a noun such as "câmera" but not with a masculine one such as "vídeo", so check the noun
// before using the key somewhere new. countDown_msg quotes "Continuar" from common_continue, and
// signout_confirm_desc names Confirmar from common_confirm; these labels must stay equal. Literals
// split over two source lines join without a separator, so the space after "até 10 minutos\n de "
// has to stay, or "de" and "cada" would run together.
MessageLookup::MessageLookup()
    : MessageLookupByLibrary(
          "pt",
          {
              {"alert_all_active", "Todas as atividades"},
              {"alert_empty_tips", "Nenhum alerta"},
              {"alert_go_check", "Ver agora"},
              {"alert_humanoid", "Movimento humano"},
              {"alert_motion_event", "Alerta de movimento"},
              {"alert_sound_alert", "Alerta sonoro"},
              {"alert_summary_count", &m0},
              {"alert_tamper", "Alerta de remoção"},
              {"alert_visitor_call", "Chamada de visitante"},
              {"cloud_ai_type_human", "Pessoa"},
              {"cloud_ai_type_package", "Encomenda"},
              {"cloud_ai_type_pet", "Animal de estimação"},
              {"cloud_ai_type_vehicle", "Veículo"},
              {"common_cancel", "Cancelar"},
              {"common_confirm", "Confirmar"},
              {"common_continue", "Continuar"},
              {"common_deleted", "Excluída"},
              {"common_done", "Concluído"},
              {"common_error", "Erro"},
              {"common_ok", "OK"},
              {"common_refresh", "Atualizar"},
              {"common_tips", "Atenção"},
              {"common_today", "Hoje"},
              {"countDown_haveStopped", "Parado"},
              {"countDown_msg",
               "Pela Internet, é possível \n assistir ao vídeo ao vivo por até 10 minutos\n de "
               "cada vez.\n Clique em \"Continuar\" para continuar assistindo."},
              {"countDown_stopAfter", &m1},
              {"dialog_new_version_1", "Nova versão"},
              {"home_alert", "Alertas"},
              {"home_camera", "Câmera"},
              {"home_connecting", "Conectando..."},
              {"home_deleted_by_owner", "A câmera foi excluída pelo proprietário"},
              {"home_device_num", &m2},
              {"home_devices", "Dispositivos"},
              {"home_force_tips",
               "Uma nova versão foi detectada. Você pode atualizar agora para experimentá-la."},
              {"home_no_answer", "Sem resposta"},
              {"home_no_device_info", "Nenhum dispositivo pareado"},
              {"home_offline", "Offline"},
              {"home_online", "Online"},
              {"home_pop_about", "Sobre"},
              {"home_pop_account", "Conta"},
              {"home_pop_signout", "Sair"},
              {"home_quad", "Tela quádrupla"},
              {"home_setting", "Configurações"},
              {"localFile_movies", "Vídeos"},
              {"localFile_picture", "Fotos"},
              {"localFile_title", "Arquivos locais"},
              {"login_agreement_tap_string", "Termos de Uso"},
              {"login_email", "E-mail"},
              {"login_enter_username", "Digite o nome de usuário"},
              {"login_keyring_locked",
               "Não foi possível ler a senha lembrada: o chaveiro está bloqueado. Desbloqueie-o ou "
               "digite a senha."},
              {"login_password", "Senha"},
              {"login_phone_country", "País/região"},
              {"login_phone_number", "Número de telefone"},
              {"login_remember", "Lembrar de mim"},
              {"login_sign_in", "Entrar"},
              {"login_welcome_to_quorvane", "Bem-vindo ao Quorvane"},
              {"me_about_privacy_policy", "Política de Privacidade"},
              {"me_about_us_tips", "Copyright © 2026 Quorvane. Todos os direitos reservados."},
              {"me_enter_password", "Digite a senha"},
              {"me_select_all", "Selecionar tudo"},
              {"play_empty", "Selecione a câmera que deseja assistir ao vivo"},
              {"play_error_offline", "A câmera está offline"},
              {"play_establishing_channel", "estabelecendo canal seguro..."},
              {"play_image_folder_failed", "Não é possível criar a pasta de fotos"},
              {"play_msg_not_play", "Reproduza o vídeo primeiro."},
              {"play_network_interruption", "reconectar"},
              {"play_no_answer", "A câmera não responde. Tente novamente mais tarde."},
              {"play_preraring", "preparando a reprodução do vídeo..."},
              {"play_record_folder_failed", "Não é possível criar a pasta de gravações"},
              {"play_snapshot_failed", "Falha ao capturar a imagem"},
              {"play_title_delete", "Excluir"},
              {"play_title_download", "Baixar"},
              {"play_try_again", "Tentar novamente"},
              {"quadScreen_add_camera", "Adicionar câmera"},
              {"quadScreen_creatGroup", "Criar um grupo"},
              {"quadScreen_creatGroupName", "Digite o nome do grupo"},
              {"quadScreen_delete_group", "Tem certeza de que deseja excluir o grupo?"},
              {"quadScreen_exists", "Os nomes dos grupos não podem ser iguais"},
              {"quadScreen_group", "1 grupo"},
              {"quadScreen_groups", &m3},
              {"quadScreen_manageGroup", "Gerenciar grupo"},
              {"quadScreen_remove", "Tem certeza de que deseja remover a câmera do grupo atual?"},
              {"quadScreen_tip_cameras", "Selecione as câmeras"},
              {"quadScreen_tip_name", "Insira o nome do grupo"},
              {"set_off", "Desligado"},
              {"set_upgrading", "Atualizando"},
              {"setting_change", "Alterar"},
              {"setting_download_location", "Local de download:"},
              {"setting_photo", "Fotos locais"},
              {"setting_video", "Vídeos locais"},
              {"signout_confirm_desc", "Clique em Confirmar para sair da sua conta"},
              {"signout_confirm_msg", "Deseja mesmo sair?"},
          }) {}

// Gives access to the Portuguese table without the caller having to construct or store one.
// Repeated calls return a reference to the same object, so the result may be compared or kept by
// address while the program runs.
const MessageLookup& messages() {
    // The language guarantees that simultaneous first calls still construct this object once;
    // later calls skip the constructor.
    static const MessageLookup table;
    // No ownership passes to the caller, and the table must not be deleted through this reference.
    return table;
}

}  // namespace nimbrel::messages_pt
