#include "macos/net/WebBridgeParamsModel.h"

#define ZQ_READ(field) platform::read(j, #field, r.field)
#define ZQ_WRITE(field) platform::write(j, #field, r.field)

void from_json(const platform::Json& j, WebParams& r) {
    ZQ_READ(url);
    ZQ_READ(country);
    ZQ_READ(callbackname);
    ZQ_READ(status);
    ZQ_READ(code);
    ZQ_READ(message);
    ZQ_READ(email);
    ZQ_READ(mode);
    ZQ_READ(statusBarColor);
}

void to_json(platform::Json& j, const WebParams& r) {
    ZQ_WRITE(url);
    ZQ_WRITE(country);
    ZQ_WRITE(callbackname);
    ZQ_WRITE(status);
    ZQ_WRITE(code);
    ZQ_WRITE(message);
    ZQ_WRITE(email);
    ZQ_WRITE(mode);
    ZQ_WRITE(statusBarColor);
}

void from_json(const platform::Json& j, WebBridgeParamsModel& r) {
    ZQ_READ(name);
    ZQ_READ(param);
}

void to_json(platform::Json& j, const WebBridgeParamsModel& r) {
    ZQ_WRITE(name);
    ZQ_WRITE(param);
}

bool WebBridgeParamsModel::subsSuccess() const {
    return param && param->status && *param->status == "ok";
}

bool WebBridgeParamsModel::toOutBrowser() const {
    return param && param->mode && *param->mode == "1";
}
