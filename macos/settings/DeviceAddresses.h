#pragma once
// Where a device's cloud operations go: the https addresses the device's records name. Any other
// address (none, empty, plain http, malformed) is no address, so nothing is sent there.

#include <optional>
#include <string>

// The device's gateway.
std::optional<std::string> deviceGatewayAddress(const std::string& deviceId);
// The device's keep-alive service (wake-ups only).
std::optional<std::string> deviceKeepAliveAddress(const std::string& deviceId);
// The gateway the account's orders name for the device.
std::optional<std::string> ordersGatewayAddress(const std::string& deviceId);
