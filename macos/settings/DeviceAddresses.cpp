/*
 * Looks up a device's address afresh at each call, in its registry summary or through the orders
 * link, and passes it through one shared https check.
 */
#include "macos/settings/DeviceAddresses.h"

#include <utility>

#include "macos/account/DeviceRecords.h"
#include "macos/registry/DevicesManager.h"
#include "macos/settings/OrdersGatewayLink.h"

namespace {

std::optional<std::string> httpsOnly(std::optional<std::string> url) {
    // The condition is evaluated before the move, so the check sees the address intact.
    return isHttpsAddress(url) ? std::move(url) : std::nullopt;
}

}  // namespace

std::optional<std::string> deviceGatewayAddress(const std::string& deviceId) {
    // No summary record gives the same answer as a rejected address.
    const auto summary = DevicesManager::sharedInstance()->cameraSummary(deviceId);
    return summary ? httpsOnly(summary->gatewayUrl) : std::nullopt;
}

std::optional<std::string> deviceKeepAliveAddress(const std::string& deviceId) {
    const auto summary = DevicesManager::sharedInstance()->cameraSummary(deviceId);
    return summary ? httpsOnly(summary->appKeepAliveUrl) : std::nullopt;
}

std::optional<std::string> ordersGatewayAddress(const std::string& deviceId) {
    return httpsOnly(ordersGatewayLink()->blackListDeviceAppGatewayUrl(deviceId));
}
