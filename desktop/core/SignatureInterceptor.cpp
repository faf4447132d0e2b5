/*
 * Adds the bearer token and a signature to POST requests while a session with a sign token exists;
 * other requests pass unchanged. `onRequest` takes the tokens from `AppSession`, `urlPath` cuts
 * the path from the address, and `signatureHeader` binds path, body and timestamp together. The
 * path and body must be final by then, as a later change would no longer match the signature.
 */
#include "desktop/core/SignatureInterceptor.h"

#include <algorithm>
#include <cctype>

#include "desktop/core/AppSession.h"
#include "desktop/core/Time.h"
#include "platform/crypto/Crypto.h"

namespace nimbrel {

std::string SignatureInterceptor::urlPath(std::string_view url) {
    size_t start = 0;
    const size_t scheme = url.find("://");
    if (scheme != std::string_view::npos) {
        start = scheme + 3;
    }
    const size_t slash = url.find('/', start);
    if (slash == std::string_view::npos) {
        return "";
    }
    const size_t end = url.find_first_of("?#", slash);
    return std::string(url.substr(slash, end == std::string_view::npos ? url.npos : end - slash));
}

// The timestamp stands in the header as well as in the signature, so both must come from the same
// value. "POST" is fixed because `onRequest` lets no other method through.
std::string SignatureInterceptor::signatureHeader(std::string_view path, std::string_view body,
                                                  const std::string& timestamp,
                                                  std::string_view signToken) {
    // Texts enter the digests as their UTF-8 bytes, exactly the bytes that are sent.
    const std::string canonical =
        "POST\n" + std::string(path) + "\n" + platform::sha256Hex(body) + "\n";
    return "UAC1-HMAC-SHA256;" + timestamp + ";" +
           platform::serviceSignature(timestamp, canonical, signToken);
}

void SignatureInterceptor::onRequest(platform::HttpRequest& request) {
    // Lowercased in a copy, so the request keeps its method as written.
    std::string method = request.method;
    std::transform(method.begin(), method.end(), method.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (method != "post" || !AppSession::signInBean) {
        return;
    }
    const SignInBean& session = *AppSession::signInBean;
    // An empty key would still give an HMAC, one anybody can compute: no token, no signature.
    if (session.signToken.empty()) {
        // Leaves before either header is set, so the bearer token is not sent without a signature.
        return;
    }
    const std::string timestamp = std::to_string(nowMillis() + 1000);
    request.setHeader("Authorization", "Bearer " + session.accessToken);
    request.setHeader("X-UAC-Signature", signatureHeader(urlPath(request.url), request.body,
                                                         timestamp, session.signToken));
}

}  // namespace nimbrel
