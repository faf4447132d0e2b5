#pragma once
// The store's plan catalogue: plan tiers, each with up to three periods of purchase (buckets)
// carrying a price and a purchasable plan variant, plus the account's trial and the running
// promotion. JSON keys are the field names, but for `Plan::_description` ("description"); every
// field is absent until the JSON sets it.
//
// The derived rules are pure: each is computed from the stored fields (and, for the validity
// period, the current date) on every call. Amounts and month counts are worked in 32-bit
// floating point, as the store computes them; "unknow" marks a value that cannot be worked out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macos/store/ActivityRecords.h"
#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

// The marker of a missing amount, unit, length or price.
inline constexpr std::string_view kUnknownMarker = "unknow";

enum class ContinuousType { Continuous, Optional };
std::string_view rawValue(ContinuousType type);
// "infinite" or "Optional" exactly; none for any other text.
std::optional<ContinuousType> ContinuousTypeFromRawValue(std::string_view text);

struct TrialModel : ResultModel {
    std::optional<std::string> days;
    std::optional<std::string> tsEnd;
    std::optional<std::string> tsStart;
    std::optional<std::string> uid;
};

struct RefsModel : ResultModel {
    std::optional<std::string> id;
    // "infinite", "infinite+trial", "fixed" or "fixed+trial".
    std::optional<std::string> type;
    std::optional<std::string> group;
};

struct Plan : ResultModel {
    std::optional<std::string> _description;  // JSON key "description"
    std::optional<std::string> name;
    std::optional<std::vector<RefsModel>> refs;

    // The first reference of the kind "infinite"/"fixed", with "+trial" when isTrail.
    std::optional<RefsModel> getRef(bool isTrail, bool isContinuous) const;
};

struct Price : ResultModel {
    std::optional<std::string> currency;
    std::optional<std::string> oriAmount;
    std::optional<std::string> curAmount;
};

struct PricePolicy : ResultModel {
    std::optional<std::string> discountPercentage;
    std::optional<std::string> policyCode;
    std::optional<std::string> status;
};

struct BucketModel : ResultModel {
    std::optional<Plan> plan;
    std::optional<std::vector<std::string>> buyModes;
    std::optional<float> serviceMonths;
    std::optional<Price> price;
    std::optional<std::string> unit;
    std::optional<std::string> imageString;

    // The current amount over the months, times 12 (months absent: 1). A bucket of 0 months
    // has no price per year.
    std::optional<float> yearPrice() const;
    // The current amount, "," read as ".".
    std::optional<float> curValidFloatAmount() const;
    // The current amount scaled to monthNum months.
    std::optional<float> comparedLaterPrice(std::optional<std::int64_t> monthNum) const;
    ContinuousType continousType() const;
    std::string oriAmount() const;
    std::string curAmount() const;
    std::string currency() const;
    std::string bucketUnit() const;
    std::string newBucketUnit() const;
    // Per month, two decimals.
    std::string unitPricePerMonth() const;
    std::string oriPricePerMonth() const;
    std::string serviceLength() const;
    std::string monthsLength() const;
    // "yyyy.MM.dd-yyyy.MM.dd": today and the end of the service if bought now.
    std::string validityPeriod() const;
};

struct CloudPlanModel : ResultModel {
    std::optional<std::string> _id;
    std::optional<std::string> alarmVideo;
    std::optional<std::string> cycleDays;
    std::optional<std::int64_t> level;
    std::optional<std::string> name;
    std::optional<std::string> limitDevices;
    std::optional<std::string> limitFullDayDevices;
    std::optional<std::string> sku;
    std::optional<std::string> status;
    std::optional<std::string> trialDays;
    std::optional<std::vector<std::string>> payModes;
    std::optional<BucketModel> monthly;
    std::optional<BucketModel> yearly;
    std::optional<BucketModel> quarterly;

    // Yearly, quarterly, monthly, those present.
    std::vector<BucketModel> bucketPlans() const;
    std::optional<BucketModel> lowestBucket() const;
    std::string imageString() const;
    std::string ipcBackBigBasicImageString() const;
    std::string batteryBackBigBasicImageString() const;
    std::string planName() const;
    std::string planSegmentName() const;
};

struct CloudPlansModel : ResultModel {
    std::optional<TrialModel> trial;
    std::optional<std::vector<CloudPlanModel>> plans;
    std::optional<std::int64_t> totalTrials;
    std::optional<std::int64_t> usedTrials;
    std::optional<CloudStorActivity> activityPolicy;

    bool havePolicy() const;
    bool combineWithTrial() const;
    bool haveTrial() const;
    bool isShowExperienceTips() const;
};

void from_json(const platform::Json& j, TrialModel& r);
void from_json(const platform::Json& j, RefsModel& r);
void from_json(const platform::Json& j, Plan& r);
void from_json(const platform::Json& j, Price& r);
void from_json(const platform::Json& j, PricePolicy& r);
void from_json(const platform::Json& j, BucketModel& r);
void from_json(const platform::Json& j, CloudPlanModel& r);
void from_json(const platform::Json& j, CloudPlansModel& r);

// Shared number forms of the plan and order rules.
namespace storerules {
// The whole text as a 32-bit number; with commaTolerant every "," is read as ".".
std::optional<float> readFloat(std::string_view text, bool commaTolerant);
// Truncation toward zero to 64 bits; none outside that range or for no number.
std::optional<std::int64_t> wholeNumber(double value);
// Shortest text that reads back as the same 32-bit number, with a ".0" where it has no point.
std::string realNumberText(float value);
// "%.2f" whatever the user's locale.
std::string twoDecimals(double value);
// The text of a billing period: "unknow" when absent; the localised text of the month, quarter
// or year key when the unit begins with "month", "quarter" or "year" (tested in that order);
// else the unit itself.
std::string periodUnitText(const std::optional<std::string>& unit, std::string_view monthKey,
                           std::string_view quarterKey, std::string_view yearKey);
// The first "%@" of the format replaced by the argument.
std::string formatted(std::string_view format, std::string_view argument);
}  // namespace storerules
