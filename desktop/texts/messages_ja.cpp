/*
 * Supplies the Japanese interface text as one table that pairs string keys with either finished
 * text or a function that builds text around a number. The constructor hands the locale code and
 * the whole list to the base class; counted messages go into the list as function addresses, so
 * the number is not needed while the table is built. messages() creates one shared table on its
 * first call and gives out the same object afterwards.
 */
#include "desktop/texts/messages_ja.h"

namespace nimbrel::messages_ja {

// Entered in the table under alert_summary_count. Japanese nouns do not change with number, so one
// wording serves a count of 1 as well as 3 and no branch is needed.
std::string MessageLookup::m0(std::int64_t count) {
    // The empty first piece lets the number open the sentence, and the counter 台 follows it
    // without a space: 3 reads 「3台のデバイスが警報録画を記録しました」.
    return aroundNumber("", count, "台のデバイスが警報録画を記録しました");
}

std::string MessageLookup::m1(std::int64_t seconds) {
    // The unit 秒 is part of the fixed text, so the argument has to be in seconds already: 10 reads
    // 「10秒後に停止」. Nothing here converts or rounds it.
    return aroundNumber("", seconds, "秒後に停止");
}

std::string MessageLookup::m2(std::int64_t count) {
    // Serves home_device_num. Zero takes the same path as other counts and reads 「0台デバイス」.
    return aroundNumber("", count, "台デバイス");
}

std::string MessageLookup::m3(std::int64_t count) {
    // The leading space belongs to the text. It makes 2 read 「2 グループ」, in the same shape as the
    // fixed 「1 グループ」 under quadScreen_group.
    return aroundNumber("", count, " グループ");
}

// Plain strings and function addresses share one list, and &m0 works without a class name because
// these functions are static. Adjacent literals join with nothing between them, so
// login_keyring_locked can be split in the middle of ロック and still read as one word. Some texts
// quote others: countDown_msg names 「続ける」, the text of common_continue, and signout_confirm_desc
// names 「確認」, the text of common_confirm, so each pair has to change together. The ten-minute
// limit is also written into countDown_msg and does not follow any number in the program.
MessageLookup::MessageLookup()
    : MessageLookupByLibrary(
          "ja", {
                    {"alert_all_active", "すべてのアクティビティ"},
                    {"alert_empty_tips", "アラートはありません"},
                    {"alert_go_check", "確認する"},
                    {"alert_humanoid", "人の動き"},
                    {"alert_motion_event", "動体検知アラート"},
                    {"alert_sound_alert", "音声アラート"},
                    {"alert_summary_count", &m0},
                    {"alert_tamper", "取り外し検知アラート"},
                    {"alert_visitor_call", "来客呼び出し"},
                    {"cloud_ai_type_human", "人物"},
                    {"cloud_ai_type_package", "荷物"},
                    {"cloud_ai_type_pet", "ペット"},
                    {"cloud_ai_type_vehicle", "車両"},
                    {"common_cancel", "キャンセル"},
                    {"common_confirm", "確認"},
                    {"common_continue", "続ける"},
                    {"common_deleted", "削除済み"},
                    {"common_done", "完了"},
                    {"common_error", "エラー"},
                    {"common_ok", "OK"},
                    {"common_refresh", "更新"},
                    {"common_tips", "お知らせ"},
                    {"common_today", "今日"},
                    {"countDown_haveStopped", "停止しました"},
                    {"countDown_msg",
                     "インターネット経由のライブ映像は、1回につき最大10分間視聴できます。\n "
                     "視聴を続けるには「続ける」をクリックしてください。"},
                    {"countDown_stopAfter", &m1},
                    {"dialog_new_version_1", "新しいバージョン"},
                    {"home_alert", "アラート"},
                    {"home_camera", "カメラ"},
                    {"home_connecting", "接続中..."},
                    {"home_deleted_by_owner", "カメラは所有者によって削除されました"},
                    {"home_device_num", &m2},
                    {"home_devices", "デバイス"},
                    {"home_force_tips",
                     "新しいバージョンが見つかりました。今すぐアップグレードしてお試しください。"},
                    {"home_no_answer", "応答なし"},
                    {"home_no_device_info", "ペアリング済みのデバイスはありません"},
                    {"home_offline", "オフライン"},
                    {"home_online", "オンライン"},
                    {"home_pop_about", "このアプリについて"},
                    {"home_pop_account", "アカウント"},
                    {"home_pop_signout", "サインアウト"},
                    {"home_quad", "4分割画面"},
                    {"home_setting", "設定"},
                    {"localFile_movies", "動画"},
                    {"localFile_picture", "写真"},
                    {"localFile_title", "ローカルファイル"},
                    {"login_agreement_tap_string", "利用規約"},
                    {"login_email", "メールアドレス"},
                    {"login_enter_username", "ユーザー名を入力"},
                    {"login_keyring_locked",
                     "保存したパスワードを読み取れませんでした。キーリングがロックされています。ロ"
                     "ックを解除するか、パスワードを入力してください。"},
                    {"login_password", "パスワード"},
                    {"login_phone_country", "国/地域"},
                    {"login_phone_number", "電話番号"},
                    {"login_remember", "ログイン情報を保存"},
                    {"login_sign_in", "サインイン"},
                    {"login_welcome_to_quorvane", "Quorvaneへようこそ"},
                    {"me_about_privacy_policy", "プライバシーポリシー"},
                    {"me_about_us_tips", "© 2026 Quorvane 無断転載を禁じます。"},
                    {"me_enter_password", "パスワードを入力"},
                    {"me_select_all", "すべて選択"},
                    {"play_empty", "ライブで視聴するカメラを選択してください"},
                    {"play_error_offline", "カメラはオフラインです"},
                    {"play_establishing_channel", "安全なチャネルを確立しています..."},
                    {"play_image_folder_failed", "写真フォルダーを作成できません"},
                    {"play_msg_not_play", "先に動画を再生してください。"},
                    {"play_network_interruption", "再接続"},
                    {"play_no_answer", "カメラが応答しません。後でもう一度お試しください。"},
                    {"play_preraring", "動画の再生を準備しています..."},
                    {"play_record_folder_failed", "録画フォルダーを作成できません"},
                    {"play_snapshot_failed", "スナップショットに失敗しました"},
                    {"play_title_delete", "削除"},
                    {"play_title_download", "ダウンロード"},
                    {"play_try_again", "再試行"},
                    {"quadScreen_add_camera", "カメラを追加"},
                    {"quadScreen_creatGroup", "グループを作成"},
                    {"quadScreen_creatGroupName", "グループ名を入力"},
                    {"quadScreen_delete_group", "このグループを削除しますか？"},
                    {"quadScreen_exists", "同じグループ名は使用できません"},
                    {"quadScreen_group", "1 グループ"},
                    {"quadScreen_groups", &m3},
                    {"quadScreen_manageGroup", "グループを管理"},
                    {"quadScreen_remove", "このカメラを現在のグループから外しますか？"},
                    {"quadScreen_tip_cameras", "カメラを選択してください"},
                    {"quadScreen_tip_name", "グループ名を入力してください"},
                    {"set_off", "オフ"},
                    {"set_upgrading", "アップグレード中"},
                    {"setting_change", "変更"},
                    {"setting_download_location", "ダウンロード先："},
                    {"setting_photo", "ローカル写真"},
                    {"setting_video", "ローカル動画"},
                    {"signout_confirm_desc",
                     "「確認」をクリックすると、アカウントからサインアウトします"},
                    {"signout_confirm_msg", "サインアウトしますか？"},
                }) {}

const MessageLookup& messages() {
    // A function-local static is built when control first gets here, and C++ makes other threads
    // wait until that is finished. If construction throws, the next call tries again.
    static const MessageLookup table;
    // The reference stays valid until static objects are destroyed at program exit; the caller
    // does not own it.
    return table;
}

}  // namespace nimbrel::messages_ja
