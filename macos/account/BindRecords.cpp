/*
 * Turns the raw status codes of the binding and Wi-Fi records into enum values and fills those
 * records from JSON. The records keep the codes as numbers or text; bindStatus() and
 * configStatus() interpret them on each call, so an unlisted code can still be read from its
 * field. Both methods answer with a definite state even when the code is absent or unknown.
 */
#include "macos/account/BindRecords.h"

#include <array>
#include <utility>

namespace {
// Both lookups below scan this table and stop at the first match, so a repeated status or text
// would hide the later row.
constexpr std::array<std::pair<GatewayConnectStatus, std::string_view>, 5> kGatewayStatuses{{
    {GatewayConnectStatus::Succuss, "0"},
    {GatewayConnectStatus::AnalysisFail, "1"},
    {GatewayConnectStatus::ConfigFail, "2"},
    {GatewayConnectStatus::PasswordError, "3"},
    {GatewayConnectStatus::TokenError, "4"},
}};
}  // namespace

// The cast runs only for listed numbers: 7 becomes BoundByOther, while 2 gives none. A new
// enumerator needs its own case here.
std::optional<BindStatus> BindStatusFromRawValue(long long raw) {
    switch (raw) {
        case 0:
        case 1:
        case 7:
            return static_cast<BindStatus>(raw);
        default:
            return std::nullopt;
    }
}

std::string_view rawValue(GatewayConnectStatus status) {
    for (const auto& [value, raw] : kGatewayStatuses) {
        if (value == status) {
            return raw;
        }
    }
    // Reached only by a value without a row; the five named statuses all have one.
    return {};
}

std::optional<GatewayConnectStatus> GatewayConnectStatusFromRawValue(std::string_view text) {
    for (const auto& [value, raw] : kGatewayStatuses) {
        if (raw == text) {
            return value;
        }
    }
    return std::nullopt;
}

void from_json(const platform::Json& j, DeviceTokenModel& r) {
    ZQ_RECORD_READ(token)
    ZQ_RECORD_READ(expireSec)
}
void from_json(const platform::Json& j, OriAccount& r) {
    ZQ_RECORD_READ(uid)
    ZQ_RECORD_READ(username)
}
void from_json(const platform::Json& j, DeviceBindStatus& r) {
    ZQ_RECORD_READ(deviceId)
    ZQ_RECORD_READ(oriAccount)
    ZQ_RECORD_READ(retCode)
}
void from_json(const platform::Json& j, MessageBody& r) {
    ZQ_RECORD_READ(event)
    ZQ_RECORD_READ(context)
}
void from_json(const platform::Json& j, WiFiListModel& r) {
    ZQ_RECORD_READ(ssid)
    ZQ_RECORD_READ(open)
    ZQ_RECORD_READ(signal)
}
void from_json(const platform::Json& j, WiFiResultModel& r) {
    ZQ_RECORD_READ(wifilist)
}
void from_json(const platform::Json& j, WiFiResponseModel& r) {
    ZQ_RECORD_READ(response)
    ZQ_RECORD_READ(code)
    ZQ_RECORD_READ(result)
}
void from_json(const platform::Json& j,
               GatewaySetWiFiModel& r){ZQ_RECORD_READ(response) ZQ_RECORD_READ(code)}

// Two fallbacks meet here: a missing retCode is read as 1, and an unlisted one such as 5 converts
// to none and then becomes Binding. Neither can pass for Success.
BindStatus DeviceBindStatus::bindStatus() const {
    return BindStatusFromRawValue(retCode.value_or(1)).value_or(BindStatus::Binding);
}

// None means either no account or an account without a name.
std::optional<std::string> DeviceBindStatus::username() const {
    return oriAccount ? oriAccount->username : std::nullopt;
}

// "3" gives PasswordError; an unlisted "9" ends as ConfigFail, as an absent code does.
GatewayConnectStatus GatewaySetWiFiModel::configStatus() const {
    return GatewayConnectStatusFromRawValue(code.value_or("2"))
        .value_or(GatewayConnectStatus::ConfigFail);
}
