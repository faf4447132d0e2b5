/*
 * Wraps OpenSSL's one-shot digests and HMAC, and libsodium's random generator and box, behind
 * functions that take and return byte strings; hex and Base64 are worked out here. Raw results
 * feed the text forms: the hex variants pass through toHex, and serviceSignature chains sha256Hex,
 * hmacSha256 and base64Encode. Failures split in two: a digest, HMAC or start-up call that fails
 * ends the process, while bad input to Base64 decoding or the box gives nullopt. Each path into
 * libsodium goes through ensureSodium first.
 */
#include "platform/crypto/Crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstdlib>

namespace platform {

namespace {

// A view carries no terminator, so the size has to travel beside this pointer; an empty view may
// give a null one.
const unsigned char* bytes(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

unsigned char* bytes(std::string& s) {
    return reinterpret_cast<unsigned char*>(s.data());
}

std::string digest(const EVP_MD* md, std::string_view data) {
    // The algorithm sets the buffer size: 32 bytes for SHA-256, 16 for MD5.
    std::string out(static_cast<std::size_t>(EVP_MD_get_size(md)), '\0');
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), bytes(out), &length, md, nullptr) != 1) {
        // Only an allocation failure inside OpenSSL gets here; a wrong digest must never be
        // mistaken for a right one.
        std::abort();
    }
    out.resize(length);
    return out;
}

// libsodium must be initialised once before its random generator is used.
void ensureSodium() {
    // The static makes the first caller initialise while concurrent callers wait. sodium_init
    // gives 1 when the library is already initialised, so the test is >= 0 rather than == 0.
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        std::abort();  // no usable random source: nothing here can work safely
    }
}

constexpr char kStandardAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlSafeAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Value of each character in the given alphabet, -1 for characters outside it.
std::array<int8_t, 256> decodeTable(const char* alphabet) {
    std::array<int8_t, 256> table{};
    // Without this the zeros from the initialiser would read as the value of "A", and every stray
    // character would decode.
    table.fill(-1);
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
    }
    return table;
}

}  // namespace

std::string sha256(std::string_view data) {
    return digest(EVP_sha256(), data);
}
std::string sha256Hex(std::string_view data) {
    return toHex(sha256(data));
}

std::string hmacSha256(std::string_view data, std::string_view key) {
    // Room for the largest OpenSSL digest; HMAC reports the 32 bytes it wrote and the resize below
    // drops the rest.
    std::string out(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    // OpenSSL wants a non-null key pointer even for an empty key.
    static const unsigned char kEmpty = 0;
    const unsigned char* keyBytes = key.empty() ? &kEmpty : bytes(key);
    if (HMAC(EVP_sha256(), keyBytes, static_cast<int>(key.size()), bytes(data), data.size(),
             bytes(out), &length) == nullptr) {
        std::abort();
    }
    out.resize(length);
    return out;
}

std::string hmacSha256Hex(std::string_view data, std::string_view key) {
    return toHex(hmacSha256(data, key));
}

std::string md5(std::string_view data) {
    return digest(EVP_md5(), data);
}
std::string md5Hex(std::string_view data) {
    return toHex(md5(data));
}

std::string toHex(std::string_view data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    // The loop variable is unsigned so that bytes from 0x80 up shift to an index of 8 to 15, not a
    // negative one.
    for (unsigned char c : data) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 0x0f]);
    }
    return out;
}

std::string base64Encode(std::string_view data, Base64Form form) {
    const char* alphabet = form == Base64Form::Standard ? kStandardAlphabet : kUrlSafeAlphabet;
    const bool pad = form != Base64Form::UrlSafeUnpadded;
    std::string out;
    // The exact padded size, and an upper bound for the unpadded form: 4 bytes give (4 + 2) / 3 *
    // 4 = 8.
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Adding to i, rather than subtracting 3 from the size, keeps inputs shorter than three bytes
    // from wrapping around. "foo" is 0x666f6f, which splits into 25, 38, 61, 47: "Zm9v".
    for (; i + 3 <= data.size(); i += 3) {
        const uint32_t v = static_cast<unsigned char>(data[i]) << 16 |
                           static_cast<unsigned char>(data[i + 1]) << 8 |
                           static_cast<unsigned char>(data[i + 2]);
        out.push_back(alphabet[v >> 18 & 63]);
        out.push_back(alphabet[v >> 12 & 63]);
        out.push_back(alphabet[v >> 6 & 63]);
        out.push_back(alphabet[v & 63]);
    }
    const std::size_t rest = data.size() - i;
    // One byte left gives two characters, two bytes give three, with the unused low bits zero as
    // base64Decode demands. "f" becomes 25 and 32, so "Zg", then "==" when padded.
    if (rest > 0) {
        uint32_t v = static_cast<unsigned char>(data[i]) << 16;
        if (rest == 2) {
            v |= static_cast<unsigned char>(data[i + 1]) << 8;
        }
        out.push_back(alphabet[v >> 18 & 63]);
        out.push_back(alphabet[v >> 12 & 63]);
        if (rest == 2) {
            out.push_back(alphabet[v >> 6 & 63]);
        } else if (pad) {
            out.push_back('=');
        }
        if (pad) {
            out.push_back('=');
        }
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text, Base64Form form) {
    static const std::array<int8_t, 256> kStandard = decodeTable(kStandardAlphabet);
    static const std::array<int8_t, 256> kUrlSafe = decodeTable(kUrlSafeAlphabet);
    const auto& table = form == Base64Form::Standard ? kStandard : kUrlSafe;

    std::size_t length = text.size();
    // No "=" is stripped in this form, so one in the text fails the table lookup below.
    if (form == Base64Form::UrlSafeUnpadded) {
        if (length % 4 == 1) {
            return std::nullopt;
        }
    } else {
        if (length % 4 != 0) {
            return std::nullopt;
        }
        // At most two "=", and only at the very end.
        if (length > 0 && text[length - 1] == '=') {
            // The length is a multiple of four here, so at least three characters remain and the
            // next index is in range. "====" shrinks to "==", which the table then refuses.
            --length;
            if (text[length - 1] == '=') {
                --length;
            }
        }
    }

    std::string out;
    out.reserve(length / 4 * 3 + 2);
    uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const int8_t v = table[static_cast<unsigned char>(text[i])];
        if (v < 0) {
            return std::nullopt;  // outside the alphabet, "=" inside the text included
        }
        // The mask drops bits already written out, so the next shift stays within 32 bits. For
        // "Zg" acc is 25, then 25 * 64 + 32 = 1632; with 12 bits held, 1632 >> 4 = 102 is "f".
        acc = (acc << 6 | static_cast<uint32_t>(v)) & 0xffffff;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>(acc >> bits & 0xff));
        }
    }
    // A lone character in the last group carries no whole byte; leftover bits must be zero so
    // that each byte string has exactly one encoding.
    if (length % 4 == 1 || (acc & ((1u << bits) - 1)) != 0) {
        // "Zh" reaches 1633 with four bits left over; 1633 & 15 = 1, so it is refused as a second
        // spelling of "f".
        return std::nullopt;
    }
    return out;
}

std::string randomBytes(std::size_t n) {
    ensureSodium();
    std::string out(n, '\0');
    randombytes_buf(out.data(), n);
    return out;
}

BoxKeyPair boxKeyPair() {
    ensureSodium();
    BoxKeyPair pair{std::string(crypto_box_PUBLICKEYBYTES, '\0'),
                    std::string(crypto_box_SECRETKEYBYTES, '\0')};
    crypto_box_keypair(bytes(pair.publicKey), bytes(pair.secretKey));
    return pair;
}

std::string boxNonce() {
    return randomBytes(crypto_box_NONCEBYTES);
}

std::optional<std::string> boxEasy(std::string_view message, std::string_view nonce,
                                   std::string_view recipientPublicKey,
                                   std::string_view senderSecretKey) {
    // Ties the sizes written out in the header to libsodium's own; a mismatch stops the build.
    static_assert(kBoxPublicKeyBytes == crypto_box_PUBLICKEYBYTES &&
                  kBoxSecretKeyBytes == crypto_box_SECRETKEYBYTES &&
                  kBoxNonceBytes == crypto_box_NONCEBYTES && kBoxMacBytes == crypto_box_MACBYTES);
    ensureSodium();
    // libsodium takes the keys and nonce as bare pointers without lengths, so a short one would be
    // read past its end. The message limit keeps the sum below from overflowing.
    if (nonce.size() != crypto_box_NONCEBYTES ||
        recipientPublicKey.size() != crypto_box_PUBLICKEYBYTES ||
        senderSecretKey.size() != crypto_box_SECRETKEYBYTES ||
        message.size() > crypto_box_MESSAGEBYTES_MAX - crypto_box_MACBYTES) {
        return std::nullopt;
    }
    std::string sealed(message.size() + crypto_box_MACBYTES, '\0');
    if (crypto_box_easy(bytes(sealed), bytes(message), message.size(), bytes(nonce),
                        bytes(recipientPublicKey), bytes(senderSecretKey)) != 0) {
        return std::nullopt;
    }
    return sealed;
}

std::optional<std::string> boxOpenEasy(std::string_view sealed, std::string_view nonce,
                                       std::string_view senderPublicKey,
                                       std::string_view recipientSecretKey) {
    ensureSodium();
    // A box shorter than the authenticator would also make the subtraction below wrap around.
    if (nonce.size() != crypto_box_NONCEBYTES ||
        senderPublicKey.size() != crypto_box_PUBLICKEYBYTES ||
        recipientSecretKey.size() != crypto_box_SECRETKEYBYTES ||
        sealed.size() < crypto_box_MACBYTES) {
        return std::nullopt;
    }
    std::string message(sealed.size() - crypto_box_MACBYTES, '\0');
    // The authenticator is checked here; on failure the buffer is dropped and no part of the
    // message reaches the caller.
    if (crypto_box_open_easy(bytes(message), bytes(sealed), sealed.size(), bytes(nonce),
                             bytes(senderPublicKey), bytes(recipientSecretKey)) != 0) {
        return std::nullopt;
    }
    return message;
}

// There is no newline after the hash, and both signer and checker must build exactly these bytes.
std::string signatureStringToSign(std::string_view timestamp, std::string_view canonical) {
    std::string text = "HMAC-SHA256\n";
    text += timestamp;
    text += "\n";
    text += sha256Hex(canonical);
    return text;
}

// Encodes the raw 32-byte MAC, not its hex: ten full groups give 40 characters and the last two
// bytes three more, 43 in total.
std::string serviceSignature(std::string_view timestamp, std::string_view canonical,
                             std::string_view key) {
    return base64Encode(hmacSha256(signatureStringToSign(timestamp, canonical), key),
                        Base64Form::UrlSafeUnpadded);
}

}  // namespace platform
