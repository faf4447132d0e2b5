/*
 * Decodes the plan catalogue and works out the prices, period texts, tier names and trial answers
 * shown for it. Amounts arrive as text: readFloat turns them into 32-bit numbers, perMonth divides
 * them by the bucket's months and writes two-decimal text, and lowestBucket reads that text back
 * to rank the buckets. Input that is absent or cannot be read ends as an empty optional, a default
 * or the unknown marker, depending on the rule. Tier images and names come from one table chosen
 * by level, and the trial answers combine the used count, the trial's start and the promotion.
 */
#include "macos/store/PlanRecords.h"

#include <array>
#include <charconv>
#include <cmath>

#include "macos/store/StoreJson.h"
#include "macos/support/CameraUtils.h"
#include "macos/support/DateExtensions.h"
#include "macos/support/NumberExtensions.h"
#include "platform/dispatch/Clock.h"

// ---- number forms ----------------------------------------------------------------------------

namespace storerules {

// With commaTolerant the comma is a decimal mark, never a thousands separator: "9,99" reads as
// 9.99 and "1,299" as 1.299. Without it the text goes to toFloat untouched.
std::optional<float> readFloat(std::string_view text, bool commaTolerant) {
    if (!commaTolerant) {
        return toFloat(text);
    }
    std::string copy(text);
    for (char& c : copy) {
        if (c == ',') {
            c = '.';
        }
    }
    return toFloat(copy);
}

// The range is tested before the cast because converting a double that does not fit the integer
// type is undefined behaviour. The lower bound itself is accepted, since -2^63 is a valid 64-bit
// value. Fractions drop toward zero: 2.9 gives 2 and -2.9 gives -2.
std::optional<std::int64_t> wholeNumber(double value) {
    // 2^63 is the first double outside the signed 64-bit range.
    if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::trunc(value));
}

// Works from the shortest digits std::to_chars finds, then adjusts their form: 6 becomes "6.0",
// 0.5 stays "0.5", and 16777216, the first value past the plain range, becomes "1.6777216e+07".
// Zero needs its own test because its magnitude lies below the plain range's lower limit.
std::string realNumberText(float value) {
    std::array<char, 64> buffer{};
    const float magnitude = std::fabs(value);
    // Plain digits in the ordinary range, exponent form beyond it.
    const bool plain = value == 0 || (magnitude >= 1e-4f && magnitude < 16777216.0f);
    const auto format = plain ? std::chars_format::fixed : std::chars_format::scientific;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format);
    std::string text(buffer.data(), result.ptr);
    // Must come before the exponent is split off: "inf" holds no 'e', so the search would give
    // npos, npos + 1 would wrap to 0, and the result would be "infe+inf".
    if (!std::isfinite(value)) {
        return text;
    }
    if (plain) {
        if (text.find('.') == std::string::npos) {
            text += ".0";
        }
        return text;
    }
    // "1.5e+07" and "1e+20" as they are; two exponent digits at least.
    const auto e = text.find('e');
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    const char sign = exponent[0] == '-' ? '-' : '+';
    std::string digits = exponent.substr(exponent[0] == '-' || exponent[0] == '+' ? 1 : 0);
    if (digits.size() < 2) {
        digits.insert(0, "0");
    }
    return mantissa + "e" + sign + digits;
}

std::string twoDecimals(double value) {
    std::array<char, 512> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, 2);
    if (result.ec != std::errc{}) {
        return std::string(kUnknownMarker);
    }
    return std::string(buffer.data(), result.ptr);
}

// The caller passes the keys, so two sets of wording share one matching rule. Only the beginning
// is compared, and case counts: "month" and "monthly" both match, while "Monthly" comes back
// unchanged.
std::string periodUnitText(const std::optional<std::string>& unit, std::string_view monthKey,
                           std::string_view quarterKey, std::string_view yearKey) {
    if (!unit) {
        return std::string(kUnknownMarker);
    }
    if (unit->starts_with("month")) {
        return CameraLocalizedString(monthKey);
    }
    if (unit->starts_with("quarter")) {
        return CameraLocalizedString(quarterKey);
    }
    if (unit->starts_with("year")) {
        return CameraLocalizedString(yearKey);
    }
    return *unit;
}

// A format without "%@" is returned as it is and the argument is dropped. The inserted argument is
// not searched again, so a "%@" inside it stays.
std::string formatted(std::string_view format, std::string_view argument) {
    std::string out(format);
    if (const auto at = out.find("%@"); at != std::string::npos) {
        out.replace(at, 2, argument);
    }
    return out;
}

}  // namespace storerules

using storerules::readFloat;

// ---- ContinuousType --------------------------------------------------------------------------

std::string_view rawValue(ContinuousType type) {
    // ContinuousTypeFromRawValue accepts exactly these two texts, capital letter included, so both
    // functions have to change together.
    return type == ContinuousType::Continuous ? "infinite" : "Optional";
}

std::optional<ContinuousType> ContinuousTypeFromRawValue(std::string_view text) {
    if (text == "infinite") {
        return ContinuousType::Continuous;
    }
    if (text == "Optional") {
        return ContinuousType::Optional;
    }
    return std::nullopt;
}

// ---- Plan ------------------------------------------------------------------------------------

std::optional<RefsModel> Plan::getRef(bool isTrail, bool isContinuous) const {
    // Builds the full kind first, for example "fixed+trial" for a trial that is not continuous.
    // The whole text is compared, so asking for "infinite" does not pick up an "infinite+trial"
    // entry.
    std::string kind = isContinuous ? "infinite" : "fixed";
    if (isTrail) {
        kind += "+trial";
    }
    if (!refs) {
        return std::nullopt;
    }
    for (const RefsModel& ref : *refs) {
        // A reference without a type is passed over.
        if (ref.type && *ref.type == kind) {
            return ref;
        }
    }
    return std::nullopt;
}

// ---- BucketModel -----------------------------------------------------------------------------

namespace {

// Empty when the price or its current amount is absent, or when the text is no number. The callers
// differ in what they make of that: curValidFloatAmount passes it on, while yearPrice and
// comparedLaterPrice count it as 0.
std::optional<float> currentAmount(const BucketModel& bucket) {
    if (!bucket.price || !bucket.price->curAmount) {
        return std::nullopt;
    }
    return readFloat(*bucket.price->curAmount, true);
}

// amountText may already be the unknown marker from curAmount() or oriAmount(); it does not read
// as a number, so the marker comes out again. "119.88" over 12 months gives "9.99". Commas are not
// converted here, unlike in currentAmount.
std::string perMonth(const BucketModel& bucket, const std::string& amountText) {
    if (!bucket.serviceMonths) {
        return std::string(kUnknownMarker);
    }
    const auto amount = readFloat(amountText, false);
    // Zero months would make the division infinite or not a number, so the marker is returned
    // instead.
    if (!amount || *bucket.serviceMonths == 0) {
        return std::string(kUnknownMarker);
    }
    const float value = *amount / *bucket.serviceMonths;
    return storerules::twoDecimals(value);
}

}  // namespace

// A missing or unreadable amount gives a price of 0 rather than none; only 0 months gives none.
// "30" over 3 months is 10 a month, so 120.
std::optional<float> BucketModel::yearPrice() const {
    const float amount = currentAmount(*this).value_or(0.0f);
    const float months = serviceMonths.value_or(1.0f);
    if (months == 0) {
        return std::nullopt;
    }
    return amount / months * 12.0f;
}

std::optional<float> BucketModel::curValidFloatAmount() const {
    return currentAmount(*this);
}

// Absent months give no result here, whereas yearPrice assumes 1. For an amount of "24" over 12
// months and monthNum 3, the share is 0.25 and the result 6.
std::optional<float> BucketModel::comparedLaterPrice(std::optional<std::int64_t> monthNum) const {
    if (!serviceMonths || !monthNum || *serviceMonths == 0) {
        return std::nullopt;
    }
    const float amount = currentAmount(*this).value_or(0.0f);
    const float share = static_cast<float>(*monthNum) / *serviceMonths;
    return amount * share;
}

// Two or more buy modes mean Optional; an absent or empty list counts as Continuous, just like a
// single mode.
ContinuousType BucketModel::continousType() const {
    return buyModes && buyModes->size() >= 2 ? ContinuousType::Optional
                                             : ContinuousType::Continuous;
}

std::string BucketModel::oriAmount() const {
    return price && price->oriAmount ? *price->oriAmount : std::string(kUnknownMarker);
}

std::string BucketModel::curAmount() const {
    return price && price->curAmount ? *price->curAmount : std::string(kUnknownMarker);
}

// Falls back to "$" instead of the unknown marker used for the amounts.
std::string BucketModel::currency() const {
    return price && price->currency ? *price->currency : std::string("$");
}

std::string BucketModel::bucketUnit() const {
    return storerules::periodUnitText(unit, "cloud_plan_unit_monthly", "cloud_plan_unit_quarterly",
                                      "cloud_plan_unit_yearly");
}

std::string BucketModel::newBucketUnit() const {
    return storerules::periodUnitText(unit, "cloud_storage_monthly", "cloud_storage_quarterly",
                                      "cloud_storage_annually");
}

std::string BucketModel::unitPricePerMonth() const {
    return perMonth(*this, curAmount());
}

std::string BucketModel::oriPricePerMonth() const {
    return perMonth(*this, oriAmount());
}

// The counts 1, 2, 3 and 12 have texts of their own, and the comparisons are exact, so 1.5 matches
// none of them.
std::string BucketModel::serviceLength() const {
    if (!serviceMonths) {
        return std::string(kUnknownMarker);
    }
    const float m = *serviceMonths;
    if (m == 1) {
        return CameraLocalizedString("cloud_plan_unit_month");
    }
    if (m == 2) {
        return "2 " + CameraLocalizedString("cloud_months");
    }
    if (m == 3) {
        return CameraLocalizedString("cloud_plan_unit_quarter");
    }
    if (m >= 4 && m <= 11) {
        return storerules::realNumberText(m) + CameraLocalizedString("cloud_months");
    }
    if (m == 12) {
        return CameraLocalizedString("cloud_plan_unit_year");
    }
    // Reached by counts above 12 and by those between the cases, such as 1.5 or 11.5. The number
    // keeps its decimal part: 24 gives "24.0" before the word.
    return storerules::realNumberText(m) + " " + CameraLocalizedString("cloud_months");
}

std::string BucketModel::monthsLength() const {
    if (!serviceMonths) {
        return std::string(kUnknownMarker);
    }
    const float m = *serviceMonths;
    // Part of a month is told in days, taking a month as 30 and dropping any fraction: 0.5 gives
    // 15, and 0.25 gives 7.5 and so 7.
    if (m >= 0 && m < 1) {
        const float days = 30.0f * m;
        const auto whole = storerules::wholeNumber(days);
        return storerules::formatted(CameraLocalizedString("cloud_days"),
                                     whole ? std::to_string(*whole) : std::string());
    }
    if (m == 1) {
        return "1 " + CameraLocalizedString("cloud_plan_unit_monthly");
    }
    // A count without a whole-number form (infinite, not a number, beyond 64 bits) shows the
    // marker in place of its digits.
    const auto whole = storerules::wholeNumber(m);
    const std::string digits = whole ? std::to_string(*whole) : std::string(kUnknownMarker);
    return digits + " " + CameraLocalizedString("cloud_months");
}

// The dashes in the start date become dots so that it matches the pattern given for the end date.
// Absent months count as 0, and a fractional count loses its fraction before the end is worked
// out.
std::string BucketModel::validityPeriod() const {
    std::string start = yyyyMMdd(platform::Clock::wall());
    for (char& c : start) {
        if (c == '-') {
            c = '.';
        }
    }
    int months = 0;
    if (serviceMonths) {
        const auto whole = storerules::wholeNumber(*serviceMonths);
        // Beyond the calendar's reach no end date can be given.
        if (!whole || *whole > 1200000 || *whole < -1200000) {
            // The text then ends in the dash, for example "2030.01.31-".
            return start + "-";
        }
        // The limit of 1200000 either way, which is 100000 years, also makes this narrowing to int
        // lossless.
        months = static_cast<int>(*whole);
    }
    const std::string end = postpone(platform::Clock::wall(), 0, months, 0, "yyyy.MM.dd");
    return start + "-" + end;
}

// ---- CloudPlanModel --------------------------------------------------------------------------

namespace {

struct TierRow {
    std::string_view image;
    std::string_view ipcBack;
    std::string_view batteryBack;
    std::string_view nameKey;
    std::string_view segmentKey;
};

// The position is the plan's level, so the order of the rows matters. Levels 0 and 1 share the
// basic texts, and the last row differs from the one for level 3 only in its battery background.
constexpr std::array<TierRow, 5> kTiers = {{
    {"cloud-strage_plan_basic_", "cloud-strage_plan-bg_basic_", "cloud-strage_battery-bg_basic_",
     "cloud_plan_basic", "cloud_plan_basic_short"},
    {"cloud-strage_plan_basic_", "cloud-strage_plan-bg_basic_", "cloud-strage_battery-bg_basic_",
     "cloud_plan_basic", "cloud_plan_basic_short"},
    {"cloud-strage_plan_extence_", "cloud-strage_plan-bg_extented_",
     "cloud-strage_battery-bg_extented_", "cloud_plan_extended", "cloud_plan_extended_short"},
    {"cloud-strage_plan_pro_", "cloud-strage_plan-bg_pro_", "cloud-strage_battery-bg_pro_",
     "cloud_plan_pro", "cloud_plan_pro_short"},
    // Any other tier.
    {"cloud-strage_plan_pro_", "cloud-strage_plan-bg_pro_", "cloud-strage_battery-bg-s_pro_",
     "cloud_plan_pro", "cloud_plan_pro_short"},
}};

// An absent level counts as 0 and so gets the basic row; a negative level or one above 3 gets the
// last row. The bounds here must follow the table when rows are added.
const TierRow& tier(const CloudPlanModel& plan) {
    const std::int64_t index = plan.level.value_or(0);
    return index >= 0 && index <= 3 ? kTiers[static_cast<std::size_t>(index)] : kTiers[4];
}

}  // namespace

// The order decides ties in lowestBucket, which keeps the earlier of two equal prices. The buckets
// are copies, so changing them leaves the plan as it was.
std::vector<BucketModel> CloudPlanModel::bucketPlans() const {
    std::vector<BucketModel> out;
    for (const auto* bucket : {&yearly, &quarterly, &monthly}) {
        if (*bucket) {
            out.push_back(**bucket);
        }
    }
    return out;
}

// Ranks by the two-decimal text, so prices that round to the same cent are equal and the longer
// period, listed first, is kept. With 9.99, 11.66 and 12.99 a month for yearly, quarterly and
// monthly, yearly is returned.
std::optional<BucketModel> CloudPlanModel::lowestBucket() const {
    const std::vector<BucketModel> candidates = bucketPlans();
    std::optional<std::size_t> kept;
    float keptValue = -1;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // A price that cannot be read counts as -1, which ranks below every price of 0 or more.
        // One such bucket is therefore kept over the priced ones, and the result is then empty.
        const float value = readFloat(candidates[i].unitPricePerMonth(), false).value_or(-1.0f);
        if (!kept || value < keptValue) {
            kept = i;
            keptValue = value;
        }
    }
    if (!kept || keptValue == -1.0f) {
        return std::nullopt;
    }
    return candidates[*kept];
}

std::string CloudPlanModel::imageString() const {
    return std::string(tier(*this).image);
}
std::string CloudPlanModel::ipcBackBigBasicImageString() const {
    return std::string(tier(*this).ipcBack);
}
std::string CloudPlanModel::batteryBackBigBasicImageString() const {
    return std::string(tier(*this).batteryBack);
}
std::string CloudPlanModel::planName() const {
    return CameraLocalizedString(tier(*this).nameKey);
}
std::string CloudPlanModel::planSegmentName() const {
    return CameraLocalizedString(tier(*this).segmentKey);
}

// ---- CloudPlansModel -------------------------------------------------------------------------

namespace {

// The trial answer without the promotion: the used count when the service gives it, else
// whether no trial has started.
bool trialOpen(const CloudPlansModel& plans) {
    // The count decides alone when present: 0 means open even if the trial has a start time.
    // Without it, any start time closes the trial, even an empty text.
    if (plans.usedTrials) {
        return *plans.usedTrials == 0;
    }
    return !plans.trial || !plans.trial->tsStart;
}

}  // namespace

// Tells only that a promotion was decoded; none of its fields are looked at.
bool CloudPlansModel::havePolicy() const {
    return activityPolicy.has_value();
}

// A promotion that does not state the flag counts as not combinable.
bool CloudPlansModel::combineWithTrial() const {
    return activityPolicy && activityPolicy->combineWithTrial.value_or(false);
}

// A running promotion hides the trial unless it may be combined with it; after that the plain
// trial answer applies.
bool CloudPlansModel::haveTrial() const {
    if (activityPolicy && !combineWithTrial()) {
        return false;
    }
    return trialOpen(*this);
}

// Leaves the promotion out, so it can be true while haveTrial() is false.
bool CloudPlansModel::isShowExperienceTips() const {
    return trialOpen(*this);
}

// ---- decoding --------------------------------------------------------------------------------

#define TRIAL_FIELDS(X) X(days) X(tsEnd) X(tsStart) X(uid)
// Each list applies X to every field in turn, and ZQ_STORE_READ brings its own semicolon, so no
// separators are needed. A field added to a record is not read until it is also added to its list.
#define REFS_FIELDS(X) X(id) X(type) X(group)
#define PRICE_FIELDS(X) X(currency) X(oriAmount) X(curAmount)
#define POLICY_FIELDS(X) X(discountPercentage) X(policyCode) X(status)
#define BUCKET_FIELDS(X) X(plan) X(buyModes) X(serviceMonths) X(price) X(unit) X(imageString)
#define TIER_FIELDS(X)     \
    X(_id)                 \
    X(alarmVideo)          \
    X(cycleDays)           \
    X(level)               \
    X(name)                \
    X(limitDevices)        \
    X(limitFullDayDevices) \
    X(sku)                 \
    X(status)              \
    X(trialDays)           \
    X(payModes)            \
    X(monthly)             \
    X(yearly)              \
    X(quarterly)
#define CATALOGUE_FIELDS(X) X(trial) X(plans) X(totalTrials) X(usedTrials) X(activityPolicy)

void from_json(const platform::Json& j, TrialModel& r) {
    TRIAL_FIELDS(ZQ_STORE_READ)
}
void from_json(const platform::Json& j, RefsModel& r) {
    REFS_FIELDS(ZQ_STORE_READ)
}
void from_json(const platform::Json& j, Plan& r) {
    // Read directly because the key differs from the field name, which the macro would use as the
    // key.
    platform::read(j, "description", r._description);
    ZQ_STORE_READ(name)
    ZQ_STORE_READ(refs)
}
void from_json(const platform::Json& j, Price& r) {
    PRICE_FIELDS(ZQ_STORE_READ)
}
void from_json(const platform::Json& j, PricePolicy& r) {
    POLICY_FIELDS(ZQ_STORE_READ)
}
void from_json(const platform::Json& j, BucketModel& r) {
    BUCKET_FIELDS(ZQ_STORE_READ)
}
void from_json(const platform::Json& j, CloudPlanModel& r) {
    TIER_FIELDS(ZQ_STORE_READ)
}
void from_json(const platform::Json& j, CloudPlansModel& r) {
    CATALOGUE_FIELDS(ZQ_STORE_READ)
}
