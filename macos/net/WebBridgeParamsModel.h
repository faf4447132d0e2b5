#pragma once
// A call between a web page and the app: its name and parameters.

#include <cstdint>
#include <optional>
#include <string>

#include "macos/support/ResultModel.h"

struct WebParams : ResultModel {
    std::optional<std::string> url;
    std::optional<std::string> country;
    std::optional<std::string> callbackname;
    std::optional<std::string> status;  // "ok" is success
    std::optional<std::int64_t> code;
    std::optional<std::string> message;
    std::optional<std::string> email;
    std::optional<std::string> mode;  // "1": open url in the outside browser
    std::optional<std::string> statusBarColor;
};

struct WebBridgeParamsModel : ResultModel {
    std::optional<std::string> name;
    std::optional<WebParams> param;

    bool subsSuccess() const;
    bool toOutBrowser() const;
};

void from_json(const platform::Json& j, WebParams& r);
void to_json(platform::Json& j, const WebParams& r);
void from_json(const platform::Json& j, WebBridgeParamsModel& r);
void to_json(platform::Json& j, const WebBridgeParamsModel& r);
