#include "macos/settings/OrdersGatewayLink.h"

namespace {
std::mutex linkMutex;
std::shared_ptr<OrdersGatewayLink> installed;
}  // namespace

std::shared_ptr<OrdersGatewayLink> ordersGatewayLink() {
    std::lock_guard guard(linkMutex);
    // Also reached after nullptr was installed.
    if (!installed) {
        installed = std::make_shared<OrdersGatewayStandIn>();
    }
    return installed;
}

void installOrdersGatewayLink(std::shared_ptr<OrdersGatewayLink> link) {
    std::lock_guard guard(linkMutex);
    installed = std::move(link);
}

std::optional<std::string> OrdersGatewayStandIn::blackListDeviceAppGatewayUrl(
    const std::string& deviceId) {
    std::lock_guard guard(mutex_);
    if (!entries_) {
        return std::nullopt;
    }
    for (const auto& [did, url] : *entries_) {
        // An empty url is skipped, so a later entry can answer.
        if (did == deviceId && !url.empty()) {
            return url;
        }
    }
    return std::nullopt;
}

void OrdersGatewayStandIn::setEntries(
    std::optional<std::vector<std::pair<std::string, std::string>>> entries) {
    std::lock_guard guard(mutex_);
    entries_ = std::move(entries);
}
