/*
 * Turns one operation value into a body and a host, then passes both to the shared sender.
 * prepare() does the wrapping and the lookup and sends nothing, so this send() and the header's
 * template both start from it and differ only in what their completion receives.
 */
#include "macos/settings/DeviceOperation.h"

#include "macos/settings/DeviceAddresses.h"

std::optional<DeviceOperation::Prepared> DeviceOperation::prepare() const {
    const BaseNetManager envelope;
    Prepared out;
    switch (form) {
        case BodyForm::device:
            out.body = envelope.basicParams(deviceId, data);
            break;
        case BodyForm::plain:
            out.body = envelope.basicParams(data);
            break;
        case BodyForm::bare:
            out.body = data;
            break;
    }
    std::optional<std::string> address;
    switch (host) {
        case DeviceHost::gateway:
            address = deviceGatewayAddress(deviceId);
            break;
        case DeviceHost::keepAlive:
            address = deviceKeepAliveAddress(deviceId);
            break;
        case DeviceHost::gatewayOrOrders:
            address = deviceGatewayAddress(deviceId);
            // The orders are asked only when the device's own lookup gives nothing, so its own
            // gateway wins.
            if (!address) {
                address = ordersGatewayAddress(deviceId);
            }
            break;
    }
    if (!address) {
        return std::nullopt;
    }
    out.host = std::move(*address);
    return out;
}

void DeviceOperation::send(ErrorCompletion complete) const {
    std::optional<Prepared> prepared = prepare();
    if (!prepared) {
        // Posted and not called in place, so the completion does not run inside this call.
        platform::dispatch::mainQueue().async(
            [complete = std::move(complete)] { complete(BaseNetManager().noSuchDeviceError()); });
        return;
    }
    NetManager::shared().send(
        DeviceNetRequest<ResultModel>(std::move(prepared->host), path, std::move(prepared->body)),
        std::move(complete));
}
