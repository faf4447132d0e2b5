/*
 * Maps the network record to JSON and turns its link type into display text.
 */
#include "macos/device/NetworkConfig.h"

#include "macos/device/RecordIO.h"
#include "macos/support/CameraUtils.h"

// clang-format off
#define ZQ_NETWORK_CONFIG_FIELDS(X) \
    X(cellularRssi) X(cellularSignal) X(ethMac) X(localDirectProbeUrl) X(localIp) X(localIpMask) \
    X(wanIp) X(wlanMac) X(ssid) X(netLinkType) X(wifiSignal) X(wifiRssi) X(ipConfigMode) \
    X(gatewayIp) X(dnsServers)
// clang-format on

ZQ_RECORD_IO(NetworkConfig, ZQ_NETWORK_CONFIG_FIELDS)

std::string NetworkConfig::networkItemComment() const {
    // Upper-casing lets "wifi" match, and an absent type becomes an empty text that ends at the
    // wired answer.
    const std::string link = device_io::upperCased(netLinkType.value_or(""));
    if (link == "WIFI") {
        // Only an absent name gets the localised text; an empty one is returned as it is.
        return ssid ? *ssid : CameraLocalizedString("home_online");
    }
    if (link == "CELLULAR") {
        return CameraLocalizedString("set_4g_iot_card");
    }
    return CameraLocalizedString("set_wire");
}

bool NetworkConfig::isIPAuto() const {
    // An absent mode equals neither word, so isIPAuto() and isIPManual() can both be false.
    return ipConfigMode == "auto";
}

bool NetworkConfig::isIPManual() const {
    return ipConfigMode == "manual";
}
