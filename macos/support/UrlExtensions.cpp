/*
 * Converts text to and from percent-encoded query form and makes standard Base64 URL-safe.
 * Encoding and decoding work byte by byte, and both rely on isValidUtf8: the encoder checks its
 * input, the decoder its finished output. Both report failure as the empty text, which is also the
 * result for empty input.
 */
#include "macos/support/UrlExtensions.h"

#include "macos/support/TextExtensions.h"

namespace {

bool stayInQuery(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    // "%" is not in the set, so text that is already encoded gets encoded again: "%20" becomes
    // "%2520".
    return std::string_view("-._~!$&'()*+,;=:/?@").find(static_cast<char>(c)) !=
           std::string_view::npos;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::string urlEncoded(std::string_view text) {
    if (!isValidUtf8(text)) {
        return "";
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (stayInQuery(c)) {
            out += ch;
        } else {
            // Each byte of a multi-byte character gets its own escape: "é" becomes "%C3%A9".
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string urlDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must exist before they are read: "%4" fails here, while in "%41" the last
        // index is 2 and the size 3. "+" is copied as it is, not turned into a space.
        if (i + 2 >= text.size()) {
            return "";
        }
        const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) {
            return "";
        }
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // Checked only at the end, because one escape may hold just part of a character.
    return isValidUtf8(out) ? out : "";
}

std::string safeUrlBase64Encode(std::string_view base64) {
    std::string out;
    out.reserve(base64.size());
    for (char c : base64) {
        if (c == '+') {
            out += '-';
        } else if (c == '/') {
            out += '_';
        } else if (c != '=') {
            out += c;
        }
    }
    return out;
}
