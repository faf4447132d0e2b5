/*
 * Carries two kinds of traffic over one lazily built HTTP client: JSON posts wrapped in a common
 * envelope, and clip downloads written to files. A post's reply is read on a serial reply queue,
 * and only the finished completion runs on the main queue. Downloads are managed on the main
 * queue, where each waits in a list until a slot is free and an ending transfer gives its slot
 * back. A CancelToken holds one stop action at a time, which the manager replaces as a download
 * moves from waiting to running. A new configuration takes effect when the client is next asked
 * for, and shutdown drops that client.
 */
#include "desktop/core/DioManager.h"

#include <ctime>
#include <filesystem>
#include <system_error>

#include "desktop/core/AppSession.h"
#include "desktop/core/EnvConfig.h"
#include "desktop/core/Log.h"
#include "desktop/core/SignatureInterceptor.h"
#include "nimbrel_core_config.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Locale.h"
#include "platform/http/HttpClient.h"
#include "platform/http/WebUrl.h"
#include "platform/json/Json.h"

namespace nimbrel {

namespace {

platform::dispatch::Queue& replyQueue() {
    // Never destroyed: a transfer still under way when the process ends (the HTTP worker
    // outlives the exit handlers) may yet post its reply here.
    static const auto* const queue = new std::shared_ptr<platform::dispatch::Queue>(
        platform::dispatch::makeSerialQueue("DioManager replies"));
    return **queue;
}

std::mutex& configMutex() {
    static std::mutex mutex;
    return mutex;
}

// Guarded by configMutex(). It is only a template for the next client: changing it does not touch
// a client already built.
platform::HttpConfig& pendingConfig() {
    static platform::HttpConfig config;
    return config;
}

// Counts the configure() calls. client() compares it with the number it built from to learn that
// its client is out of date.
std::atomic<uint64_t>& configGeneration() {
    static std::atomic<uint64_t> generation{0};
    return generation;
}

constexpr const char* kDownloadCancelled = "The download was cancelled";

std::atomic<int64_t>& downloadCap() {
    static std::atomic<int64_t> cap{NIMBREL_CLIP_MAX_BYTES};
    return cap;
}

// The URL without its query, for the log.
std::string loggable(const std::string& url) {
    // Cuts at the first '?' or '#', so "/a/b?k=1#x" is logged as "/a/b". With neither present,
    // find_first_of gives npos and substr keeps the whole text.
    return url.substr(0, url.find_first_of("?#"));
}

// For example, status 404 with the text "Not Found" gives "The server answered with HTTP status
// 404 (Not Found)"; without a status text the brackets are left out.
std::string statusDescription(const platform::HttpResponse& response) {
    std::string text = "The server answered with HTTP status " + std::to_string(response.status);
    if (!response.statusText.empty()) {
        text += " (" + response.statusText + ")";
    }
    return text;
}

}  // namespace

void CancelToken::cancel() {
    std::function<void()> stop;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A second call ends here, so a stop action is run at most once per token.
        if (cancelled_) {
            return;
        }
        cancelled_ = true;
        stop = std::move(stop_);
    }
    // Run after the lock is released: the action is foreign code, and if it asked isCancelled()
    // under the lock it would block on this same non-recursive mutex.
    if (stop) {
        stop();
    }
}

bool CancelToken::isCancelled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cancelled_;
}

// Replaces any earlier action and does not run the new one, even if the token is already
// cancelled. Callers must therefore test isCancelled() after attaching, or a cancel that came just
// before would be lost.
void CancelToken::attach(std::function<void()> stop) {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = std::move(stop);
}

DioManager& DioManager::getInstance() {
    // As it is never destroyed, callbacks that captured `this` stay valid however late they run.
    static DioManager* instance = new DioManager();  // lives to the end of the process
    return *instance;
}

// Touches no member of the manager and builds nothing: it stores the configuration and raises the
// generation, and the next client() call does the rest.
void DioManager::configure(platform::HttpConfig config) {
    std::lock_guard<std::mutex> lock(configMutex());
    pendingConfig() = std::move(config);
    ++configGeneration();
}

DioManager::DioManager() {
    // The agent token of this moment stays the default header for the rest of the process.
    agentToken_ = AppSession::agentToken;
}

std::shared_ptr<platform::HttpClient> DioManager::client() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Read before the configuration is copied. If configure() slips in between, the client gets
    // the newer configuration under the older number and is merely rebuilt next time; the other
    // order could mark an old configuration as current.
    const uint64_t generation = configGeneration();
    if (!client_ || builtGeneration_ != generation) {
        platform::HttpConfig config;
        {
            std::lock_guard<std::mutex> configLock(configMutex());
            config = pendingConfig();
        }
        auto client = std::make_shared<platform::HttpClient>(std::move(config));
        const std::string agentToken = agentToken_;
        // The adapter works on its own copy of the token and so needs neither `this` nor the
        // mutex. Downloads share this client and are not limited to https by download(), which is
        // why the scheme is tested per request.
        client->setRequestAdapter([agentToken](platform::HttpRequest& request) {
            // The agent token is a credential of this client: only over https.
            if (platform::isHttpsUrl(request.url)) {
                request.setHeader("x-agent-token", agentToken);
            }
            SignatureInterceptor::onRequest(request);
            debugLog("--> " + request.method + " " + loggable(request.url));
        });
        client_ = std::move(client);
        builtGeneration_ = generation;
    }
    return client_;
}

// Maps withdrawn region codes to their successors: "DD" becomes "DE", while "US" comes back
// unchanged. The match is exact, so "dd" is not mapped, and an empty region gives nullopt, which
// getRequestBody() sends as null.
std::optional<std::string> DioManager::currentRegionCode(const std::string& region) {
    if (region.empty()) {
        return std::nullopt;
    }
    static const std::pair<const char*, const char*> withdrawn[] = {
        {"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"}};
    for (const auto& [old, current] : withdrawn) {
        if (region == old) {
            return std::string(current);
        }
    }
    return region;
}

int64_t DioManager::localOffsetMinutes() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is in seconds east of UTC and includes daylight saving time in force now: 19800
    // gives 330, and -18000 gives -300.
    return static_cast<int64_t>(local.tm_gmtoff) / 60;
}

// Builds the envelope from the session as it stands at this moment. Values that are not known are
// sent as null instead of being left out, so the set of keys is the same signed in or signed out,
// with or without params.
Json DioManager::getRequestBody(const std::optional<Json>& params) const {
    const auto& session = AppSession::signInBean;
    const auto region = currentRegionCode(platform::regionCode());
    Json meta = Json::object();
    // Despite the key, this is the region code alone, without a language.
    meta["locale"] = region ? Json(*region) : Json();
    meta["localtz"] = localOffsetMinutes();
    meta["appName"] = "ostrevanlive";
    meta["appVendorCode"] = EnvConfig::vendorCode();
    meta["agentName"] = AppSession::agentName;
    meta["accessToken"] = session ? Json(session->accessToken) : Json();
    const bool hasIdent = session && session->ident;
    meta["appCountryCode"] = hasIdent ? Json(session->ident->region) : Json();
    meta["appContinentCode"] = hasIdent ? Json(session->ident->continent) : Json();
    Json body = Json::object();
    body["meta"] = std::move(meta);
    body["data"] = params ? *params : Json();
    return body;
}

void DioManager::post(const std::string& url, const std::optional<Json>& params, PostDone done,
                      std::shared_ptr<CancelToken> cancelToken) {
    // Passing an empty Reading on lets postReading() skip parsing altogether when nobody wants the
    // reply.
    if (!done) {
        postReading(url, params, {}, std::move(cancelToken));
        return;
    }
    postReading(
        url, params,
        [done = std::move(done)](ResponseBean bean) {
            // std::function needs a copyable callable, so the bean sits behind a shared_ptr:
            // copying the completion then copies a pointer and not the whole reply.
            auto reply = std::make_shared<const ResponseBean>(std::move(bean));
            return std::function<void()>([done, reply]() mutable {
                done(*reply);
                // A wide reply takes a while to free: that is done off the main queue too.
                replyQueue().async([reply = std::move(reply)] {});
            });
        },
        std::move(cancelToken));
}

// `read` works in two steps: called with the bean off the main queue, it returns a function that
// is then run on the main queue. The slow part of a caller's work belongs in the first step.
void DioManager::postReading(const std::string& url, const std::optional<Json>& params,
                             Reading read, std::shared_ptr<CancelToken> cancelToken) {
    // A failure of the client itself: read on the main queue, one turn later (nothing to parse).
    auto failLater = [read](std::string message) {
        platform::dispatch::mainQueue().async([read, message = std::move(message)] {
            if (read) {
                read(ResponseBean::failure(message))();
            }
        });
    };
    // Comes before the body is built, so the access token is never serialised for an address that
    // is refused.
    if (!platform::isHttpsUrl(url)) {
        debugLog("<-- refused " + loggable(url));
        failLater("Invalid service address \"" + loggable(url) +
                  "\": only https addresses are used");
        return;
    }
    if (cancelToken && cancelToken->isCancelled()) {
        failLater("The request was cancelled");
        return;
    }
    platform::HttpRequest request;
    request.method = "POST";
    request.url = url;
    // Serialised once: the bytes that are signed are the bytes that are sent.
    request.body = platform::dump(getRequestBody(params));
    request.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    request.timeout = std::chrono::milliseconds(NIMBREL_REQUEST_TIMEOUT_MS);

    auto http = client();
    // Reads the reply into its bean; runs off the main queue.
    auto reading = [url](std::optional<platform::HttpResponse> response,
                         std::optional<platform::HttpError> error) -> ResponseBean {
        // Covers transfers that ended without any reply; HTTP error statuses do come with a
        // response and are sorted out below.
        if (error || !response) {
            const std::string message = error ? error->message : "no reply";
            debugLog("<-- error " + loggable(url) + ": " + message);
            return ResponseBean::failure(message);
        }
        debugLog("<-- " + std::to_string(response->status) + " " + loggable(url));
        if (response->status == 200) {
            platform::ParseFailure why = platform::ParseFailure::None;
            auto json = platform::parse(response->body, &why);
            // Tested ahead of the general parse failure so that a reply beyond the bounds gets its
            // own message instead of being called "not JSON".
            if (why == platform::ParseFailure::TooManyItems ||
                why == platform::ParseFailure::TooLarge) {
                debugLog("<-- refused " + loggable(url) + ": " +
                         platform::describe(why, platform::replyBounds()));
                return ResponseBean::failure(kTooManyListItems);
            }
            if (!json) {
                return ResponseBean::failure("FormatException: the reply is not JSON");
            }
            response->body = std::string();  // not needed beside its value
            std::string decodeError;
            auto bean = ResponseBean::fromJson(std::move(*json), &decodeError);
            return bean ? std::move(*bean) : ResponseBean::failure(decodeError);
        }
        // Only 200 is read as a bean. A 204 with the text "No Content" fails with just that text,
        // and one without a text falls back to the full status sentence.
        if (response->status > 200 && response->status < 300) {
            return ResponseBean::failure(response->statusText.empty() ? statusDescription(*response)
                                                                      : response->statusText);
        }
        return ResponseBean::failure(statusDescription(*response));
    };
    // Noted while it runs, so a sign-out can cancel what the account still has under way.
    const uint64_t key = noteRunning(http);
    // The reply is parsed on a queue of its own (one for every request, so completions keep
    // the order replies came in); only the completion runs on the main queue, so no reply,
    // however wide, holds the windows.
    const auto id = http->send(
        std::move(request), replyQueue(),
        [this, key, url, read, cancelToken, reading](std::optional<platform::HttpResponse> response,
                                                     std::optional<platform::HttpError> error) {
            // Comes before the early return, so that requests without a reader leave the list too.
            forgetRunning(key);
            if (!read) {
                return;
            }
            // A token cancelled by now spares the parsing; the reader gets the failure in place of
            // the reply.
            std::function<void()> complete =
                read(cancelToken && cancelToken->isCancelled()
                         ? ResponseBean::failure("The request was cancelled")
                         : reading(std::move(response), std::move(error)));
            platform::dispatch::mainQueue().async([url, read, cancelToken, complete] {
                // Tested again because the token may be cancelled while the completion waits for
                // its turn. `read` is then called a second time and its first result is dropped,
                // so a Reading must tolerate two calls and leave lasting effects to the function
                // it returns.
                if (cancelToken && cancelToken->isCancelled()) {
                    debugLog("<-- cancelled " + loggable(url));
                    read(ResponseBean::failure("The request was cancelled"))();
                    return;
                }
                complete();
            });
        });
    setRunningId(key, id);
    if (cancelToken) {
        // Held weakly, so a token that its owner keeps for long does not keep the client alive
        // past shutdown().
        std::weak_ptr<platform::HttpClient> weak = http;
        cancelToken->attach([weak, id] {
            if (auto client = weak.lock()) {
                client->cancel(id);
            }
        });
        // Catches a cancel that came between the first test and attach(), when there was no action
        // to run yet.
        if (cancelToken->isCancelled()) {
            http->cancel(id);
        }
    }
}

// The entry is filed under a key of the manager's own because the client's request id exists only
// once send() has returned; setRunningId() adds it then.
uint64_t DioManager::noteRunning(const std::shared_ptr<platform::HttpClient>& http) {
    std::lock_guard<std::mutex> lock(runningMutex_);
    const uint64_t key = ++runningKey_;
    running_[key] = {http, std::nullopt};
    return key;
}

void DioManager::setRunningId(uint64_t key, platform::HttpClient::RequestId id) {
    std::lock_guard<std::mutex> lock(runningMutex_);
    auto found = running_.find(key);
    // The entry is already gone if the reply beat this call, and it must not be created again.
    if (found != running_.end()) {
        found->second.id = id;
    }
}

void DioManager::forgetRunning(uint64_t key) {
    std::lock_guard<std::mutex> lock(runningMutex_);
    running_.erase(key);
}

void DioManager::cancelAll() {
    // Copied out so that no cancel runs under runningMutex_, which forgetRunning() also takes.
    // download() does not note its transfers in running_, so they are left alone.
    std::vector<Running> cancelled;
    {
        std::lock_guard<std::mutex> lock(runningMutex_);
        for (const auto& entry : running_) {
            cancelled.push_back(entry.second);
        }
    }
    // Their completions still arrive, each once, with the cancellation.
    for (const Running& request : cancelled) {
        auto client = request.client.lock();
        if (client && request.id) {
            client->cancel(*request.id);
        }
    }
}

void DioManager::shutdown() {
    std::shared_ptr<platform::HttpClient> client;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Moving leaves client_ null, so a later client() call builds a new one. The old client is
        // destroyed outside the lock, as joining its worker under it would hold up other callers
        // of client().
        client = std::move(client_);
        builtGeneration_ = UINT64_MAX;
    }
    // Callers hold the client only for the length of a call on the main thread, so this is
    // its last owner: the destructor stops the transfers and joins the worker.
    client.reset();
    // Replies being read, and the cancellations the client just posted, are through before this
    // returns: nothing of a stopped client runs later on the reading queue.
    replyQueue().sync([] {});
    // Downloads still waiting for their turn end as well, as cancelled.
    if (platform::dispatch::isMainThread()) {
        // The entries are taken out first and their callbacks posted, not called, so no callback
        // can change the list during the loop. A dropWaiting() still on its way then finds no key
        // and reports nothing twice.
        auto waiting = std::move(waitingDownloads_);
        waitingDownloads_.clear();
        for (Waiting& entry : waiting) {
            if (entry.cancelled) {
                platform::dispatch::mainQueue().async(
                    [cancelled = std::move(entry.cancelled)] { cancelled(kDownloadCancelled); });
            }
        }
    }
}

int64_t DioManager::maxDownloadBytes() {
    return downloadCap();
}

// Each download reads the cap once when it starts, so a change does not affect transfers already
// running.
void DioManager::setMaxDownloadBytes(int64_t bytes) {
    downloadCap() = bytes;
}

namespace {

std::atomic<int>& downloadSlots() {
    static std::atomic<int> slots{DioManager::kDownloadsAtOnce};
    return slots;
}

}  // namespace

int DioManager::downloadsAtOnce() {
    return downloadSlots();
}

void DioManager::setDownloadsAtOnce(int count) {
    // Held to at least 1, because with 0 no download would ever start; 0 and -3 both become 1.
    // Raising the number starts nothing by itself: the next download() call or finished transfer
    // does. Lowering it stops no running transfer.
    downloadSlots() = std::max(1, count);
}

size_t DioManager::downloadsRunning() {
    return downloadsRunning_;
}

size_t DioManager::downloadsWaiting() {
    return waitingDownloads_.size();
}

void DioManager::download(const std::string& url, const std::string& path,
                          std::function<void(const std::string& error)> onError,
                          std::function<void()> onSuccess, DownloadOptions options) {
    // The list and the running count have no lock, so a call from another thread is repeated in
    // full on the main queue.
    if (!platform::dispatch::isMainThread()) {
        // The queue lives on the main queue, where the completions run too.
        platform::dispatch::mainQueue().async(
            [=, this] { download(url, path, onError, onSuccess, options); });
        return;
    }
    auto fail = [onError](std::string error) {
        platform::dispatch::mainQueue().async([onError, error = std::move(error)] {
            if (onError) {
                onError(error);
            }
        });
    };
    if (!platform::isWebUrl(url)) {
        return fail("Unsupported clip address \"" + loggable(url) + "\"");
    }
    std::error_code ec;
    const std::filesystem::path target(path);
    // A bare file name has no parent to create. An existing folder is not an error for
    // create_directories.
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec) {
            return fail("Cannot make the folder of " + path + ": " + ec.message());
        }
    }
    const std::shared_ptr<CancelToken> token = options.cancelToken;
    if (token && token->isCancelled()) {
        return fail(kDownloadCancelled);
    }
    // Identifies the entry for dropWaiting(), since positions in the list shift as others start or
    // are dropped.
    const uint64_t key = ++waitingKey_;
    auto start = [this, url, path, target, onError, onSuccess, token,
                  whole = options.wholeTimeout] {
        // Returns before the running count is raised, so this path takes no slot and owes no
        // downloadEnded().
        if (token && token->isCancelled()) {
            if (onError) {
                onError(kDownloadCancelled);
            }
            return;
        }
        platform::HttpRequest request;
        request.method = "GET";
        request.url = url;
        request.timeout = std::chrono::milliseconds(NIMBREL_REQUEST_TIMEOUT_MS);
        request.wholeTimeout = whole;
        auto http = client();
        const int64_t cap = maxDownloadBytes();
        // Set once the transfer is under way, so the progress can stop an oversized clip.
        auto state = std::make_shared<std::pair<platform::HttpClient::RequestId, bool>>(0, false);
        std::weak_ptr<platform::HttpClient> weak = http;
        // The expected size counts as well as the received one: with a cap of 100 and 250
        // announced, the first report stops the transfer even if only 10 have arrived. The flag
        // makes this happen once. The shared pair has no lock, so these callbacks have to run on
        // the main queue, like start().
        auto progress = [weak, state, cap](int64_t received, int64_t expected) {
            if (!state->second && (received > cap || expected > cap)) {
                state->second = true;
                if (auto client = weak.lock()) {
                    client->cancel(state->first);
                }
            }
        };
        auto completion = [this, url, path, onError, onSuccess, state, cap, token](
                              std::optional<platform::HttpResponse> response,
                              std::optional<platform::HttpError> error) {
            // Stands ahead of all the outcomes, so the slot is given back on each path and the
            // next download can start before this one is reported.
            downloadEnded();
            // Tested before the general error, which would otherwise hide the reason for the stop.
            // If a response came despite the stop, the file check below decides.
            if (state->second && !response) {
                debugLog("<-- refused " + loggable(url) + ": larger than " + std::to_string(cap) +
                         " bytes");
                if (onError) {
                    onError("The clip is larger than " + std::to_string(cap) + " bytes");
                }
                return;
            }
            // A cancel that came too late, with the response already complete, does not count: the
            // clip is then judged like any other.
            if (token && token->isCancelled() && !response) {
                debugLog("<-- cancelled " + loggable(url));
                if (onError) {
                    onError(kDownloadCancelled);
                }
                return;
            }
            if (error || !response) {
                const std::string message = error ? error->message : "no reply";
                debugLog("<-- error " + loggable(url) + ": " + message);
                if (onError) {
                    onError(message);
                }
                return;
            }
            debugLog("<-- " + std::to_string(response->status) + " " + loggable(url));
            std::error_code sizeError;
            // On failure file_size returns the largest unsigned value, which becomes -1 as int64_t
            // and would slip under the cap; hence the separate test of sizeError.
            const auto size = std::filesystem::file_size(path, sizeError);
            if (response->status != 200 || sizeError || static_cast<int64_t>(size) > cap) {
                // The file is in place but not a clip this operation accepts (a 2xx other than
                // 200, or more bytes than the cap that arrived before the stop took effect).
                std::error_code removeError;
                std::filesystem::remove(path, removeError);
                if (onError) {
                    onError(response->status != 200
                                ? statusDescription(*response)
                                : "The clip is larger than " + std::to_string(cap) + " bytes");
                }
                return;
            }
            if (onSuccess) {
                onSuccess();
            }
        };
        // Balances the downloadEnded() in the completion.
        ++downloadsRunning_;
        state->first = http->download(std::move(request), target, platform::dispatch::mainQueue(),
                                      progress, completion);
        if (token) {
            const auto id = state->first;
            // Takes the place of the action that removed the entry from the waiting list, as it is
            // now a transfer that has to be stopped.
            token->attach([weak, id] {
                if (auto client = weak.lock()) {
                    client->cancel(id);
                }
            });
            if (token->isCancelled()) {
                http->cancel(id);
            }
        }
    };
    waitingDownloads_.push_back({key, std::move(start), onError});
    if (token) {
        // Until its turn comes, cancelling takes it off the queue.
        token->attach([key] {
            platform::dispatch::mainQueue().async(
                [key] { DioManager::getInstance().dropWaiting(key); });
        });
    }
    startDownloads();
}

void DioManager::startDownloads() {
    while (static_cast<int>(downloadsRunning_) < downloadsAtOnce() && !waitingDownloads_.empty()) {
        // Takes the entry added last. It is off the list before start() runs, because start() may
        // call onError, and that callback may queue another download and re-enter this loop.
        Waiting next = std::move(waitingDownloads_.back());
        waitingDownloads_.pop_back();
        next.start();
    }
}

void DioManager::downloadEnded() {
    // Keeps the count from going below zero.
    if (downloadsRunning_ > 0) {
        --downloadsRunning_;
    }
    startDownloads();
}

// Does nothing if the key is not found: the download has started or was cleared by shutdown(), and
// its outcome is reported there.
void DioManager::dropWaiting(uint64_t key) {
    for (auto it = waitingDownloads_.begin(); it != waitingDownloads_.end(); ++it) {
        if (it->key == key) {
            // Moved out first because erase() destroys the entry. The callback may change the
            // list, so the loop's iterator is not used after it.
            auto cancelled = std::move(it->cancelled);
            waitingDownloads_.erase(it);
            if (cancelled) {
                cancelled(kDownloadCancelled);
            }
            return;
        }
    }
}

}  // namespace nimbrel
