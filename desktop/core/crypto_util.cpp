/*
 * Seals a password in steps that each end the work on failure: check the nonce length, decode both
 * keys and check their size, make the box, encode it as Base64. The reason is written only if the
 * caller passed an error pointer. The nonce is not part of the result, yet opening the box needs
 * it, so the caller has to keep it.
 */
#include "desktop/core/crypto_util.h"

#include "platform/crypto/Crypto.h"

namespace nimbrel::crypto_util {

namespace {

std::optional<std::string> decodeKey(std::string_view text, const char* name, std::string* error) {
    auto key = platform::base64Decode(text, platform::Base64Form::Standard);
    if (!key) {
        if (error != nullptr) {
            *error = std::string("FormatException: ") + name + " is not valid Base64";
        }
        return std::nullopt;
    }
    if (key->size() != 32) {
        if (error != nullptr) {
            *error = std::string("ArgumentError: ") + name + " must be 32 bytes, got " +
                     std::to_string(key->size());
        }
        return std::nullopt;
    }
    return key;
}

}  // namespace

// Take a new one for each sealing: a nonce must not repeat under the same pair of keys.
std::string newNonce() {
    return platform::randomBytes(kNonceBytes);
}

std::optional<std::string> encrypt(std::string_view password, std::string_view nonce,
                                   std::string_view clientSecretKey, std::string_view serverPubKey,
                                   std::string* error) {
    if (nonce.size() != kNonceBytes) {
        if (error != nullptr) {
            *error =
                "ArgumentError: the nonce must be 24 bytes, got " + std::to_string(nonce.size());
        }
        return std::nullopt;
    }
    const auto secretKey = decodeKey(clientSecretKey, "clientSecretKey", error);
    if (!secretKey) {
        return std::nullopt;
    }
    const auto publicKey = decodeKey(serverPubKey, "serverPubKey", error);
    if (!publicKey) {
        return std::nullopt;
    }
    // The easy box form is exactly authenticator then ciphertext (n + 16 bytes).
    auto sealed = platform::boxEasy(password, nonce, *publicKey, *secretKey);
    if (!sealed) {
        if (error != nullptr) {
            *error = "the password could not be sealed with these keys";
        }
        return std::nullopt;
    }
    // A 12-byte password gives 16 + 12 = 28 sealed bytes, which become 40 characters.
    return platform::base64Encode(*sealed, platform::Base64Form::Standard);
}

}  // namespace nimbrel::crypto_util
