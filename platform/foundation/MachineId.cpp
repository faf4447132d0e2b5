/*
 * Turns the text of a machine-id file into a per-application identifier: the text is trimmed, run
 * through a keyed hash, and the leading bytes are written as UUID-shaped text. Every failure
 * becomes an empty string, which is what makes the one-argument overload move on to its second
 * path.
 */
#include "platform/foundation/MachineId.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "platform/crypto/Crypto.h"

namespace platform {
namespace {

std::optional<std::string> readMachineId(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto blank = " \t\r\n";
    const auto first = text.find_first_not_of(blank);
    if (first == std::string::npos) {
        return std::nullopt;
    }
    return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

}  // namespace

std::string machineIdentifier(std::string_view appId) {
    std::string id = machineIdentifier(appId, "/etc/machine-id");
    if (id.empty()) {
        id = machineIdentifier(appId, "/var/lib/dbus/machine-id");
    }
    return id;
}

std::string machineIdentifier(std::string_view appId, const std::filesystem::path& machineIdFile) {
    const auto machineId = readMachineId(machineIdFile);
    if (!machineId) {
        return {};
    }
    const std::string mac = hmacSha256(*machineId, appId);
    if (mac.size() < 16) {
        return {};
    }
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Hyphens go before bytes 4, 6, 8 and 10; 32 digits and 4 hyphens fill the 36 characters
        // reserved.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += '-';
        }
        // Unsigned, so that bytes from 0x80 up cannot give a negative index: 0xAF gives 10 and 15,
        // written "AF".
        const auto byte = static_cast<unsigned char>(mac[i]);
        out += digits[byte >> 4];
        out += digits[byte & 0x0F];
    }
    return out;
}

}  // namespace platform
