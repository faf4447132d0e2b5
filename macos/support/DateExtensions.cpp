/*
 * Converts between epoch stamps, dates and patterned text, building an ICU formatter for each
 * conversion that uses a pattern. Stamp texts are read as doubles and dates as nanoseconds, and
 * both are scaled to the milliseconds ICU works in. The functions that return an optional report
 * failure as nullopt, while the date functions turn a failed format into an empty string.
 */
#include "macos/support/DateExtensions.h"

#include <cmath>
#include <memory>

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include "macos/support/IcuDates.h"
#include "macos/support/NumberExtensions.h"
#include "platform/dispatch/Clock.h"

namespace {

// A format with only its pattern set: the current locale (with its own calendar) and time zone
// apply.
std::unique_ptr<icu::SimpleDateFormat> formatter(std::string_view pattern) {
    return icudates::makeFormat(pattern, std::nullopt, {}, icudates::Calendar::locale);
}

std::optional<std::string> formatUDate(UDate ms, std::string_view pattern) {
    auto f = formatter(pattern);
    if (!f) {
        return std::nullopt;
    }
    return icudates::format(*f, ms);
}

UDate toUDate(Date date) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(date.time_since_epoch());
    // UDate is a double, so dividing in floating point keeps the part below a millisecond:
    // 1,500,000 ns becomes 1.5.
    return static_cast<UDate>(ns.count()) / 1e6;
}

}  // namespace

std::optional<std::string> toDate(std::string_view text, std::string_view pattern) {
    const auto seconds = toDouble(text);
    if (!seconds) {
        return std::nullopt;
    }
    return formatUDate(*seconds * 1000.0, pattern);
}

std::optional<std::string> milliStampToDate(std::string_view text, std::string_view pattern) {
    const auto ms = toDouble(text);
    if (!ms) {
        return std::nullopt;
    }
    // Truncation goes towards zero, so 1999 gives 1 and -1500 gives -1. The range test must stay
    // ahead of the cast below, since converting NaN or an out-of-range double to an integer is
    // undefined.
    const double seconds = std::trunc(*ms / 1000.0);
    // 2^63 is the first double outside the signed 64-bit range.
    if (!std::isfinite(seconds) || seconds >= 9223372036854775808.0 ||
        seconds < -9223372036854775808.0) {
        return std::nullopt;
    }
    return toDate(std::to_string(static_cast<std::int64_t>(seconds)), pattern);
}

std::optional<std::string> toTimeStamp(std::string_view text, std::string_view pattern) {
    auto f = formatter(pattern);
    if (!f) {
        return std::nullopt;
    }
    const auto ms = icudates::parse(*f, text);
    if (!ms) {
        return std::nullopt;
    }
    const double seconds = std::trunc(*ms / 1000.0);
    return std::to_string(static_cast<std::int64_t>(seconds));
}

std::int64_t nowSeconds() {
    return toInt(timeStamp(platform::Clock::wall())).value_or(0);
}

std::string timeStamp(Date date) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch());
    return std::to_string(s.count());
}

std::string milliStamp(Date date) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(date.time_since_epoch()).count();
    constexpr long long kPerMs = 1000000;
    long long ms = ns / kPerMs;
    // The remainder takes the sign of ns, so each sign needs its own branch: 1,500,000 ns leaves
    // 500,000 and becomes 2, while -1,500,000 leaves -500,000 and becomes -2.
    const long long rest = ns % kPerMs;
    if (rest >= kPerMs / 2) {
        ++ms;
    } else if (rest <= -kPerMs / 2) {
        --ms;
    }
    return std::to_string(ms);
}

std::string formatDate(Date date, std::string_view pattern) {
    return formatUDate(toUDate(date), pattern).value_or("");
}

std::string yyyyMMdd(Date date) {
    return formatDate(date, "yyyy-MM-dd");
}

std::string yyyyMMddHHmm(Date date) {
    return formatDate(date, "yyyy-MM-dd HH:mm");
}

std::string HHmm(Date date) {
    return formatDate(date, "HH:mm");
}

std::string postpone(Date date, int year, int month, int days, std::string_view returnFormat) {
    UErrorCode status = U_ZERO_ERROR;
    // The arithmetic is Gregorian whatever the locale's calendar; only the final formatting
    // follows the locale.
    icu::GregorianCalendar calendar(icudates::zone(std::nullopt), icu::Locale::getDefault(),
                                    status);
    if (U_FAILURE(status)) {
        return "";
    }
    calendar.setTime(toUDate(date), status);
    // Years and months move together, so a month end is clamped once: 29 February plus two
    // years and two months is 29 April.
    const long long months = 12LL * year + month;
    if (months > INT32_MAX || months < INT32_MIN) {
        return "";
    }
    calendar.add(UCAL_MONTH, static_cast<int32_t>(months), status);
    // Days are added after the month clamp: 31 January 2023 plus one month and one day passes
    // through 28 February to 1 March. ICU calls do nothing once status holds a failure, so the
    // single check after getTime covers the whole chain.
    calendar.add(UCAL_DATE, days, status);
    const UDate result = calendar.getTime(status);
    if (U_FAILURE(status)) {
        return "";
    }
    return formatUDate(result, returnFormat).value_or("");
}
