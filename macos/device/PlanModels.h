#pragma once
// The plans a camera is entitled to, as its device record reports them: a cloud-recording plan
// and the combined protection plan. Each answers whether it is in force at this moment.

#include <optional>
#include <string>

#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

struct CloudStorPlan : ResultModel {
    std::optional<std::string> sku;
    std::optional<std::string> level;
    std::optional<std::string> validTsStart;
    // Milliseconds since 1970 as decimal text.
    std::optional<std::string> validTsEnd;
    std::optional<std::string> keepDays;
    std::optional<bool> alarmVideo;
    std::optional<bool> fullDay;
    std::optional<std::string> lastStoreTs;
    std::optional<std::string> expireViewAt;
    std::optional<std::string> uid;
    std::optional<std::string> orderId;

    // A plan with a product code whose end lies after now (the program's clock).
    bool serviceIsVaild() const;
};

struct ProtectionPlan : ResultModel {
    std::optional<bool> alarmVideo;
    std::optional<std::string> buyerId;
    std::optional<std::string> cloudStorFullDay;
    std::optional<std::string> expireViewAt;
    std::optional<bool> fullDay;
    std::optional<bool> genAlarmThumb;
    std::optional<std::string> keepDays;
    std::optional<std::string> lastStoreTs;
    // "5" marks an AI plan.
    std::optional<std::string> level;
    std::optional<std::string> limitDevices;
    std::optional<bool> localStorFullDay;
    std::optional<std::string> orderId;
    std::optional<std::string> sku;
    std::optional<std::string> validTsEnd;
    std::optional<std::string> validTsStart;
    bool alarmRek = false;

    // The end lies after now; the product code is not consulted.
    bool serviceIsVaild() const;
    bool isAiPlan() const;
};

void from_json(const platform::Json& j, CloudStorPlan& r);
void to_json(platform::Json& j, const CloudStorPlan& r);
void from_json(const platform::Json& j, ProtectionPlan& r);
void to_json(platform::Json& j, const ProtectionPlan& r);
