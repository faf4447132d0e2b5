#include "macos/device/PlanModels.h"

#include "macos/device/RecordIO.h"
#include "macos/support/DateExtensions.h"
#include "macos/support/TextExtensions.h"
#include "platform/dispatch/Clock.h"

// clang-format off
#define ZQ_CLOUD_STOR_PLAN_FIELDS(X) \
    X(sku) X(level) X(validTsStart) X(validTsEnd) X(keepDays) X(alarmVideo) X(fullDay) \
    X(lastStoreTs) X(expireViewAt) X(uid) X(orderId)
// clang-format on
// clang-format off
#define ZQ_PROTECTION_PLAN_FIELDS(X) \
    X(alarmVideo) X(buyerId) X(cloudStorFullDay) X(expireViewAt) X(fullDay) X(genAlarmThumb) \
    X(keepDays) X(lastStoreTs) X(level) X(limitDevices) X(localStorFullDay) X(orderId) X(sku) \
    X(validTsEnd) X(validTsStart) X(alarmRek)
// clang-format on

ZQ_RECORD_IO(CloudStorPlan, ZQ_CLOUD_STOR_PLAN_FIELDS)
ZQ_RECORD_IO(ProtectionPlan, ZQ_PROTECTION_PLAN_FIELDS)

namespace {

// The end after now, both as real millisecond numbers. An end that is no usable time stamp
// counts as 0, so the plan is not in force.
bool endsAfterNow(const std::optional<std::string>& validTsEnd) {
    const double end = device_io::timeStampMillis(validTsEnd).value_or(0.0);
    const double now =
        device_io::timeStampMillis(milliStamp(platform::Clock::wall())).value_or(0.0);
    return end > now;
}

}  // namespace

bool CloudStorPlan::serviceIsVaild() const {
    if (!sku || isEmptyStr(*sku)) {
        return false;
    }
    return endsAfterNow(validTsEnd);
}

bool ProtectionPlan::serviceIsVaild() const {
    return endsAfterNow(validTsEnd);
}

bool ProtectionPlan::isAiPlan() const {
    return level == "5";
}
