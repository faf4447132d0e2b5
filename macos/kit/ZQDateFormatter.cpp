/*
 * Formats and parses dates through an ICU formatter held by each object, and does calendar
 * arithmetic through static functions that build a fresh Gregorian calendar per call. Both sides
 * convert between the system clock and ICU's milliseconds at the edges. ICU failures never escape:
 * they become an empty text, no date, or a plain fallback value.
 */
#include "macos/kit/ZQDateFormatter.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "macos/support/IcuDates.h"

struct ZQDateFormatter::Format {
    std::unique_ptr<icu::SimpleDateFormat> icu;
};

namespace {

using Date = ZQDateFormatter::Date;

// Anything finer than a millisecond is cut off, so a round trip through ICU may lose it.
UDate toUDate(Date date) {
    return static_cast<UDate>(
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
}

Date fromUDate(UDate value) {
    return Date(std::chrono::duration_cast<Date::duration>(
        std::chrono::milliseconds(static_cast<long long>(value))));
}

std::unique_ptr<icu::SimpleDateFormat> makeFormat(std::string_view pattern,
                                                  std::optional<int> offsetSeconds,
                                                  std::string_view localeId) {
    return icudates::makeFormat(pattern, offsetSeconds, localeId, icudates::Calendar::gregorian);
}

std::unique_ptr<icu::GregorianCalendar> makeCalendar(std::optional<int> offsetSeconds) {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(icudates::zone(offsetSeconds), status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return calendar;
}

}  // namespace

ZQDateFormatter::ZQDateFormatter(std::string_view pattern, std::string_view localeId)
    : pattern_(pattern),
      format_(std::make_unique<Format>(Format{makeFormat(pattern, std::nullopt, localeId)})) {}

ZQDateFormatter::ZQDateFormatter(std::string_view pattern, int offsetSeconds,
                                 std::string_view localeId)
    : pattern_(pattern),
      format_(std::make_unique<Format>(Format{makeFormat(pattern, offsetSeconds, localeId)})) {}

// Defaulted here rather than in the header because `unique_ptr` needs the complete `Format` to
// destroy it.
ZQDateFormatter::~ZQDateFormatter() = default;
ZQDateFormatter::ZQDateFormatter(ZQDateFormatter&&) noexcept = default;
ZQDateFormatter& ZQDateFormatter::operator=(ZQDateFormatter&&) noexcept = default;

std::string ZQDateFormatter::stringFromDate(Date date) const {
    // `format_` is empty after the object has been moved from, so both pointers are tested.
    if (!format_ || !format_->icu) {
        return {};
    }
    return icudates::format(*format_->icu, toUDate(date)).value_or("");
}

std::optional<Date> ZQDateFormatter::dateFromString(std::string_view text) const {
    if (!format_ || !format_->icu) {
        return std::nullopt;
    }
    const auto value = icudates::parse(*format_->icu, text);
    if (!value) {
        return std::nullopt;
    }
    return fromUDate(*value);
}

int ZQDateFormatter::offsetSecondsAt(Date date) const {
    if (!format_ || !format_->icu) {
        return 0;
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0, dst = 0;
    // `false` says the time passed is GMT, not local. The parts come in milliseconds: 3600000 raw
    // plus 3600000 daylight saving gives 7200 seconds.
    format_->icu->getTimeZone().getOffset(toUDate(date), false, raw, dst, status);
    return U_FAILURE(status) ? 0 : (raw + dst) / 1000;
}

// The calendar moves the date field, so a day on which clocks go forward may last only 23 hours.
// Without a calendar the fallback is exactly 24 hours per day.
Date ZQDateFormatter::addDays(Date date, int days, std::optional<int> offsetSeconds) {
    auto calendar = makeCalendar(offsetSeconds);
    if (!calendar) {
        return date + std::chrono::hours(24) * days;
    }
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(date), status);
    calendar->add(UCAL_DATE, days, status);
    const UDate moved = calendar->getTime(status);
    // One check covers the three calls above, since ICU functions do nothing once `status` holds a
    // failure.
    return U_FAILURE(status) ? date + std::chrono::hours(24) * days : fromUDate(moved);
}

int ZQDateFormatter::weekday(Date date, std::optional<int> offsetSeconds) {
    auto calendar = makeCalendar(offsetSeconds);
    if (!calendar) {
        return 1;
    }
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(date), status);
    // ICU numbers Sunday as 1, so its value is returned unchanged; the failure value 1 reads as
    // Sunday too.
    const int day = calendar->get(UCAL_DAY_OF_WEEK, status);
    return U_FAILURE(status) ? 1 : day;
}

Date ZQDateFormatter::startOfDay(Date date, std::optional<int> offsetSeconds) {
    auto calendar = makeCalendar(offsetSeconds);
    if (!calendar) {
        return date;
    }
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(date), status);
    // All four fields must be cleared, or the leftover time would remain in the result; `getTime`
    // then recomputes the instant.
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    const UDate start = calendar->getTime(status);
    return U_FAILURE(status) ? date : fromUDate(start);
}

long ZQDateFormatter::daysBetween(Date from, Date to) {
    auto calendar = makeCalendar(std::nullopt);
    if (!calendar) {
        return 0;
    }
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(from), status);
    // Counts completed days, not midnights passed: 23:00 to 01:00 the next day gives 0. The result
    // is negative when `to` is earlier.
    const int32_t days = calendar->fieldDifference(toUDate(to), UCAL_DATE, status);
    return U_FAILURE(status) ? 0 : days;
}

long ZQDateFormatter::monthsBetween(Date from, Date to) {
    auto calendar = makeCalendar(std::nullopt);
    if (!calendar) {
        return 0;
    }
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(from), status);
    // Counts completed months: 15 January to 14 March gives 1, to 15 March at the same time of day
    // gives 2.
    const int32_t months = calendar->fieldDifference(toUDate(to), UCAL_MONTH, status);
    return U_FAILURE(status) ? 0 : months;
}
