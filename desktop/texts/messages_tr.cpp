/*
 * Supplies the Turkish texts as one table that maps a message key either to a fixed text or to a
 * function that puts one number into a text. The constructor hands the language code and the
 * entries to the base class, and the accessor at the end builds that table once and then returns
 * the same object. A lookup finds an entry by its key: a fixed text is returned as it stands, a
 * counted one is put together from the number passed in. A key that is absent here is answered
 * with the English default.
 */
#include "desktop/texts/messages_tr.h"

namespace nimbrel::messages_tr {

// The bracketed plural ending in "cihaz(lar)" lets one wording serve any count, so there is no
// branch for 1 or 0: m0(3) gives "3 cihaz(lar) uyarı klibi kaydetti".
std::string MessageLookup::m0(std::int64_t count) {
    return aroundNumber("", count, " cihaz(lar) uyarı klibi kaydetti");
}

// Turkish puts the number first where English has "Stop after 60s", so the text before it is
// empty: m1(60) gives "60s sonra dur". The unit "s" touches the digits because the second piece
// begins without a space.
std::string MessageLookup::m1(std::int64_t seconds) {
    return aroundNumber("", seconds, "s sonra dur");
}

// A Turkish noun stays singular after a number, so "1 cihaz" and "5 cihaz" need no separate forms.
// The space belongs to the literal; aroundNumber adds none of its own.
std::string MessageLookup::m2(std::int64_t count) {
    return aroundNumber("", count, " cihaz");
}

// Serves the key quadScreen_groups. The text for a single group is an entry of its own,
// quadScreen_group, which is fixed and takes no number.
std::string MessageLookup::m3(std::int64_t count) {
    return aroundNumber("", count, " Gruplar");
}

// Keys are matched exactly, letter case included, so a key respelled only here makes its text
// appear in English. Entries given as &m0 to &m3 need one number at lookup and the others none; a
// wrong number of arguments ends the process. Two texts quote buttons: countDown_msg repeats the
// wording of common_continue, "Devam et", and signout_confirm_desc that of common_confirm,
// "Onayla", so change them together. Adjacent literals are joined without a separator, which is
// why the first part of login_keyring_locked ends in a space.
MessageLookup::MessageLookup()
    : MessageLookupByLibrary(
          "tr",
          {
              {"alert_all_active", "Tüm etkinlikler"},
              {"alert_empty_tips", "Uyarı yok"},
              {"alert_go_check", "Kontrol et"},
              {"alert_humanoid", "İnsan hareketi"},
              {"alert_motion_event", "Hareket uyarısı"},
              {"alert_sound_alert", "Ses uyarısı"},
              {"alert_summary_count", &m0},
              {"alert_tamper", "Sökülme uyarısı"},
              {"alert_visitor_call", "Ziyaretçi çağrısı"},
              {"cloud_ai_type_human", "Kişi"},
              {"cloud_ai_type_package", "Paket"},
              {"cloud_ai_type_pet", "Evcil hayvan"},
              {"cloud_ai_type_vehicle", "Araç"},
              {"common_cancel", "İptal"},
              {"common_confirm", "Onayla"},
              {"common_continue", "Devam et"},
              {"common_deleted", "Silindi"},
              {"common_done", "Bitti"},
              {"common_error", "Hata"},
              {"common_ok", "Tamam"},
              {"common_refresh", "Yenile"},
              {"common_tips", "Bilgi"},
              {"common_today", "Bugün"},
              {"countDown_haveStopped", "Durduruldu"},
              {"countDown_msg",
               "İnternet üzerinden canlı videoyu her seferinde\n en fazla 10 dakika "
               "izleyebilirsiniz.\n İzlemeye devam etmek için \"Devam et\" düğmesine tıklayın."},
              {"countDown_stopAfter", &m1},
              {"dialog_new_version_1", "Yeni sürüm"},
              {"home_alert", "Uyarılar"},
              {"home_camera", "Kamera"},
              {"home_connecting", "Bağlanıyor..."},
              {"home_deleted_by_owner", "Kamera, sahibi tarafından silindi"},
              {"home_device_num", &m2},
              {"home_devices", "Cihazlar"},
              {"home_force_tips",
               "Yeni bir sürüm bulundu. Hemen yükselterek yeni sürümü deneyebilirsiniz."},
              {"home_no_answer", "Yanıt yok"},
              {"home_no_device_info", "Eşleştirilmiş cihaz yok"},
              {"home_offline", "Çevrimdışı"},
              {"home_online", "Çevrimiçi"},
              {"home_pop_about", "Hakkında"},
              {"home_pop_account", "Hesap"},
              {"home_pop_signout", "Oturumu kapat"},
              {"home_quad", "Dörtlü ekran"},
              {"home_setting", "Ayarlar"},
              {"localFile_movies", "Videolar"},
              {"localFile_picture", "Fotoğraflar"},
              {"localFile_title", "Yerel dosyalar"},
              {"login_agreement_tap_string", "Kullanım Koşulları"},
              {"login_email", "E-posta"},
              {"login_enter_username", "Kullanıcı adını girin"},
              {"login_keyring_locked",
               "Hatırlanan parola okunamadı: anahtarlık kilitli. Kilidini açın veya parolayı "
               "girin."},
              {"login_password", "Şifre"},
              {"login_phone_country", "Ülke/bölge"},
              {"login_phone_number", "Telefon numarası"},
              {"login_remember", "Beni hatırla"},
              {"login_sign_in", "Oturum aç"},
              {"login_welcome_to_quorvane", "Quorvane uygulamasına hoş geldiniz"},
              {"me_about_privacy_policy", "Gizlilik Politikası"},
              {"me_about_us_tips", "Telif hakkı © 2026 Quorvane. Tüm hakları saklıdır."},
              {"me_enter_password", "Şifreyi girin"},
              {"me_select_all", "Tümünü seç"},
              {"play_empty", "Canlı izlemek istediğiniz kamerayı seçin"},
              {"play_error_offline", "Kamera çevrimdışı"},
              {"play_establishing_channel", "güvenli kanal kuruluyor..."},
              {"play_image_folder_failed", "Fotoğraf klasörü oluşturulamıyor"},
              {"play_msg_not_play", "Lütfen önce videoyu oynatın."},
              {"play_network_interruption", "yeniden bağlan"},
              {"play_no_answer", "Kamera yanıt vermiyor. Daha sonra tekrar deneyin."},
              {"play_preraring", "video oynatılmaya hazırlanıyor..."},
              {"play_record_folder_failed", "Kayıt klasörü oluşturulamıyor"},
              {"play_snapshot_failed", "Anlık görüntü alınamadı"},
              {"play_title_delete", "Sil"},
              {"play_title_download", "İndir"},
              {"play_try_again", "Tekrar dene"},
              {"quadScreen_add_camera", "Kamera ekle"},
              {"quadScreen_creatGroup", "Grup oluştur"},
              {"quadScreen_creatGroupName", "Grup adını girin"},
              {"quadScreen_delete_group", "Grubu silmek istediğinizden emin misiniz?"},
              {"quadScreen_exists", "Grup adları aynı olamaz"},
              {"quadScreen_group", "1 Grup"},
              {"quadScreen_groups", &m3},
              {"quadScreen_manageGroup", "Grubu yönet"},
              {"quadScreen_remove",
               "Kamerayı geçerli gruptan kaldırmak istediğinizden emin misiniz?"},
              {"quadScreen_tip_cameras", "Lütfen kamera seçin"},
              {"quadScreen_tip_name", "Lütfen grup adını girin"},
              {"set_off", "Kapalı"},
              {"set_upgrading", "Yükseltiliyor"},
              {"setting_change", "Değiştir"},
              {"setting_download_location", "İndirme konumu:"},
              {"setting_photo", "Yerel fotoğraflar"},
              {"setting_video", "Yerel videolar"},
              {"signout_confirm_desc", "Hesabınızdan çıkış yapmak için Onayla'ya tıklayın"},
              {"signout_confirm_msg", "Oturum kapatılsın mı?"},
          }) {}

// Returns a reference to the one table, so its address can be kept and compared for as long as the
// process runs normally.
const MessageLookup& messages() {
    // A local static is built on the first call, and C++ makes other threads wait until that is
    // finished. It also avoids depending on the order in which globals of different source files
    // are initialised.
    static const MessageLookup table;
    return table;
}

}  // namespace nimbrel::messages_tr
