#pragma once
// The one sender of the program's cloud requests.
//
// The road of a request: off the caller's thread onto the global queue, through the pre-send
// gate, then signed by its own adapter and sent by the HTTP client; the reply is parsed and read
// into its record off the main queue, then the error policy is applied on the main queue:
//  - 1008: the session is ended locally, then the caller gets the error;
//  - -999 (the server was refused by the trust check) on a host of the service domain that is
//    not yet the accelerated one: the request goes once more, to "<name>-acc.<domain>" (for a
//    service whose host lives in the endpoint table, the table entry moves with it);
//  - -999 otherwise: the message becomes the localised proxy text;
//  - every error but one of "v2/account-active" gets the suffix " (<digit><code>)", the digit
//    naming the device-list (4), configuration (5) or device-record (6) request.
// Every completion runs exactly once, on the main queue, never inside the call.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "macos/net/AFNetClient.h"
#include "macos/net/NMBRequestRetrier.h"
#include "macos/net/NetRequest.h"
#include "platform/dispatch/Dispatch.h"

class NetManager : public AFNetClient, public std::enable_shared_from_this<NetManager> {
  public:
    template <class R>
    using Completion = std::function<void(std::optional<R>, std::optional<ErrorModel>)>;
    template <class R>
    using ArrCompletion =
        std::function<void(std::optional<std::vector<R>>, std::optional<ErrorModel>)>;
    using ErrorCompletion = std::function<void(std::optional<ErrorModel>)>;

    // The sender of the process, made on first use with NetClientSettings::current().
    static NetManager& shared();
    static std::shared_ptr<NetManager> sharedPtr();
    // Replaces the shared sender (a program naming its own settings, or a test); nullptr makes
    // the next use build a new one.
    static void setShared(std::shared_ptr<NetManager> manager);
    static std::shared_ptr<NetManager> make(
        NetClientSettings settings = NetClientSettings::current());

    template <NetRequestKind Req>
    void send(Req request, Completion<typename Req::Response> completion) {
        using R = typename Req::Response;
        auto self = shared_from_this();
        auto req = std::make_shared<Req>(std::move(request));
        auto onDropped = [completion](std::optional<ErrorModel> error) {
            platform::dispatch::mainQueue().async(
                [completion, error] { completion(std::nullopt, error); });
        };
        // Read off the main queue; the error policy and the completion run on it.
        JsonReading onReply = [self, req, completion](std::optional<platform::Json> json,
                                                      std::optional<ErrorModel> error) {
            std::optional<R> record;
            if (json) {
                auto parsed = NetDecodable<R>::parse(*json);
                record = std::move(parsed.record);
                error = std::move(parsed.error);
            }
            return std::function<void()>([self, req, completion, record = std::move(record),
                                          error = std::move(error)]() mutable {
                if (auto host = self->policy(*req, error)) {
                    Req copy = *req;
                    copy.setHost(*host);
                    self->send(std::move(copy), completion);
                    return;
                }
                completion(std::move(record), std::move(error));
            });
        };
        platform::dispatch::globalQueue().async(
            [self, req, onReply, onDropped] { self->road(req, "send(_:_:)", onReply, onDropped); });
    }

    template <NetRequestKind Req>
    void arrSend(Req request, ArrCompletion<typename Req::Response> completion) {
        using R = typename Req::Response;
        auto self = shared_from_this();
        auto req = std::make_shared<Req>(std::move(request));
        auto onDropped = [completion](std::optional<ErrorModel> error) {
            platform::dispatch::mainQueue().async(
                [completion, error] { completion(std::nullopt, error); });
        };
        JsonReading onReply = [self, completion](std::optional<platform::Json> json,
                                                 std::optional<ErrorModel> error) {
            std::optional<std::vector<R>> records;
            if (json) {
                auto parsed = NetDecodable<R>::parseArr(*json);
                records = std::move(parsed.records);
                error = std::move(parsed.error);
            }
            return std::function<void()>([self, completion, records = std::move(records),
                                          error = std::move(error)]() mutable {
                if (error && error->eCode == LogoutCode) {
                    self->logout();
                }
                completion(std::move(records), std::move(error));
            });
        };
        // The gate is asked on the caller's thread.
        road(req, "arrSend(_:_:)", onReply, onDropped);
    }

    // The full road, handing the caller only the error.
    template <NetRequestKind Req>
    void send(Req request, ErrorCompletion completion) {
        using R = typename Req::Response;
        auto self = shared_from_this();
        platform::dispatch::globalQueue().async(
            [self, request = std::move(request), completion = std::move(completion)]() mutable {
                self->send(
                    std::move(request),
                    Completion<R>([completion](std::optional<R>, std::optional<ErrorModel> error) {
                        platform::dispatch::mainQueue().async(
                            [completion, error] { completion(error); });
                    }));
            });
    }

    // Ends the local session.
    void logout();

    const std::string& nmbNet() const { return nmbNet_; }
    const std::string& aacNmbNet() const { return aacNmbNet_; }

    // The accelerated form of a URL whose host is "<name>" + nmbNet, or none.
    std::optional<std::string> acceleratedHost(const std::string& url) const;

    explicit NetManager(NetClientSettings settings);

  private:
    using DropHandler = std::function<void(std::optional<ErrorModel>)>;

    // Gate, adapter and HTTP client.
    void road(std::shared_ptr<NetRequest> request, const char* operation, JsonReading onReply,
              DropHandler onDropped);
    // Applies the error policy to error in place; returns the host to send the request to
    // once more, if the policy says so.
    std::optional<std::string> policy(const NetRequest& request, std::optional<ErrorModel>& error);

    std::string nmbNet_;
    std::string aacNmbNet_;
    std::shared_ptr<NMBRequestRetrier> requestRetrier_;
    // Installing the adapter and building the request form one step.
    std::mutex buildLock_;
};
