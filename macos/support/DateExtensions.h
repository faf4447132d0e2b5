#pragma once
// Time-stamp texts and dates written with UTS #35 patterns. Date texts use the user's current
// locale (calendar, digits, month names) and the device's current time zone, through ICU; each
// call makes its own formatter. Time stamps count from 1970-01-01 00:00:00 UTC.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using Date = std::chrono::system_clock::time_point;

// ---- time-stamp texts
// The text as seconds since 1970, written with `pattern`.
std::optional<std::string> toDate(std::string_view text, std::string_view pattern);
// The text as milliseconds; the milliseconds are dropped before formatting.
std::optional<std::string> milliStampToDate(std::string_view text, std::string_view pattern);
// The text read as a date with `pattern` (the whole text must match), as whole seconds.
std::optional<std::string> toTimeStamp(std::string_view text, std::string_view pattern);

// ---- dates
// Whole seconds since 1970, truncated towards zero.
std::string timeStamp(Date date);
// The current moment's time stamp (wall clock) read back as an integer; 0 when it does not read.
std::int64_t nowSeconds();
// Milliseconds since 1970, halves rounded away from zero.
std::string milliStamp(Date date);
std::string yyyyMMdd(Date date);
std::string yyyyMMddHHmm(Date date);
std::string HHmm(Date date);
// Any date with a pattern.
std::string formatDate(Date date, std::string_view pattern);
// Adds years, months and days in the Gregorian calendar of the device's time zone (a month end is
// clamped: 31 January plus one month is the last day of February), then formats.
std::string postpone(Date date, int year, int month, int days, std::string_view returnFormat);
