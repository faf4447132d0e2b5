#pragma once
// The store's promotion descriptor (`activityPolicy` of the plan catalogue and of the order
// list) and its record of one free trial of an account. JSON keys are the field names; every
// field is absent until the JSON sets it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

struct CloudStorActivity : ResultModel {
    std::optional<std::string> subject;
    std::optional<std::vector<std::string>> vendorCodes;
    std::optional<std::vector<std::string>> regCountries;
    std::optional<std::string> startDate;  // "yyyyMMdd" or "yyyy-MM-dd"
    std::optional<std::string> endDate;
    std::optional<std::string> supportDevTypeName;
    std::optional<bool> combineWithTrial;
    std::optional<std::vector<std::int64_t>> usersScopeTypes;
    std::optional<std::int64_t> discountPercentage;
    std::optional<std::int64_t> status;

    // The month-and-day text of the first and the last day in the user's language; absent when
    // the date is absent or gives no text.
    std::optional<std::string> startDateMMdd() const;
    std::optional<std::string> endDateMMdd() const;
};

struct CloudStorTrial : ResultModel {
    std::optional<std::string> uid;
    std::optional<std::string> username;
    std::optional<std::string> vendorCode;
    std::optional<std::string> tsStart;
    std::optional<std::string> tsEnd;
    std::optional<std::int64_t> days;
    std::optional<std::string> orderId;
    std::optional<std::string> memo;
};

void from_json(const platform::Json& j, CloudStorActivity& r);
void from_json(const platform::Json& j, CloudStorTrial& r);

// The calendar texts live in the interface kit, above this layer: the program installs the
// kit's month-and-day text of a day text here at start. Until then no day has such a text.
using MonthAndDayText = std::function<std::string(std::string_view day)>;
void installMonthAndDayText(MonthAndDayText text);
