#pragma once
// Small stateless operations on texts, dates, byte buffers and numbers shared by the records and
// cloud clients. Failure is an absent result or the empty text; nothing throws or logs.
//
// Texts are searched literally and case-sensitively for the first occurrence; an empty marker is
// never found. Date texts use the user's current locale (calendar, digits, month names) and the
// device's current time zone, through ICU with UTS #35 patterns; each call makes its own
// formatter. Time stamps count from 1970-01-01 00:00:00 UTC.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/HttpClient.h"

using Date = std::chrono::system_clock::time_point;

// ---- cutting texts by markers
// The text between the end of `a` and the next `b` after it.
std::optional<std::string> substringFromTo(std::string_view text, std::string_view a,
                                           std::string_view b);
// The `n` characters that follow `a` (fewer when the text ends first).
std::optional<std::string> substringFromOffset(std::string_view text, std::string_view a,
                                               std::size_t n);
// The text before the first `a`.
std::optional<std::string> subStringTo(std::string_view text, std::string_view a);
// The rest after the end of the first `a`.
std::optional<std::string> subStringFrom(std::string_view text, std::string_view a);
// Both absent: true; one absent: false; else equal ignoring letter case.
bool ignoreCaseEqual(const std::optional<std::string>& x, const std::optional<std::string>& y);

// ---- trimming and emptiness
// Removes leading and trailing characters that occur in `chars`.
std::string trimString(std::string_view text, std::string_view chars);
// Removes leading and trailing Unicode space separators and tabs; line breaks stay.
std::string trimWhiteSpace(std::string_view text);
// Removes leading and trailing blanks and line breaks.
std::string trimSpaceAndNewline(std::string_view text);
// Removes every occurrence of `s`.
std::string trimAllString(std::string_view text, std::string_view s);
// True when trimWhiteSpace leaves nothing.
bool isEmptyStr(std::string_view text);

// ---- parsing (the whole text, "." as decimal separator whatever the locale)
std::optional<std::int64_t> toInt(std::string_view text);
std::optional<double> toDouble(std::string_view text);
std::optional<float> toFloat(std::string_view text);
bool toBool(std::string_view text);

// ---- time-stamp texts
// The text as seconds since 1970, written with `pattern`.
std::optional<std::string> toDate(std::string_view text, std::string_view pattern);
// The text as milliseconds; the milliseconds are dropped before formatting.
std::optional<std::string> milliStampToDate(std::string_view text, std::string_view pattern);
// The text read as a date with `pattern` (the whole text must match), as whole seconds.
std::optional<std::string> toTimeStamp(std::string_view text, std::string_view pattern);

// ---- URL forms
// Percent-encoding with the query character set: letters, digits and -._~!$&'()*+,;=:/?@ stay.
std::string urlEncoded(std::string_view text);
// The empty text for an invalid escape or bytes that are not UTF-8.
std::string urlDecoded(std::string_view text);
// Standard Base64 text to the URL-safe unpadded form ("+" to "-", "/" to "_", "=" removed).
std::string safeUrlBase64Encode(std::string_view base64);
// True for "https://" followed by a host: platform/http holds the rule.
using platform::isHttpsUrl;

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

// ---- other receivers
// The bytes as UTF-8 text; none when they are not valid UTF-8.
std::optional<std::string> stringValue(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);
// Two lower-case hexadecimal digits per byte.
std::string hexadecimal(std::string_view bytes);
// Seconds times 1000 written with "%.f".
std::string cautionTSToString(double seconds);

// The element at `i`, or none outside the list.
template <class T>
std::optional<T> elementAt(const std::vector<T>& list, long long i) {
    if (i < 0 || static_cast<unsigned long long>(i) >= list.size()) {
        return std::nullopt;
    }
    return list[static_cast<std::size_t>(i)];
}
