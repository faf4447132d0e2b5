#pragma once
// The HTTP client of the cloud requests: turns a request descriptor into one HTTPS exchange and
// hands back the decoded reply on the main queue.
//
// Trust: every server is checked against the CA store and must name its host; on top of that a
// host of the service domain (the domain itself or any name below it, on a label boundary) must
// present one of the pinned public keys (the certificates shipped with the program). A refused
// server fails the request with -999. Nothing relaxes this.
//
// Replies: any HTTP status whose body is JSON goes to the reply envelope; a body that is not
// JSON (an HTML error page, an empty body) is a failure with the HTTP status as its code.
// Every exchange is logged once, with every credential member of the body and reply left out
// and no header.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "macos/net/NetAdapter.h"
#include "macos/net/NetRequest.h"
#include "macos/support/ErrorModel.h"
#include "macos/support/ResultModel.h"
#include "platform/http/HttpClient.h"
#include "platform/json/Json.h"

// Deployment values of a client; defaults come from the build settings.
struct NetClientSettings {
    std::string serviceDomain;
    // "sha256//..." pins of the certificates shipped with the program.
    std::vector<std::string> pinnedPublicKeys;
    std::vector<std::string> extraCaFiles;
    // curl "host:port:address" entries (tests map service names to loopback).
    std::vector<std::string> resolve;
    std::chrono::milliseconds timeout{60000};

    // From the build settings: the service domain and the certificates of the pinned folder.
    static NetClientSettings fromBuild();
    // The same, leaving out the certificate files for which `usable` says no (not read at all).
    static NetClientSettings fromBuild(const std::function<bool(const std::string& path)>& usable);
    // What new clients use: fromBuild() unless a program or test installed other values.
    static NetClientSettings current();
    static void setCurrent(std::optional<NetClientSettings> settings);
};

// Answers, for a host, the trust policy that applies: the pinning policy for the service
// domain and every host below it, none (the default evaluation) for any other host.
class QuorcloudServerTrustPolicyManager {
  public:
    explicit QuorcloudServerTrustPolicyManager(
        std::vector<std::pair<std::string, platform::TrustPolicy>> policies);
    const platform::TrustPolicy* serverTrustPolicy(std::string_view forHost) const;
    const std::vector<std::pair<std::string, platform::TrustPolicy>>& policies() const {
        return policies_;
    }

  private:
    std::vector<std::pair<std::string, platform::TrustPolicy>> policies_;
};

// The message of a reply whose body is not JSON.
inline constexpr const char* kJsonReadFailureMessage =
    "JSON could not be serialized because of error:\n"
    "The data couldn't be read because it isn't in the correct format.";

// The message of a reply past platform::replyBounds(): objects wider, or values costing more
// memory, than the client takes (code -1104).
inline constexpr const char* kTooManyListItemsMessage =
    "The server's reply holds more items than this program reads.";

class AFNetClient {
  public:
    using JsonCompletion =
        std::function<void(std::optional<platform::Json>, std::optional<ErrorModel>)>;

    explicit AFNetClient(NetClientSettings settings = NetClientSettings::current());
    virtual ~AFNetClient();
    AFNetClient(const AFNetClient&) = delete;
    AFNetClient& operator=(const AFNetClient&) = delete;

    platform::HttpClient& afManager() { return *afManager_; }
    const NetClientSettings& settings() const { return settings_; }
    const QuorcloudServerTrustPolicyManager& trustPolicyManager() const { return policies_; }

    // Reads the reply into a Req::Response off the main queue; the completion runs on the
    // main queue with the record or the failure.
    template <NetRequestKind Req>
    void send(const Req& request,
              std::function<void(std::optional<typename Req::Response>, std::optional<ErrorModel>)>
                  completion) {
        using Response = typename Req::Response;
        readJson(request, "send(_:_:)",
                 [completion = std::move(completion)](std::optional<platform::Json> json,
                                                      std::optional<ErrorModel> error) {
                     std::optional<Response> record;
                     if (json) {
                         auto parsed = NetDecodable<Response>::parse(*json);
                         record = std::move(parsed.record);
                         error = std::move(parsed.error);
                     }
                     return std::function<void()>([completion, record = std::move(record),
                                                   error = std::move(error)]() mutable {
                         completion(std::move(record), std::move(error));
                     });
                 });
    }

    template <NetRequestKind Req>
    void arrSend(const Req& request,
                 std::function<void(std::optional<std::vector<typename Req::Response>>,
                                    std::optional<ErrorModel>)>
                     completion) {
        using Response = typename Req::Response;
        readJson(request, "arrSend(_:_:)",
                 [completion = std::move(completion)](std::optional<platform::Json> json,
                                                      std::optional<ErrorModel> error) {
                     std::optional<std::vector<Response>> records;
                     if (json) {
                         auto parsed = NetDecodable<Response>::parseArr(*json);
                         records = std::move(parsed.records);
                         error = std::move(parsed.error);
                     }
                     return std::function<void()>([completion, records = std::move(records),
                                                   error = std::move(error)]() mutable {
                         completion(std::move(records), std::move(error));
                     });
                 });
    }

    // Builds and starts the exchange (the installed adapter runs on this thread); the
    // completion runs on the main queue with the reply's JSON value or the failure.
    void sendJson(const NetRequest& request, const char* operation, JsonCompletion completion);

    // What reads a reply: it runs off the main queue with the reply's JSON value or the
    // failure, and returns what then runs on the main queue, once.
    using JsonReading = std::function<std::function<void()>(std::optional<platform::Json>,
                                                            std::optional<ErrorModel>)>;
    // As sendJson, with the reading done off the main queue.
    void readJson(const NetRequest& request, const char* operation, JsonReading reading);

    // Installs the adapter that the next request is built with.
    void setAdapter(std::shared_ptr<const NetAdapter> adapter);

    bool isReachableOnWWAN() const;

    // The URL of a descriptor: host, "/" and path (when not empty), then the query.
    static std::string urlOf(const NetRequest& request);

  private:
    NetClientSettings settings_;
    QuorcloudServerTrustPolicyManager policies_;
    std::unique_ptr<platform::HttpClient> afManager_;
};
