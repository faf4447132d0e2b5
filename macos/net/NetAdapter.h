#pragma once
// Signs one cloud request and puts the common headers on it.
//
// The signature is HMAC-SHA256, keyed with the session's sign token, over
//   "HMAC-SHA256\n" + <milliseconds since 1970> + "\n" + hex(SHA-256(canonical text))
// where the canonical text is
//   POST: "POST\n/api/" + path + "\n" [+ query line + "\n"] + hex(SHA-256(body)) + "\n"
//   GET:  "GET\n/api/" + path + "\n" [+ query line + "\n"]
// and the query line is the pairs sorted by key, each percent-encoded, joined by "&". The body
// hashed is exactly the bytes that are sent (see bodyText), or "{}" for a request without
// parameters.
//
// Credentials (the bearer token, the signature and the agent token) go only over https: a plain
// http address, such as a camera on the local network, gets none of them.

#include <optional>
#include <string>
#include <string_view>

#include "macos/net/NetRequest.h"
#include "platform/http/HttpClient.h"

class NetAdapter {
  public:
    explicit NetAdapter(const NetRequest& request);

    // Sets "Authorization", "X-UAC-Signature", "Accept-Language", "Accept-Encoding" and
    // "x-agent-token", replacing headers of those names. Never fails.
    void adapt(platform::HttpRequest& request) const;

    // The canonical text and the string to sign, for a given body and time stamp.
    std::string canonicalText(std::string_view sentBody) const;
    static std::string stringToSign(std::string_view ts, std::string_view canonical);

    static std::string queryString(const std::optional<NetQuery>& query);
    // URL-safe unpadded Base64 of HMAC-SHA256(text) keyed with the key text's bytes.
    static std::string hmacSha256(std::string_view text, std::string_view hmacKey);
    static std::string sha256(std::string_view text);
    static std::string agentName();
    static std::string agentToken();
    // The check of a signed reply ("<anything>;<ts>;<signature>") against the reply key of the
    // build settings; compares in constant time.
    static bool isAissignatureVaild(std::string_view signature, std::string_view bodyData);
    // The same with the key given (tests).
    static bool isAissignatureVaild(std::string_view signature, std::string_view bodyData,
                                    std::string_view replyKey);

    // The body bytes of a parameter map: compact JSON, with the escaped "\/" written as "/".
    // Serialised once by the HTTP client; the signature hashes these same bytes.
    static std::string bodyText(const std::optional<NetParameters>& parameter);
    // "lang;q=1.0, lang;q=0.9, ..." of the first six preferred languages.
    static std::string acceptLanguage();

  private:
    std::string host_;
    std::string path_;
    NetHTTPMethod method_ = NetHTTPMethod::post;
    std::optional<NetParameters> parameter_;
    NetQuery query_;
};
