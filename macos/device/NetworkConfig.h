#pragma once
// A camera's network state as the service reports it (`networkConfig` of its device record).

#include <cstdint>
#include <optional>
#include <string>

#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

struct NetworkConfig : ResultModel {
    std::optional<std::int64_t> cellularRssi;
    std::optional<std::int64_t> cellularSignal;
    std::optional<std::string> ethMac;
    std::optional<std::string> localDirectProbeUrl;
    std::optional<std::string> localIp;
    std::optional<std::string> localIpMask;
    std::optional<std::string> wanIp;
    std::optional<std::string> wlanMac;
    std::optional<std::string> ssid;
    // "WIFI" or "CELLULAR" in any letter case; anything else is a wired link.
    std::optional<std::string> netLinkType;
    std::optional<std::int64_t> wifiSignal;
    std::optional<std::int64_t> wifiRssi;
    std::optional<std::string> ipConfigMode;
    std::optional<std::string> gatewayIp;
    std::optional<std::string> dnsServers;

    // The Wi-Fi network's name, or a localised text for the kind of link.
    std::string networkItemComment() const;
    bool isIPAuto() const;
    bool isIPManual() const;
};

void from_json(const platform::Json& j, NetworkConfig& r);
void to_json(platform::Json& j, const NetworkConfig& r);
