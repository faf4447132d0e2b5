/*
 * Supplies the Vietnamese texts: fixed ones are stored directly, and four that contain a number
 * are stored as pointers to the small functions at the top. Constructing the table passes both
 * kinds, under the code "vi", to the base class, which answers lookups by key. The accessor at the
 * bottom owns the only instance made here and creates it when first asked. Nothing in the table
 * changes afterwards, so switching language means choosing another table, not editing this one.
 */
#include "desktop/texts/messages_vi.h"

namespace nimbrel::messages_vi {

// The number opens the sentence, so the first piece is empty, and the space that begins the second
// piece keeps the digits apart from the bracket.
std::string MessageLookup::m0(std::int64_t count) {
    return aroundNumber("", count, " (các) clip cảnh báo được ghi lại của thiết bị");
}

// Here the number stands inside the sentence, so both pieces carry text: m1(60) gives "Dừng sau
// 60s". The space after "sau" must stay, while the unit follows the digits directly.
std::string MessageLookup::m1(std::int64_t seconds) {
    return aroundNumber("Dừng sau ", seconds, "s");
}

// Vietnamese nouns do not change with number, so one wording covers every count: "1 thiết bị", "2
// thiết bị". Zero gets no special text either and reads "0 thiết bị".
std::string MessageLookup::m2(std::int64_t count) {
    return aroundNumber("", count, " thiết bị");
}

// Used through the key quadScreen_groups; quadScreen_group is a separate fixed text, and looking
// that one up does not pass through here.
std::string MessageLookup::m3(std::int64_t count) {
    return aroundNumber("", count, " Nhóm");
}

// The &m0 to &m3 entries are plain function pointers, which works because those members are static
// and need no table object. Their position in the list does not matter to them, but the key does:
// attaching a function to another key would put the number into the wrong sentence without any
// compile error, as all four have the same signature. The accents sit in ordinary string literals,
// so the file's encoding decides the bytes shown. countDown_msg names the wording of
// common_continue, "Tiếp tục", and signout_confirm_desc that of common_confirm, "Xác nhận"; each
// pair has to stay equal.
MessageLookup::MessageLookup()
    : MessageLookupByLibrary(
          "vi",
          {
              {"alert_all_active", "Tất cả hoạt động"},
              {"alert_empty_tips", "Không có cảnh báo"},
              {"alert_go_check", "Xem ngay"},
              {"alert_humanoid", "Chuyển động của người"},
              {"alert_motion_event", "Cảnh báo chuyển động"},
              {"alert_sound_alert", "Cảnh báo âm thanh"},
              {"alert_summary_count", &m0},
              {"alert_tamper", "Cảnh báo tháo gỡ"},
              {"alert_visitor_call", "Cuộc gọi của khách"},
              {"cloud_ai_type_human", "Người"},
              {"cloud_ai_type_package", "Bưu kiện"},
              {"cloud_ai_type_pet", "Thú cưng"},
              {"cloud_ai_type_vehicle", "Phương tiện"},
              {"common_cancel", "Hủy"},
              {"common_confirm", "Xác nhận"},
              {"common_continue", "Tiếp tục"},
              {"common_deleted", "Đã xóa"},
              {"common_done", "Xong"},
              {"common_error", "Lỗi"},
              {"common_ok", "OK"},
              {"common_refresh", "Làm mới"},
              {"common_tips", "Thông báo"},
              {"common_today", "Hôm nay"},
              {"countDown_haveStopped", "Đã dừng"},
              {"countDown_msg",
               "Qua Internet, bạn có thể \n xem video trực tiếp tối đa 10 phút\n mỗi lần.\n Nhấp "
               "vào \"Tiếp tục\" để tiếp tục xem."},
              {"countDown_stopAfter", &m1},
              {"dialog_new_version_1", "Phiên bản mới"},
              {"home_alert", "Cảnh báo"},
              {"home_camera", "Camera"},
              {"home_connecting", "Đang kết nối..."},
              {"home_deleted_by_owner", "Camera đã bị chủ sở hữu xóa"},
              {"home_device_num", &m2},
              {"home_devices", "Thiết bị"},
              {"home_force_tips",
               "Đã phát hiện phiên bản mới, bạn có thể nâng cấp ngay để trải nghiệm."},
              {"home_no_answer", "Không phản hồi"},
              {"home_no_device_info", "Chưa ghép nối thiết bị nào"},
              {"home_offline", "Ngoại tuyến"},
              {"home_online", "Trực tuyến"},
              {"home_pop_about", "Giới thiệu"},
              {"home_pop_account", "Tài khoản"},
              {"home_pop_signout", "Đăng xuất"},
              {"home_quad", "Màn hình chia bốn"},
              {"home_setting", "Cài đặt"},
              {"localFile_movies", "Video"},
              {"localFile_picture", "Ảnh"},
              {"localFile_title", "Tệp cục bộ"},
              {"login_agreement_tap_string", "Điều khoản sử dụng"},
              {"login_email", "Email"},
              {"login_enter_username", "Nhập tên người dùng"},
              {"login_keyring_locked",
               "Không đọc được mật khẩu đã ghi nhớ: chuỗi khóa đang bị khóa. Hãy mở khóa hoặc nhập "
               "mật khẩu."},
              {"login_password", "Mật khẩu"},
              {"login_phone_country", "Quốc gia/khu vực"},
              {"login_phone_number", "Số điện thoại"},
              {"login_remember", "Ghi nhớ tôi"},
              {"login_sign_in", "Đăng nhập"},
              {"login_welcome_to_quorvane", "Chào mừng bạn đến với Quorvane"},
              {"me_about_privacy_policy", "Chính sách quyền riêng tư"},
              {"me_about_us_tips", "Bản quyền © 2026 Quorvane. Bảo lưu mọi quyền."},
              {"me_enter_password", "Nhập mật khẩu"},
              {"me_select_all", "Chọn tất cả"},
              {"play_empty", "Chọn camera bạn muốn xem trực tiếp"},
              {"play_error_offline", "Camera đang ngoại tuyến"},
              {"play_establishing_channel", "đang thiết lập kênh bảo mật..."},
              {"play_image_folder_failed", "Không thể tạo thư mục ảnh"},
              {"play_msg_not_play", "Vui lòng phát video trước."},
              {"play_network_interruption", "kết nối lại"},
              {"play_no_answer", "Camera không phản hồi. Vui lòng thử lại sau."},
              {"play_preraring", "đang chuẩn bị phát video..."},
              {"play_record_folder_failed", "Không thể tạo thư mục ghi hình"},
              {"play_snapshot_failed", "Chụp ảnh thất bại"},
              {"play_title_delete", "Xóa"},
              {"play_title_download", "Tải xuống"},
              {"play_try_again", "Thử lại"},
              {"quadScreen_add_camera", "Thêm camera"},
              {"quadScreen_creatGroup", "Tạo nhóm"},
              {"quadScreen_creatGroupName", "Nhập tên nhóm"},
              {"quadScreen_delete_group", "Bạn có chắc chắn muốn xóa nhóm này không?"},
              {"quadScreen_exists", "Tên nhóm không được trùng nhau"},
              {"quadScreen_group", "1 nhóm"},
              {"quadScreen_groups", &m3},
              {"quadScreen_manageGroup", "Quản lý nhóm"},
              {"quadScreen_remove", "Bạn có chắc chắn muốn xóa camera khỏi nhóm hiện tại không?"},
              {"quadScreen_tip_cameras", "Vui lòng chọn camera"},
              {"quadScreen_tip_name", "Vui lòng nhập tên nhóm"},
              {"set_off", "Tắt"},
              {"set_upgrading", "Đang nâng cấp"},
              {"setting_change", "Thay đổi"},
              {"setting_download_location", "Vị trí tải xuống:"},
              {"setting_photo", "Ảnh cục bộ"},
              {"setting_video", "Video cục bộ"},
              {"signout_confirm_desc", "Nhấp vào Xác nhận để đăng xuất khỏi tài khoản của bạn"},
              {"signout_confirm_msg", "Xác nhận đăng xuất?"},
          }) {}

// Hands out the table by reference without copying its entries. Some texts, such as home_camera,
// are the same as in English, so seeing "Camera" does not tell which table answered.
const MessageLookup& messages() {
    // Construction happens once, at the first call, even if several threads arrive together. If it
    // threw, the static would stay unbuilt and the next call would try again.
    static const MessageLookup table;
    return table;
}

}  // namespace nimbrel::messages_vi
