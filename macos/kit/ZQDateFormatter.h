#pragma once
// A date formatter over ICU: a UTS #35 pattern, a Gregorian calendar, a time zone (the
// system's, or a fixed offset from GMT) and a locale (the current one unless given). Dates are
// points in time; texts that do not match the pattern read as none. Not shared between threads.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class ZQDateFormatter {
  public:
    using Date = std::chrono::system_clock::time_point;

    // In the system time zone.
    explicit ZQDateFormatter(std::string_view pattern, std::string_view localeId = {});
    // In a fixed zone `offsetSeconds` east of GMT.
    ZQDateFormatter(std::string_view pattern, int offsetSeconds, std::string_view localeId = {});
    ~ZQDateFormatter();
    ZQDateFormatter(ZQDateFormatter&&) noexcept;
    ZQDateFormatter& operator=(ZQDateFormatter&&) noexcept;

    std::string stringFromDate(Date date) const;
    std::optional<Date> dateFromString(std::string_view text) const;
    const std::string& pattern() const { return pattern_; }
    // The zone's offset from GMT at `date`, in seconds.
    int offsetSecondsAt(Date date) const;

    // Calendar arithmetic in a zone: `date` moved by whole days (the wall-clock time of day
    // stays where the zone allows).
    static Date addDays(Date date, int days, std::optional<int> offsetSeconds = std::nullopt);
    // Weekday 1-7 (1 = Sunday) of `date` in a zone.
    static int weekday(Date date, std::optional<int> offsetSeconds = std::nullopt);
    // The start of the day of `date` in a zone.
    static Date startOfDay(Date date, std::optional<int> offsetSeconds = std::nullopt);
    // Whole calendar days from `from` to `to` (Gregorian, system zone).
    static long daysBetween(Date from, Date to);
    // Whole months from `from` to `to` (Gregorian, system zone).
    static long monthsBetween(Date from, Date to);

  private:
    std::string pattern_;
    struct Format;
    std::unique_ptr<Format> format_;
};
