/*
 * Turns the raw online-set code into its enum and ties the reply records to their field lists.
 * Each list goes to ZQ_DEVICE_RECORD_IO together with its record type, so a member added to a
 * record must also be added to its list for the macro to see it.
 */
#include "macos/settings/SettingsReplies.h"

#include "macos/device/RecordIO.h"

std::optional<OnlineSetResult> OnlineSetResultFromRawValue(std::int64_t raw) {
    switch (raw) {
        // The cast alone would let any number through as an OnlineSetResult; the listed cases
        // admit 0 to 3 and 9, while 4 gives none.
        case 0:
        case 1:
        case 2:
        case 3:
        case 9:
            return static_cast<OnlineSetResult>(raw);
        default:
            return std::nullopt;
    }
}

OnlineSetResult WlanOnlineResultModel::onlineSetResult() const {
    // A reply without a code and one with an unlisted code end alike: result 7 gives NotDefine, as
    // no result does.
    if (!result) {
        return OnlineSetResult::NotDefine;
    }
    return OnlineSetResultFromRawValue(*result).value_or(OnlineSetResult::NotDefine);
}

// clang-format off
#define ZQ_VALUE_FIELDS(X) X(value)
#define ZQ_WLAN_FIELDS(X) X(ssid) X(result) X(setTs) X(notifyTs)
#define ZQ_UPLOAD_FIELDS(X) \
    X(resourceType) X(resourceId) X(storageMode) X(context) X(uploadToken) X(uploadUrl) \
    X(viewAngle) X(uploadTokenExpire)
#define ZQ_OBS_FIELDS(X) \
    X(region) X(endpoint) X(url) X(name) X(id) X(label) X(accessKeyId) X(accessKeySecret) \
    X(stsToken) X(tokenExpire)
#define ZQ_OSS_FIELDS(X) \
    X(region) X(name) X(id) X(accessKeyId) X(accessKeySecret) X(stsToken) X(endpoint)
#define ZQ_REAUTH_FIELDS(X) X(url) X(did) X(resourceType)
#define ZQ_UPGRADE_FIELDS(X) X(success)
#define ZQ_ZONE_DATA_FIELDS(X) X(autoAdjust) X(tzName) X(tzValue)
#define ZQ_TIME_CONFIG_FIELDS(X) X(value) X(data)
// clang-format on

ZQ_DEVICE_RECORD_IO(LightingFreqModel, ZQ_VALUE_FIELDS)
ZQ_DEVICE_RECORD_IO(ActionDetectModel, ZQ_VALUE_FIELDS)
ZQ_DEVICE_RECORD_IO(WlanOnlineResultModel, ZQ_WLAN_FIELDS)
ZQ_DEVICE_RECORD_IO(RscUploadTokenModel, ZQ_UPLOAD_FIELDS)
ZQ_DEVICE_RECORD_IO(OBSUploadToken, ZQ_OBS_FIELDS)
ZQ_DEVICE_RECORD_IO(OssUploadToken, ZQ_OSS_FIELDS)
ZQ_DEVICE_RECORD_IO(SnapshotUrlReauthModel, ZQ_REAUTH_FIELDS)
ZQ_DEVICE_RECORD_IO(FwVersionUpgradeModel, ZQ_UPGRADE_FIELDS)
ZQ_DEVICE_RECORD_IO(TimeZoneDataModel, ZQ_ZONE_DATA_FIELDS)
ZQ_DEVICE_RECORD_IO(TimeConfigModel, ZQ_TIME_CONFIG_FIELDS)
