/*
 * Fills the order records from the portal's JSON and derives what is shown from them. The
 * from_json functions expand the field lists near the end; the small predicates then compare the
 * stored texts, and the price, unit, date and picture rules build on those predicates. Stamps stay
 * text until a rule parses them, so each date rule has its own fallback for one that is absent or
 * unreadable. The device lookups of the list share one walk, forEachMatch, and differ in what they
 * take and when they stop.
 */
#include "macos/store/OrderRecords.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "macos/store/StoreJson.h"
#include "macos/support/AppConstants.h"
#include "macos/support/CameraUtils.h"
#include "macos/support/DateExtensions.h"
#include "macos/support/NumberExtensions.h"
#include "platform/dispatch/Clock.h"

// The expired case leaves the switch for the last return, so every path ends in a literal and the
// returned view never dangles.
std::string_view rawValue(OrderStatusEnum status) {
    switch (status) {
        case OrderStatusEnum::isInUse:
            return "1";
        case OrderStatusEnum::isCanceled:
            return "2";
        case OrderStatusEnum::isExpired:
            break;
    }
    return "3";
}

// Searches through rawValue, so both directions share one set of texts. Unlike orderStatus, which
// treats an unknown status as expired, this gives none for "4".
std::optional<OrderStatusEnum> OrderStatusEnumFromRawValue(std::string_view text) {
    for (auto status :
         {OrderStatusEnum::isInUse, OrderStatusEnum::isCanceled, OrderStatusEnum::isExpired}) {
        if (rawValue(status) == text) {
            return status;
        }
    }
    return std::nullopt;
}

// ---- OrderModel ------------------------------------------------------------------------------

namespace {

bool equals(const std::optional<std::string>& field, std::string_view text) {
    return field && *field == text;
}

std::optional<std::string> buyModeOf(const OrderModel& order) {
    return order.product ? order.product->buyMode : std::nullopt;
}

// The next billing time, when the agreement has one that lies after 1970.
std::optional<double> nextBilling(const OrderModel& order) {
    if (!order.paypal || !order.paypal->nextBillingTs) {
        return std::nullopt;
    }
    const auto ts = toDouble(*order.paypal->nextBillingTs);
    // Written as !(x > 0) so that NaN is refused too, which x <= 0 would let through. "0" gives
    // none, and the callers then fall back on validTsEnd.
    if (!ts || !(*ts > 0)) {
        return std::nullopt;
    }
    return ts;
}

// An absent stamp and one that cannot be converted both give "", so validityPeriod can join the
// result without further checks.
std::string dayText(const std::optional<std::string>& stamp) {
    if (!stamp) {
        return "";
    }
    return milliStampToDate(*stamp, "yyyy.MM.dd").value_or("");
}

// Whole days from now to `end` (milliseconds), truncated; "0" when it has no 64-bit form.
std::string daysUntil(double end, double now) {
    // Milliseconds to seconds, then to days: an end 216,000,000 ms ahead is 216,000 s, or 2.5
    // days, and gives "2". Truncation goes toward zero, so 1.5 days past gives "-1".
    const double days = std::trunc((end - now) / 1000 / 24 / 3600);
    // The bounds are 2^63 and -2^63. Converting a double outside the 64-bit range is undefined, so
    // this must come before the cast; 2^63 itself does not fit but -2^63 does, hence >= on one
    // side and < on the other.
    if (!std::isfinite(days) || days >= 9223372036854775808.0 || days < -9223372036854775808.0) {
        return "0";
    }
    return std::to_string(static_cast<std::int64_t>(days));
}

// The rows hold views, not copies, so their texts must be literals or otherwise outlive the table.
// nameKey is a key for CameraLocalizedString, not text to display.
struct LevelRow {
    std::string_view ipcImage;
    std::optional<std::string_view> otherImage;
    std::string_view backSmall;
    std::string_view nameKey;
};

// The position in the table is the order's level, so rows must not be reordered. Levels 0 and 1
// carry the same basic texts.
constexpr std::array<LevelRow, 5> kLevels = {{
    {"cloud-strage_plan_basic_", "cloud-strage_plan_battery_basic_",
     "cloud-strage_plan-bg-s_basic_", "cloud_plan_basic"},
    {"cloud-strage_plan_basic_", "cloud-strage_plan_battery_basic_",
     "cloud-strage_plan-bg-s_basic_", "cloud_plan_basic"},
    {"cloud-strage_plan_extence_", "cloud-cloud-strage_plan_battery_extended_",
     "cloud-strage_plan-bg-s_extented_", "cloud_plan_extended"},
    {"cloud-strage_plan_pro_", "cloud-strage_plan_battery_pro_", "cloud-strage_plan-bg-s_pro_",
     "cloud_plan_pro"},
    // Other orders have no picture of this level: they take the fallback.
    {"cloud-strage_plan_full-time_", std::nullopt, "cloud-strage_plan-bg-s_full_",
     "cloud_plan_basic_plus"},
}};
// Stands in for a level outside 0 to 4. Its two pictures are equal, so such an order looks the
// same whatever devices it supports.
constexpr LevelRow kLevelFallback = {"cloud-strage_plan_pro_", "cloud-strage_plan_pro_",
                                     "cloud-strage_plan-bg-s_pro_", "cloud_plan_pro"};

const LevelRow& levelRow(const OrderModel& order) {
    // An absent level counts as 0 and gets the basic row, while -1 or 5 gets the fallback. The
    // range is checked on the signed value, before the cast to an index.
    const std::int64_t index = order.level.value_or(0);
    if (index < 0 || index >= static_cast<std::int64_t>(kLevels.size())) {
        return kLevelFallback;
    }
    return kLevels[static_cast<std::size_t>(index)];
}

}  // namespace

bool OrderModel::isFullTimeOrder() const {
    return cloudStorFullDay.value_or(false);
}
bool OrderModel::isFromNimcard() const {
    return equals(payMode, "nimcard");
}
// An order without supportDevTypes counts as not IPC, so imageString gives it the other picture.
bool OrderModel::isIpcType() const {
    return supportDevTypes && std::find(supportDevTypes->begin(), supportDevTypes->end(),
                                        IPCSupportDevType) != supportDevTypes->end();
}
bool OrderModel::isTrialPlan() const {
    return equals(trialPeriod, "1");
}
bool OrderModel::isPrepay() const {
    return equals(buyModeOf(*this), "prepay");
}
bool OrderModel::isSubscription() const {
    return equals(buyModeOf(*this), "subscription");
}
bool OrderModel::isValid() const {
    return equals(status, "1");
}
// Reads the payment agreement, not the order's status: an order with status "1" can be valid and
// really cancelled at once.
bool OrderModel::isReallyCancelled() const {
    return paypal && equals(paypal->agreementState, "Cancelled");
}
bool OrderModel::isInUseCanceled() const {
    return equals(status, "2");
}
bool OrderModel::isExpired() const {
    return equals(status, "3");
}

// An absent or unknown status ends as expired here, while isExpired() is true for "3" alone, so
// the two can differ on the same order.
OrderStatusEnum OrderModel::orderStatus() const {
    if (isValid()) {
        return OrderStatusEnum::isInUse;
    }
    if (isInUseCanceled()) {
        return OrderStatusEnum::isCanceled;
    }
    return OrderStatusEnum::isExpired;
}

// Currency and amount fall back separately, to "$" and "0". With "€" and "4.99" a prepaid order
// gives "€4.99"; any other, one without a buy mode included, gives "€4.99/" followed by the unit.
std::string OrderModel::orderPrice() const {
    const std::optional<Price> price = product ? product->price : std::nullopt;
    const std::string currency = price && price->currency ? *price->currency : "$";
    const std::string amount = price && price->curAmount ? *price->curAmount : "0";
    if (isPrepay()) {
        return currency + amount;
    }
    return currency + amount + "/" + orderUnit();
}

std::string OrderModel::orderUnit() const {
    return storerules::periodUnitText(product ? product->unit : std::nullopt,
                                      "cloud_plan_unit_monthly", "cloud_plan_unit_quarterly",
                                      "cloud_plan_unit_yearly");
}

// Only the third key depends on the buy mode; the monthly and quarterly keys are the same for
// prepaid orders and subscriptions.
std::string OrderModel::subscriptionUnit() const {
    return storerules::periodUnitText(
        product ? product->unit : std::nullopt, "cloud_plan_subscription_monthly",
        "cloud_plan_subscription_quarterly",
        isPrepay() ? "cloud_one_time_payment" : "cloud_plan_subscription_yearly");
}

std::string OrderModel::startTime(std::string_view formatter) const {
    if (!validTsStart) {
        return "";
    }
    return milliStampToDate(*validTsStart, formatter).value_or("");
}

// nextBilling serves only as the test here; the stored text is returned, not the parsed number.
// When it has a value, paypal and its nextBillingTs are known to be present.
std::optional<std::string> OrderModel::validTsEndTime() const {
    if (nextBilling(*this)) {
        return paypal->nextBillingTs;
    }
    return validTsEnd;
}

// The end follows the same choice as validTsEndTime. The dash is written in any case, so an order
// with neither date gives "-".
std::string OrderModel::validityPeriod() const {
    const std::string start = startTime("yyyy.MM.dd");
    const std::string end =
        nextBilling(*this) ? dayText(paypal->nextBillingTs) : dayText(validTsEnd);
    return start + "-" + end;
}

std::string OrderModel::leftMaturityDays() const {
    const double now = toDouble(milliStamp(platform::Clock::wall())).value_or(0);
    // The next billing time takes precedence and is not compared with now, so one that has passed
    // by a day or more gives a negative count. A passed validTsEnd gives "0" through the test
    // below.
    if (const auto next = nextBilling(*this)) {
        return daysUntil(*next, now);
    }
    const std::optional<double> end = validTsEnd ? toDouble(*validTsEnd) : std::nullopt;
    if (!end || !(*end > now)) {
        return "0";
    }
    return daysUntil(*end, now);
}

// Level 4 shows the fallback at work: an IPC order gets "cloud-strage_plan_full-time_", any other
// gets "cloud-strage_plan_pro_". Name and small background come from the level's own row in both
// cases.
std::string OrderModel::imageString() const {
    const LevelRow& row = levelRow(*this);
    if (isIpcType()) {
        return std::string(row.ipcImage);
    }
    return std::string(row.otherImage.value_or(kLevelFallback.ipcImage));
}

std::string OrderModel::backSmallBasicImageString() const {
    return std::string(levelRow(*this).backSmall);
}

std::string OrderModel::planName() const {
    return CameraLocalizedString(levelRow(*this).nameKey);
}

// ---- OrdersModel -----------------------------------------------------------------------------

namespace {

// Visits the device entries naming the id, order by order, until `visit` says stop.
template <class Visit>
void forEachMatch(const OrdersModel& list, std::string_view deviceId, Visit visit) {
    if (!list.orders) {
        return;
    }
    for (const OrderModel& order : *list.orders) {
        if (!order.devices) {
            continue;
        }
        for (const CloudDeviceModel& device : *order.devices) {
            // The visitor runs only for a matching id, and its false ends both loops at once.
            // While it returns true, further entries with the same id are visited, in this order
            // and in later ones.
            if (device.did && *device.did == deviceId && !visit(order, device)) {
                return;
            }
        }
    }
}

}  // namespace

bool OrdersModel::haveCloud() const {
    return orders && std::any_of(orders->begin(), orders->end(), [](const OrderModel& order) {
               return order.orderStatus() != OrderStatusEnum::isExpired;
           });
}

// The first match stops the walk even when its address is absent, so a later order that has one is
// not consulted. devTzValue follows the same rule.
std::optional<std::string> OrdersModel::devCloudStorUrl(std::string_view deviceId) const {
    std::optional<std::string> out;
    forEachMatch(*this, deviceId, [&](const OrderModel&, const CloudDeviceModel& device) {
        out = device.devCloudStorUrl;
        return false;
    });
    return out;
}

std::optional<std::string> OrdersModel::devTzValue(std::string_view deviceId) const {
    std::optional<std::string> out;
    forEachMatch(*this, deviceId, [&](const OrderModel&, const CloudDeviceModel& device) {
        out = device.devTzValue;
        return false;
    });
    return out;
}

std::optional<OrderModel> OrdersModel::orderForDevice(std::string_view deviceId) const {
    std::optional<OrderModel> out;
    forEachMatch(*this, deviceId, [&](const OrderModel& order, const CloudDeviceModel&) {
        // Copies the whole order, so the result does not depend on the list staying alive or
        // unchanged.
        out = order;
        return false;
    });
    return out;
}

bool OrdersModel::combineWithTrial() const {
    return activityPolicy && activityPolicy->combineWithTrial.value_or(false);
}

// An absent usedTrials is not taken as zero: the tips need the count to be present and 0.
bool OrdersModel::isShowExperienceTips() const {
    return usedTrials && *usedTrials == 0;
}

// Without a policy, zero used trials is enough. With one, its combineWithTrial must also be true,
// and an absent flag counts as false.
bool OrdersModel::haveTrial() const {
    return isShowExperienceTips() && (!activityPolicy || combineWithTrial());
}

std::optional<std::string> OrdersModel::blackListDeviceAppGatewayUrl(
    std::string_view deviceId) const {
    std::optional<std::string> out;
    forEachMatch(*this, deviceId, [&](const OrderModel&, const CloudDeviceModel& device) {
        // An absent or empty address does not end the walk, unlike in the lookups above: if the
        // first entry holds "" and the second an address, the second is returned.
        if (device.appGatewayUrl && !device.appGatewayUrl->empty()) {
            out = device.appGatewayUrl;
            return false;
        }
        return true;
    });
    return out;
}

// ---- decoding --------------------------------------------------------------------------------

#define PRODUCT_FIELDS(X) X(serviceMonths) X(plan) X(buyMode) X(unit) X(price)
// Each list names the members that from_json fills. A member added to a struct but not to its list
// is never read and keeps its default.
#define DEVICE_FIELDS(X) \
    X(did)               \
    X(mts)               \
    X(devGatewayUrl)     \
    X(devCloudStorUrl)   \
    X(devTzName)         \
    X(devTzValue)        \
    X(devVendorCode)     \
    X(appCloudStorUrl)   \
    X(appGatewayUrl)
#define BUYER_FIELDS(X) X(uid) X(email) X(username)
#define AGREEMENT_FIELDS(X) \
    X(agreementId)          \
    X(agreementState)       \
    X(paymentToken)         \
    X(nextBillingDate)      \
    X(nextBillingTs)        \
    X(planId)               \
    X(subscribeUrl)
#define ORDER_FIELDS(X)        \
    X(product)                 \
    X(limitDevices)            \
    X(alarmVideo)              \
    X(limitFullDayDevices)     \
    X(status)                  \
    X(_id)                     \
    X(sku)                     \
    X(level)                   \
    X(cycleDays)               \
    X(payMode)                 \
    X(devices)                 \
    X(trialPeriod)             \
    X(validTsStart)            \
    X(validTsEnd)              \
    X(buyer)                   \
    X(paypal)                  \
    X(nimcard)                 \
    X(supportDevTypes)         \
    X(devShareCount)           \
    X(cloudStorFullDay)        \
    X(billingSyncState)        \
    X(billingVendorCode)       \
    X(createDateGMT)           \
    X(endMode)                 \
    X(genAlarmThumb)           \
    X(lastSyncedFlag)          \
    X(lastTransDateGMT)        \
    X(localStorFullDay)        \
    X(name)                    \
    X(nextBillingSyncTs)       \
    X(nextPaidDeadlineDateGMT) \
    X(nextPaidDeadlineTs)      \
    X(saleRegion)              \
    X(stateSyncedTs)           \
    X(supportDevTypeName)      \
    X(vendorCode)              \
    X(version)
#define ORDERS_FIELDS(X) X(orders) X(relDids) X(usedTrials) X(activityPolicy)

// ZQ_STORE_READ is handed only a field name, so it depends on the parameters being called j and r;
// every from_json below must keep those names.
void from_json(const platform::Json& j, ProductModel& r) {
    PRODUCT_FIELDS(ZQ_STORE_READ)
}
void from_json(const platform::Json& j, CloudDeviceModel& r) {
    DEVICE_FIELDS(ZQ_STORE_READ)
}
void from_json(const platform::Json& j, BuyerModel& r) {
    BUYER_FIELDS(ZQ_STORE_READ)
}
void from_json(const platform::Json& j, PPState& r) {
    AGREEMENT_FIELDS(ZQ_STORE_READ)
}
void from_json(const platform::Json& j, Nimcard& r) {
    ZQ_STORE_READ(no)
}
void from_json(const platform::Json& j, OrderModel& r) {
    ORDER_FIELDS(ZQ_STORE_READ)
}
void from_json(const platform::Json& j, OrdersModel& r) {
    ORDERS_FIELDS(ZQ_STORE_READ)
}
