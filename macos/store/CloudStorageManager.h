#pragma once
// The store portal client: the plan catalogue, the account's orders, placing, cancelling and
// removing orders, binding devices to orders, PayPal outcomes and an order's transactions.
//
// Every operation wraps its members in the request envelope and sends one POST to the store
// portal (the endpoint table's address, read when the request is sent) through the program's one
// sender; the caller's completion gets what the sender hands back, exactly once, on the main
// queue. The client keeps nothing: the facade decides what to keep and when to ask again.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "macos/net/BaseNetManager.h"
#include "macos/store/OrderRecords.h"
#include "macos/store/PaymentRecords.h"
#include "macos/store/PlanRecords.h"
#include "macos/store/TransactionRecords.h"
#include "macos/support/AppConstants.h"
#include "macos/support/ErrorModel.h"
#include "macos/support/SuccessResultModel.h"
#include "platform/json/Json.h"

class CloudStorageManager : public BaseNetManager {
  public:
    template <class R>
    using Complete = std::function<void(std::optional<R>, std::optional<ErrorModel>)>;
    using ErrorComplete = std::function<void(std::optional<ErrorModel>)>;
    // A caller-made "data" object, sent unchanged.
    using Dictionary = platform::Json;

    static CloudStorageManager& sharedInstance();

    // "v4/plan-list-ext". The portal is always asked for the "IPC" catalogue.
    void fetchCloudPlanList(std::int64_t supportDevType, std::int64_t saleRegion,
                            Complete<CloudPlansModel> complete);
    // "v4/order-list-ex": the signed-in account's orders, or those of the master account (absent,
    // "" and "null" name none).
    void fetchOrderList_ex(const std::optional<std::string>& masterUid, std::int64_t supportDevType,
                           const std::vector<std::string>& status, Complete<OrdersModel> complete);
    void orderRelevanceDevice(const Dictionary& data, Complete<SuccessResultModel> complete);
    void orderUnrelevanceDevice(const std::string& orderId, const std::string& did,
                                ErrorComplete complete);
    void requireOrder(const Dictionary& data, Complete<PayModel> complete);
    void cancelOrder(const std::string& orderId, Complete<SuccessResultModel> complete);
    void cancelContext(const std::string& context, const std::string& orderId,
                       Complete<SuccessResultModel> complete);
    void returnContext(const std::string& context, const std::string& orderId,
                       Complete<SuccessResultModel> complete);
    void deleteOrder(const std::string& orderId, Complete<SuccessResultModel> complete);
    void fetchTransactionList(const std::string& orderId, bool refresh,
                              Complete<TransactionsModel> complete);
    void orderReqnewAP(const Dictionary& data, Complete<PayModel> complete);
    void trialOrderReqnewAP(const Dictionary& data, Complete<PayModel> complete);

  private:
    CloudStorageManager() = default;
    template <class R>
    void post(const char* path, platform::Json data, Complete<R> complete) const;
};
