/*
 * Maps a web bridge message, a name with an optional parameter record, to and from JSON, and
 * answers two yes-or-no questions from the parameters' text. The readers and writers name the same
 * fields, so both lists must change together.
 */
#include "macos/net/WebBridgeParamsModel.h"

void from_json(const platform::Json& j, WebParams& r) {
    ZQ_RECORD_READ(url)
    ZQ_RECORD_READ(country)
    ZQ_RECORD_READ(callbackname)
    ZQ_RECORD_READ(status)
    ZQ_RECORD_READ(code)
    ZQ_RECORD_READ(message)
    ZQ_RECORD_READ(email)
    ZQ_RECORD_READ(mode)
    ZQ_RECORD_READ(statusBarColor)
}

void to_json(platform::Json& j, const WebParams& r) {
    ZQ_RECORD_WRITE(url)
    ZQ_RECORD_WRITE(country)
    ZQ_RECORD_WRITE(callbackname)
    ZQ_RECORD_WRITE(status)
    ZQ_RECORD_WRITE(code)
    ZQ_RECORD_WRITE(message)
    ZQ_RECORD_WRITE(email)
    ZQ_RECORD_WRITE(mode)
    ZQ_RECORD_WRITE(statusBarColor)
}

void from_json(const platform::Json& j, WebBridgeParamsModel& r) {
    ZQ_RECORD_READ(name)
    ZQ_RECORD_READ(param)
}

void to_json(platform::Json& j, const WebBridgeParamsModel& r) {
    ZQ_RECORD_WRITE(name)
    ZQ_RECORD_WRITE(param)
}

// A missing param or status counts as no success, and so does "OK", as the comparison is
// case-sensitive.
bool WebBridgeParamsModel::subsSuccess() const {
    return param && param->status && *param->status == "ok";
}

bool WebBridgeParamsModel::toOutBrowser() const {
    return param && param->mode && *param->mode == "1";
}
