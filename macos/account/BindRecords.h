#pragma once
// Records beside the device list: binding (a device's bind token and binding state), an event
// message body, a Wi-Fi scan's networks and the result of setting a base station's Wi-Fi.
// JSON keys are the field names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

enum class BindStatus {
    Success = 0,       // bound
    Binding = 1,       // not finished
    BoundByOther = 7,  // another account holds the device
};
std::optional<BindStatus> BindStatusFromRawValue(long long raw);

enum class GatewayConnectStatus {
    Succuss,        // "0"
    AnalysisFail,   // "1"
    ConfigFail,     // "2"
    PasswordError,  // "3"
    TokenError,     // "4"
};
std::string_view rawValue(GatewayConnectStatus status);
std::optional<GatewayConnectStatus> GatewayConnectStatusFromRawValue(std::string_view text);

struct DeviceTokenModel : ResultModel {
    std::optional<std::string> token;
    std::optional<std::int64_t> expireSec;
};

struct OriAccount : ResultModel {
    std::optional<std::string> uid;
    std::optional<std::string> username;
};

struct DeviceBindStatus : ResultModel {
    std::optional<std::string> deviceId;
    std::optional<OriAccount> oriAccount;
    std::optional<std::int64_t> retCode;

    // `retCode` (1 when absent) as a state; `Binding` when it names none.
    BindStatus bindStatus() const;
    // The holding account's user name.
    std::optional<std::string> username() const;
};

struct MessageBody {
    std::optional<std::string> event;
    std::optional<std::string> context;
};

struct WiFiListModel : ResultModel {
    std::optional<std::string> ssid;
    bool open = false;
    std::int64_t signal = 30;
};

struct WiFiResultModel : ResultModel {
    std::optional<std::vector<WiFiListModel>> wifilist;
};

struct WiFiResponseModel : ResultModel {
    std::optional<std::string> response;
    std::optional<std::string> code;
    std::optional<WiFiResultModel> result;
};

struct GatewaySetWiFiModel : ResultModel {
    std::optional<std::string> response;
    std::optional<std::string> code;

    // `code` ("2" when absent) as a result; `ConfigFail` when it names none.
    GatewayConnectStatus configStatus() const;
};

void from_json(const platform::Json& j, DeviceTokenModel& r);
void from_json(const platform::Json& j, OriAccount& r);
void from_json(const platform::Json& j, DeviceBindStatus& r);
void from_json(const platform::Json& j, MessageBody& r);
void from_json(const platform::Json& j, WiFiListModel& r);
void from_json(const platform::Json& j, WiFiResultModel& r);
void from_json(const platform::Json& j, WiFiResponseModel& r);
void from_json(const platform::Json& j, GatewaySetWiFiModel& r);
