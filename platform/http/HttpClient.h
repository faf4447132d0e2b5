#pragma once

// Asynchronous HTTP(S) client over libcurl.
//
// One worker thread per client drives every transfer of that client (curl multi). A caller
// describes a request (method, URL, headers, body bytes, time-out), names the queue its
// completion runs on, and gets exactly one completion: a reply or an error, never both, always
// posted to that queue and never run inside the call (also when the request cannot even start).
//
// Server trust: every https server is checked against the system CA store plus the extra CA
// files of the configuration, and its certificate must name the host. These two checks cannot be
// switched off. On top of them, a host that a TrustPolicy covers must present one of the
// policy's pinned public keys; a policy without keys refuses every host it covers, and plain
// http to such a host is refused as well. Every refusal by trust completes with -999. The CAs
// are read once, when the client is made: every connection it opens checks against that one
// copy (a new connection costs its handshake, not another reading of them).
//
// Replies: any HTTP status is a reply, except a status >= 400 whose body is not JSON, which
// is an HttpError carrying the status as its code. gzip and deflate bodies are decoded; a reply
// in any other content encoding fails with CannotDecodeContentData, and a reply whose decoded
// body would exceed HttpConfig::maxReplyBytes fails with DataLengthExceedsMaximum as soon as it
// does (a small compressed reply cannot grow into a huge body). Downloads write to a file and
// are not held to that limit.
//
// Redirects (301, 302, 303, 307, 308) are followed, up to ten: each server on the way passes
// its own trust check; a 303, and a 301 or 302 after a POST, continue as a GET without body;
// a different server (scheme, host or port) gets none of the request's headers except Accept,
// Accept-Encoding, Accept-Language, Content-Type, Range and User-Agent, so credentials never
// travel to a server the caller did not name. A redirect from https to http is not followed:
// the 3xx arrives as the reply.
//
// Nothing here logs a header value or a body; refusals by trust go to stderr with the URL
// stripped of user, password and query.

#include "platform/dispatch/Dispatch.h"
#include "platform/http/WebUrl.h"  // isHttpsUrl, for the users of the client

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Finds a header by name, ignoring letter case; nullptr when absent.
const std::string* findHeader(const HttpHeaders& headers, std::string_view name);

struct HttpRequest {
    std::string method = "GET";  // any token; "GET", "POST", "PUT", "DELETE", "HEAD", ...
    std::string url;
    HttpHeaders headers{};  // sent as given; names compared without regard to case
    std::string body{};     // bytes; sent when not empty (set Content-Type yourself)
    std::chrono::milliseconds timeout{60000};  // whole exchange; downloads: connect and idle
    // Downloads: the longest the whole transfer may take besides (0: no bound but the above).
    std::chrono::milliseconds wholeTimeout{0};
    // false: a redirect arrives as the reply (for peers that must not pass the request on).
    bool followRedirects = true;

    const std::string* header(std::string_view name) const { return findHeader(headers, name); }
    // Replaces every header of that name (any case) with one header name: value.
    void setHeader(std::string_view name, std::string value);
    void removeHeader(std::string_view name);
};

struct HttpResponse {
    long status = 0;
    HttpHeaders headers{};  // of the final reply, in arrival order
    std::string body{};     // decoded bytes (empty for downloads: the bytes are in the file)
    std::string effectiveUrl{};
    std::string statusText{};  // the reason phrase of the status line ("OK", "Bad Gateway")

    const std::string* header(std::string_view name) const { return findHeader(headers, name); }
};

// Stable error codes of transport failures. An HttpError for an HTTP status carries the status.
namespace HttpErrorCode {
constexpr int Cancelled = -999;  // cancelled, or the server was refused by the trust check
constexpr int BadURL = -1000;
constexpr int TimedOut = -1001;
constexpr int UnsupportedURL = -1002;
constexpr int CannotFindHost = -1003;
constexpr int TooManyRedirects = -1007;
constexpr int CannotConnectToHost = -1004;
constexpr int NetworkConnectionLost = -1005;
constexpr int NotConnectedToInternet = -1009;
constexpr int BadServerResponse = -1011;
constexpr int CannotDecodeContentData = -1016;   // a content encoding we do not take
constexpr int DataLengthExceedsMaximum = -1103;  // decoded body above maxReplyBytes
constexpr int TooManyListItems = -1104;          // JSON past platform::replyBounds()
constexpr int CannotCreateFile = -3000;          // downloads: the file cannot be made
constexpr int CannotWriteToFile = -3003;  // downloads: writing or moving it into place failed
}  // namespace HttpErrorCode

struct HttpError {
    int code = 0;
    std::string message{};
};

using HttpCompletion = std::function<void(std::optional<HttpResponse>, std::optional<HttpError>)>;
// Bytes received so far and the whole length (-1 when the server did not say).
using HttpProgress = std::function<void(int64_t received, int64_t expected)>;

struct TrustPolicy {
    // "zqcloud.test", ".zqcloud.test" or "*.zqcloud.test": the domain itself and every host
    // below it (label boundary: "evilzqcloud.test" is not covered).
    std::string hostSuffix{};
    // "sha256//<base64 of SHA-256 of the SPKI>"; PublicKeyPins.h reads them from certificates.
    std::vector<std::string> pinnedPublicKeys{};
};

// The largest decoded reply body of send() by default (the build setting
// ZQ_HTTP_MAX_REPLY_BYTES, 16 MiB: a busy camera's day of 20,000 alarms with their
// pictures and clips is about 9 MiB).
std::size_t defaultMaxReplyBytes();

struct HttpConfig {
    std::vector<TrustPolicy> policies{};
    std::size_t maxReplyBytes = defaultMaxReplyBytes();  // replies of send(), after decoding
    std::vector<std::string> extraCaFiles{};  // PEM files trusted besides the system store
    std::vector<std::string> resolve{};       // curl "host:port:address" entries
};

class HttpClient {
  public:
    using RequestId = uint64_t;
    using RequestAdapter = std::function<void(HttpRequest&)>;

    explicit HttpClient(HttpConfig config = {});
    // Cancels what is still running; those completions still arrive, with -999.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Runs the request adapter on the calling thread, then starts the request. The completion
    // runs on completionQueue, which must outlive the request.
    RequestId send(HttpRequest request, dispatch::Queue& completionQueue,
                   HttpCompletion completion);

    // GET (or the request's method) into a temporary file beside destination, moved onto
    // destination when the whole reply arrived with a 2xx status; otherwise no file is left
    // and the completion gets an error (a non-2xx status is an error carrying the status).
    // progress runs on completionQueue with growing byte counts, before the completion (in
    // that order when the queue is serial, as the main queue is).
    RequestId download(HttpRequest request, std::filesystem::path destination,
                       dispatch::Queue& completionQueue, HttpProgress progress,
                       HttpCompletion completion);

    // Stops a request; its completion gets -999 unless it has already finished.
    void cancel(RequestId id);

    // Installed adapter: every request passes through it while it is built, on the thread
    // that calls send/download. Replaces the previous adapter; an empty function removes it.
    void setRequestAdapter(RequestAdapter adapter);

    // The policy that covers host (the longest matching suffix), or nullptr.
    const TrustPolicy* serverTrustPolicy(std::string_view host) const;

    const HttpConfig& config() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A host is covered by a suffix when it equals the domain or ends with "." + domain.
bool hostMatchesSuffix(std::string_view host, std::string_view suffix);

namespace http {
using platform::HttpClient;
using platform::HttpConfig;
using platform::HttpError;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::TrustPolicy;
}  // namespace http

}  // namespace platform
