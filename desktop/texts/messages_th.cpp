/*
 * Supplies the Thai interface text through one keyed table. Entries that never vary hold their
 * full wording, and entries that depend on a number hold a static function that returns the
 * wording for the value passed in. The constructor forwards both kinds to the base class under the
 * locale code, and messages() keeps the resulting object for the rest of the program, so its users
 * share it instead of building their own.
 */
#include "desktop/texts/messages_th.h"

namespace nimbrel::messages_th {

// Serves alert_summary_count. Thai nouns have no plural form, so the count affects the digits
// alone.
std::string MessageLookup::m0(std::int64_t count) {
    // Thai puts the number between the noun and its classifier, so the phrase is cut there:
    // "อุปกรณ์ " comes before the digits and the classifier เครื่อง opens the last piece. A count
    // of 3 begins "อุปกรณ์ 3 เครื่อง".
    return aroundNumber("อุปกรณ์ ", count, " เครื่องบันทึกคลิปแจ้งเตือนไว้");
}

std::string MessageLookup::m1(std::int64_t seconds) {
    // The unit is written out after the number, so the argument must be in seconds; 10 reads
    // "หยุดในอีก 10 วินาที".
    return aroundNumber("หยุดในอีก ", seconds, " วินาที");
}

std::string MessageLookup::m2(std::int64_t count) {
    // For home_device_num the number comes first, and the space in the last piece separates it
    // from the noun: 4 reads "4 อุปกรณ์".
    return aroundNumber("", count, " อุปกรณ์");
}

std::string MessageLookup::m3(std::int64_t count) {
    // Under quadScreen_groups, 2 reads "2 กลุ่ม". A count of 1 would give the same wording as the
    // fixed quadScreen_group, since the noun does not change.
    return aroundNumber("", count, " กลุ่ม");
}

// Thai is written without spaces between words, so the spaces and "\n" marks inside countDown_msg
// separate phrases and set its four lines; they should not be removed as stray blanks. That
// message quotes the text of common_continue, and signout_confirm_desc contains the text of
// common_confirm, so a changed label must be changed in the sentence as well. When adding a
// message, use the key spelling of the other language tables exactly, and give a counted message a
// function address instead of a string with a fixed number.
MessageLookup::MessageLookup()
    : MessageLookupByLibrary(
          "th",
          {
              {"alert_all_active", "กิจกรรมทั้งหมด"},
              {"alert_empty_tips", "ไม่มีการแจ้งเตือน"},
              {"alert_go_check", "ไปตรวจสอบ"},
              {"alert_humanoid", "การเคลื่อนไหวของคน"},
              {"alert_motion_event", "แจ้งเตือนการเคลื่อนไหว"},
              {"alert_sound_alert", "แจ้งเตือนเสียง"},
              {"alert_summary_count", &m0},
              {"alert_tamper", "แจ้งเตือนการถอดอุปกรณ์"},
              {"alert_visitor_call", "สายเรียกจากผู้มาเยือน"},
              {"cloud_ai_type_human", "บุคคล"},
              {"cloud_ai_type_package", "พัสดุ"},
              {"cloud_ai_type_pet", "สัตว์เลี้ยง"},
              {"cloud_ai_type_vehicle", "ยานพาหนะ"},
              {"common_cancel", "ยกเลิก"},
              {"common_confirm", "ยืนยัน"},
              {"common_continue", "ดำเนินการต่อ"},
              {"common_deleted", "ลบแล้ว"},
              {"common_done", "เสร็จสิ้น"},
              {"common_error", "ข้อผิดพลาด"},
              {"common_ok", "ตกลง"},
              {"common_refresh", "รีเฟรช"},
              {"common_tips", "คำแนะนำ"},
              {"common_today", "วันนี้"},
              {"countDown_haveStopped", "หยุดแล้ว"},
              {"countDown_msg",
               "ผ่านอินเทอร์เน็ต คุณสามารถ\n ดูวิดีโอสดได้สูงสุด 10 นาที\n ต่อครั้ง\n คลิก \"ดำเนินการต่อ\" เพื่อดูต่อ"},
              {"countDown_stopAfter", &m1},
              {"dialog_new_version_1", "เวอร์ชันใหม่"},
              {"home_alert", "การแจ้งเตือน"},
              {"home_camera", "กล้อง"},
              {"home_connecting", "กำลังเชื่อมต่อ..."},
              {"home_deleted_by_owner", "เจ้าของได้ลบกล้องนี้แล้ว"},
              {"home_device_num", &m2},
              {"home_devices", "อุปกรณ์"},
              {"home_force_tips", "พบเวอร์ชันใหม่ คุณสามารถอัปเกรดเพื่อลองใช้งานได้ทันที"},
              {"home_no_answer", "ไม่ตอบสนอง"},
              {"home_no_device_info", "ไม่มีอุปกรณ์ที่จับคู่ไว้"},
              {"home_offline", "ออฟไลน์"},
              {"home_online", "ออนไลน์"},
              {"home_pop_about", "เกี่ยวกับ"},
              {"home_pop_account", "บัญชี"},
              {"home_pop_signout", "ออกจากระบบ"},
              {"home_quad", "หน้าจอสี่ช่อง"},
              {"home_setting", "การตั้งค่า"},
              {"localFile_movies", "วิดีโอ"},
              {"localFile_picture", "รูปภาพ"},
              {"localFile_title", "ไฟล์ในเครื่อง"},
              {"login_agreement_tap_string", "ข้อกำหนดการใช้งาน"},
              {"login_email", "อีเมล"},
              {"login_enter_username", "ป้อนชื่อผู้ใช้"},
              {"login_keyring_locked",
               "ไม่สามารถอ่านรหัสผ่านที่จดจำไว้ได้ เนื่องจากพวงกุญแจถูกล็อก ปลดล็อกหรือป้อนรหัสผ่าน"},
              {"login_password", "รหัสผ่าน"},
              {"login_phone_country", "ประเทศ/ภูมิภาค"},
              {"login_phone_number", "หมายเลขโทรศัพท์"},
              {"login_remember", "จดจำฉันไว้"},
              {"login_sign_in", "ลงชื่อเข้าใช้"},
              {"login_welcome_to_quorvane", "ยินดีต้อนรับสู่ Quorvane"},
              {"me_about_privacy_policy", "นโยบายความเป็นส่วนตัว"},
              {"me_about_us_tips", "© 2026 Quorvane สงวนลิขสิทธิ์"},
              {"me_enter_password", "ป้อนรหัสผ่าน"},
              {"me_select_all", "เลือกทั้งหมด"},
              {"play_empty", "เลือกกล้องที่คุณต้องการดูสด"},
              {"play_error_offline", "กล้องออฟไลน์อยู่"},
              {"play_establishing_channel", "กำลังสร้างช่องทางที่ปลอดภัย..."},
              {"play_image_folder_failed", "ไม่สามารถสร้างโฟลเดอร์รูปภาพได้"},
              {"play_msg_not_play", "โปรดเล่นวิดีโอก่อน"},
              {"play_network_interruption", "เชื่อมต่อใหม่"},
              {"play_no_answer", "กล้องไม่ตอบสนอง โปรดลองอีกครั้งภายหลัง"},
              {"play_preraring", "กำลังเตรียมเล่นวิดีโอ..."},
              {"play_record_folder_failed", "ไม่สามารถสร้างโฟลเดอร์บันทึกวิดีโอได้"},
              {"play_snapshot_failed", "ถ่ายภาพไม่สำเร็จ"},
              {"play_title_delete", "ลบ"},
              {"play_title_download", "ดาวน์โหลด"},
              {"play_try_again", "ลองอีกครั้ง"},
              {"quadScreen_add_camera", "เพิ่มกล้อง"},
              {"quadScreen_creatGroup", "สร้างกลุ่ม"},
              {"quadScreen_creatGroupName", "ป้อนชื่อกลุ่ม"},
              {"quadScreen_delete_group", "คุณแน่ใจหรือไม่ว่าต้องการลบกลุ่มนี้"},
              {"quadScreen_exists", "ชื่อกลุ่มต้องไม่ซ้ำกัน"},
              {"quadScreen_group", "1 กลุ่ม"},
              {"quadScreen_groups", &m3},
              {"quadScreen_manageGroup", "จัดการกลุ่ม"},
              {"quadScreen_remove", "คุณแน่ใจหรือไม่ว่าต้องการนำกล้องออกจากกลุ่มปัจจุบัน"},
              {"quadScreen_tip_cameras", "โปรดเลือกกล้อง"},
              {"quadScreen_tip_name", "โปรดป้อนชื่อกลุ่ม"},
              {"set_off", "ปิด"},
              {"set_upgrading", "กำลังอัปเกรด"},
              {"setting_change", "เปลี่ยน"},
              {"setting_download_location", "ตำแหน่งดาวน์โหลด:"},
              {"setting_photo", "รูปภาพในเครื่อง"},
              {"setting_video", "วิดีโอในเครื่อง"},
              {"signout_confirm_desc", "คลิกยืนยันเพื่อออกจากระบบบัญชีของคุณ"},
              {"signout_confirm_msg", "ต้องการออกจากระบบหรือไม่"},
          }) {}

// Returns a read-only reference to the one Thai table, which removes the need to pass a table
// around or to set it up beforehand.
const MessageLookup& messages() {
    // Initialised once, on first use, with concurrent callers held back until the constructor has
    // finished; the const object is not reassigned after that.
    static const MessageLookup table;
    // The object belongs to this function, so the caller may keep the reference while the program
    // runs but never frees it.
    return table;
}

}  // namespace nimbrel::messages_th
