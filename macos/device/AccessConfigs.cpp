#include "macos/device/AccessConfigs.h"

#include "macos/device/RecordIO.h"

#define ZQ_ONVIF_FIELDS(X) X(enable) X(port) X(verify)
#define ZQ_RTSP_FIELDS(X) X(enable) X(port) X(verify)
#define ZQ_PELCO_FIELDS(X) X(baudRate) X(protocol)
#define ZQ_LOCAL_ACCOUNT_FIELDS(X) X(username) X(password)
#define ZQ_NEW_FW_FIELDS(X) X(version) X(priority) X(downloadUrl) X(releaseNoteUrl)
#define ZQ_LIVE_SEC_TOKEN_FIELDS(X) \
    X(reqType) X(reqServer) X(stream) X(token) X(encrytMode) X(sessionKey)

ZQ_DEVICE_RECORD_IO(OnvifConfig, ZQ_ONVIF_FIELDS)
ZQ_DEVICE_RECORD_IO(RtspConfig, ZQ_RTSP_FIELDS)
ZQ_DEVICE_RECORD_IO(PelcoConfig, ZQ_PELCO_FIELDS)
ZQ_DEVICE_RECORD_IO(LocalAccountConfig, ZQ_LOCAL_ACCOUNT_FIELDS)
ZQ_DEVICE_RECORD_IO(NewFwversionModel, ZQ_NEW_FW_FIELDS)
ZQ_DEVICE_RECORD_IO(LiveSecToken, ZQ_LIVE_SEC_TOKEN_FIELDS)
