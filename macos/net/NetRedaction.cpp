#include "macos/net/NetRedaction.h"

#include <array>
#include <cctype>
#include <string>

namespace {
// The last four are payment credentials: a card of the service (its number), a signed payment
// order, and payment addresses that carry a payment token.
constexpr std::array<std::string_view, 13> kCredentialWords = {
    "password",    "passwd",      "pwd",         "token",         "secret",
    "nonce",       "signature",   "key",         "authorization", "nimcard",
    "orderstring", "approvalurl", "subscribeurl"};
}  // namespace

bool isCredentialKey(std::string_view key) {
    std::string lower(key);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (std::string_view word : kCredentialWords) {
        if (lower.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

platform::Json redacted(const platform::Json& value) {
    if (value.is_object()) {
        platform::Json out = platform::Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!isCredentialKey(it.key())) {
                out[it.key()] = redacted(it.value());
            }
        }
        return out;
    }
    if (value.is_array()) {
        platform::Json out = platform::Json::array();
        for (const auto& element : value) {
            out.push_back(redacted(element));
        }
        return out;
    }
    return value;
}
