#pragma once
// The one builder of every per-device cloud operation: the body form, the service address the
// request goes to, and the answer when there is no usable address.
//
// The steps, on the calling thread: the operation's `data` is wrapped in its body form; the
// address is looked up in the device's records; without an https address the completion gets
// -1 "camera info error", posted once to the main queue, and nothing is sent; otherwise the
// request leaves through the program's one sender, which answers on the main queue.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "macos/net/BaseNetManager.h"
#include "macos/net/NetManager.h"
#include "macos/net/NetRequest.h"
#include "macos/support/ErrorModel.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/json/Json.h"

// Which of the device's services answers.
enum class DeviceHost {
    gateway,          // the device's gateway
    keepAlive,        // the device's keep-alive service (wake-ups only)
    gatewayOrOrders,  // the gateway, else the gateway the account's orders name for the device
};

enum class BodyForm {
    device,  // {"meta": meta + "deviceId", "data": data}
    plain,   // {"meta": meta, "data": data}
    bare,    // data is the whole body
};

struct DeviceOperation {
    std::string deviceId;  // whose address is used (and named in the device form)
    std::string path;
    platform::Json data = platform::Json::object();
    DeviceHost host = DeviceHost::gateway;
    BodyForm form = BodyForm::device;

    struct Prepared {
        std::string host;
        platform::Json body;
    };
    // The body and the address; none when the device has no usable address.
    std::optional<Prepared> prepare() const;

    template <class R>
    using Completion = std::function<void(std::optional<R>, std::optional<ErrorModel>)>;
    using ErrorCompletion = std::function<void(std::optional<ErrorModel>)>;

    // Sends it with reply record R.
    template <class R>
    void send(Completion<R> complete) const {
        std::optional<Prepared> prepared = prepare();
        if (!prepared) {
            platform::dispatch::mainQueue().async([complete = std::move(complete)] {
                complete(std::nullopt, BaseNetManager().noSuchDeviceError());
            });
            return;
        }
        NetManager::shared().send(
            DeviceNetRequest<R>(std::move(prepared->host), path, std::move(prepared->body)),
            std::move(complete));
    }

    // Sends it answered by the bare envelope: the completion gets the error alone.
    void send(ErrorCompletion complete) const;
};
