#pragma once
// Where the session's secrets are kept: the keychain service of the session items and the key
// of the token set. The session store (Login.h) keeps the password under the same service; the
// token holder (TokenHolder.h), below the store, keeps the token set.

#include <string>
#include <string_view>

#include "macos/support/AppConstants.h"

// The token set's key, in the keychain and (from an earlier release) in the user defaults.
inline constexpr std::string_view kLoginAuthData = "login_auth_data";

// The application identifier + ".session": apart from the remembered passwords of the login
// window, so clearing one never clears the other.
inline std::string sessionKeychainService() {
    return std::string(kAppBundleIdentifier) + ".session";
}
