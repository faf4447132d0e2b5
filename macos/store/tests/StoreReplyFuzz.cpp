// Any bytes as an order-list or plan-catalogue reply: decoding and every rule run without a
// crash, and the rules agree with each other (an order's state and its predicates, a trial only
// where the tips show, the cheapest bucket one of the tier's buckets, a price per month that is
// the marker or a number).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "macos/store/OrderRecords.h"
#include "macos/store/PlanRecords.h"

namespace {
void check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto json = platform::parse(text);
    if (!json) {
        return 0;
    }
    OrdersModel list;
    from_json(*json, list);
    check(!list.haveTrial() || list.isShowExperienceTips());
    for (const OrderModel& order : list.orders.value_or(std::vector<OrderModel>{})) {
        const auto status = order.orderStatus();
        check((status == OrderStatusEnum::isInUse) == order.isValid());
        check(!(order.isValid() && order.isInUseCanceled()));
        (void)order.orderPrice();
        (void)order.subscriptionUnit();
        (void)order.validityPeriod();
        (void)order.leftMaturityDays();
        (void)order.imageString();
        (void)order.planName();
        for (const auto& device : order.devices.value_or(std::vector<CloudDeviceModel>{})) {
            if (device.did) {
                check(list.orderForDevice(*device.did).has_value());
                (void)list.devCloudStorUrl(*device.did);
                (void)list.blackListDeviceAppGatewayUrl(*device.did);
            }
        }
    }
    CloudPlansModel catalogue;
    from_json(*json, catalogue);
    check(!catalogue.haveTrial() || catalogue.isShowExperienceTips());
    for (const CloudPlanModel& tier : catalogue.plans.value_or(std::vector<CloudPlanModel>{})) {
        const auto buckets = tier.bucketPlans();
        if (const auto lowest = tier.lowestBucket()) {
            check(!buckets.empty());
        }
        for (const BucketModel& bucket : buckets) {
            const std::string perMonth = bucket.unitPricePerMonth();
            check(perMonth == kUnknownMarker || storerules::readFloat(perMonth, false) ||
                  perMonth.find("inf") != std::string::npos ||
                  perMonth.find("nan") != std::string::npos);
            (void)bucket.yearPrice();
            (void)bucket.serviceLength();
            (void)bucket.monthsLength();
            (void)bucket.validityPeriod();
            if (bucket.plan) {
                (void)bucket.plan->getRef(true, false);
            }
        }
        (void)tier.planName();
    }
    return 0;
}
