/*
 * Fills the store's promotion and trial records from JSON through field-list macros, and turns a
 * promotion's dates into display text. The text comes from a process-wide function that must be
 * installed first and is shared by all records under a mutex.
 */
#include "macos/store/ActivityRecords.h"

#include <memory>
#include <mutex>
#include <utility>

#include "macos/store/StoreJson.h"

namespace {

std::mutex textLock;
std::shared_ptr<const MonthAndDayText> installedText;

std::optional<std::string> monthAndDay(const std::optional<std::string>& day) {
    if (!day) {
        return std::nullopt;
    }
    std::shared_ptr<const MonthAndDayText> text;
    {
        std::lock_guard guard(textLock);
        // Copying the pointer under the lock lets the function run outside it, and keeps the
        // function alive if another thread installs a new one meanwhile.
        text = installedText;
    }
    if (!text || !*text) {
        return std::nullopt;
    }
    std::string out = (*text)(*day);
    if (out.empty()) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

void installMonthAndDayText(MonthAndDayText text) {
    // An empty function is stored as null, which puts back the state without texts.
    auto next = text ? std::make_shared<const MonthAndDayText>(std::move(text)) : nullptr;
    std::lock_guard guard(textLock);
    installedText = std::move(next);
}

std::optional<std::string> CloudStorActivity::startDateMMdd() const {
    return monthAndDay(startDate);
}

std::optional<std::string> CloudStorActivity::endDateMMdd() const {
    return monthAndDay(endDate);
}

// A field added to the struct is read only once it is listed here.
#define ACTIVITY_FIELDS(X) \
    X(subject)             \
    X(vendorCodes)         \
    X(regCountries)        \
    X(startDate)           \
    X(endDate)             \
    X(supportDevTypeName)  \
    X(combineWithTrial)    \
    X(usersScopeTypes)     \
    X(discountPercentage)  \
    X(status)

#define TRIAL_FIELDS(X) \
    X(uid)              \
    X(username)         \
    X(vendorCode)       \
    X(tsStart)          \
    X(tsEnd)            \
    X(days)             \
    X(orderId)          \
    X(memo)

void from_json(const platform::Json& j, CloudStorActivity& r) {
    ACTIVITY_FIELDS(ZQ_STORE_READ)
}
void from_json(const platform::Json& j, CloudStorTrial& r) {
    TRIAL_FIELDS(ZQ_STORE_READ)
}
