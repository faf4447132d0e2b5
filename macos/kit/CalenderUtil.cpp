/*
 * Turns day and time texts into wording for the app language, and works out dates in the time zone
 * of the selected camera. Fixed name tables sit at the bottom. A language code picks one table,
 * and a 1-based number picks a name from it. The date wordings first split the day text into
 * parts, then join them in the order and with the separators of that language. Bad input shows as
 * an empty string or an empty optional, not as an exception thrown here. The current language is
 * asked for on each call, so no state is kept between calls.
 */
#include "macos/kit/CalenderUtil.h"
#include "platform/foundation/Text.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdint>
#include <cstdio>

#include "macos/kit/CameraDataLink.h"
#include "macos/support/AppVariable.h"
#include "macos/support/CameraUtils.h"
#include "macos/support/DateExtensions.h"
#include "platform/dispatch/Clock.h"

namespace {

using Table = CalenderUtil::Table;
using Names12 = std::array<const char*, 12>;
using Names7 = std::array<const char*, 7>;

const Names12 kMonthsEn = {"January", "February", "March",     "April",   "May",      "June",
                           "July",    "August",   "September", "October", "November", "December"};
const Names12 kMonthsDe = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                           "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
const Names12 kMonthsFr = {"Janvier", "Février", "Mars",      "Avril",   "Mai",      "Juin",
                           "Juillet", "Août",    "Septembre", "Octobre", "Novembre", "Décembre"};
const Names12 kMonthsIt = {"Gennaio", "Febbraio", "Marzo",     "Aprile",   "Maggio",   "Giugno",
                           "Luglio",  "Agosto",   "Settembre", "Ottombre", "Novembre", "Dicembre"};
// These already end in 月, while the short CJK list holds bare numbers because the date wordings
// append 月 themselves. Swapping the two lists would double or drop that character.
const Names12 kMonthsCjk = {"1月", "2月", "3月", "4月",  "5月",  "6月",
                            "7月", "8月", "9月", "10月", "11月", "12月"};

// English, German and French short names carry their own separator, a full stop or a trailing
// space, since the date wordings join month and year directly. "März " gives "März 2024" and
// "Jan." gives "Jan.2024". Trimming the trailing spaces would run the words together.
const Names12 kShortEn = {"Jan.", "Feb.", "Mar.", "Apr.", "May.", "Jun.",
                          "Jul.", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};
const Names12 kShortDe = {"Jan.",  "Feb.", "März ", "Apr.", "Mai ", "Juni ",
                          "Juli ", "Aug.", "Sept.", "Okt.", "Nov.", "Dez."};
const Names12 kShortFr = {"jan.",     "fév.",  "mars ", "avril ", "mai ", "juin ",
                          "juillet ", "âout ", "sept.", "oct.",   "nov.", "déc."};
const Names12 kShortIt = {"Gen", "Feb", "Mar", "Apr", "Mag", "Giu",
                          "Lug", "Aug", "Set", "Ott", "Nov", "Dic"};
const Names12 kShortCjk = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};

// Day lists start on Sunday, so with the 1-based lookup 1 is Sunday and 7 is Saturday. Every day
// list must keep that order.
const Names7 kDaysEn = {"Sun", "Mon", "Tues", "Wed", "Thur", "Fri", "Sat"};
const Names7 kDaysDe = {"So.", "Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa."};
const Names7 kDaysFr = {"dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam."};
const Names7 kDaysIt = {"Dom", "Lun", "Mar", "Mer", "Gio", "Ven", "Sat"};
const Names7 kDaysJa = {"日", "月", "火", "水", "木", "金", "土"};
const Names7 kDaysZh = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};

const Names7 kSingleEn = {"S", "M", "T", "W", "T", "F", "S"};
const Names7 kSingleDe = {"S", "M", "D", "M", "D", "F", "S"};
const Names7 kSingleFr = {"D", "L", "M", "M", "J", "V", "S"};
const Names7 kSingleIt = {"D", "L", "M", "M", "G", "V", "S"};
const Names7 kSingleZh = {"日", "一", "二", "三", "四", "五", "六"};

// The names of one language's table, one record each.
struct LanguageNames {
    // References, not copies, so whatever is bound here must outlive the record. The tables at
    // namespace scope last as long as the program.
    const Names12& months;
    const Names12& shortMonths;
    const Names7& days;
    const Names7& singleDays;
};

const LanguageNames& namesOf(Table table) {
    static const LanguageNames english{kMonthsEn, kShortEn, kDaysEn, kSingleEn};
    static const LanguageNames german{kMonthsDe, kShortDe, kDaysDe, kSingleDe};
    static const LanguageNames french{kMonthsFr, kShortFr, kDaysFr, kSingleFr};
    static const LanguageNames italian{kMonthsIt, kShortIt, kDaysIt, kSingleIt};
    // Japanese writes one character a day whether short or single.
    static const LanguageNames japanese{kMonthsCjk, kShortCjk, kDaysJa, kDaysJa};
    static const LanguageNames chinese{kMonthsCjk, kShortCjk, kDaysZh, kSingleZh};
    // There is no default case, so a compiler that warns about unhandled enum values can point
    // here when a table is added. English leaves the switch and shares the final return.
    switch (table) {
        case Table::German:
            return german;
        case Table::French:
            return french;
        case Table::Italian:
            return italian;
        case Table::Japanese:
            return japanese;
        case Table::Chinese:
            return chinese;
        case Table::English:
            break;
    }
    return english;
}

// N is deduced from the array, so one template serves both the 12 months and the 7 days. The
// result owns its strings, and callers may change it without touching the tables.
template <size_t N>
std::vector<std::string> listOf(const std::array<const char*, N>& names) {
    return std::vector<std::string>(names.begin(), names.end());
}

// Looks up by 1-based number: 3 reads index 2. Zero, negative numbers and anything past the end
// give an empty string. The range is checked before the cast, because a negative number would
// become a huge unsigned index.
std::string entry(const std::vector<std::string>& list, std::int64_t number) {
    if (number < 1 || number > static_cast<std::int64_t>(list.size())) {
        return {};
    }
    return list[static_cast<size_t>(number - 1)];
}

// The parts stay as text so the wording shows the digits as given. The month is also held as a
// number, from 1 to 12 once splitDay succeeds, to look up its name.
struct DayParts {
    std::string year, month, day;
    std::int64_t monthNumber = 0;
};

// Year, month and day of a day text as they stand ("05" keeps its zero).
std::optional<DayParts> splitDay(std::string_view text) {
    DayParts parts;
    // A single dash anywhere selects the dashed form, where parts may have any width. Without one,
    // the text is cut at fixed positions as yyyyMMdd.
    if (text.find('-') != std::string_view::npos) {
        std::vector<std::string> pieces;
        size_t start = 0;
        while (true) {
            const auto dash = text.find('-', start);
            // For the last piece dash is npos, so the count is huge and substr clamps it to the
            // end of the text. A trailing dash leaves start equal to the size, which substr
            // accepts and turns into an empty piece.
            pieces.emplace_back(text.substr(start, dash - start));
            if (dash == std::string_view::npos) {
                break;
            }
            start = dash + 1;
        }
        // "2024-03" has two pieces and is refused. Pieces after the third are ignored.
        if (pieces.size() < 3) {
            return std::nullopt;
        }
        parts.year = pieces[0];
        parts.month = pieces[1];
        parts.day = pieces[2];
    } else {
        // Guards the fixed cuts below. Longer text passes, so "20240305143000" yields 2024, 03 and
        // 05 and the rest is ignored.
        if (text.size() < 8) {
            return std::nullopt;
        }
        parts.year = std::string(text.substr(0, 4));
        parts.month = std::string(text.substr(4, 2));
        parts.day = std::string(text.substr(6, 2));
    }
    // Only the month is range-checked, as it is the only part used for a lookup. Year and day go
    // through as they stand.
    const std::int64_t month = platform::integerValue(parts.month);
    if (month < 1 || month > 12) {
        return std::nullopt;
    }
    parts.monthNumber = month;
    return parts;
}

}  // namespace

std::string CalenderUtil::currentLanguage() {
    return CameraUtils::currentLanguage();
}

// German, French, Italian and Japanese need the exact two-letter code. Chinese is matched on its
// first two characters, so "zh-Hans" and "zh-Hant" share a table. Anything else, including an
// empty code, falls back to English.
CalenderUtil::Table CalenderUtil::tableFor(std::string_view language) {
    if (language == "de") {
        return Table::German;
    }
    if (language == "fr") {
        return Table::French;
    }
    if (language == "it") {
        return Table::Italian;
    }
    if (language == "ja") {
        return Table::Japanese;
    }
    if (language.substr(0, 2) == "zh") {
        return Table::Chinese;
    }
    return Table::English;
}

std::vector<std::string> CalenderUtil::MonStringWithLanguage(std::string_view language) {
    return listOf(namesOf(tableFor(language)).months);
}

std::vector<std::string> CalenderUtil::MonshortWithLanguage(std::string_view language) {
    return listOf(namesOf(tableFor(language)).shortMonths);
}

std::vector<std::string> CalenderUtil::shortDayDesc(std::string_view language) {
    return listOf(namesOf(tableFor(language)).days);
}

std::vector<std::string> CalenderUtil::singleDayDesc(std::string_view language) {
    return listOf(namesOf(tableFor(language)).singleDays);
}

std::string CalenderUtil::monthWithNumber(std::int64_t number) {
    return entry(MonStringWithLanguage(currentLanguage()), number);
}

std::vector<std::string> CalenderUtil::currentMonList() {
    return MonshortWithLanguage(currentLanguage());
}

std::string CalenderUtil::monthShortWithNumber(std::int64_t) {
    return {};
}

std::string CalenderUtil::daysWithNumber(std::int64_t number) {
    return entry(shortDayDesc(currentLanguage()), number);
}

std::string CalenderUtil::daysShortWithNumber(std::int64_t number) {
    return entry(singleDayDesc(currentLanguage()), number);
}

std::vector<std::string> CalenderUtil::daysListShort() {
    return singleDayDesc(currentLanguage());
}

// For "2024-03-05" this gives "Mar.05.2024" in English, "05.März 2024" in German, "05 mars 2024"
// in French, "05 Mar 2024" in Italian and "2024年3月05日" in Japanese and Chinese. Text that splitDay
// refuses gives an empty string.
std::string CalenderUtil::dateDescAll(std::string_view day) {
    const auto p = splitDay(day);
    if (!p) {
        return {};
    }
    // Read once and used for both the month name and the layout, so the two can't come from
    // different languages.
    const std::string language = currentLanguage();
    const std::string month = entry(MonshortWithLanguage(language), p->monthNumber);
    switch (tableFor(language)) {
        case Table::German:
            return p->day + "." + month + p->year;
        case Table::French:
            return p->day + " " + month + p->year;
        case Table::Italian:
            return p->day + " " + month + " " + p->year;
        case Table::Japanese:
        case Table::Chinese:
            return p->year + "年" + month + "月" + p->day + "日";
        case Table::English:
            break;
    }
    return month + p->day + "." + p->year;
}

// Same joining as dateDescAll without the year: "20240305" gives "Mar.05" in English and "3月05日"
// in Chinese.
std::string CalenderUtil::dateDescMonAndDay(std::string_view day) {
    const auto p = splitDay(day);
    if (!p) {
        return {};
    }
    const std::string language = currentLanguage();
    const std::string month = entry(MonshortWithLanguage(language), p->monthNumber);
    switch (tableFor(language)) {
        case Table::German:
            return p->day + "." + month;
        case Table::French:
            return p->day + " " + month;
        case Table::Japanese:
        case Table::Chinese:
            return month + "月" + p->day + "日";
        case Table::English:
        case Table::Italian:
            break;
    }
    return month + p->day;
}

// The day is not shown, but the text must still contain one, or splitDay refuses it and the result
// is empty.
std::string CalenderUtil::dateMonAndYear(std::string_view day) {
    const auto p = splitDay(day);
    if (!p) {
        return {};
    }
    const std::string language = currentLanguage();
    const std::string month = entry(MonshortWithLanguage(language), p->monthNumber);
    switch (tableFor(language)) {
        case Table::Japanese:
        case Table::Chinese:
            return p->year + "年" + month + "月";
        default:
            return month + p->year;
    }
}

// Rewrites "20240305143000" as "2024-03-05 14:30", dropping the seconds. Text that can't be parsed
// gives an empty optional.
std::optional<std::string> CalenderUtil::alertTime(std::string_view text) {
    // Read and written in one fixed zone, so the digits carry over unchanged even for a local
    // time that a daylight-saving change skips.
    const ZQDateFormatter in("yyyyMMddHHmmss", 0);
    const auto date = in.dateFromString(text);
    if (!date) {
        return std::nullopt;
    }
    return ZQDateFormatter("yyyy-MM-dd HH:mm", 0).stringFromDate(*date);
}

// Takes minutes, while the formatter is given seconds: 480 becomes 28800.
ZQDateFormatter CalenderUtil::DateFormatterWithOffset(std::int64_t offsetMinutes,
                                                      std::string_view format) {
    return ZQDateFormatter(format, static_cast<int>(offsetMinutes * 60));
}

// With no current camera the lookup runs with an empty id. An empty answer becomes "480", eight
// hours ahead of UTC, before the text is turned into a number.
std::int64_t CalenderUtil::selectedCameraOffsetMinutes() {
    const auto camera = AppVariable::sharedInstance().currentCameraId();
    std::string tz = cameraDataLink()->getCameraTzvalue(camera.value_or(""));
    if (tz.empty()) {
        tz = "480";
    }
    return platform::integerValue(tz);
}

// The day depends on the camera's offset, not on the computer's zone: 20:00 UTC on 5 March at
// offset 480 is already "20240306".
std::string CalenderUtil::dateStringWithDate(Date date) {
    return DateFormatterWithOffset(selectedCameraOffsetMinutes(), "yyyyMMdd").stringFromDate(date);
}

// One formatter both reads and writes, so both steps use the same zone. Stepping a real date
// rather than the digits carries over month and year ends: "20241231" gives "20250101".
std::optional<std::string> CalenderUtil::getNextDayDateString(std::string_view day) {
    const ZQDateFormatter formatter("yyyyMMdd");
    const auto date = formatter.dateFromString(day);
    if (!date) {
        return std::nullopt;
    }
    return formatter.stringFromDate(ZQDateFormatter::addDays(*date, 1));
}

CalenderUtil::Date CalenderUtil::dateBeforeCurrentDateDay(std::int64_t days) {
    return ZQDateFormatter::addDays(platform::Clock::wall(), static_cast<int>(-days));
}

// Asks ICU for the hour pattern its default locale prefers, through the skeleton "j", and looks
// for a day-period marker in it. This follows the locale, not currentLanguage(). Any ICU failure
// counts as 24-hour.
bool CalenderUtil::is12HourFormatBackUp() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !generator) {
        return false;
    }
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"j"), status);
    if (U_FAILURE(status)) {
        return false;
    }
    // The pattern may quote literal text; only an unquoted "a" is the day-period marker.
    bool quoted = false;
    for (int32_t i = 0; i < pattern.length(); ++i) {
        const char16_t c = pattern.charAt(i);
        // A doubled quote, which stands for a literal apostrophe, flips the flag twice and so
        // leaves it unchanged.
        if (c == u'\'') {
            quoted = !quoted;
        } else if (!quoted && c == u'a') {
            return true;
        }
    }
    return false;
}

std::string CalenderUtil::timeStrWith12Format(std::string_view time) {
    return timeStrWith12Format(time, currentLanguage(), is12HourFormatBackUp());
}

// Takes language and clock style as arguments, so it depends on no global setting. Only exactly
// "en" with a 12-hour clock is reworded; otherwise the time comes back unchanged.
std::string CalenderUtil::timeStrWith12Format(std::string_view time, std::string_view language,
                                              bool twelveHour) {
    if (language != "en" || !twelveHour) {
        return std::string(time);
    }
    // Exactly one colon is required, so "14:30:00" or text with no colon is returned as it came.
    const auto colon = time.find(':');
    if (colon == std::string_view::npos || time.find(':', colon + 1) != std::string_view::npos) {
        return std::string(time);
    }
    const std::int64_t hour = platform::integerValue(time.substr(0, colon));
    const std::int64_t minute = platform::integerValue(time.substr(colon + 1));
    if (hour < 12) {
        return std::string(time) + " am";
    }
    // Noon hours keep their text, as subtracting 12 would show "00".
    if (hour == 12) {
        return std::string(time) + " pm";
    }
    // Afternoon hours are rebuilt with two digits each: "14:05" gives "02:05 pm". The casts make
    // the arguments match %lld on platforms where the 64-bit type is a plain long.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld pm", static_cast<long long>(hour - 12),
                  static_cast<long long>(minute));
    return buffer;
}
