/*
 * Supplies the Chinese texts, written in simplified characters, for any locale whose language part
 * is "zh". Such a name, for example zh_Hant_TW, has no table of its own and falls back to this
 * one, so script and region do not alter the wording. The constructor registers fixed texts and
 * number-taking functions side by side under their keys, and the accessor below returns the single
 * shared instance.
 */
#include "desktop/texts/messages_zh.h"

namespace nimbrel::messages_zh {

// The measure word 个 follows the digits directly, so the second piece starts without a space:
// m0(3) gives "3个设备产生了告警短片".
std::string MessageLookup::m0(std::int64_t count) {
    return aroundNumber("", count, "个设备产生了告警短片");
}

// The unit is the word 秒, not the letter "s", and the number comes first: m1(60) gives "60秒后停止".
std::string MessageLookup::m1(std::int64_t seconds) {
    return aroundNumber("", seconds, "秒后停止");
}

// Chinese nouns have no plural form, so the same pieces serve one device and many: "1个设备", "2个设备".
std::string MessageLookup::m2(std::int64_t count) {
    return aroundNumber("", count, "个设备");
}

// For a count of 1 this builds "1个分组", the same text as the fixed entry quadScreen_group. A change
// to the word for a group therefore has to be made in both places.
std::string MessageLookup::m3(std::int64_t count) {
    return aroundNumber("", count, "个分组");
}

// The texts use full-width punctuation, such as the colon that ends setting_download_location, and
// no spaces between sentences, so login_keyring_locked can be split over two literals without a
// space at the join. Button names are quoted inside sentences: “继续” in countDown_msg repeats
// common_continue and “确认” in signout_confirm_desc repeats common_confirm, so a rewording must
// cover both. The line break in countDown_msg is part of the text and has no space after it,
// unlike the English one. A key left out of this list shows its English text in the middle of a
// Chinese screen.
MessageLookup::MessageLookup()
    : MessageLookupByLibrary(
          "zh", {
                    {"alert_all_active", "全部活动"},
                    {"alert_empty_tips", "暂无告警"},
                    {"alert_go_check", "去查看"},
                    {"alert_humanoid", "人形移动"},
                    {"alert_motion_event", "移动侦测告警"},
                    {"alert_sound_alert", "声音告警"},
                    {"alert_summary_count", &m0},
                    {"alert_tamper", "防拆告警"},
                    {"alert_visitor_call", "访客呼叫"},
                    {"cloud_ai_type_human", "人形"},
                    {"cloud_ai_type_package", "包裹"},
                    {"cloud_ai_type_pet", "宠物"},
                    {"cloud_ai_type_vehicle", "车辆"},
                    {"common_cancel", "取消"},
                    {"common_confirm", "确认"},
                    {"common_continue", "继续"},
                    {"common_deleted", "已删除"},
                    {"common_done", "完成"},
                    {"common_error", "错误"},
                    {"common_ok", "确定"},
                    {"common_refresh", "刷新"},
                    {"common_tips", "提示"},
                    {"common_today", "今天"},
                    {"countDown_haveStopped", "已停止"},
                    {"countDown_msg",
                     "通过互联网每次最多可观看 10 分钟实时视频。\n点击“继续”可继续观看。"},
                    {"countDown_stopAfter", &m1},
                    {"dialog_new_version_1", "新版本"},
                    {"home_alert", "告警"},
                    {"home_camera", "摄像机"},
                    {"home_connecting", "连接中..."},
                    {"home_deleted_by_owner", "摄像机已被所有者删除"},
                    {"home_device_num", &m2},
                    {"home_devices", "设备"},
                    {"home_force_tips", "检测到新版本，您可以立即升级体验。"},
                    {"home_no_answer", "无响应"},
                    {"home_no_device_info", "暂无已配对的设备"},
                    {"home_offline", "离线"},
                    {"home_online", "在线"},
                    {"home_pop_about", "关于"},
                    {"home_pop_account", "账号"},
                    {"home_pop_signout", "退出登录"},
                    {"home_quad", "四分屏"},
                    {"home_setting", "设置"},
                    {"localFile_movies", "视频"},
                    {"localFile_picture", "照片"},
                    {"localFile_title", "本地文件"},
                    {"login_agreement_tap_string", "使用条款"},
                    {"login_email", "邮箱"},
                    {"login_enter_username", "请输入用户名"},
                    {"login_keyring_locked",
                     "无法读取记住的密码：密钥环已锁定。"
                     "请解锁或输入密码。"},
                    {"login_password", "密码"},
                    {"login_phone_country", "国家/地区"},
                    {"login_phone_number", "手机号码"},
                    {"login_remember", "记住我"},
                    {"login_sign_in", "登录"},
                    {"login_welcome_to_quorvane", "欢迎使用 Quorvane"},
                    {"me_about_privacy_policy", "隐私政策"},
                    {"me_about_us_tips", "Copyright © 2026 Quorvane. 保留所有权利。"},
                    {"me_enter_password", "请输入密码"},
                    {"me_select_all", "全选"},
                    {"play_empty", "请选择要观看实时视频的摄像机"},
                    {"play_error_offline", "摄像机已离线"},
                    {"play_establishing_channel", "正在建立安全通道..."},
                    {"play_image_folder_failed", "无法创建图片文件夹"},
                    {"play_msg_not_play", "请先播放视频。"},
                    {"play_network_interruption", "重新连接"},
                    {"play_no_answer", "摄像机无响应，请稍后重试。"},
                    {"play_preraring", "正在准备播放视频..."},
                    {"play_record_folder_failed", "无法创建录像文件夹"},
                    {"play_snapshot_failed", "截图失败"},
                    {"play_title_delete", "删除"},
                    {"play_title_download", "下载"},
                    {"play_try_again", "重试"},
                    {"quadScreen_add_camera", "添加摄像机"},
                    {"quadScreen_creatGroup", "创建分组"},
                    {"quadScreen_creatGroupName", "输入分组名称"},
                    {"quadScreen_delete_group", "确定要删除该分组吗？"},
                    {"quadScreen_exists", "分组名称不能重复"},
                    {"quadScreen_group", "1个分组"},
                    {"quadScreen_groups", &m3},
                    {"quadScreen_manageGroup", "管理分组"},
                    {"quadScreen_remove", "确定要将该摄像机移出当前分组吗？"},
                    {"quadScreen_tip_cameras", "请选择摄像机"},
                    {"quadScreen_tip_name", "请输入分组名称"},
                    {"set_off", "关闭"},
                    {"set_upgrading", "升级中"},
                    {"setting_change", "更改"},
                    {"setting_download_location", "下载位置："},
                    {"setting_photo", "本地照片"},
                    {"setting_video", "本地视频"},
                    {"signout_confirm_desc", "点击“确认”即可退出当前账号"},
                    {"signout_confirm_msg", "确认退出登录？"},
                }) {}

// Repeated calls return the same object, so a pointer taken from one call equals a pointer taken
// from the next.
const MessageLookup& messages() {
    // Because the object is static and const, the returned reference stays valid after the call
    // and readers cannot alter the entries.
    static const MessageLookup table;
    return table;
}

}  // namespace nimbrel::messages_zh
