#include "macos/device/AccessConfigs.h"

#include "macos/device/RecordIO.h"

// clang-format off
#define ZQ_ONVIF_FIELDS(X) \
    X(enable) X(port) X(verify)
// clang-format on
// clang-format off
#define ZQ_RTSP_FIELDS(X) \
    X(enable) X(port) X(verify)
// clang-format on
// clang-format off
#define ZQ_PELCO_FIELDS(X) \
    X(baudRate) X(protocol)
// clang-format on
// clang-format off
#define ZQ_LOCAL_ACCOUNT_FIELDS(X) \
    X(username) X(password)
// clang-format on
// clang-format off
#define ZQ_NEW_FW_FIELDS(X) \
    X(version) X(priority) X(downloadUrl) X(releaseNoteUrl)
// clang-format on
// clang-format off
#define ZQ_LIVE_SEC_TOKEN_FIELDS(X) \
    X(reqType) X(reqServer) X(stream) X(token) X(encrytMode) X(sessionKey)
// clang-format on

ZQ_RECORD_IO(OnvifConfig, ZQ_ONVIF_FIELDS)
ZQ_RECORD_IO(RtspConfig, ZQ_RTSP_FIELDS)
ZQ_RECORD_IO(PelcoConfig, ZQ_PELCO_FIELDS)
ZQ_RECORD_IO(LocalAccountConfig, ZQ_LOCAL_ACCOUNT_FIELDS)
ZQ_RECORD_IO(NewFwversionModel, ZQ_NEW_FW_FIELDS)
ZQ_RECORD_IO(LiveSecToken, ZQ_LIVE_SEC_TOKEN_FIELDS)
