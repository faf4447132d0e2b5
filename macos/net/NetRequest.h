#pragma once
// Request descriptors: everything about one cloud operation before it is sent (base address,
// path, method, body parameters, query and reply record type).
//
// The sender, the pre-send gate, the HTTP client and the request adapter see a descriptor only
// through the abstract `NetRequest`; the ten kinds below differ in where their host lives. Five
// read and write an entry of the endpoint table each time the host is touched, so a request that
// waited in the gate goes to the address installed meanwhile, and a resend over another host
// moves every later request of that service. The other five carry the host their builder gave.
//
// Descriptors are plain values: copying one gives an independent descriptor (for a table-host
// kind both copies of course share the table entry).

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "macos/net/NetAPI.h"
#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

// The base record carries nothing: a reply decoded as a bare ResultModel only tells success from
// failure.
inline void from_json(const platform::Json&, ResultModel&) {}

enum class NetHTTPMethod { get, post };

std::string_view rawValue(NetHTTPMethod method);
// Exact, case-sensitive: "get" or "post"; any other text gives none.
std::optional<NetHTTPMethod> NetHTTPMethodFromRawValue(std::string_view text);

using NetParameters = platform::Json;  // a JSON object
using NetQuery = std::map<std::string, std::string>;

class NetRequest {
  public:
    virtual ~NetRequest() = default;

    virtual std::string host() const = 0;
    virtual void setHost(std::string host) = 0;
    virtual const std::string& path() const = 0;
    virtual NetHTTPMethod method() const = 0;
    virtual const std::optional<NetParameters>& parameter() const = 0;
    virtual const NetQuery& query() const = 0;
    virtual std::unique_ptr<NetRequest> clone() const = 0;
    // false for a request whose body must reach the named host or nobody (a camera on the LAN):
    // a redirect then arrives as the reply.
    virtual bool followsRedirects() const { return true; }
};

template <class T>
concept NetRequestKind = std::derived_from<T, NetRequest> && std::copy_constructible<T> &&
    std::derived_from<typename T::Response, ResultModel>;

namespace netrequest_detail {

// The stored fields every kind shares.
template <class Derived>
class Fields : public NetRequest {
  public:
    const std::string& path() const override { return path_; }
    NetHTTPMethod method() const override { return method_; }
    const std::optional<NetParameters>& parameter() const override { return parameter_; }
    const NetQuery& query() const override { return query_; }
    std::unique_ptr<NetRequest> clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }

    void setPath(std::string path) { path_ = std::move(path); }
    void setMethod(NetHTTPMethod method) { method_ = method; }
    void setParameter(std::optional<NetParameters> parameter) { parameter_ = std::move(parameter); }
    void setQuery(NetQuery query) { query_ = std::move(query); }
    bool followsRedirects() const override { return followsRedirects_; }
    void setFollowsRedirects(bool follows) { followsRedirects_ = follows; }

  protected:
    Fields(std::string path, std::optional<NetParameters> parameter, NetQuery query,
           NetHTTPMethod method)
        : path_(std::move(path)),
          method_(method),
          parameter_(std::move(parameter)),
          query_(std::move(query)) {}

  private:
    std::string path_;
    NetHTTPMethod method_;
    std::optional<NetParameters> parameter_;
    NetQuery query_;
    bool followsRedirects_ = true;
};

// A kind whose host is an entry of the endpoint table, read and written through.
template <class Derived, std::string (NetAPI::*Get)() const, void (NetAPI::*Set)(std::string)>
class TableHost : public Fields<Derived> {
  public:
    std::string host() const override { return (NetAPI::shared().*Get)(); }
    void setHost(std::string host) override { (NetAPI::shared().*Set)(std::move(host)); }

  protected:
    TableHost(std::string path, NetParameters parameter, NetQuery query, NetHTTPMethod method)
        : Fields<Derived>(std::move(path), std::move(parameter), std::move(query), method) {}
};

// A kind that carries the host its builder gave.
template <class Derived>
class CallerHost : public Fields<Derived> {
  public:
    std::string host() const override { return host_; }
    void setHost(std::string host) override { host_ = std::move(host); }

  protected:
    CallerHost(std::string host, std::string path, std::optional<NetParameters> parameter,
               NetQuery query, NetHTTPMethod method)
        : Fields<Derived>(std::move(path), std::move(parameter), std::move(query), method),
          host_(std::move(host)) {}

  private:
    std::string host_;
};

}  // namespace netrequest_detail

#define ZQ_TABLE_HOST_REQUEST(Kind, getter, setter)                                               \
    template <class R = ResultModel>                                                              \
    class Kind : public netrequest_detail::TableHost<Kind<R>, &NetAPI::getter, &NetAPI::setter> { \
      public:                                                                                     \
        using Response = R;                                                                       \
        Kind(std::string path, NetParameters parameter, NetQuery query = {},                      \
             NetHTTPMethod method = NetHTTPMethod::post)                                          \
            : netrequest_detail::TableHost<Kind<R>, &NetAPI::getter, &NetAPI::setter>(            \
                  std::move(path), std::move(parameter), std::move(query), method) {}             \
    }

#define ZQ_CALLER_HOST_REQUEST(Kind)                                                           \
    template <class R = ResultModel>                                                           \
    class Kind : public netrequest_detail::CallerHost<Kind<R>> {                               \
      public:                                                                                  \
        using Response = R;                                                                    \
        Kind(std::string host, std::string path, NetParameters parameter, NetQuery query = {}, \
             NetHTTPMethod method = NetHTTPMethod::post)                                       \
            : netrequest_detail::CallerHost<Kind<R>>(std::move(host), std::move(path),         \
                                                     std::move(parameter), std::move(query),   \
                                                     method) {}                                \
    }

// Device-cloud service (endpoint table: sdcUrl).
ZQ_TABLE_HOST_REQUEST(SDCNetRequest, sdcUrl, setSdcUrl);
// Account service (uacUrl).
ZQ_TABLE_HOST_REQUEST(UACNetRequest, uacUrl, setUacUrl);
// Event portal (emcPortalUrl).
ZQ_TABLE_HOST_REQUEST(EMCPortalNetRequest, emcPortalUrl, setEmcPortalUrl);
// Store portal (storePortalUrl).
ZQ_TABLE_HOST_REQUEST(StorePortalNetRequest, storePortalUrl, setStorePortalUrl);
// Capability service (capUrl).
ZQ_TABLE_HOST_REQUEST(CapNetRequest, capUrl, setCapUrl);

// A device's gateway.
ZQ_CALLER_HOST_REQUEST(DeviceNetRequest);
// A device's event service.
ZQ_CALLER_HOST_REQUEST(EMCNetRequest);
// A device's cloud-recording service (or the camera's local address).
ZQ_CALLER_HOST_REQUEST(CloudStorNetRequest);
// Any address known at run time: the portals, a device's configuration service.
ZQ_CALLER_HOST_REQUEST(DynamicUrlNetRequest);

#undef ZQ_TABLE_HOST_REQUEST
#undef ZQ_CALLER_HOST_REQUEST

// Any address, a GET without a body by default.
template <class R = ResultModel>
class DiagnoseNetRequest : public netrequest_detail::CallerHost<DiagnoseNetRequest<R>> {
  public:
    using Response = R;
    DiagnoseNetRequest(std::string host, std::string path, NetQuery query = {},
                       NetHTTPMethod method = NetHTTPMethod::get)
        : netrequest_detail::CallerHost<DiagnoseNetRequest<R>>(
              std::move(host), std::move(path), std::nullopt, std::move(query), method) {}
};
