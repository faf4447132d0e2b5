/*
 * Gives each keychain status a fixed English text and holds the name check that keychain backends
 * share.
 */
#include "platform/foundation/Keychain.h"

#include <glib.h>

namespace platform {
const char* describe(KeychainStatus status) {
    switch (status) {
        case KeychainStatus::Success:
            return "success";
        case KeychainStatus::NotFound:
            return "no such keychain item";
        case KeychainStatus::Unavailable:
            return "no keyring service is available";
        case KeychainStatus::Locked:
            return "the keyring is locked";
        case KeychainStatus::Invalid:
            return "the service or account name is not valid text";
        case KeychainStatus::Failed:
            return "the keyring operation failed";
    }
    // Reached only for a value outside the enumerators. Without a default label, compilers can
    // warn when a new status has no case.
    return "unknown keychain status";
}

bool Keychain::isValidName(std::string_view name) {
    // The length is passed because a string_view need not end in NUL.
    return name.find('\0') == std::string_view::npos &&
           g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr);
}

}  // namespace platform
