#pragma once
// The one list of credential key names. Whatever the service layer logs of a request or reply
// body passes through redacted(): every member whose key names a credential (passwords, sealed
// passwords, nonces, tokens, keys, secrets, signatures) is left out, at any depth.

#include <string_view>

#include "platform/json/Json.h"

// True when the key names a credential: it contains, ignoring letter case, one of the words
// "password", "passwd", "pwd", "token", "secret", "nonce", "signature", "key",
// "authorization", or a payment credential's "nimcard", "orderstring", "approvalurl" or
// "subscribeurl".
bool isCredentialKey(std::string_view key);

// A copy of the value with every credential member left out.
platform::Json redacted(const platform::Json& value);
