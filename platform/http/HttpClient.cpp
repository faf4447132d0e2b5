/*
 * Runs HTTP requests and downloads on one worker thread per client, driving a curl multi handle. A
 * caller's thread passes the request through the adapter, checks it and builds a curl easy handle,
 * then queues the transfer under a mutex and wakes the worker. The worker owns the transfer from
 * there: curl's callbacks fill in its reply or its temporary file, and a redirect replaces it with
 * a new transfer under the same id, checked afresh. The outcome is posted to the caller's queue,
 * as a response or an error. Destroying the client cancels what is still running and waits for the
 * worker.
 */
#include "platform/http/HttpClient.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kMaxRedirects = 10;
// What a redirect to another server may still carry of the request's headers.
constexpr const char* kHeadersKeptAcrossServers[] = {
    "Accept", "Accept-Encoding", "Accept-Language", "Content-Type", "Range", "User-Agent"};

// The sizes are compared first because the three-iterator std::equal would otherwise read past the
// end of a shorter b.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The cast matters: tolower is undefined for a negative value, which a plain char
               // above 127 can be.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// These deleters let unique_ptr own the C handles, so an early return on an error path releases
// them. unique_ptr skips the deleter for a null pointer.
struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
// X509_STORE is reference counted, so this gives up one reference; a TLS context that still holds
// the store keeps it alive.
struct StoreDeleter {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;
using StorePtr = std::unique_ptr<X509_STORE, StoreDeleter>;

// Gives an empty string both for a part the URL does not have and for a failed read, so callers
// test for empty instead of an error code.
std::string urlPart(CURLU* u, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(u, part, &text, flags) != CURLUE_OK || !text) {
        return {};
    }
    std::string out(text);
    // curl allocated the text, so it has to go back through curl_free once it is copied.
    curl_free(text);
    return out;
}

// The URL as logs may show it: no user, password, query or fragment.
std::string loggableUrl(const std::string& url) {
    UrlPtr u(curl_url());
    // A URL that does not parse cannot be stripped of its secrets, so a fixed text stands in for
    // it and the raw one stays out of the log.
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return "<bad URL>";
    }
    for (auto part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_QUERY, CURLUPART_FRAGMENT}) {
        curl_url_set(u.get(), part, nullptr, 0);
    }
    return urlPart(u.get(), CURLUPART_URL);
}

// A code without a case here, such as the -1 that mapCurlError gives for an unlisted curl error,
// gets the default text.
std::string describe(int code) {
    switch (code) {
        case HttpErrorCode::Cancelled:
            return "cancelled";
        case HttpErrorCode::BadURL:
            return "bad URL";
        case HttpErrorCode::TimedOut:
            return "The request timed out.";
        case HttpErrorCode::UnsupportedURL:
            return "unsupported URL";
        case HttpErrorCode::TooManyRedirects:
            return "too many HTTP redirects";
        case HttpErrorCode::CannotFindHost:
            return "A server with the specified hostname could not be found.";
        case HttpErrorCode::CannotConnectToHost:
            return "Could not connect to the server.";
        case HttpErrorCode::NetworkConnectionLost:
            return "The network connection was lost.";
        case HttpErrorCode::NotConnectedToInternet:
            return "The Internet connection appears to be offline.";
        case HttpErrorCode::BadServerResponse:
            return "The server returned a bad response.";
        case HttpErrorCode::CannotDecodeContentData:
            return "The server replied in a content encoding that is not accepted.";
        case HttpErrorCode::DataLengthExceedsMaximum:
            return "The reply is larger than the largest accepted reply.";
        case HttpErrorCode::CannotCreateFile:
            return "The file could not be created.";
        case HttpErrorCode::CannotWriteToFile:
            return "The file could not be written.";
        default:
            return "An unknown error occurred.";
    }
}

HttpError makeError(int code) {
    return HttpError{code, describe(code)};
}

// Stands in for the status text when the reply has none, as with HTTP/2. An unlisted status gives
// an empty string rather than null, so the result can be assigned to a std::string.
const char* reasonPhrase(long status) {
    static const std::map<long, const char*> phrases = {
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {204, "No Content"},
        {206, "Partial Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {413, "Payload Too Large"},
        {429, "Too Many Requests"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
    };
    auto it = phrases.find(status);
    return it == phrases.end() ? "" : it->second;
}

// Reduces curl's result to the client's own codes. osErrno refines a failed connect alone, and
// download tells whether a write error concerns a file or a reply held in memory. A refusal noted
// by a callback takes precedence over this mapping in finish.
int mapCurlError(CURLcode rc, long osErrno, bool download) {
    switch (rc) {
        case CURLE_OPERATION_TIMEDOUT:
            return HttpErrorCode::TimedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return HttpErrorCode::CannotFindHost;
        case CURLE_COULDNT_CONNECT:
            // A missing route or a network that is down means this machine is offline; other
            // connect failures, such as a refused connection, are put down to the server.
            if (osErrno == ENETUNREACH || osErrno == ENETDOWN) {
                return HttpErrorCode::NotConnectedToInternet;
            }
            return HttpErrorCode::CannotConnectToHost;
        // A server that fails its certificate or key checks is reported as Cancelled, the same
        // code pinsFor uses when it refuses a host; the log line in finish tells it apart from a
        // cancel by the caller.
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_ABORTED_BY_CALLBACK:
            return HttpErrorCode::Cancelled;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return HttpErrorCode::NetworkConnectionLost;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_TOO_MANY_REDIRECTS:
        case CURLE_HTTP_RETURNED_ERROR:
            return HttpErrorCode::BadServerResponse;
        case CURLE_WRITE_ERROR:
            return download ? HttpErrorCode::CannotWriteToFile : HttpErrorCode::BadServerResponse;
        case CURLE_URL_MALFORMAT:
            return HttpErrorCode::BadURL;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return HttpErrorCode::UnsupportedURL;
        default:
            return -1;
    }
}

// Picks the results for which finish writes a log line, since the completion itself sees no more
// than Cancelled.
bool isTrustRefusal(CURLcode rc) {
    return rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_PINNEDPUBKEYNOTMATCH ||
           rc == CURLE_SSL_CACERT_BADFILE || rc == CURLE_SSL_ISSUER_ERROR ||
           rc == CURLE_SSL_INVALIDCERTSTATUS;
}

// An HTTP token (RFC 9110): what a method or a header name may be made of.
bool isToken(std::string_view s) {
    if (s.empty()) {
        return false;
    }
    for (unsigned char c : s) {
        // The range test comes first and also catches a zero byte. strchr would otherwise match
        // that against the terminator of its own string.
        if (c <= 32 || c >= 127 || std::strchr("\"(),/:;<=>?@[\\]{}", c)) {
            return false;
        }
    }
    return true;
}

bool isHeaderValue(std::string_view s) {
    // The length of 3 is given explicitly because the set contains a zero byte, at which a plain
    // literal would end. A line break in a value would let it begin another header, and a zero
    // byte would cut the line short when it reaches curl as a C string.
    return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) {
        return {};
    }
    size_t e = s.find_last_not_of(" \t\r\n");
    // Both ends are inclusive, hence the + 1: for " ab " b is 1 and e is 2, which gives two
    // characters. Text made up of blanks has already returned empty above.
    return std::string(s.substr(b, e - b + 1));
}

// Shared by the whole process, not by one client, because curl's global set-up has to happen once
// however many clients are created.
std::once_flag curlGlobal;

// Diagnostics go to stderr. Callers pass URLs through loggableUrl; no header or body ever
// reaches this function.
void logLine(const std::string& text) {
    std::fprintf(stderr, "http: %s\n", text.c_str());
}

}  // namespace

// Returns the first match in order of arrival, or null. The pointer leads into headers, so it is
// valid until that list is changed or destroyed.
const std::string* findHeader(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [k, v] : headers) {
        if (equalsIgnoreCase(k, name)) {
            return &v;
        }
    }
    return nullptr;
}

// Replaces every header of that name, whatever its case, with one entry at the end of the list.
// Setting "accept" after "Accept" therefore leaves a single header.
void HttpRequest::setHeader(std::string_view name, std::string value) {
    removeHeader(name);
    headers.emplace_back(std::string(name), std::move(value));
}

void HttpRequest::removeHeader(std::string_view name) {
    std::erase_if(headers, [&](const auto& h) { return equalsIgnoreCase(h.first, name); });
}

// Tells whether host is the suffix itself or a subdomain of it, without regard to case.
// "*.example.com", ".example.com" and "example.com" mean the same here, and each covers the bare
// domain too.
bool hostMatchesSuffix(std::string_view host, std::string_view suffix) {
    if (suffix.starts_with("*.")) {
        suffix.remove_prefix(2);
    } else if (suffix.starts_with(".")) {
        suffix.remove_prefix(1);
    }
    // An empty suffix matches nothing, so a policy with a blank host does not spread to all hosts.
    if (suffix.empty() || host.size() < suffix.size()) {
        return false;
    }
    std::string h = lower(host), s = lower(suffix);
    if (!h.empty() && h.back() == '.') {  // a fully qualified name is the same host
        h.pop_back();
    }
    if (h == s) {
        return true;
    }
    // The character before the suffix must be a dot. With "example.com" (11 characters),
    // "api.example.com" has its dot at index 15 - 11 - 1 = 3 and matches, while "badexample.com"
    // has a "d" at index 2 and does not. The size is compared again because dropping the final dot
    // may have shortened h.
    return h.size() > s.size() && h.ends_with(s) && h[h.size() - s.size() - 1] == '.';
}

struct HttpClient::Impl {
    // One hop of a request, with all that curl needs while it runs. curl holds raw pointers to
    // this object, its error buffer, its body and its header list, so it lives on the heap and
    // stays at one address while its unique_ptr moves from the caller to pendingAdds and then to
    // active.
    struct Transfer {
        RequestId id = 0;
        HttpRequest request;
        // Not owned: results are posted through this pointer, so the queue has to outlive the
        // transfer, including the cancellations posted while the client is being destroyed.
        dispatch::Queue* queue = nullptr;
        HttpCompletion completion;
        // Shared so that a report already posted to the queue keeps the function alive after the
        // transfer is gone.
        std::shared_ptr<HttpProgress> progress;
        EasyPtr easy;
        SlistPtr headerList;
        HttpResponse response;
        char errorBuffer[CURL_ERROR_SIZE] = {};
        std::string logUrl;
        // downloads
        bool download = false;
        // The body goes to temporary, which becomes destination by a rename after a complete 2xx
        // reply. A non-empty temporary means there is a file this transfer still has to remove.
        std::filesystem::path destination, temporary;
        int fd = -1;
        // Bytes named in the last progress report. It keeps reports increasing and tells finish
        // whether a last one is still due.
        int64_t reported = 0;
        SteadyClock::time_point lastReport{};
        // Redirects followed to get to this hop, carried over from one transfer to the next.
        int redirects = 0;
        // A reply refused while it arrived (encoding, size): the error it completes with.
        int refusal = 0;
        size_t maxReplyBytes = 0;

        // A fallback for a transfer dropped without deliver having cleaned up. Whoever closes fd
        // or gives the file away must set fd to -1 and clear temporary, or this would close or
        // delete it a second time.
        ~Transfer() {
            if (fd >= 0) {
                ::close(fd);
            }
            if (!temporary.empty()) {
                std::error_code ec;
                std::filesystem::remove(temporary, ec);
            }
        }
    };

    HttpConfig config;
    SlistPtr resolveList;
    // The trusted CAs (system store and extra CA files), read once and shared by every TLS
    // connection of this client: reading a bundle of a hundred and fifty certificates costs the
    // worker more than the handshake itself, and a burst of new connections would otherwise
    // make servers wait for their handshakes long enough to give up on them.
    StorePtr caStore;
    // Only where no store can be handed to curl (its TLS library is not OpenSSL): system store +
    // extra CA files as one bundle curl reads per connection; empty: curl's defaults.
    std::string caBundle;

    // Separate from the mutex below, so replacing the adapter does not contend with the worker.
    // The adapter is copied under this lock and called outside it.
    std::mutex adapterMutex;
    RequestAdapter adapter;

    // Guards pendingAdds, pendingCancels and stopping, through which other threads talk to the
    // worker. The worker releases it before it calls curl.
    std::mutex mutex;
    std::vector<std::unique_ptr<Transfer>> pendingAdds;
    std::vector<RequestId> pendingCancels;
    bool stopping = false;
    // Incremented before use, so the first id is 1 and 0 stays the value of a transfer that has
    // not been started.
    std::atomic<RequestId> nextId{0};

    // Driven by the worker alone between its creation and its clean-up. Other threads limit
    // themselves to curl_multi_wakeup, the one multi call curl allows from any thread.
    CURLM* multi = nullptr;
    std::thread worker;
    std::map<RequestId, std::unique_ptr<Transfer>> active;  // worker thread only

    explicit Impl(HttpConfig c) : config(std::move(c)) {
        std::call_once(curlGlobal, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        for (const auto& entry : config.resolve) {
            curl_slist* l = curl_slist_append(resolveList.get(), entry.c_str());
            if (l) {
                // Append returns the head of the list, mostly the very pointer already owned.
                // Without the release, reset would free the list it has just been given. On
                // failure append returns null and the old list stays owned.
                resolveList.release();
                resolveList.reset(l);
            }
        }
        loadCaStore();
        loadCaBundle();
        multi = curl_multi_init();
        // Started last, because run uses multi and a redirect on the worker reads the
        // configuration and the CA store. Neither is changed after this point, which is why they
        // are read without a lock.
        worker = std::thread([this] { run(); });
    }

    ~Impl() {
        {
            std::lock_guard lock(mutex);
            // Set under the mutex, so a start on another thread either queues its transfer before
            // the worker's last pass, which aborts it, or sees the flag and cancels the transfer
            // itself.
            stopping = true;
        }
        curl_multi_wakeup(multi);
        // The worker removes its remaining easy handles from multi before it ends, so multi can be
        // cleaned up only after this join.
        worker.join();
        curl_multi_cleanup(multi);
    }

    void loadCaStore() {
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        // The context that useCaStore receives is an SSL_CTX only when curl was built on OpenSSL.
        // With another library caStore stays null and loadCaBundle takes over.
        if (!info || !info->ssl_version ||
            !std::string_view(info->ssl_version).starts_with("OpenSSL/")) {
            return;
        }
        StorePtr store(X509_STORE_new());
        if (!store) {
            return;
        }
        // What curl trusts by default (its bundle and its folder), as it would check it.
        if (info->cainfo) {
            X509_STORE_load_file(store.get(), info->cainfo);
        }
        if (info->capath) {
            X509_STORE_load_path(store.get(), info->capath);
        }
        for (const auto& file : config.extraCaFiles) {
            // A file that cannot be read is logged and left out. The client still starts, but
            // servers that depend on that CA will fail their check.
            if (X509_STORE_load_file(store.get(), file.c_str()) != 1) {
                logLine("cannot read the CA file " + file + "; it is not trusted");
            }
        }
        // With partial chains a certificate in the store is enough to end a chain, so an extra CA
        // file may hold an intermediate without its root. Trusted first makes the search prefer
        // the store's certificates over those the server sent.
        X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
        caStore = std::move(store);
    }

    // curl's TLS set-up of each connection: the client's store replaces the one curl made.
    static CURLcode useCaStore(CURL*, void* sslContext, void* user) {
        auto* store = static_cast<X509_STORE*>(user);
        // The set1 form takes a reference of its own, so curl can free the context after each
        // connection without destroying the store the other connections share.
        SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), store);
        return CURLE_OK;
    }

    void loadCaBundle() {
        // Has work to do only when there is no shared store and there are extra files; otherwise
        // caBundle stays empty and setConnection leaves curl's own CA settings as they are.
        if (caStore || config.extraCaFiles.empty()) {
            return;
        }
        // curl takes one CA bundle; keep the system store and add ours to it.
        std::string bundle;
        auto append = [&bundle](const std::string& file) {
            std::ifstream in(file, std::ios::binary);
            if (!in) {
                return false;
            }
            std::ostringstream text;
            text << in.rdbuf();
            bundle += text.str();
            // Keeps the END line of one certificate from running into the BEGIN line of the next
            // when a file lacks a final line break.
            bundle += "\n";
            return true;
        };
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        if (info && info->cainfo) {
            append(info->cainfo);
        }
        for (const auto& file : config.extraCaFiles) {
            if (!append(file)) {
                logLine("cannot read the CA file " + file + "; it is not trusted");
            }
        }
        caBundle = std::move(bundle);
    }

    // The longest matching suffix wins, so for host api.example.com a policy on "api.example.com"
    // (15 characters) beats one on "example.com" (11) wherever they stand in the list. Among equal
    // lengths the first is kept. Null means that no policy covers the host.
    const TrustPolicy* policyFor(std::string_view host) const {
        const TrustPolicy* best = nullptr;
        size_t bestLength = 0;
        for (const auto& p : config.policies) {
            if (hostMatchesSuffix(host, p.hostSuffix) &&
                (!best || p.hostSuffix.size() > bestLength)) {
                best = &p;
                bestLength = p.hostSuffix.size();
            }
        }
        return best;
    }

    // ---- building a transfer (caller's thread) ----------------------------------------------

    // Sets the easy handle up; returns the error that stops the request before it starts.
    std::optional<HttpError> prepare(Transfer& t) {
        // Runs on the caller's thread for a new request and on the worker for a followed redirect,
        // so it may touch just the transfer and what stays fixed after construction. The log text
        // is made first because the refusals below use it.
        t.logUrl = loggableUrl(t.request.url);
        t.maxReplyBytes = config.maxReplyBytes;
        std::string scheme, host;
        // The target comes before the pins, which need its scheme and host. Both come before the
        // easy handle, so a refused request costs no curl set-up.
        if (auto error = readTarget(t.request, scheme, host)) {
            return error;
        }
        std::string pins;
        if (auto error = pinsFor(t, scheme, host, pins)) {
            return error;
        }
        t.easy.reset(curl_easy_init());
        if (!t.easy) {
            return makeError(-1);
        }
        setConnection(t, pins);
        setTimeouts(t);
        // An empty POST counts as having a body, so it goes out as a POST of length zero.
        const bool hasBody = !t.request.body.empty() || t.request.method == "POST";
        setMethodAndBody(t, hasBody);
        if (auto error = setHeaders(t, hasBody)) {
            return error;
        }
        setCallbacks(t);
        return std::nullopt;
    }

    // An http or https URL with a host, and a method that is a token; else why not. Gives the
    // scheme in lower case and the host without the brackets of an IPv6 address.
    static std::optional<HttpError> readTarget(const HttpRequest& r, std::string& scheme,
                                               std::string& host) {
        UrlPtr u(curl_url());
        if (!u) {
            return makeError(-1);
        }
        // With no flags curl does not guess a scheme, so "example.com/a" is refused as a bad URL
        // instead of being taken for http.
        CURLUcode uc = curl_url_set(u.get(), CURLUPART_URL, r.url.c_str(), 0);
        if (uc == CURLUE_UNSUPPORTED_SCHEME) {
            return makeError(HttpErrorCode::UnsupportedURL);
        }
        if (uc != CURLUE_OK) {
            return makeError(HttpErrorCode::BadURL);
        }
        scheme = lower(urlPart(u.get(), CURLUPART_SCHEME));
        host = urlPart(u.get(), CURLUPART_HOST);
        if (scheme != "http" && scheme != "https") {
            return makeError(HttpErrorCode::UnsupportedURL);
        }
        if (host.empty()) {
            return makeError(HttpErrorCode::BadURL);
        }
        // "[::1]" becomes "::1", so trust policies are matched against the bare address. The empty
        // host has already returned, which front and back rely on.
        if (host.front() == '[' && host.back() == ']') {
            host = host.substr(1, host.size() - 2);
        }
        // The method is written into the request line as it stands, so a space or line break in it
        // would change the request.
        if (!isToken(r.method)) {
            return HttpError{HttpErrorCode::BadURL, "bad method"};
        }
        return std::nullopt;
    }

    // The keys, as curl takes them, one of which a host that a trust policy covers must show;
    // none for a host no policy covers. A covered host asked for over plain http, or without a
    // usable key, is refused.
    std::optional<HttpError> pinsFor(const Transfer& t, const std::string& scheme,
                                     const std::string& host, std::string& pins) const {
        if (const TrustPolicy* policy = policyFor(host)) {
            // A covered host is reached over https with one of its keys, or not at all.
            if (scheme != "https" || policy->pinnedPublicKeys.empty()) {
                logLine("refused " + t.logUrl + ": " +
                        (scheme != "https" ? "plain http to a pinned host"
                                           : "no pinned key for this host"));
                return makeError(HttpErrorCode::Cancelled);
            }
            for (const auto& key : policy->pinnedPublicKeys) {
                // Only hashes: curl would read any other text as the name of a key file.
                if (key.starts_with("sha256//") && key.size() > 8 &&
                    key.find_first_of("; \t\r\n") == std::string::npos) {
                    // curl expects alternatives joined by semicolons, as in sha256//A;sha256//B,
                    // and accepts the server if one of them matches.
                    pins += (pins.empty() ? "" : ";") + key;
                }
            }
            // Keys were configured but none had a usable form. Going on with an empty list would
            // connect without pinning, so the request is refused instead.
            if (pins.empty()) {
                logLine("refused " + t.logUrl + ": no usable pinned key for this host");
                return makeError(HttpErrorCode::Cancelled);
            }
        }
        return std::nullopt;
    }

    // The address, the protocols, no redirect followed by curl itself, and the server checks:
    // chain and host always, the pinned keys where there are any.
    void setConnection(Transfer& t, const std::string& pins) {
        CURL* e = t.easy.get();
        // The way back from curl's handle to its transfer, read by run when the handle is done.
        curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
        curl_easy_setopt(e, CURLOPT_URL, t.request.url.c_str());
        // Keeps curl from using signals for its time-outs, which would affect the whole process
        // and do not suit a program with several threads.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects go through redirect() instead, where every hop gets its own policy lookup,
        // pins and header filtering. curl would carry this handle's settings over to the next
        // server.
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        // Sets the lowest version accepted, not the only one; a newer TLS version may still be
        // negotiated.
        curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
        curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
        if (!pins.empty()) {
            curl_easy_setopt(e, CURLOPT_PINNEDPUBLICKEY, pins.c_str());
        }
        if (caStore &&
            curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &Impl::useCaStore) == CURLE_OK) {
            curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, caStore.get());
            // Nothing for curl to read per connection: the store holds its defaults already.
            curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
            curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
        } else if (!caBundle.empty()) {
            // NOCOPY makes curl read straight from caBundle, which therefore must not be changed
            // or freed while transfers exist. It is filled before the worker starts and left alone
            // afterwards.
            curl_blob blob{caBundle.data(), caBundle.size(), CURL_BLOB_NOCOPY};
            curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
        }
        if (resolveList) {
            // curl does not copy this list; it belongs to the client and outlives the transfers
            // that use it.
            curl_easy_setopt(e, CURLOPT_RESOLVE, resolveList.get());
        }
    }

    // Every transfer has a time-out; a missing one means the default minute.
    static void setTimeouts(Transfer& t) {
        CURL* e = t.easy.get();
        const HttpRequest& r = t.request;
        // Zero or negative counts as missing. Each redirect hop is a new transfer and starts with
        // the full time again.
        auto timeout = r.timeout.count() > 0 ? r.timeout : std::chrono::milliseconds(60000);
        if (t.download) {
            // A large file may take long; what must not last is silence.
            curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(
                e, CURLOPT_LOW_SPEED_TIME,
                static_cast<long>(std::max<int64_t>(1, (timeout.count() + 999) / 1000)));
            if (r.wholeTimeout.count() > 0) {
                curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(r.wholeTimeout.count()));
            }
        } else {
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
        }
    }

    // A POST, or any request with a body, sends the body as given; other methods none.
    static void setMethodAndBody(Transfer& t, bool hasBody) {
        CURL* e = t.easy.get();
        const HttpRequest& r = t.request;
        if (hasBody) {
            // The size is given so that curl does not measure the body with strlen, which would
            // stop at its first zero byte.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(r.body.size()));
            // curl keeps this pointer without copying, so the body in the transfer must not change
            // until the transfer is over. The option also selects POST; for a PUT with a body the
            // line below changes just the verb.
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
            if (r.method != "POST") {
                curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
            }
        } else if (r.method == "GET") {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else if (r.method == "HEAD") {
            // NOBODY tells curl that no body follows the headers. A custom "HEAD" verb would leave
            // it waiting for the announced length.
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        }
    }

    // Headers, as given; a header that could split the request refuses it. Accept-Encoding
    // goes through curl so that it decodes the reply.
    static std::optional<HttpError> setHeaders(Transfer& t, bool hasBody) {
        CURL* e = t.easy.get();
        const HttpRequest& r = t.request;
        curl_slist* list = nullptr;
        // On failure append returns null and leaves the old list intact, so list is replaced only
        // on success.
        auto add = [&list](const std::string& line) {
            if (curl_slist* l = curl_slist_append(list, line.c_str())) {
                list = l;
            }
        };
        const std::string* acceptEncoding = nullptr;
        for (const auto& [name, value] : r.headers) {
            if (!isToken(name) || !isHeaderValue(value)) {
                // The list has no owner until headerList takes it below, so this early return has
                // to free it.
                curl_slist_free_all(list);
                return HttpError{HttpErrorCode::BadURL, "bad header " + name};
            }
            if (equalsIgnoreCase(name, "Accept-Encoding")) {
                // Held back from the list, because a plain header would ask for compression
                // without switching on curl's decoding. If the header occurs twice the last one
                // counts.
                acceptEncoding = &value;
                continue;
            }
            // Both forms are curl's notation: "Name;" sends a header with an empty value, while
            // "Name:" would remove the header instead.
            add(value.empty() ? name + ";" : name + ": " + value);
        }
        if (hasBody && !r.header("Content-Type")) {
            add("Content-Type:");  // no made-up form type: the caller names what it sends
        }
        if (!r.header("Expect")) {
            // Stops curl from adding "Expect: 100-continue" to larger bodies and waiting for the
            // server's go-ahead before it sends them.
            add("Expect:");
        }
        // curl uses the list during the transfer without copying it, so the transfer keeps it.
        t.headerList.reset(list);
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
        if (acceptEncoding) {
            curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, acceptEncoding->c_str());
        } else if (!t.download) {
            curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
        }
        return std::nullopt;
    }

    // The reply's headers and body come to the transfer; a download also reports its progress.
    static void setCallbacks(Transfer& t) {
        CURL* e = t.easy.get();
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        if (t.download) {
            curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
            curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
        }
    }

    // ---- curl callbacks (worker thread) -----------------------------------------------------

    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        std::string_view line(data, size * count);
        // Clearing the headers here means that those of an interim reply do not mix with the final
        // ones.
        if (line.starts_with("HTTP/")) {
            // A new status line: an interim reply (100) or the final one starts here.
            t->response.headers.clear();
            std::string status = trim(line);
            size_t first = status.find(' ');
            // "HTTP/1.1 404 Not Found" has spaces at 8 and 12, which leaves "Not Found". "HTTP/2
            // 200" has just one, so the text stays empty and finish fills it in by status.
            size_t second = first == std::string::npos ? first : status.find(' ', first + 1);
            t->response.statusText =
                second == std::string::npos ? std::string() : status.substr(second + 1);
            return size * count;
        }
        size_t colon = line.find(':');
        // The blank line that ends the headers has no colon and is skipped. Splitting at the first
        // colon keeps later ones, as in a Location URL, in the value.
        if (colon != std::string_view::npos) {
            std::string name = trim(line.substr(0, colon));
            std::string value = trim(line.substr(colon + 1));
            if (!t->download && equalsIgnoreCase(name, "Content-Encoding") &&
                !acceptedEncoding(value)) {
                t->refusal = HttpErrorCode::CannotDecodeContentData;
                return 0;  // curl stops with a write error
            }
            t->response.headers.emplace_back(std::move(name), std::move(value));
        }
        return size * count;
    }

    // Only what we ask for: gzip or deflate, once. Anything else (brotli, zstd, stacked
    // encodings) is refused before its body is decoded.
    static bool acceptedEncoding(std::string_view value) {
        // The whole value is compared, so "gzip, br" is refused, as is "gzip, gzip". This holds
        // even if the caller's own Accept-Encoding asked for more.
        const std::string v = lower(std::string(value));
        return v.empty() || v == "identity" || v == "gzip" || v == "x-gzip" || v == "deflate";
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        size_t n = size * count;
        if (!t->download) {
            // The body counts after decoding, so a small compressed reply cannot grow past the
            // limit. Subtracting avoids an overflow of the sum and does not wrap, as the stored
            // body is never above the limit: with a limit of 10 and 7 bytes stored, 3 more fit and
            // 4 are refused.
            if (n > t->maxReplyBytes - t->response.body.size()) {
                t->refusal = HttpErrorCode::DataLengthExceedsMaximum;
                return 0;  // curl stops with a write error
            }
            t->response.body.append(data, n);
            return n;
        }
        size_t done = 0;
        while (done < n) {
            // write may take fewer bytes than offered, so the loop goes on from where it stopped.
            // An interruption by a signal is retried; any other failure ends the download with
            // CannotWriteToFile.
            ssize_t w = ::write(t->fd, data + done, n - done);
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w <= 0) {
                return 0;  // curl stops with a write error
            }
            done += static_cast<size_t>(w);
        }
        return n;
    }

    static int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
        auto* t = static_cast<Transfer*>(user);
        long status = 0;
        curl_easy_getinfo(t->easy.get(), CURLINFO_RESPONSE_CODE, &status);
        // The status test keeps the bodies of redirects and error pages out of the progress. The
        // byte test drops repeats, since curl calls this also when nothing new has arrived.
        // Returning 0 lets the transfer go on.
        if (!t->progress || status < 200 || status >= 300 || now <= t->reported) {
            return 0;
        }
        auto clockNow = SteadyClock::now();
        // At most twenty reports a second, and always the last one.
        if (clockNow - t->lastReport < std::chrono::milliseconds(50) &&
            !(total > 0 && now >= total)) {
            return 0;
        }
        // -1 tells the receiver that the server did not announce a length.
        report(*t, now, total > 0 ? total : -1);
        t->lastReport = clockNow;
        return 0;
    }

    static void report(Transfer& t, int64_t received, int64_t expected) {
        // Recorded when the report is posted, not when it runs, so the worker does not depend on
        // how fast the queue is.
        t.reported = received;
        t.queue->async(
            [progress = t.progress, received, expected] { (*progress)(received, expected); });
    }

    // ---- worker -----------------------------------------------------------------------------

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            // Both lists are taken under one lock. An id is handed out by start only after its
            // transfer is queued, so a cancel comes in the same batch as its add or in a later
            // one, and adding first lets abort find it.
            auto adds = std::move(pendingAdds);
            pendingAdds.clear();
            auto cancels = std::move(pendingCancels);
            pendingCancels.clear();
            bool stop = stopping;
            lock.unlock();

            for (auto& t : adds) {
                // The raw handle and the id are read before the move empties t.
                CURL* e = t->easy.get();
                RequestId id = t->id;
                active.emplace(id, std::move(t));
                curl_multi_add_handle(multi, e);
            }
            for (RequestId id : cancels) {
                abort(id);
            }
            if (stop) {
                // The adds of this round are already in active, so they are cancelled too and
                // their completions are still posted. Each abort erases its entry, which ends the
                // loop.
                while (!active.empty()) {
                    abort(active.begin()->first);
                }
                return;
            }

            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg != CURLMSG_DONE) {
                    continue;
                }
                Transfer* t = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
                // Read before the handle is removed, because curl's message is no longer valid
                // after that.
                CURLcode rc = msg->data.result;
                curl_multi_remove_handle(multi, msg->easy_handle);
                // Taken out of active before the redirect is handled: the next hop is entered
                // under the same id, and emplace would not replace an entry that is still there.
                auto owned = std::move(active[t->id]);
                active.erase(t->id);
                if (!redirect(*owned, rc)) {
                    finish(*owned, rc);
                }
            }
            // A wakeup sent since the lock was released is remembered by curl and makes this
            // return at once, so new work does not wait out the second.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
            lock.lock();
        }
    }

    void abort(RequestId id) {
        auto it = active.find(id);
        if (it == active.end()) {
            // Also reached for an id that was refused in start or was never handed out; such a
            // cancel does nothing.
            return;  // already finished
        }
        // curl must let go of the handle before the erase below destroys it together with the
        // transfer its callbacks write to.
        curl_multi_remove_handle(multi, it->second->easy.get());
        deliver(*it->second, std::nullopt, makeError(HttpErrorCode::Cancelled));
        active.erase(it);
    }

    // Follows a redirect the way a browser does, as a new transfer under the same id: the next
    // server passes its own trust check, a 303 (and a 301/302 after POST) turns into a GET
    // without body, and a different server gets none of the caller's headers beyond the
    // harmless ones, so credentials stay with the server they were meant for. A redirect from
    // https to http is not followed: the 3xx arrives as it is.
    bool redirect(Transfer& t, CURLcode rc) {
        // Returns true when the transfer has been dealt with, by a next hop or an error, and false
        // to leave it to finish. The returns of false all come before anything is moved out of t,
        // so finish finds it whole.
        if (rc != CURLE_OK || !t.request.followRedirects) {
            return false;
        }
        long status = 0;
        curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &status);
        const std::string* location = t.response.header("Location");
        if (!location ||
            (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)) {
            return false;
        }
        UrlPtr from(curl_url()), to(curl_url());
        if (!from || !to ||
            curl_url_set(from.get(), CURLUPART_URL, t.request.url.c_str(), 0) != CURLUE_OK ||
            curl_url_set(to.get(), CURLUPART_URL, t.request.url.c_str(), 0) != CURLUE_OK ||
            curl_url_set(to.get(), CURLUPART_URL, location->c_str(), 0) != CURLUE_OK) {
            return false;
        }
        const std::string fromScheme = lower(urlPart(from.get(), CURLUPART_SCHEME));
        const std::string toScheme = lower(urlPart(to.get(), CURLUPART_SCHEME));
        if ((toScheme != "https" && toScheme != "http") ||
            (fromScheme == "https" && toScheme != "https")) {
            return false;
        }
        // Ten redirects are followed. After the tenth the count is 10, so the next one ends here
        // with an error.
        if (t.redirects >= kMaxRedirects) {
            deliver(t, std::nullopt, makeError(HttpErrorCode::TooManyRedirects));
            return true;
        }

        auto next = std::make_unique<Transfer>();
        next->id = t.id;
        next->redirects = t.redirects + 1;
        next->request = std::move(t.request);
        HttpRequest& r = next->request;
        r.url = urlPart(to.get(), CURLUPART_URL);
        // A 303 changes every method but HEAD to GET, while 301 and 302 change POST alone, so a
        // PUT stays a PUT. 307 and 308 keep method and body.
        if (status == 303 ? r.method != "HEAD" : (status <= 302 && r.method == "POST")) {
            r.method = "GET";
            r.body.clear();
            r.removeHeader("Content-Type");
            r.removeHeader("Content-Length");
        }
        auto origin = [](CURLU* u) {
            return lower(urlPart(u, CURLUPART_SCHEME)) + "://" + lower(urlPart(u, CURLUPART_HOST)) +
                   ":" + urlPart(u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
        };
        if (origin(from.get()) != origin(to.get())) {
            std::erase_if(r.headers, [](const auto& h) {
                return std::none_of(
                    std::begin(kHeadersKeptAcrossServers), std::end(kHeadersKeptAcrossServers),
                    [&](const char* name) { return equalsIgnoreCase(h.first, name); });
            });
        }
        next->queue = t.queue;
        next->completion = std::move(t.completion);
        next->progress = std::move(t.progress);
        next->download = t.download;
        next->destination = t.destination;
        if (t.download) {
            // The redirect's own body went into the file; start it again.
            next->fd = t.fd;
            next->temporary = std::move(t.temporary);
            t.fd = -1;
            t.temporary.clear();
            // Truncating does not move the write position. Without the seek the new body would
            // start at the old offset, behind a gap of zeros.
            if (::ftruncate(next->fd, 0) != 0 || ::lseek(next->fd, 0, SEEK_SET) != 0) {
                deliver(*next, std::nullopt, makeError(HttpErrorCode::CannotWriteToFile));
                return true;
            }
        }
        // The request adapter is not run again for a redirect; the headers it set go along unless
        // they were removed above.
        if (auto error = prepare(*next)) {
            deliver(*next, std::nullopt, std::move(error));
            return true;
        }
        CURL* e = next->easy.get();
        active.emplace(next->id, std::move(next));
        curl_multi_add_handle(multi, e);
        return true;
    }

    void finish(Transfer& t, CURLcode rc) {
        CURL* e = t.easy.get();
        if (rc != CURLE_OK) {
            long osErrno = 0;
            curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &osErrno);
            // When a callback stopped the transfer curl reports no more than a write error, so the
            // reason noted in refusal comes first: an oversized reply gives
            // DataLengthExceedsMaximum, not BadServerResponse.
            int code = t.refusal != 0 ? t.refusal : mapCurlError(rc, osErrno, t.download);
            if (isTrustRefusal(rc)) {
                logLine("refused the server of " + t.logUrl + ": " + t.errorBuffer);
            }
            deliver(t, std::nullopt, makeError(code));
            return;
        }
        HttpResponse& response = t.response;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &response.status);
        char* effective = nullptr;
        if (curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
            response.effectiveUrl = effective;
        }
        if (response.statusText.empty()) {
            response.statusText = reasonPhrase(response.status);
        }
        auto statusError = [&response] {
            // A 404 reads "Request failed: not found (404)"; a status with no text from the server
            // or the table reads "error" in its place.
            std::string reason = response.statusText.empty() ? "error" : lower(response.statusText);
            return HttpError{
                static_cast<int>(response.status),
                "Request failed: " + reason + " (" + std::to_string(response.status) + ")"};
        };

        if (!t.download) {
            // An error page is not a reply; a JSON body is, whatever its status.
            if (response.status >= 400 && !nlohmann::json::accept(response.body)) {
                deliver(t, std::nullopt, statusError());
            } else {
                deliver(t, std::move(response), std::nullopt);
            }
            return;
        }

        // A download is stricter than a plain request: an unfollowed 3xx, or an error with a JSON
        // body, fails here and its file is removed by deliver.
        if (response.status < 200 || response.status >= 300) {
            deliver(t, std::nullopt, statusError());
            return;
        }
        curl_off_t received = 0, expected = -1;
        curl_easy_getinfo(e, CURLINFO_SIZE_DOWNLOAD_T, &received);
        curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        // The contents are flushed before the rename, so the final name does not come to stand for
        // data that is not yet on disk. The file is closed even if the flush failed, and a failure
        // of either counts.
        bool written = ::fsync(t.fd) == 0;
        written = ::close(t.fd) == 0 && written;
        // Already closed; deliver and the destructor would otherwise close a number that may by
        // then belong to another file.
        t.fd = -1;
        std::error_code ec;
        if (written) {
            // Replaces an existing destination in one step, so a reader sees the old file or the
            // complete new one. Until this succeeds the old file is untouched.
            std::filesystem::rename(t.temporary, t.destination, ec);
        }
        if (!written || ec) {
            deliver(t, std::nullopt, makeError(HttpErrorCode::CannotWriteToFile));
            return;
        }
        t.temporary.clear();  // it is the destination now
        // Covers bytes that the throttling in onProgress held back. It is posted before the
        // completion, and with no announced length the total is what arrived.
        if (t.progress && received > t.reported) {
            report(t, received, expected > 0 ? expected : received);
        }
        deliver(t, std::move(response), std::nullopt);
    }

    // The one way a result leaves the client. Callers pass either a response or an error, with the
    // other empty.
    static void deliver(Transfer& t, std::optional<HttpResponse> response,
                        std::optional<HttpError> error) {
        // A failed download leaves nothing behind by the time its completion runs.
        if (t.fd >= 0) {
            ::close(t.fd);
            t.fd = -1;
        }
        if (!t.temporary.empty()) {
            std::error_code ec;
            std::filesystem::remove(t.temporary, ec);
            t.temporary.clear();
        }
        if (!t.completion) {
            return;
        }
        // The completion runs on the caller's queue, not on the worker, so a slow one does not
        // hold up other transfers. Response and error are moved into the task, which then no
        // longer needs the transfer.
        t.queue->async([completion = std::move(t.completion), response = std::move(response),
                        error = std::move(error)]() mutable {
            completion(std::move(response), std::move(error));
        });
        // A second deliver on this transfer stops at the check above, so a completion is posted at
        // most once.
        t.completion = nullptr;
    }

    // ---- entry points -----------------------------------------------------------------------

    RequestId start(std::unique_ptr<Transfer> t) {
        RequestAdapter current;
        {
            std::lock_guard lock(adapterMutex);
            // Copied so that it can be called without the lock. An adapter may then take its time
            // or call setRequestAdapter without a deadlock.
            current = adapter;
        }
        if (current) {
            // Runs on the caller's thread ahead of prepare, so the URL and headers it changes go
            // through the same checks as the caller's own.
            current(t->request);
        }
        RequestId id = t->id = ++nextId;
        std::optional<HttpError> error = prepare(*t);
        if (!error && t->download) {
            // Comes after prepare, so a request that is refused does not create a file.
            error = openTemporary(*t);
        }
        if (error) {
            // A refusal reaches the caller through the queue like any other result. The id is
            // still returned, but cancelling it has no effect.
            deliver(*t, std::nullopt, std::move(error));
            return id;
        }
        {
            std::lock_guard lock(mutex);
            if (stopping) {
                deliver(*t, std::nullopt, makeError(HttpErrorCode::Cancelled));
                return id;
            }
            pendingAdds.push_back(std::move(t));
        }
        curl_multi_wakeup(multi);
        return id;
    }

    std::optional<HttpError> openTemporary(Transfer& t) {
        // A path that ends in a slash has no file name and is refused before anything touches the
        // disk.
        if (t.destination.empty() || !t.destination.has_filename()) {
            return makeError(HttpErrorCode::CannotCreateFile);
        }
        // Beside the destination, so the final rename stays on one file system.
        std::string name = (t.destination.parent_path() /
                            ("." + t.destination.filename().string() + ".download-XXXXXX"))
                               .string();
        // mkstemp replaces the X's in name itself and creates the file in the same step, so two
        // downloads to one destination get separate files. It gives access to the owner alone,
        // which the fchmod widens to reading for everyone. A missing parent folder makes it fail;
        // none is created.
        int fd = ::mkstemp(name.data());
        if (fd < 0) {
            return makeError(HttpErrorCode::CannotCreateFile);
        }
        ::fchmod(fd, 0644);
        t.fd = fd;
        // From here on deliver or the destructor removes the file unless finish has renamed it.
        t.temporary = name;
        return std::nullopt;
    }
};

std::size_t defaultMaxReplyBytes() {
    return ZQ_HTTP_MAX_REPLY_BYTES;
}

HttpClient::HttpClient(HttpConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

// Defined here because unique_ptr needs the complete Impl to destroy it. It blocks until the
// worker has cancelled the open transfers and ended.
HttpClient::~HttpClient() = default;

// Returns at once with the id for cancel; the outcome goes to the completion on completionQueue.
// The reply is held in memory, up to the configured limit.
HttpClient::RequestId HttpClient::send(HttpRequest request, dispatch::Queue& completionQueue,
                                       HttpCompletion completion) {
    auto t = std::make_unique<Impl::Transfer>();
    t->request = std::move(request);
    t->queue = &completionQueue;
    t->completion = std::move(completion);
    return impl_->start(std::move(t));
}

HttpClient::RequestId HttpClient::download(HttpRequest request, std::filesystem::path destination,
                                           dispatch::Queue& completionQueue, HttpProgress progress,
                                           HttpCompletion completion) {
    auto t = std::make_unique<Impl::Transfer>();
    t->request = std::move(request);
    t->queue = &completionQueue;
    t->completion = std::move(completion);
    // An empty progress function leaves the pointer null, which onProgress and finish take as no
    // reports wanted.
    if (progress) {
        t->progress = std::make_shared<HttpProgress>(std::move(progress));
    }
    t->download = true;
    t->destination = std::move(destination);
    return impl_->start(std::move(t));
}

// Asks for the cancel and returns without waiting. A transfer still running completes with
// Cancelled; one that finished first keeps its own result.
void HttpClient::cancel(RequestId id) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->pendingCancels.push_back(id);
    }
    curl_multi_wakeup(impl_->multi);
}

// Applies to requests started from now on. A start that has already copied the old adapter still
// uses it, and redirects do not consult either.
void HttpClient::setRequestAdapter(RequestAdapter adapter) {
    std::lock_guard lock(impl_->adapterMutex);
    impl_->adapter = std::move(adapter);
}

// The lookup is the one pinsFor makes, so it shows which policy a request to this host is held to.
// The pointer leads into the client's configuration and is valid as long as the client; null means
// no policy covers the host.
const TrustPolicy* HttpClient::serverTrustPolicy(std::string_view host) const {
    return impl_->policyFor(host);
}

const HttpConfig& HttpClient::config() const {
    return impl_->config;
}

}  // namespace platform
