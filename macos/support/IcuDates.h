#pragma once
// The program's one ICU date format: a UTS #35 pattern in a locale and a time zone, read
// strictly. The date-text helpers (DateExtensions.h) and the kit's `ZQDateFormatter` are made
// over it; this header is theirs.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace icudates {

// The zone `offsetSeconds` east of GMT, or the system's when none (detected afresh each time,
// so a change of TZ is seen). The caller adopts it.
icu::TimeZone* zone(std::optional<int> offsetSeconds);

enum class Calendar {
    gregorian,  // always Gregorian
    locale,     // the locale's own (Buddhist in th_TH, for example)
};

// A format of `pattern` in the locale `localeId` (the current one when empty) and the zone
// above, not lenient; null when ICU refuses the pattern or the locale.
std::unique_ptr<icu::SimpleDateFormat> makeFormat(std::string_view pattern,
                                                  std::optional<int> offsetSeconds,
                                                  std::string_view localeId, Calendar calendar);

// `millis` since 1970 written with the format; none when it is not a finite number.
std::optional<std::string> format(const icu::SimpleDateFormat& format, double millis);

// The text read with the format, as milliseconds since 1970; none when the text is empty or
// any of it does not match.
std::optional<double> parse(const icu::SimpleDateFormat& format, std::string_view text);

}  // namespace icudates
