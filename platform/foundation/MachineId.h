#pragma once

// A stable identifier of this computer for one application.
//
// The system's machine id is never sent as it is: the identifier is
// HMAC-SHA256, keyed by the application's identifier, over the machine id (the
// text of /etc/machine-id without its line end), and its first 16 bytes are
// written as an upper-case UUID (8-4-4-4-12 hexadecimal digits). Different
// applications therefore get unrelated identifiers, and the machine id cannot
// be read back from one.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The identifier from /etc/machine-id (or /var/lib/dbus/machine-id when that
// is missing); "" when neither can be read or both are empty.
std::string machineIdentifier(std::string_view appId);
// The same from the given machine-id file (tests).
std::string machineIdentifier(std::string_view appId, const std::filesystem::path& machineIdFile);

}  // namespace platform
