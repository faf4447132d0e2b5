#pragma once
// Reply records of the device settings service: the generic yes/no answer, the answers of the
// lighting-frequency, action-detection and Wi-Fi operations, and the upload and download
// credentials of a device's gateway.
//
// `uploadToken`, `accessKeyId`, `accessKeySecret` and `stsToken` are credentials: held in
// memory by the caller only, never logged or stored.

#include <cstdint>
#include <optional>
#include <string>

#include "macos/support/ResultModel.h"
#include "macos/support/SuccessResultModel.h"
#include "platform/json/Json.h"

// The generic reply of many operations (one yes/no `value`) is the support layer's record.

struct LightingFreqModel : ResultModel {
    bool value = false;
};

struct ActionDetectModel : ResultModel {
    bool value = false;
};

// The outcome of moving an online camera to another Wi-Fi network.
enum class OnlineSetResult {
    NotDefine = 0,
    Success = 1,
    ErrorPassword = 2,
    NoneSsid = 3,
    OtherError = 9,
};
// Only the five raw values make a case.
std::optional<OnlineSetResult> OnlineSetResultFromRawValue(std::int64_t raw);

struct WlanOnlineResultModel : ResultModel {
    std::optional<std::string> ssid;
    std::optional<std::int64_t> result;
    std::optional<std::string> setTs;
    std::optional<std::string> notifyTs;

    // NotDefine when `result` is absent or no raw value.
    OnlineSetResult onlineSetResult() const;
};

struct RscUploadTokenModel : ResultModel {
    std::optional<std::string> resourceType;
    std::optional<std::string> resourceId;
    std::optional<std::string> storageMode;
    std::optional<std::string> context;
    std::optional<std::string> uploadToken;
    std::optional<std::string> uploadUrl;
    std::optional<std::string> viewAngle;
    std::optional<std::int64_t> uploadTokenExpire;
};

struct OBSUploadToken : ResultModel {
    std::optional<std::string> region;
    std::optional<std::string> endpoint;
    std::optional<std::string> url;
    std::optional<std::string> name;
    std::optional<std::string> id;
    std::optional<std::string> label;
    std::optional<std::string> accessKeyId;
    std::optional<std::string> accessKeySecret;
    std::optional<std::string> stsToken;
    std::optional<std::string> tokenExpire;
};

// No operation answers with this record; it is kept for the windows.
struct OssUploadToken : ResultModel {
    std::optional<std::string> region;
    std::optional<std::string> name;
    std::optional<std::string> id;
    std::optional<std::string> accessKeyId;
    std::optional<std::string> accessKeySecret;
    std::optional<std::string> stsToken;
    std::optional<std::string> endpoint;
};

// The reply of a snapshot resource's re-authorisation.
struct SnapshotUrlReauthModel : ResultModel {
    std::optional<std::string> url;
    std::optional<std::string> did;
    std::optional<std::string> resourceType;
};

// The reply of a firmware upgrade confirmation: whether the service accepted it.
struct FwVersionUpgradeModel : ResultModel {
    bool success = false;
};

// The zone settings of a time-configuration reply.
struct TimeZoneDataModel : ResultModel {
    std::optional<std::string> autoAdjust;
    std::optional<std::string> tzName;
    std::optional<std::string> tzValue;
};

// The reply of "v1/time-config".
struct TimeConfigModel : ResultModel {
    std::optional<std::string> value;
    std::optional<TimeZoneDataModel> data;
};

#define ZQ_SETTINGS_REPLY_IO(Type)                    \
    void from_json(const platform::Json& j, Type& r); \
    void to_json(platform::Json& j, const Type& r);
ZQ_SETTINGS_REPLY_IO(LightingFreqModel)
ZQ_SETTINGS_REPLY_IO(ActionDetectModel)
ZQ_SETTINGS_REPLY_IO(WlanOnlineResultModel)
ZQ_SETTINGS_REPLY_IO(RscUploadTokenModel)
ZQ_SETTINGS_REPLY_IO(OBSUploadToken)
ZQ_SETTINGS_REPLY_IO(OssUploadToken)
ZQ_SETTINGS_REPLY_IO(SnapshotUrlReauthModel)
ZQ_SETTINGS_REPLY_IO(FwVersionUpgradeModel)
ZQ_SETTINGS_REPLY_IO(TimeZoneDataModel)
ZQ_SETTINGS_REPLY_IO(TimeConfigModel)
#undef ZQ_SETTINGS_REPLY_IO
