// Signs every POST of a signed-in session: HMAC-SHA256 with the session's sign token over a
// canonical form of the request (method, path, body digest) and a time stamp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/http/HttpClient.h"

namespace nimbrel {

class SignatureInterceptor {
  public:
    // Adds "Authorization" and "X-UAC-Signature" to a POST when a session is present; hands
    // every other request on unchanged.
    static void onRequest(platform::HttpRequest& request);

    // The path of a URL: from the first "/" after the host up to any "?" or "#".
    static std::string urlPath(std::string_view url);
    // The signature header's value for one request at time stamp `timestamp` (milliseconds).
    static std::string signatureHeader(std::string_view path, std::string_view body,
                                       const std::string& timestamp, std::string_view signToken);
};

}  // namespace nimbrel
