// Digests, Base64 and the public-key box the clients need: SHA-256, HMAC-SHA256 and MD5 over
// OpenSSL's libcrypto, random bytes and crypto_box (X25519 + XSalsa20-Poly1305) over libsodium.
//
// Byte strings are std::string and binary-safe. Texts are hashed as the bytes given (callers
// pass UTF-8). No function throws; functions that can meet bad input return std::nullopt.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// SHA-256 (FIPS 180-4): 32 raw bytes, or 64 lower-case hex digits.
std::string sha256(std::string_view data);
std::string sha256Hex(std::string_view data);

// HMAC-SHA256 (RFC 2104) of `data` under `key`, the key's bytes used as they are.
std::string hmacSha256(std::string_view data, std::string_view key);
std::string hmacSha256Hex(std::string_view data, std::string_view key);

// MD5 (RFC 1321), for the protocols that still name it: 16 raw bytes, or 32 lower-case hex digits.
std::string md5(std::string_view data);
std::string md5Hex(std::string_view data);

// Lower-case hexadecimal, two digits per byte.
std::string toHex(std::string_view bytes);

// RFC 4648: Standard is section 4 ("+", "/", "=" padding); the URL-safe forms use "-" and "_"
// (section 5), with or without "=" padding.
enum class Base64Form { Standard, UrlSafePadded, UrlSafeUnpadded };

std::string base64Encode(std::string_view bytes, Base64Form form = Base64Form::Standard);

// Strict: only the form's alphabet, no white space, padding exactly as the form writes it (none
// for the unpadded form), and unused bits of the last character zero. Anything else is nullopt.
std::optional<std::string> base64Decode(std::string_view text,
                                        Base64Form form = Base64Form::Standard);

// ---- the cloud service's signatures (both programs sign and check the same way) -------------

// "HMAC-SHA256\n<timestamp>\n<hex SHA-256 of the canonical text>".
std::string signatureStringToSign(std::string_view timestamp, std::string_view canonical);
// HMAC-SHA256 keyed by `key` over signatureStringToSign, in URL-safe Base64 without padding.
std::string serviceSignature(std::string_view timestamp, std::string_view canonical,
                             std::string_view key);

// `n` bytes from the system's cryptographic random generator.
std::string randomBytes(std::size_t n);

// ---- public-key box (libsodium crypto_box) ----------------------------------------------------

inline constexpr std::size_t kBoxPublicKeyBytes = 32;
inline constexpr std::size_t kBoxSecretKeyBytes = 32;
inline constexpr std::size_t kBoxNonceBytes = 24;
inline constexpr std::size_t kBoxMacBytes = 16;

struct BoxKeyPair {
    std::string publicKey;  // 32 bytes
    std::string secretKey;  // 32 bytes
};

BoxKeyPair boxKeyPair();

// A fresh random 24-byte nonce; never reuse one with the same pair of keys.
std::string boxNonce();

// The combined form: 16-byte authenticator followed by the enciphered message. nullopt when a key
// or the nonce has the wrong size, or the public key is unusable.
std::optional<std::string> boxEasy(std::string_view message, std::string_view nonce,
                                   std::string_view recipientPublicKey,
                                   std::string_view senderSecretKey);

// The message, or nullopt when the box is forged, damaged, sealed for other keys, or a size is
// wrong.
std::optional<std::string> boxOpenEasy(std::string_view sealed, std::string_view nonce,
                                       std::string_view senderPublicKey,
                                       std::string_view recipientSecretKey);

}  // namespace platform
