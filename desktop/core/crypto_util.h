// Sealing of the account password for the sign-in: a NaCl public-key authenticated box
// (X25519, XSalsa20, Poly1305) made with the two keys of the sign-in challenge.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nimbrel::crypto_util {

constexpr size_t kNonceBytes = 24;

// A fresh nonce from the secure random source.
std::string newNonce();

// Seals `password` (its UTF-8 bytes) for the server: the 16-byte authenticator followed by the
// ciphertext, in standard Base64 with padding. The keys are the challenge's standard Base64
// texts of 32-byte X25519 keys. Nothing, with `error` set, for a malformed key or nonce.
std::optional<std::string> encrypt(std::string_view password, std::string_view nonce,
                                   std::string_view clientSecretKey, std::string_view serverPubKey,
                                   std::string* error = nullptr);

}  // namespace nimbrel::crypto_util
