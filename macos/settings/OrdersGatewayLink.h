#pragma once
// What the settings service needs of the account's loaded cloud orders: the gateway address
// that an order names for a device, the download-token request's last resort for a device
// without a gateway of its own. The camera data facade keeps the orders and answers it
// (`FacadeOrdersGateway`, installed by the program's main); until then the stand-in answers as
// when no orders are loaded.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class OrdersGatewayLink {
  public:
    virtual ~OrdersGatewayLink() = default;
    // The `appGatewayUrl` of the first device entry of the loaded orders (orders in order, each
    // order's devices in order) whose `did` is `deviceId` and whose address is not empty; none
    // when no orders are loaded or no entry qualifies. Callable from any thread.
    virtual std::optional<std::string> blackListDeviceAppGatewayUrl(
        const std::string& deviceId) = 0;
};

std::shared_ptr<OrdersGatewayLink> ordersGatewayLink();
// nullptr goes back to a fresh stand-in.
void installOrdersGatewayLink(std::shared_ptr<OrdersGatewayLink> link);

// Orders given as (device id, appGatewayUrl) entries in order; none loaded until set.
class OrdersGatewayStandIn : public OrdersGatewayLink {
  public:
    std::optional<std::string> blackListDeviceAppGatewayUrl(const std::string& deviceId) override;
    void setEntries(std::optional<std::vector<std::pair<std::string, std::string>>> entries);

  private:
    std::mutex mutex_;
    std::optional<std::vector<std::pair<std::string, std::string>>> entries_;
};
