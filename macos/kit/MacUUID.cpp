/*
 * Passes the device identifier through from the link layer and cuts a UUID out of registry text.
 */
#include "macos/kit/MacUUID.h"

#include "macos/net/MacUUIDLink.h"

std::string MacUUID::uuidForDevice() {
    return MacUUIDLink::uuidForDevice();
}

std::string MacUUID::platformUUIDFromRegistryOutput(std::string_view output) {
    constexpr std::string_view key = "IOPlatformUUID";
    constexpr std::size_t offset = key.size() + 5;  // `" = "` between the key and its value
    constexpr std::size_t length = 36;
    const auto at = output.find(key);
    // A dump cut short would otherwise yield a partial value or make substr throw.
    if (at == std::string_view::npos || output.size() < at + offset + length) {
        return {};
    }
    return std::string(output.substr(at + offset, length));
}
