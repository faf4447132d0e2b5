#pragma once
// The account's cloud-storage orders as the store portal sends them ("v4/order-list-ex"): each
// order with its product, state, validity, devices, buyer and payment, and the rules that read
// them (state, price, period, days left, plan names and pictures, and the device lookups of the
// list). JSON keys are the field names ("_id" fills `_id`); every field is absent until the JSON
// sets it, but for `alarmVideo` (false) and `devShareCount` (3). Time stamps are texts of
// milliseconds since 1970-01-01 00:00 UTC.
//
// The rules are pure: computed from the stored fields (and the current time) on every call.
// Text comparisons are exact; an absent field never matches.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macos/store/ActivityRecords.h"
#include "macos/store/PlanRecords.h"
#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

enum class OrderStatusEnum { isInUse, isCanceled, isExpired };
std::string_view rawValue(OrderStatusEnum status);
// "1", "2" or "3" exactly; none for any other text.
std::optional<OrderStatusEnum> OrderStatusEnumFromRawValue(std::string_view text);

struct ProductModel : ResultModel {
    std::optional<std::string> serviceMonths;
    std::optional<Plan> plan;
    std::optional<std::string> buyMode;  // "prepay" or "subscription"
    std::optional<std::string> unit;
    std::optional<Price> price;
};

struct CloudDeviceModel : ResultModel {
    std::optional<std::string> did;
    std::optional<std::string> mts;
    std::optional<std::string> devGatewayUrl;
    std::optional<std::string> devCloudStorUrl;
    std::optional<std::string> devTzName;
    std::optional<std::string> devTzValue;
    std::optional<std::string> devVendorCode;
    std::optional<std::string> appCloudStorUrl;
    std::optional<std::string> appGatewayUrl;
};

struct BuyerModel : ResultModel {
    std::optional<std::string> uid;
    std::optional<std::string> email;
    std::optional<std::string> username;
};

// The PayPal agreement of a subscription. `paymentToken` is a payment credential: it stays in
// memory and is never logged.
struct PPState : ResultModel {
    std::optional<std::string> agreementId;
    std::optional<std::string> agreementState;
    std::optional<std::string> paymentToken;
    std::optional<std::string> nextBillingDate;
    std::optional<std::string> nextBillingTs;
    std::optional<std::string> planId;
    std::optional<std::string> subscribeUrl;
};

// The card that paid an order. Its number stays in memory and is never logged.
struct Nimcard : ResultModel {
    std::optional<std::string> no;
};

struct OrderModel : ResultModel {
    std::optional<ProductModel> product;
    std::optional<std::int64_t> limitDevices;
    bool alarmVideo = false;
    std::optional<std::string> limitFullDayDevices;
    std::optional<std::string> status;  // "1" in use, "2" in use but cancelled, "3" expired
    std::optional<std::string> _id;
    std::optional<std::string> sku;
    std::optional<std::int64_t> level;
    std::optional<std::string> cycleDays;
    std::optional<std::string> payMode;
    std::optional<std::vector<CloudDeviceModel>> devices;
    std::optional<std::string> trialPeriod;
    std::optional<std::string> validTsStart;
    std::optional<std::string> validTsEnd;
    std::optional<BuyerModel> buyer;
    std::optional<PPState> paypal;
    std::optional<Nimcard> nimcard;
    std::optional<std::vector<std::int64_t>> supportDevTypes;
    std::int64_t devShareCount = 3;
    std::optional<bool> cloudStorFullDay;
    std::optional<std::string> billingSyncState;
    std::optional<std::string> billingVendorCode;
    std::optional<std::string> createDateGMT;
    std::optional<std::string> endMode;
    std::optional<std::string> genAlarmThumb;
    std::optional<std::string> lastSyncedFlag;
    std::optional<std::string> lastTransDateGMT;
    std::optional<std::string> localStorFullDay;
    std::optional<std::string> name;
    std::optional<std::string> nextBillingSyncTs;
    std::optional<std::string> nextPaidDeadlineDateGMT;
    std::optional<std::string> nextPaidDeadlineTs;
    std::optional<std::string> saleRegion;
    std::optional<std::string> stateSyncedTs;
    std::optional<std::string> supportDevTypeName;
    std::optional<std::string> vendorCode;
    std::optional<std::string> version;

    bool isFullTimeOrder() const;
    bool isFromNimcard() const;
    bool isIpcType() const;
    bool isTrialPlan() const;
    bool isPrepay() const;
    bool isSubscription() const;
    bool isValid() const;
    bool isReallyCancelled() const;
    bool isInUseCanceled() const;
    bool isExpired() const;
    // In use for "1", cancelled for "2", expired for anything else.
    OrderStatusEnum orderStatus() const;
    std::string orderPrice() const;
    std::string orderUnit() const;
    std::string subscriptionUnit() const;
    // `validTsStart` written with the pattern in the user's time zone; "" when it has none.
    std::string startTime(std::string_view formatter) const;
    // The next billing time when it lies after 1970, else `validTsEnd` (both raw).
    std::optional<std::string> validTsEndTime() const;
    // "yyyy.MM.dd-yyyy.MM.dd".
    std::string validityPeriod() const;
    // Whole days to the next billing or the end, as decimal text.
    std::string leftMaturityDays() const;
    std::string imageString() const;
    std::string backSmallBasicImageString() const;
    std::string planName() const;
};

struct OrdersModel : ResultModel {
    std::optional<std::vector<OrderModel>> orders;
    std::optional<std::vector<std::string>> relDids;
    std::optional<std::int64_t> usedTrials;
    std::optional<CloudStorActivity> activityPolicy;

    // Some order is in use (cancelled ones included).
    bool haveCloud() const;
    // The first device entry (over every order, in order) naming the id decides.
    std::optional<std::string> devCloudStorUrl(std::string_view deviceId) const;
    std::optional<std::string> devTzValue(std::string_view deviceId) const;
    std::optional<OrderModel> orderForDevice(std::string_view deviceId) const;
    bool haveTrial() const;
    bool combineWithTrial() const;
    bool isShowExperienceTips() const;
    // The first non-empty `appGatewayUrl` among the entries naming the id.
    std::optional<std::string> blackListDeviceAppGatewayUrl(std::string_view deviceId) const;
};

void from_json(const platform::Json& j, ProductModel& r);
void from_json(const platform::Json& j, CloudDeviceModel& r);
void from_json(const platform::Json& j, BuyerModel& r);
void from_json(const platform::Json& j, PPState& r);
void from_json(const platform::Json& j, Nimcard& r);
void from_json(const platform::Json& j, OrderModel& r);
void from_json(const platform::Json& j, OrdersModel& r);
