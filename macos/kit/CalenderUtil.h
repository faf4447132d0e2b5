#pragma once
// Short date texts of the alert screens in six languages (English, German, French, Italian,
// Japanese, Chinese), and date formatters in a camera's time zone. The language is the first
// preferred language taken whole: exactly "en", "de", "fr", "it" or "ja", or anything that
// begins with "zh"; every other value, regional forms such as "en-US" included, gives English.
// Stateless: every call reads the language, the selected camera and its zone afresh.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macos/kit/ZQDateFormatter.h"

class CalenderUtil {
  public:
    using Date = std::chrono::system_clock::time_point;

    CalenderUtil() = delete;

    static std::string currentLanguage();
    static std::vector<std::string> MonStringWithLanguage(std::string_view language);
    static std::vector<std::string> MonshortWithLanguage(std::string_view language);
    static std::vector<std::string> shortDayDesc(std::string_view language);
    static std::vector<std::string> singleDayDesc(std::string_view language);

    // Numbers outside 1-12 (months) or 1-7 (weekdays, 1 = Sunday) give "".
    static std::string monthWithNumber(std::int64_t number);
    static std::vector<std::string> currentMonList();
    static std::string monthShortWithNumber(std::int64_t number);
    static std::string daysWithNumber(std::int64_t number);
    static std::string daysShortWithNumber(std::int64_t number);
    static std::vector<std::string> daysListShort();

    // Day texts "yyyyMMdd" or "yyyy-M-d"; a text that splits into no year, month and day, or
    // whose month is not 1-12, gives "".
    static std::string dateDescAll(std::string_view day);
    static std::string dateDescMonAndDay(std::string_view day);
    static std::string dateMonAndYear(std::string_view day);
    // "yyyyMMddHHmmss" -> "yyyy-MM-dd HH:mm"; none when the text is no such moment.
    static std::optional<std::string> alertTime(std::string_view text);

    static ZQDateFormatter DateFormatterWithOffset(std::int64_t offsetMinutes,
                                                   std::string_view format);
    // "yyyyMMdd" in the selected camera's zone.
    static std::string dateStringWithDate(Date date);
    // The day after a "yyyyMMdd" day; none when the text is no such day.
    static std::optional<std::string> getNextDayDateString(std::string_view day);
    static Date dateBeforeCurrentDateDay(std::int64_t days);
    static bool is12HourFormatBackUp();
    static std::string timeStrWith12Format(std::string_view time);

    // Which table a language text selects.
    enum class Table { English, German, French, Italian, Japanese, Chinese };
    static Table tableFor(std::string_view language);
    // The selected camera's offset in minutes ("480" when it has none).
    static std::int64_t selectedCameraOffsetMinutes();
    // The 12-hour form of a "HH:mm" text for a language and a locale's clock.
    static std::string timeStrWith12Format(std::string_view time, std::string_view language,
                                           bool twelveHour);
};
