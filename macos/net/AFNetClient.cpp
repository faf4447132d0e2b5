/*
 * Sends JSON requests through one HTTP client per AFNetClient and turns each outcome into a JSON
 * value or an ErrorModel. The constructor turns the settings into trust policies and the HTTP
 * configuration, so a later setCurrent does not change a client already built. readJson builds the
 * request, then handles the reply on a serial queue shared by all clients: parse, log, hand to the
 * caller's reading step, and post the closure that step returns to the main queue. sendJson is
 * readJson with a reading step that passes the JSON on unchanged. The installed settings are
 * shared by the whole process and guarded by a mutex.
 */
#include "macos/net/AFNetClient.h"

#include <cctype>
#include <filesystem>

#include "macos/net/NetConfig.h"
#include "macos/net/NetRedaction.h"
#include "macos/net/NetRoadConfig.h"
#include "macos/support/DLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/http/PublicKeyPins.h"
#include "platform/http/Reachability.h"

namespace {

std::mutex& settingsMutex() {
    static std::mutex mutex;
    return mutex;
}
// Touch this only with settingsMutex() held. Empty means that nothing is installed and current()
// falls back to the build's settings.
std::optional<NetClientSettings>& installedSettings() {
    static std::optional<NetClientSettings> settings;
    return settings;
}

platform::dispatch::Queue& replyQueue() {
    // Never destroyed: a transfer still under way when the process ends (the HTTP worker
    // outlives the exit handlers) may yet post its reply here.
    static const auto* const queue = new std::shared_ptr<platform::dispatch::Queue>(
        platform::dispatch::makeSerialQueue("AFNetClient replies"));
    return **queue;
}

// Query keys and values keep only the unreserved characters, so an "&", "=" or "#" inside a
// value cannot change the pairs the server reads.
std::string queryEncoded(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because std::isalnum is undefined for negative values and bytes of UTF-8 text
    // above 0x7F would be negative as plain char. Each byte is encoded alone: "&" is 0x26, so its
    // halves 2 and 6 give "%26", and "a b" becomes "a%20b".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void logExchange(const char* operation, const std::string& method, const std::string& url,
                 const std::optional<NetParameters>& parameter,
                 const std::optional<platform::Json>& reply,
                 const std::optional<ErrorModel>& error) {
    std::string text = "\n" + method + ": " + url + "\nParameters: " +
                       platform::dump(parameter ? redacted(*parameter) : platform::Json::object());
    // An error takes the place of the reply in the log, even when both are given; a missing code
    // is logged as -1.
    if (error) {
        text += "\nError: Code=" + std::to_string(error->eCode.value_or(-1)) + " \"" +
                error->eMessage.value_or("") + "\"";
    } else {
        text += "\nResponse: " + (reply ? platform::dump(redacted(*reply)) : std::string());
    }
    text += "\n";
    DLog(text, "AFNetClient.cpp", operation, __LINE__);
}

}  // namespace

NetClientSettings NetClientSettings::fromBuild() {
    return fromBuild([](const std::string&) { return true; });
}

// The predicate decides which configured paths may be read. When it refuses the pinned path,
// pinnedPublicKeys keeps its default value.
NetClientSettings NetClientSettings::fromBuild(
    const std::function<bool(const std::string& path)>& usable) {
    NetClientSettings settings;
    settings.serviceDomain = ZQ_SERVICE_DOMAIN;
    const std::filesystem::path pinned = ZQ_PINNED_CERTS;
    std::error_code ec;
    if (usable(pinned.string())) {
        // With an error code, is_directory returns false instead of throwing, so a path that
        // cannot be examined is handled as a single certificate file.
        settings.pinnedPublicKeys = std::filesystem::is_directory(pinned, ec)
                                        ? platform::publicKeyPinsInFolder(pinned)
                                        : platform::publicKeyPinsOfCertificateFile(pinned);
    }
    if (std::string_view(ZQ_EXTRA_CA_FILE).size() > 0 && usable(ZQ_EXTRA_CA_FILE)) {
        settings.extraCaFiles.push_back(ZQ_EXTRA_CA_FILE);
    }
    return settings;
}

NetClientSettings NetClientSettings::current() {
    {
        // The lock covers only the copy. It is released before fromBuild(), which may read
        // certificate files, so other threads do not wait for the disk.
        std::lock_guard guard(settingsMutex());
        if (installedSettings()) {
            return *installedSettings();
        }
    }
    return fromBuild();
}

void NetClientSettings::setCurrent(std::optional<NetClientSettings> settings) {
    std::lock_guard guard(settingsMutex());
    installedSettings() = std::move(settings);
}

QuorcloudServerTrustPolicyManager::QuorcloudServerTrustPolicyManager(
    std::vector<std::pair<std::string, platform::TrustPolicy>> policies)
    : policies_(std::move(policies)) {}

// The first matching entry wins, so a narrower domain must stand before a wider one. The pointer
// leads into policies_ and is valid only as long as this manager; null means that no entry
// matches.
const platform::TrustPolicy* QuorcloudServerTrustPolicyManager::serverTrustPolicy(
    std::string_view forHost) const {
    for (const auto& [key, policy] : policies_) {
        std::string_view domain = key;
        if (domain.rfind("*.", 0) == 0) {
            domain.remove_prefix(2);
        }
        if (platform::hostMatchesSuffix(forHost, domain)) {
            return &policy;
        }
    }
    return nullptr;
}

namespace {
QuorcloudServerTrustPolicyManager makePolicies(const NetClientSettings& settings) {
    platform::TrustPolicy policy;
    // The suffix is written twice on purpose: serverTrustPolicy() matches on the pair's key, while
    // the HTTP client is given only the policy. The two must stay equal.
    policy.hostSuffix = "*." + settings.serviceDomain;
    policy.pinnedPublicKeys = settings.pinnedPublicKeys;
    return QuorcloudServerTrustPolicyManager({{"*." + settings.serviceDomain, policy}});
}
}  // namespace

// makePolicies reads the member, as the parameter has been moved from by then. This relies on
// settings_ being declared before policies_ in the class.
AFNetClient::AFNetClient(NetClientSettings settings)
    : settings_(std::move(settings)), policies_(makePolicies(settings_)) {
    platform::HttpConfig config;
    for (const auto& entry : policies_.policies()) {
        config.policies.push_back(entry.second);
    }
    config.extraCaFiles = settings_.extraCaFiles;
    config.resolve = settings_.resolve;
    afManager_ = std::make_unique<platform::HttpClient>(std::move(config));
}

AFNetClient::~AFNetClient() = default;

std::string AFNetClient::urlOf(const NetRequest& request) {
    std::string url = request.host();
    if (!request.path().empty()) {
        url += "/" + request.path();
    }
    if (!request.query().empty()) {
        std::string query;
        for (const auto& [key, value] : request.query()) {
            if (!query.empty()) {
                query += "&";
            }
            query += queryEncoded(key) + "=" + queryEncoded(value);
        }
        url += (url.find('?') == std::string::npos ? "?" : "&") + query;
    }
    return url;
}

void AFNetClient::setAdapter(std::shared_ptr<const NetAdapter> adapter) {
    if (!adapter) {
        afManager_->setRequestAdapter({});
        return;
    }
    // The closure shares ownership, so the adapter lives at least as long as it stays installed,
    // even if the caller lets go of it.
    afManager_->setRequestAdapter([adapter = std::move(adapter)](platform::HttpRequest& request) {
        adapter->adapt(request);
    });
}

// The operation pointer is kept until the reply is logged, so it must point to text that lasts,
// such as a string literal.
void AFNetClient::readJson(const NetRequest& request, const char* operation, JsonReading reading) {
    platform::HttpRequest http;
    http.url = urlOf(request);
    http.method = request.method() == NetHTTPMethod::post ? "POST" : "GET";
    http.timeout = settings_.timeout;
    http.followRedirects = request.followsRedirects();
    // The body depends on the parameter alone, not on the method, so a GET with a parameter
    // carries one too.
    if (request.parameter()) {
        http.body = NetAdapter::bodyText(request.parameter());
        http.setHeader("Content-Type", "application/json");
    }
    // Copied now because http is moved into send() while the callback still needs both for the
    // log.
    const std::string method = http.method;
    const std::string url = http.url;
    // The reply is parsed, logged and read into records on a queue of its own; only the
    // completion runs on the main queue, so no reply, however wide, holds the windows. One
    // serial queue keeps completions in the order the replies came.
    afManager_->send(
        std::move(http), replyQueue(),
        [operation, method, url, parameter = request.parameter(), reading = std::move(reading)](
            std::optional<platform::HttpResponse> response,
            std::optional<platform::HttpError> failure) {
            std::optional<platform::Json> json;
            std::optional<ErrorModel> error;
            if (failure) {
                // The platform reports an error page (a status without a JSON body) as an
                // error carrying the status: that is the JSON reading failure of this layer.
                if (failure->code >= 100) {
                    error = ErrorModel(failure->code, std::string(kJsonReadFailureMessage));
                } else {
                    error = ErrorModel(failure->code, failure->message);
                }
            } else if (response) {
                platform::ParseFailure why = platform::ParseFailure::None;
                json = platform::parse(response->body, &why);
                response->body = std::string();  // not needed beside its value
                // Hitting a parser limit gets its own code and message, to tell it from text that
                // is not JSON. The latter keeps the HTTP status, so a 200 with an unreadable body
                // arrives as an error with code 200.
                if (why == platform::ParseFailure::TooManyItems ||
                    why == platform::ParseFailure::TooLarge) {
                    error = ErrorModel(platform::HttpErrorCode::TooManyListItems,
                                       std::string(kTooManyListItemsMessage));
                } else if (!json) {
                    error = ErrorModel(response->status, std::string(kJsonReadFailureMessage));
                }
            } else {
                error = ErrorModel(platform::HttpErrorCode::BadServerResponse,
                                   std::string("The server returned a bad response."));
            }
            // Logged before the reading step, which takes json and error by move.
            logExchange(operation, method, url, parameter, json, error);
            // The reading step runs here on the reply queue and must leave window work to the
            // closure it returns.
            std::function<void()> complete = reading(std::move(json), std::move(error));
            platform::dispatch::mainQueue().async(std::move(complete));
        });
}

void AFNetClient::sendJson(const NetRequest& request, const char* operation,
                           JsonCompletion completion) {
    readJson(request, operation,
             [completion = std::move(completion)](std::optional<platform::Json> json,
                                                  std::optional<ErrorModel> error) {
                 // mutable lets the closure move the JSON out instead of copying it, so it is good
                 // for one call only.
                 return std::function<void()>(
                     [completion, json = std::move(json), error = std::move(error)]() mutable {
                         completion(std::move(json), std::move(error));
                     });
             });
}

bool AFNetClient::isReachableOnWWAN() const {
    // False for every other status, so a false result does not mean that the network is
    // unreachable.
    return platform::Reachability::currentStatus() ==
           platform::ReachabilityStatus::ReachableViaWWAN;
}
