/*
 * Builds strict ICU date formats and uses them to write and read texts. makeFormat settles locale,
 * calendar, zone and strictness, and its result is then handed to format or parse, which exchange
 * milliseconds since 1970. Failures come back as null or none.
 */
#include "macos/support/IcuDates.h"

#include <cmath>

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>

#include "macos/support/IcuText.h"

namespace icudates {

icu::TimeZone* zone(std::optional<int> offsetSeconds) {
    if (!offsetSeconds) {
        return icu::TimeZone::detectHostTimeZone();
    }
    // ICU wants milliseconds: 28800 seconds, eight hours east, becomes 28800000.
    return new icu::SimpleTimeZone(*offsetSeconds * 1000, icu::UnicodeString(u"GMT+offset"));
}

std::unique_ptr<icu::SimpleDateFormat> makeFormat(std::string_view pattern,
                                                  std::optional<int> offsetSeconds,
                                                  std::string_view localeId, Calendar calendar) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale =
        localeId.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(localeId).c_str());
    auto made = std::make_unique<icu::SimpleDateFormat>(icutext::unicode(pattern), locale, status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    if (calendar == Calendar::gregorian) {
        // The calendar takes ownership of the zone. Replacing the locale's own calendar keeps the
        // year at 2024 where th_TH would write 2567.
        auto* gregorian = new icu::GregorianCalendar(zone(offsetSeconds), locale, status);
        if (U_FAILURE(status)) {
            // The format has not adopted the calendar yet, so it must be deleted by hand.
            delete gregorian;
            return nullptr;
        }
        made->adoptCalendar(gregorian);
    } else {
        made->adoptTimeZone(zone(offsetSeconds));
    }
    // Leniency is also stored in the calendar, so this must come after a new one is adopted.
    made->setLenient(false);
    return made;
}

std::optional<std::string> format(const icu::SimpleDateFormat& format, double millis) {
    if (!std::isfinite(millis)) {
        return std::nullopt;
    }
    icu::UnicodeString out;
    format.format(millis, out);
    return icutext::utf8(out);
}

std::optional<double> parse(const icu::SimpleDateFormat& format, std::string_view text) {
    const icu::UnicodeString input = icutext::unicode(text);
    if (input.isEmpty()) {
        return std::nullopt;
    }
    icu::ParsePosition position(0);
    const UDate value = format.parse(input, position);
    // The whole text must match, as a platform formatter requires.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace icudates
