/*
 * Turns each store operation into one POST: the method picks the portal path and builds the data
 * object, basicParams wraps it, and the shared NetManager takes the request together with the
 * caller's completion. The operations go through the post template, except orderUnrelevanceDevice,
 * which builds its own request because its completion carries only an error. No call leaves state
 * behind for the next one, so this class asks for no order between them.
 */
#include "macos/store/CloudStorageManager.h"

#include <utility>

#include "macos/net/NetManager.h"
#include "macos/net/NetRequest.h"
#include "macos/support/CameraUtils.h"

namespace {

// A dictionary operation's "data": the caller's object, or {} for anything else.
platform::Json dataObject(const platform::Json& data) {
    // An array, a string or null becomes {} here and the request still goes out; no error is
    // raised on this side.
    return data.is_object() ? data : platform::Json::object();
}

platform::Json orderIdData(const std::string& orderId) {
    return platform::Json{{"orderId", orderId}};
}

// Shared by the cancel and return calls, which differ only in path: context "c1" and order "o9"
// give {"context":"c1","orderId":"o9"}.
platform::Json contextData(const std::string& context, const std::string& orderId) {
    return platform::Json{{"context", context}, {"orderId", orderId}};
}

}  // namespace

CloudStorageManager& CloudStorageManager::sharedInstance() {
    // Created on the first call, with thread-safe initialisation by the language, and never
    // deleted, so code still running during static destruction can go on using it.
    static CloudStorageManager* const instance = new CloudStorageManager();
    return *instance;
}

template <class R>
void CloudStorageManager::post(const char* path, platform::Json data, Complete<R> complete) const {
    // R is deduced from the completion, so the signature of the calling method decides which
    // record the answer is read as. The template is defined in this source file and can only be
    // instantiated here.
    StorePortalNetRequest<R> request(path, basicParams(std::move(data)));
    NetManager::shared().send(std::move(request), NetManager::Completion<R>(std::move(complete)));
}

// The unnamed first argument is ignored. saleRegion travels as a JSON number, not as text.
void CloudStorageManager::fetchCloudPlanList(std::int64_t, std::int64_t saleRegion,
                                             Complete<CloudPlansModel> complete) {
    post("v4/plan-list-ext", {{"supportDevTypeName", "IPC"}, {"saleRegion", saleRegion}},
         std::move(complete));
}

void CloudStorageManager::fetchOrderList_ex(const std::optional<std::string>& masterUid,
                                            std::int64_t, const std::vector<std::string>& status,
                                            Complete<OrdersModel> complete) {
    platform::Json data{{"status", status}, {"supportDevTypeName", "IPC"}};
    // The key is left out rather than sent empty when no master account is named. The test also
    // covers an absent value, so the dereference below it is reached only with text present.
    if (!CameraUtils::isEmptyStr(masterUid)) {
        data["masterUid"] = *masterUid;
    }
    post("v4/order-list-ex", std::move(data), std::move(complete));
}

void CloudStorageManager::orderRelevanceDevice(const Dictionary& data,
                                               Complete<SuccessResultModel> complete) {
    post("v4/order-rel-device", dataObject(data), std::move(complete));
}

void CloudStorageManager::orderUnrelevanceDevice(const std::string& orderId, const std::string& did,
                                                 ErrorComplete complete) {
    // post needs a completion that takes a record; this one takes an error alone, so the request
    // is typed ResultModel and sent with an ErrorCompletion.
    StorePortalNetRequest<ResultModel> request(
        "v4/order-unrel-device", basicParams(platform::Json{{"orderId", orderId}, {"did", did}}));
    NetManager::shared().send(std::move(request), NetManager::ErrorCompletion(std::move(complete)));
}

void CloudStorageManager::requireOrder(const Dictionary& data, Complete<PayModel> complete) {
    post("v4/order-reqnew", dataObject(data), std::move(complete));
}

void CloudStorageManager::cancelOrder(const std::string& orderId,
                                      Complete<SuccessResultModel> complete) {
    post("v2/order-cancel", orderIdData(orderId), std::move(complete));
}

void CloudStorageManager::cancelContext(const std::string& context, const std::string& orderId,
                                        Complete<SuccessResultModel> complete) {
    post("v2/paypal-cancel", contextData(context, orderId), std::move(complete));
}

void CloudStorageManager::returnContext(const std::string& context, const std::string& orderId,
                                        Complete<SuccessResultModel> complete) {
    post("v2/paypal-return", contextData(context, orderId), std::move(complete));
}

void CloudStorageManager::deleteOrder(const std::string& orderId,
                                      Complete<SuccessResultModel> complete) {
    post("v1/order-remove", orderIdData(orderId), std::move(complete));
}

void CloudStorageManager::fetchTransactionList(const std::string& orderId, bool refresh,
                                               Complete<TransactionsModel> complete) {
    // refresh goes out as the text "1" or "0", not as a JSON boolean.
    post("v1/transaction-list", {{"orderId", orderId}, {"refresh", refresh ? "1" : "0"}},
         std::move(complete));
}

// Same data rule and answer type as requireOrder; only the path differs, here and in the trial
// variant below.
void CloudStorageManager::orderReqnewAP(const Dictionary& data, Complete<PayModel> complete) {
    post("v1/order-reqnew-chn", dataObject(data), std::move(complete));
}

void CloudStorageManager::trialOrderReqnewAP(const Dictionary& data, Complete<PayModel> complete) {
    post("v1/trial-order-reqnew-chn", dataObject(data), std::move(complete));
}
