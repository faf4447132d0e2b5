/*
 * Copies what it needs from a request descriptor, then signs the outgoing HTTP request and sets
 * its common headers. adapt() turns the body into the canonical text, signs that with a time stamp
 * and the held sign token, and writes the result only for an https address. The signed text has to
 * agree with what is sent, so bodyText and queryString each produce one fixed byte form. The
 * isAissignatureVaild pair works the other way round and checks the signature of a reply.
 */
#include "macos/net/NetAdapter.h"
#include "platform/foundation/Text.h"

#include <openssl/crypto.h>

#include <array>
#include <vector>

#include "macos/net/MacUUIDLink.h"
#include "macos/net/NetRoadConfig.h"
#include "macos/session/AppUtils.h"
#include "macos/session/Login.h"
#include "macos/session/TokenHolder.h"
#include "macos/support/DLog.h"
#include "macos/support/DateExtensions.h"
#include "macos/support/UrlExtensions.h"
#include "platform/crypto/Crypto.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Host.h"
#include "platform/foundation/Locale.h"

NetAdapter::NetAdapter(const NetRequest& request)
    : host_(request.host()),
      path_(request.path()),
      method_(request.method()),
      parameter_(request.parameter()),
      query_(request.query()) {}

// A missing map is serialised as an empty object, giving "{}". A value serialised as "a\/b" comes
// out as "a/b"; the extra step of i skips the slash that was just written.
std::string NetAdapter::bodyText(const std::optional<NetParameters>& parameter) {
    std::string text = AppUtils::jsonString(parameter ? *parameter : platform::Json::object());
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '/') {
            out += '/';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// For a GET of path "v1/x" with a=1 and b=2 the text is "GET\n/api/v1/x\na=1&b=2\n". Without a
// query its line is left out altogether, not sent as a blank line.
std::string NetAdapter::canonicalText(std::string_view sentBody) const {
    std::string canonical = method_ == NetHTTPMethod::post ? "POST" : "GET";
    canonical += "\n/api/" + path_ + "\n";
    if (!query_.empty()) {
        canonical += queryString(query_) + "\n";
    }
    if (method_ == NetHTTPMethod::post) {
        canonical += sha256(sentBody) + "\n";
    }
    return canonical;
}

std::string NetAdapter::stringToSign(std::string_view ts, std::string_view canonical) {
    return platform::signatureStringToSign(ts, canonical);
}

std::string NetAdapter::acceptLanguage() {
    static constexpr std::array<const char*, 6> weights = {"1.0", "0.9", "0.8",
                                                           "0.7", "0.6", "0.5"};
    const std::vector<std::string> languages = platform::preferredLanguages();
    std::string out;
    // Stops at the shorter of the two lists. Languages "en" and "fr" give "en;q=1.0, fr;q=0.9",
    // and a seventh language is dropped.
    for (size_t i = 0; i < languages.size() && i < weights.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += languages[i] + ";q=" + weights[i];
    }
    return out;
}

// The request's URL and body must be final before this call: the body is hashed as it stands, so
// changing it afterwards makes the signature disagree with it.
void NetAdapter::adapt(platform::HttpRequest& request) const {
    // Without parameters nothing is sent, and "{}" stands for the body.
    const std::string body = parameter_ ? request.body : std::string("{}");
    // Taken once, because the same stamp must go into both the signature and the X-UAC-Signature
    // header.
    const std::string ts = milliStamp(platform::Clock::wall());
    // One snapshot of the held set: the signing key and the bearer token come from one set.
    const auto tokens = TokenHolder::shared().tokens();
    std::string key;
    if (tokens && tokens->signToken) {
        key = *tokens->signToken;
    }
    const std::string signature = platform::serviceSignature(ts, canonicalText(body), key);

    request.setHeader("Accept-Language", acceptLanguage());
    request.setHeader("Accept-Encoding", "gzip");
    if (platform::isHttpsUrl(request.url)) {
        request.setHeader("Authorization",
                          "Bearer " + (tokens ? tokens->accessToken.value_or("") : ""));
        request.setHeader("X-UAC-Signature", "UAC1-HMAC-SHA256;" + ts + ";" + signature);
        request.setHeader("x-agent-token", agentToken());
    } else {
        // Removed and not merely left unset, so a request that already carries these headers does
        // not take them to a plain address.
        request.removeHeader("Authorization");
        request.removeHeader("X-UAC-Signature");
        request.removeHeader("x-agent-token");
    }
}

std::string NetAdapter::queryString(const std::optional<NetQuery>& query) {
    if (!query) {
        return "";
    }
    // std::map keeps its keys in byte order already.
    std::string out;
    for (const auto& [key, value] : *query) {
        // Works as a test for the first pair because each pair adds at least "=". Keys and values
        // are encoded separately, so a value "x&y" becomes "x%26y" and cannot be taken for a
        // separator.
        if (!out.empty()) {
            out += "&";
        }
        out += urlEncoded(key) + "=" + urlEncoded(value);
    }
    return out;
}

std::string NetAdapter::hmacSha256(std::string_view text, std::string_view hmacKey) {
    return platform::base64Encode(platform::hmacSha256(text, hmacKey),
                                  platform::Base64Form::UrlSafeUnpadded);
}

std::string NetAdapter::sha256(std::string_view text) {
    return platform::sha256Hex(text);
}

std::string NetAdapter::agentName() {
    return platform::hostName("Mac");
}

std::string NetAdapter::agentToken() {
    return MacUUIDLink::uuidForDevice();
}

bool NetAdapter::isAissignatureVaild(std::string_view signature, std::string_view bodyData) {
    return isAissignatureVaild(signature, bodyData, ZQ_REPLY_SIGN_KEY);
}

// The first of the three parts is ignored; the time stamp in the second is fed into the signature
// computed over the body. Fewer or more parts than three fail at once.
bool NetAdapter::isAissignatureVaild(std::string_view signature, std::string_view bodyData,
                                     std::string_view replyKey) {
    const std::vector<std::string> parts = platform::split(signature, ';');
    if (parts.size() != 3) {
        return false;
    }
    const std::string& ts = parts[1];
    const std::string& received = parts[2];
    const std::string computed = platform::serviceSignature(ts, bodyData, replyKey);
    // The computed value would let anyone who reads the log forge this reply: only the received
    // one is logged.
    DLog("respSignature: " + received);
    // The lengths must be compared first: CRYPTO_memcmp reads computed.size() bytes from both
    // buffers and would run past a shorter received value.
    return received.size() == computed.size() &&
           CRYPTO_memcmp(received.data(), computed.data(), computed.size()) == 0;
}
