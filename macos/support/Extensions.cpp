/*
 * Cuts, trims, parses, formats and escapes texts, and turns dates into texts and back. Trimming
 * and counting walk UTF-8 by code point through decodeAt, while marker searches compare bytes.
 * Number texts must pass a syntax check before std::from_chars reads them. Date texts go through
 * formatter, which builds a new ICU format for the current locale and host time zone on every
 * call. ICU takes times as milliseconds in a double, so values in seconds are scaled by 1000 on
 * the way. No state is kept between calls.
 */
#include "macos/support/Extensions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "platform/dispatch/Clock.h"

namespace {

// Decodes the code point that starts at `at`; returns its length in bytes (1 for a stray byte).
std::size_t decodeAt(std::string_view s, std::size_t at, char32_t& cp) {
    // The high bits of the lead byte give the length; the bytes after it are not checked. C3 A9
    // has length 2 and mask 0x1F, so the result is 3 << 6 | 0x29 = 0xE9. `at` must lie inside the
    // text.
    const auto b0 = static_cast<unsigned char>(s[at]);
    std::size_t len = b0 < 0x80           ? 1
                      : (b0 >> 5) == 0x6  ? 2
                      : (b0 >> 4) == 0xE  ? 3
                      : (b0 >> 3) == 0x1E ? 4
                                          : 1;
    // A sequence cut off by the end of the text counts as one stray byte, so the loop below does
    // not read past the end.
    if (at + len > s.size()) {
        len = 1;
    }
    if (len == 1) {
        cp = b0;
        return 1;
    }
    cp = b0 & (0xFF >> (len + 1));
    for (std::size_t i = 1; i < len; ++i) {
        cp = (cp << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3F);
    }
    return len;
}

// The start of the code point that ends just before `end`.
std::size_t previousStart(std::string_view s, std::size_t end) {
    // `end` must be above 0. Continuation bytes (10xxxxxx) are stepped over, three at most,
    // because a code point takes no more than four bytes.
    std::size_t at = end - 1;
    while (at > 0 && end - at < 4 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) {
        --at;
    }
    return at;
}

// Zero-width characters such as U+200B are not in this set, so trimming leaves them in place.
bool isSpaceSeparator(char32_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool isBlank(char32_t c) {
    return c == '\t' || isSpaceSeparator(c);
}

bool isBlankOrNewline(char32_t c) {
    return isBlank(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Hands whole code points to `drop`, first from the front, then from the back. When all of them
// are dropped, `begin` reaches `end`, the second loop does not run and the result is empty.
template <class Pred>
std::string trimIf(std::string_view s, Pred drop) {
    std::size_t begin = 0, end = s.size();
    while (begin < end) {
        char32_t cp;
        const std::size_t n = decodeAt(s, begin, cp);
        if (!drop(cp)) {
            break;
        }
        begin += n;
    }
    while (end > begin) {
        const std::size_t start = previousStart(s, end);
        char32_t cp;
        decodeAt(s, start, cp);
        if (!drop(cp)) {
            break;
        }
        end = start;
    }
    return std::string(s.substr(begin, end - begin));
}

// ICU turns malformed UTF-8 into U+FFFD, so this conversion does not report bad input.
icu::UnicodeString unicode(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// A formatter with only its pattern set: the current locale and time zone apply.
std::unique_ptr<icu::SimpleDateFormat> formatter(std::string_view pattern) {
    UErrorCode status = U_ZERO_ERROR;
    auto f = std::make_unique<icu::SimpleDateFormat>(unicode(pattern), icu::Locale::getDefault(),
                                                     status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    // The format owns the zone after this call. Asking the host each time, instead of using ICU's
    // cached default, picks up a zone changed while the program runs.
    f->adoptTimeZone(icu::TimeZone::detectHostTimeZone());
    return f;
}

// None when ICU refuses the pattern, or when the time is infinite or not a number.
std::optional<std::string> formatUDate(UDate ms, std::string_view pattern) {
    auto f = formatter(pattern);
    if (!f || !std::isfinite(ms)) {
        return std::nullopt;
    }
    icu::UnicodeString out;
    f->format(ms, out);
    return utf8(out);
}

UDate toUDate(Date date) {
    // Going through nanoseconds keeps the part below a millisecond: 1.5 ms is 1500000 ns, which
    // becomes 1.5.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(date.time_since_epoch());
    return static_cast<UDate>(ns.count()) / 1e6;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// sign? (digits ("." digits?)? | "." digits) (("e"|"E") sign? digits)?
bool isDecimalNumber(std::string_view s) {
    // Digits on both sides of the point share one count, so "5." and ".5" pass, while "", "+" and
    // "." end with a count of 0 and fail.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    std::size_t mantissa = 0;
    while (i < s.size() && isDigit(s[i])) {
        ++i, ++mantissa;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) {
            ++i, ++mantissa;
        }
    }
    if (mantissa == 0) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        std::size_t exponent = 0;
        while (i < s.size() && isDigit(s[i])) {
            ++i, ++exponent;
        }
        // An exponent mark needs digits after it: "1e" and "1e+" fail.
        if (exponent == 0) {
            return false;
        }
    }
    return i == s.size();
}

template <class F>
std::optional<F> toFloating(std::string_view s) {
    // The check comes first because from_chars would also accept "inf" and "nan". It refuses empty
    // text too, so front() below has a character to read.
    if (!isDecimalNumber(s)) {
        return std::nullopt;
    }
    // from_chars accepts a leading minus but no plus.
    if (s.front() == '+') {
        s.remove_prefix(1);
    }
    F value{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // A value outside the range of F gives none: "1e39" reads as a double but not as a float.
    if (ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return value;
}

bool stayInQuery(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    // "%" is not in the list, so it is escaped itself, as "%25". Neither are bytes from 0x80 up,
    // so non-ASCII text is escaped byte by byte.
    return std::string_view("-._~!$&'()*+,;=:/?@").find(static_cast<char>(c)) !=
           std::string_view::npos;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::optional<std::string> substringFromTo(std::string_view text, std::string_view a,
                                           std::string_view b) {
    // `b` is searched only in the rest, so one that stands before `a` is ignored: ";k=v;x" with
    // "k=" and ";" gives "v".
    auto rest = subStringFrom(text, a);
    if (!rest) {
        return std::nullopt;
    }
    return subStringTo(*rest, b);
}

std::optional<std::string> substringFromOffset(std::string_view text, std::string_view a,
                                               std::size_t n) {
    auto rest = subStringFrom(text, a);
    if (!rest) {
        return std::nullopt;
    }
    // `at` counts bytes and `count` code points. With "é12" left and n = 2, `at` moves by 2 and
    // then by 1, and the cut at byte 3 gives "é1".
    std::size_t at = 0;
    for (std::size_t count = 0; count < n && at < rest->size(); ++count) {
        char32_t cp;
        at += decodeAt(*rest, at, cp);
    }
    return rest->substr(0, at);
}

std::optional<std::string> subStringTo(std::string_view text, std::string_view a) {
    // find would report an empty marker at position 0, hence this check. A real marker at the
    // start gives the empty text, not none.
    if (a.empty()) {
        return std::nullopt;
    }
    const auto at = text.find(a);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(text.substr(0, at));
}

std::optional<std::string> subStringFrom(std::string_view text, std::string_view a) {
    if (a.empty()) {
        return std::nullopt;
    }
    const auto at = text.find(a);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    // The start is at most text.size(), so a marker at the very end gives the empty text.
    return std::string(text.substr(at + a.size()));
}

bool ignoreCaseEqual(const std::optional<std::string>& x, const std::optional<std::string>& y) {
    if (!x || !y) {
        return !x && !y;
    }
    // Full case folding is independent of the locale and may change lengths: "STRASSE" equals
    // "straße".
    return unicode(*x).caseCompare(unicode(*y), U_FOLD_CASE_DEFAULT) == 0;
}

std::string trimString(std::string_view text, std::string_view chars) {
    // `chars` is read as a set of code points, in any order. Trimming "--a-b-" with "-" gives
    // "a-b"; an empty set removes nothing.
    return trimIf(text, [chars](char32_t c) {
        for (std::size_t at = 0; at < chars.size();) {
            char32_t cp;
            at += decodeAt(chars, at, cp);
            if (cp == c) {
                return true;
            }
        }
        return false;
    });
}

std::string trimWhiteSpace(std::string_view text) {
    return trimIf(text, isBlank);
}

std::string trimSpaceAndNewline(std::string_view text) {
    return trimIf(text, isBlankOrNewline);
}

std::string trimAllString(std::string_view text, std::string_view s) {
    std::string out(text);
    // An empty `s` would be found again and again with nothing to erase, and the loop below would
    // not end.
    if (s.empty()) {
        return out;
    }
    // The search resumes at the cut, so a match formed across it is not removed: taking "ab" out
    // of "aabb" leaves "ab".
    for (auto at = out.find(s); at != std::string::npos; at = out.find(s, at)) {
        out.erase(at, s.size());
    }
    return out;
}

bool isEmptyStr(std::string_view text) {
    // A text holding just a line break is not empty here, because trimWhiteSpace keeps line
    // breaks.
    return trimWhiteSpace(text).empty();
}

std::optional<std::int64_t> toInt(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    // Without this check "+-5" would be read as -5, since the plus is already gone and from_chars
    // accepts the minus.
    for (char c : digits) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
    }
    // Parse with the sign attached so the most negative value fits.
    std::string signedText = (negative ? "-" : "") + std::string(digits);
    std::int64_t value = 0;
    const auto [end, ec] =
        std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
    // Too many digits for 64 bits end here: "9223372036854775808" gives none.
    if (ec != std::errc() || end != signedText.data() + signedText.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> toDouble(std::string_view text) {
    return toFloating<double>(text);
}

std::optional<float> toFloat(std::string_view text) {
    return toFloating<float>(text);
}

// Blank text and exactly "0" are false; every other text is true, even " 0 " with its spaces.
bool toBool(std::string_view text) {
    if (isEmptyStr(text)) {
        return false;
    }
    const std::string lower = utf8(unicode(text).toLower(icu::Locale::getRoot()));
    if (lower == "true") {
        return true;
    }
    return text != "0";
}

std::optional<std::string> toDate(std::string_view text, std::string_view pattern) {
    const auto seconds = toDouble(text);
    if (!seconds) {
        return std::nullopt;
    }
    // A fraction of a second is kept: "1.5" is passed on as 1500 ms. A product that overflows to
    // infinity gives none in formatUDate.
    return formatUDate(*seconds * 1000.0, pattern);
}

std::optional<std::string> milliStampToDate(std::string_view text, std::string_view pattern) {
    const auto ms = toDouble(text);
    if (!ms) {
        return std::nullopt;
    }
    // Truncation is towards zero: "1999" becomes 1 and "-1500" becomes -1.
    const double seconds = std::trunc(*ms / 1000.0);
    // 2^63 is the first double outside the signed 64-bit range.
    if (!std::isfinite(seconds) || seconds >= 9223372036854775808.0 ||
        seconds < -9223372036854775808.0) {
        return std::nullopt;
    }
    // The cast needs the range check above, because converting a double that does not fit the
    // integer is undefined behaviour.
    return toDate(std::to_string(static_cast<std::int64_t>(seconds)), pattern);
}

std::optional<std::string> toTimeStamp(std::string_view text, std::string_view pattern) {
    auto f = formatter(pattern);
    if (!f) {
        return std::nullopt;
    }
    // Lenient parsing would roll 30 February over into March instead of refusing it.
    f->setLenient(false);
    const icu::UnicodeString input = unicode(text);
    icu::ParsePosition position(0);
    const UDate ms = f->parse(input, position);
    // parse stops at the first character that does not fit, so text left over shows in the end
    // index. Index and length both count UTF-16 units.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length() || input.isEmpty()) {
        return std::nullopt;
    }
    const double seconds = std::trunc(ms / 1000.0);
    return std::to_string(static_cast<std::int64_t>(seconds));
}

std::string urlEncoded(std::string_view text) {
    if (!isValidUtf8(text)) {
        return "";
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (stayInQuery(c)) {
            out += ch;
        } else {
            // The high four bits come first: a space becomes "%20" and "é", two bytes long,
            // "%C3%A9".
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string urlDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "+" is copied as it stands and does not become a space, which matches urlEncoded
        // leaving "+" alone.
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be present: "a%4" fails as a whole, and the part already decoded is
        // discarded.
        if (i + 2 >= text.size()) {
            return "";
        }
        const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) {
            return "";
        }
        // "%4A" gives 4 * 16 + 10 = 74, the letter J. Adding 2 here and 1 in the loop header
        // passes the whole escape.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // UTF-8 is checked on the finished text because one character may be spread over several
    // escapes.
    return isValidUtf8(out) ? out : "";
}

// The input must already be Base64, not raw bytes: "ab+/cQ==" becomes "ab-_cQ".
std::string safeUrlBase64Encode(std::string_view base64) {
    std::string out;
    out.reserve(base64.size());
    for (char c : base64) {
        if (c == '+') {
            out += '-';
        } else if (c == '/') {
            out += '_';
        } else if (c != '=') {
            out += c;
        }
    }
    return out;
}

std::int64_t nowSeconds() {
    // Going through timeStamp keeps this number equal to the text form of the same moment.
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
    // Quotient and remainder both carry the sign of `ns`, so each side is rounded separately:
    // 1500000 ns gives 1 and rest 500000, so 2; -1500000 ns gives -1 and rest -500000, so -2.
    long long ms = ns / kPerMs;
    const long long rest = ns % kPerMs;
    if (rest >= kPerMs / 2) {
        ++ms;
    } else if (rest <= -kPerMs / 2) {
        --ms;
    }
    return std::to_string(ms);
}

std::string formatDate(Date date, std::string_view pattern) {
    // A pattern that ICU refuses shows up as the empty text.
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
    icu::GregorianCalendar calendar(icu::TimeZone::detectHostTimeZone(), icu::Locale::getDefault(),
                                    status);
    if (U_FAILURE(status)) {
        return "";
    }
    calendar.setTime(toUDate(date), status);
    // Years and months move together, so a month end is clamped once: 29 February plus two
    // years and two months is 29 April.
    const long long months = 12LL * year + month;
    // The product is formed in 64 bits so that 12 * year cannot overflow; ICU takes a 32-bit
    // amount.
    if (months > INT32_MAX || months < INT32_MIN) {
        return "";
    }
    // Months go before days, and the order matters: 30 January 2023 plus one month and one day is
    // 28 February, then 1 March. Days first would end on 28 February.
    calendar.add(UCAL_MONTH, static_cast<int32_t>(months), status);
    calendar.add(UCAL_DATE, days, status);
    const UDate result = calendar.getTime(status);
    // ICU calls do nothing once `status` holds a failure, so this one check covers all the steps
    // above.
    if (U_FAILURE(status)) {
        return "";
    }
    // The sum is Gregorian, but the text is written in the calendar of the user's locale.
    return formatUDate(result, returnFormat).value_or("");
}

bool isValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len;
        char32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c >> 5) == 0x6) {
            len = 2, cp = c & 0x1F;
        } else if ((c >> 4) == 0xE) {
            len = 3, cp = c & 0x0F;
        } else if ((c >> 3) == 0x1E) {
            len = 4, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > s.size()) {
            return false;
        }
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            // Each continuation byte adds six bits: E2 82 AC starts with 2, then 2 << 6 | 2 = 130,
            // then 130 << 6 | 0x2C = 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            return false;
        }
        i += len;
    }
    return true;
}

std::optional<std::string> stringValue(std::string_view bytes) {
    if (!isValidUtf8(bytes)) {
        return std::nullopt;
    }
    return std::string(bytes);
}

std::string hexadecimal(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        // With a signed char, bytes from 0x80 up would shift to a negative index.
        const auto c = static_cast<unsigned char>(ch);
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    return out;
}

std::string cautionTSToString(double seconds) {
    // The largest double has 309 digits before the point, so sign and terminator fit as well.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.f", seconds * 1000.0);
    return buffer;
}
