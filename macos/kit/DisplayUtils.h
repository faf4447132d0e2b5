#pragma once
// Display texts and small values (the date and time operations in DisplayUtilsTime.cpp, the
// rest in DisplayUtils.cpp): the stream-quality names of the resolution selector, time
// stamps, date texts in a camera's zone, weekday and month arithmetic, hexadecimal
// conversion, device-type and machine-model names, resource names, a host lookup and a few
// converters. Stateless except the "dualscreen:" entries in the user defaults; every call
// reads the selected camera and its zone afresh.
//
// Zones: "camera" is the selected camera's offset (480 minutes when it has none), "device" the
// offset of a given device, "system" the system's zone.

#include <QSizeF>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macos/kit/ZQDateFormatter.h"

class DisplayUtils {
  public:
    using Date = std::chrono::system_clock::time_point;

    DisplayUtils() = delete;

    // --- stream quality and localisation
    static std::string resolutionDisplayNameWithQualityNum(const std::string& number);
    // The key of a quality number when the camera gives no name; "" for an unlisted number.
    static std::string qualityKey(std::string_view number);
    static std::string localizedStringKey(std::string_view key);
    static std::string CommonlocalizedStringKey(std::string_view key);

    // --- time stamps (texts without decimals)
    static std::string getMilliStamp();
    static std::string currentTimeStamp();
    static std::string timeStampWithTimeStr(std::string_view text);
    static std::string feedTimeStampWithMins(std::string_view time);
    static double timeIntervalWithDateString(std::string_view text);
    static double timeIntervalMsWithDateString(std::string_view text);
    static double timestampFor24HoursAgo();
    static std::vector<std::string> timestampsForDays(const std::vector<std::string>& days,
                                                      std::string_view hourAndMinute);

    // --- date texts
    static std::string currentDateString();
    static std::string dateStringWithDate(Date date);
    static std::string currentDateStringWithsep();
    static std::string dateStringWithTimeInterval(double seconds);
    static std::string CurrentFeedTime();
    static std::string FeedDateStringWithTimeInterval(double seconds);
    static std::string dateDetailStringWithTimeInterval(double seconds,
                                                        const std::string& deviceId);
    static std::string dateDetailStringWithTimeInterval(double seconds, const std::string& deviceId,
                                                        std::string_view format);
    static std::string timeStringWithSeconds(double seconds, std::int64_t tzValue);
    static std::string getTimeDesc(std::string_view day);
    static std::string getTimeDescNoDay(std::string_view text);
    static std::string calendarSelectedStr(std::string_view text);
    static std::string dateStrBeforeCurrentDateDay(std::int64_t days);
    static std::string dateStringBeforeCurrentDateDay(std::int64_t days);
    static std::optional<std::string> timeWithTimeIntervalString(
        const std::optional<std::string>& text, std::string_view format);

    // --- dates, counts and weekdays
    static Date dateBeforeCurrentDateDay(std::int64_t days);
    static Date dateBeforeCurrentDateDay(std::int64_t days, std::int64_t offsetMinutes);
    static Date dateFor24HoursAgo();
    static std::int64_t daysToNowDays();
    static std::int64_t daysToNowDays(std::string_view day);
    static std::int64_t MonthBetweenTwoDate(std::string_view start, std::string_view end);
    static std::int32_t compareDate(std::string_view first, std::string_view second);
    static std::int64_t weekDayOfDate(Date date);
    static std::string weekStrWitHWeekDay(std::int64_t weekday);
    static std::string weekStrWith(Date date);

    // --- formatters and 12-hour form
    static ZQDateFormatter DateFormatterWithOffset(std::int64_t offsetMinutes,
                                                   std::string_view format);
    static ZQDateFormatter GMTDateFormatter();
    static bool is12HourFormatBackUp();
    static bool is12HourFormat();
    static std::string timeStrWith12Format(std::string_view time);

    // --- hexadecimal and text
    static std::string hexStringFromString(std::string_view text);
    static std::string convertDataToHexStr(std::string_view bytes);
    static std::string stringFromHexString(std::string_view hex);
    static std::uint64_t asciiLengthOfString(std::string_view text);
    static bool StringStartWith(std::string_view text, std::string_view prefix);

    // --- device types and models
    static std::uint64_t CustomTypeWithProductName(std::string_view productName);
    static std::string nameWithDeviceCustomType(std::uint64_t type);
    static std::string machinePlatform();
    static std::string getCurrentDeviceModel();
    static std::string deviceModelForPlatform(std::string_view identifier);

    // --- resource names
    static std::string sdResourceUrlWithCameraID(const std::string& deviceId, std::int32_t date,
                                                 std::int32_t group);
    static bool isSDTypeUrl(const std::string& text);
    static std::vector<std::string> requestParamWithResourceUrl(std::string_view text);

    // --- other
    static QSizeF interpolationSizeWithValue(std::string_view text);
    static bool cameraIsOpenDualScreen(const std::string& deviceId);
    static void updatecameraIsOpenDualScreen(const std::string& deviceId, bool on);
    static std::string currentCountry();
    static std::optional<std::string> mimeTypeForFileAtPath(const std::string& path);
    static std::vector<std::string> localDNS(const std::string& host);
    static void consoleLog(std::string_view text);

    // The selected camera's offset and a device's offset, in minutes.
    static std::int64_t cameraOffsetMinutes();
    static std::int64_t deviceOffsetMinutes(const std::string& deviceId);
};

// Loads the program's English strings table ("strings/en.json" in the resources folder) into
// the localised-text lookup; false when the file is missing or is no JSON object of texts.
bool loadEnglishStringsTable();
