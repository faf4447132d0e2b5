/*
 * Supplies the Russian interface text, with number phrases worded so that no grammatical form has
 * to be chosen at run time. Fixed strings and the static functions for counted phrases go side by
 * side into one keyed list, which the constructor passes to the base class with the locale code. A
 * phrase function receives its number when it is called and returns a new string, leaving the
 * table unchanged. messages() owns the single shared table and creates it when first called.
 */
#include "desktop/texts/messages_ru.h"

namespace nimbrel::messages_ru {

// Russian counted nouns take one of three forms by the number; a label before the number
// reads right for every count, so the device and group counts follow a label.

std::string MessageLookup::m0(std::int64_t count) {
    // The noun stands before the colon in the genitive plural, so it fits 1, 3 and 5 alike: a
    // count of 3 reads "Устройств с записями тревог: 3". The space after the colon is part of the
    // first piece.
    return aroundNumber("Устройств с записями тревог: ", count, "");
}

// This phrase, used for countDown_stopAfter, keeps the number in the middle and avoids the three
// noun forms in another way: the abbreviation "с" is the same after 1, 2 or 5, where the full word
// would have to change.
std::string MessageLookup::m1(std::int64_t seconds) {
    // Both inner spaces are needed, one before the digits and one before the unit: 10 reads
    // "Остановка через 10 с".
    return aroundNumber("Остановка через ", seconds, " с");
}

std::string MessageLookup::m2(std::int64_t count) {
    // Written after the number, the noun would need "1 устройство", "2 устройства" and "5
    // устройств". As a label it stays put, and 2 reads "Устройств: 2" for home_device_num.
    return aroundNumber("Устройств: ", count, "");
}

// Used for quadScreen_groups. The fixed quadScreen_group can say "1 группа" with the noun after
// the digit, because its number never varies and the singular is always right there.
std::string MessageLookup::m3(std::int64_t count) {
    // The empty last piece leaves the number at the end, so 5 reads "Групп: 5".
    return aroundNumber("Групп: ", count, "");
}

// The quoted labels use guillemets, which need no escaping: «Продолжить» in countDown_msg repeats
// common_continue, and «Подтвердить» in signout_confirm_desc repeats common_confirm, so a new
// label has to be changed in both places. common_deleted is the feminine "Удалена", fitting
// "камера" or "запись" but not a masculine or neuter noun. In countDown_msg the first literal ends
// with "10 " and the next begins with "минут"; that closing space keeps the number and the word
// apart once the compiler joins them.
MessageLookup::MessageLookup()
    : MessageLookupByLibrary(
          "ru", {
                    {"alert_all_active", "Все события"},
                    {"alert_empty_tips", "Нет тревог"},
                    {"alert_go_check", "Перейти"},
                    {"alert_humanoid", "Движение человека"},
                    {"alert_motion_event", "Тревога по движению"},
                    {"alert_sound_alert", "Тревога по звуку"},
                    {"alert_summary_count", &m0},
                    {"alert_tamper", "Тревога при демонтаже"},
                    {"alert_visitor_call", "Вызов от посетителя"},
                    {"cloud_ai_type_human", "Человек"},
                    {"cloud_ai_type_package", "Посылка"},
                    {"cloud_ai_type_pet", "Домашнее животное"},
                    {"cloud_ai_type_vehicle", "Транспортное средство"},
                    {"common_cancel", "Отмена"},
                    {"common_confirm", "Подтвердить"},
                    {"common_continue", "Продолжить"},
                    {"common_deleted", "Удалена"},
                    {"common_done", "Готово"},
                    {"common_error", "Ошибка"},
                    {"common_ok", "ОК"},
                    {"common_refresh", "Обновить"},
                    {"common_tips", "Уведомление"},
                    {"common_today", "Сегодня"},
                    {"countDown_haveStopped", "Остановлено"},
                    {"countDown_msg",
                     "Через Интернет можно \n смотреть видео в реальном времени\n не более 10 "
                     "минут подряд.\n Нажмите «Продолжить», чтобы смотреть дальше."},
                    {"countDown_stopAfter", &m1},
                    {"dialog_new_version_1", "Новая версия"},
                    {"home_alert", "Тревоги"},
                    {"home_camera", "Камера"},
                    {"home_connecting", "Подключение..."},
                    {"home_deleted_by_owner", "Камера удалена владельцем"},
                    {"home_device_num", &m2},
                    {"home_devices", "Устройства"},
                    {"home_force_tips",
                     "Доступна новая версия. Вы можете обновиться прямо сейчас и опробовать её."},
                    {"home_no_answer", "Нет ответа"},
                    {"home_no_device_info", "Нет привязанных устройств"},
                    {"home_offline", "Не в сети"},
                    {"home_online", "В сети"},
                    {"home_pop_about", "О программе"},
                    {"home_pop_account", "Аккаунт"},
                    {"home_pop_signout", "Выйти"},
                    {"home_quad", "Четыре окна"},
                    {"home_setting", "Настройки"},
                    {"localFile_movies", "Видео"},
                    {"localFile_picture", "Фото"},
                    {"localFile_title", "Локальные файлы"},
                    {"login_agreement_tap_string", "Условия использования"},
                    {"login_email", "Эл. почта"},
                    {"login_enter_username", "Введите имя пользователя"},
                    {"login_keyring_locked",
                     "Не удалось прочитать сохранённый пароль: связка ключей заблокирована. "
                     "Разблокируйте её или введите пароль."},
                    {"login_password", "Пароль"},
                    {"login_phone_country", "Страна/регион"},
                    {"login_phone_number", "Номер телефона"},
                    {"login_remember", "Запомнить меня"},
                    {"login_sign_in", "Войти"},
                    {"login_welcome_to_quorvane", "Добро пожаловать в Quorvane"},
                    {"me_about_privacy_policy", "Политика конфиденциальности"},
                    {"me_about_us_tips", "© 2026 Quorvane. Все права защищены."},
                    {"me_enter_password", "Введите пароль"},
                    {"me_select_all", "Выбрать все"},
                    {"play_empty", "Выберите камеру для просмотра в реальном времени"},
                    {"play_error_offline", "Камера не в сети"},
                    {"play_establishing_channel", "установка защищённого канала..."},
                    {"play_image_folder_failed", "Не удаётся создать папку для фото"},
                    {"play_msg_not_play", "Сначала запустите воспроизведение видео."},
                    {"play_network_interruption", "переподключить"},
                    {"play_no_answer", "Камера не отвечает. Повторите попытку позже."},
                    {"play_preraring", "подготовка к воспроизведению видео..."},
                    {"play_record_folder_failed", "Не удаётся создать папку для записей"},
                    {"play_snapshot_failed", "Не удалось сделать снимок"},
                    {"play_title_delete", "Удалить"},
                    {"play_title_download", "Скачать"},
                    {"play_try_again", "Повторить"},
                    {"quadScreen_add_camera", "Добавить камеру"},
                    {"quadScreen_creatGroup", "Создать группу"},
                    {"quadScreen_creatGroupName", "Введите название группы"},
                    {"quadScreen_delete_group", "Удалить эту группу?"},
                    {"quadScreen_exists", "Названия групп не должны совпадать"},
                    {"quadScreen_group", "1 группа"},
                    {"quadScreen_groups", &m3},
                    {"quadScreen_manageGroup", "Управление группой"},
                    {"quadScreen_remove", "Убрать камеру из текущей группы?"},
                    {"quadScreen_tip_cameras", "Выберите камеры"},
                    {"quadScreen_tip_name", "Укажите название группы"},
                    {"set_off", "Выкл."},
                    {"set_upgrading", "Обновление"},
                    {"setting_change", "Изменить"},
                    {"setting_download_location", "Папка для загрузок:"},
                    {"setting_photo", "Локальные фото"},
                    {"setting_video", "Локальные видео"},
                    {"signout_confirm_desc", "Нажмите «Подтвердить», чтобы выйти из аккаунта"},
                    {"signout_confirm_msg", "Выйти из аккаунта?"},
                }) {}

// Returns the Russian table for reading only. The first call pays for building the whole list, and
// later calls just return the reference.
const MessageLookup& messages() {
    // Being static, the object outlives the call, which is what makes returning a reference to it
    // valid; an ordinary local would be gone by then.
    static const MessageLookup table;
    // Code that runs during program exit should not count on this reference, since the table is
    // destroyed along with other static objects.
    return table;
}

}  // namespace nimbrel::messages_ru
