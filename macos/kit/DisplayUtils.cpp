// Before any Qt header: Qt defines "emit" as a macro, which the log header uses as a name.
#include "macos/support/DLog.h"
#include "platform/foundation/Text.h"
//
#include "macos/kit/DisplayUtils.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <QMimeDatabase>
#include <QString>
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <regex>

#include "macos/kit/CalenderUtil.h"
#include "macos/kit/CameraDataLink.h"
#include "macos/kit/DQCacheFileManager.h"
#include "macos/support/AppVariable.h"
#include "macos/support/CameraUtils.h"
#include "macos/support/Extensions.h"
#include "macos/support/ProductKinds.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Resources.h"

namespace {

using Date = DisplayUtils::Date;

double secondsOf(Date date) {
    return std::chrono::duration<double>(date.time_since_epoch()).count();
}

Date dateOf(double seconds) {
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)));
}

std::string noDecimals(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
}

int offsetSeconds(std::int64_t minutes) {
    return static_cast<int>(minutes * 60);
}

const std::array<const char*, 12> kEnglishShortMonths = {
    "Jan.", "Feb.", "Mar.", "Apr.", "May.", "Jun.", "Jul.", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};

std::string englishMonth(std::string_view month) {
    const std::int64_t n = platform::integerValue(month);
    return n >= 1 && n <= 12 ? kEnglishShortMonths[static_cast<size_t>(n - 1)] : "";
}

}  // namespace

// --- stream quality and localisation

std::string DisplayUtils::qualityKey(std::string_view number) {
    static const std::map<std::string, std::string, std::less<>> keys = {
        {"1", "play_quality_sd"},
        {"2", "play_quality_hd"},
        {"5", "play_quality_fhd"},
        {"6", "play_quality_2k"},
        {"7", "2.5K"},
        {"8", "5MP"},
        {"10", "4K"},
        {"11", "4K"},
    };
    const auto it = keys.find(number);
    return it == keys.end() ? std::string() : it->second;
}

std::string DisplayUtils::resolutionDisplayNameWithQualityNum(const std::string& number) {
    const auto camera = AppVariable::sharedInstance().currentCameraId().value_or("");
    std::string name = cameraDataLink()->getCameraResolutionNameValue(camera, number);
    if (!name.empty()) {
        return name;
    }
    const std::string key = qualityKey(number);
    return key.empty() ? std::string() : localizedStringKey(key);
}

std::string DisplayUtils::localizedStringKey(std::string_view key) {
    return CameraUtils::localizedString(key);
}

std::string DisplayUtils::CommonlocalizedStringKey(std::string_view key) {
    return CameraUtils::CommonlocalizedString(key);
}

// --- time stamps

std::string DisplayUtils::getMilliStamp() {
    return noDecimals(std::floor(secondsOf(platform::Clock::wall()) * 1000));
}

std::string DisplayUtils::currentTimeStamp() {
    return noDecimals(secondsOf(platform::Clock::wall()));
}

std::string DisplayUtils::timeStampWithTimeStr(std::string_view text) {
    const auto date =
        DateFormatterWithOffset(cameraOffsetMinutes(), "yyyyMMddHHmmss").dateFromString(text);
    return date ? noDecimals(secondsOf(*date)) : std::string("0");
}

std::string DisplayUtils::feedTimeStampWithMins(std::string_view time) {
    std::string digits;
    for (char c : time) {
        if (c != ':') {
            digits += c;
        }
    }
    const std::string today = DateFormatterWithOffset(cameraOffsetMinutes(), "yyyyMMdd")
                                  .stringFromDate(platform::Clock::wall());
    const std::string t = timeStampWithTimeStr(today + digits + "00");
    const std::string n = currentTimeStamp();
    const double tValue = std::strtod(t.c_str(), nullptr);
    const double nValue = std::strtod(n.c_str(), nullptr);
    return tValue >= nValue ? t : noDecimals(tValue + 86400);
}

double DisplayUtils::timeIntervalWithDateString(std::string_view text) {
    const ZQDateFormatter formatter("yyyyMMddHHmmss", offsetSeconds(cameraOffsetMinutes()),
                                    "en_US");
    const auto date = formatter.dateFromString(text);
    return date ? secondsOf(*date) : 0;
}

double DisplayUtils::timeIntervalMsWithDateString(std::string_view text) {
    return timeIntervalWithDateString(text) * 1000;
}

double DisplayUtils::timestampFor24HoursAgo() {
    return secondsOf(platform::Clock::wall()) - 86400;
}

std::vector<std::string> DisplayUtils::timestampsForDays(const std::vector<std::string>& days,
                                                         std::string_view hourAndMinute) {
    const int zone = offsetSeconds(cameraOffsetMinutes());
    const Date now = platform::Clock::wall();
    const int weekday = ZQDateFormatter::weekday(now, zone);
    const int back = weekday == 1 ? 6 : weekday - 2;
    Date base = ZQDateFormatter::startOfDay(ZQDateFormatter::addDays(now, -back, zone), zone);
    const std::int64_t hour = platform::integerValue(hourAndMinute.substr(0, 2));
    const std::int64_t minute =
        hourAndMinute.size() > 2 ? platform::integerValue(hourAndMinute.substr(2, 2)) : 0;
    std::vector<std::string> out;
    for (int day = 1; day <= 7; ++day) {
        const double moment = secondsOf(base) + static_cast<double>(hour * 3600 + minute * 60);
        if (std::find(days.begin(), days.end(), std::to_string(day)) != days.end()) {
            out.push_back(noDecimals(moment));
            char line[64];
            std::snprintf(line, sizeof line, "Day %d: %.0f", day - 1, moment);
            DLog(std::string(line));
        }
        base = ZQDateFormatter::addDays(base, 1, zone);
    }
    return out;
}

// --- date texts

std::string DisplayUtils::currentDateString() {
    return DateFormatterWithOffset(cameraOffsetMinutes(), "yyyyMMdd")
        .stringFromDate(platform::Clock::wall());
}

std::string DisplayUtils::dateStringWithDate(Date date) {
    return CalenderUtil::dateStringWithDate(date);
}

std::string DisplayUtils::currentDateStringWithsep() {
    return DateFormatterWithOffset(cameraOffsetMinutes(), "yyyy-MM-dd")
        .stringFromDate(platform::Clock::wall());
}

std::string DisplayUtils::dateStringWithTimeInterval(double seconds) {
    return DateFormatterWithOffset(cameraOffsetMinutes(), "yyyyMMdd")
        .stringFromDate(dateOf(seconds));
}

std::string DisplayUtils::CurrentFeedTime() {
    return ZQDateFormatter("HH:mm").stringFromDate(platform::Clock::wall());
}

std::string DisplayUtils::FeedDateStringWithTimeInterval(double seconds) {
    return DateFormatterWithOffset(cameraOffsetMinutes(), "HH:mm").stringFromDate(dateOf(seconds));
}

std::string DisplayUtils::dateDetailStringWithTimeInterval(double seconds,
                                                           const std::string& deviceId) {
    return dateDetailStringWithTimeInterval(seconds, deviceId, "yyyyMMddHHmmss");
}

std::string DisplayUtils::dateDetailStringWithTimeInterval(double seconds,
                                                           const std::string& deviceId,
                                                           std::string_view format) {
    return DateFormatterWithOffset(deviceOffsetMinutes(deviceId), format)
        .stringFromDate(dateOf(seconds));
}

std::string DisplayUtils::timeStringWithSeconds(double seconds, std::int64_t tzValue) {
    return DateFormatterWithOffset(tzValue, "yyyy-MM-dd HH:mm").stringFromDate(dateOf(seconds));
}

std::string DisplayUtils::getTimeDesc(std::string_view day) {
    std::string year, month, dayPart;
    if (day.find('-') != std::string_view::npos) {
        const auto parts = platform::split(day, '-');
        if (parts.size() < 3) {
            return {};
        }
        year = parts[0];
        month = parts[1];
        dayPart = parts[2];
    } else {
        if (day.size() < 8) {
            return {};
        }
        year = day.substr(0, 4);
        month = day.substr(4, 2);
        dayPart = day.substr(6, 2);
    }
    const std::string name = englishMonth(month);
    return name.empty() ? std::string() : name + dayPart + "." + year;
}

std::string DisplayUtils::getTimeDescNoDay(std::string_view text) {
    std::string year, month;
    if (text.find('-') != std::string_view::npos) {
        const auto parts = platform::split(text, '-');
        if (parts.size() < 2) {
            return {};
        }
        year = parts[0];
        month = parts[1];
    } else {
        if (text.size() < 6) {
            return {};
        }
        year = text.substr(0, 4);
        month = text.substr(4, 2);
    }
    const std::string name = englishMonth(month);
    return name.empty() ? std::string() : name + year;
}

std::string DisplayUtils::calendarSelectedStr(std::string_view text) {
    if (text.size() != 8) {
        return std::string(text);
    }
    return std::string(text.substr(0, 4)) + "-" + std::string(text.substr(4, 2)) + "-" +
           std::string(text.substr(6, 2));
}

std::string DisplayUtils::dateStrBeforeCurrentDateDay(std::int64_t days) {
    const int zone = offsetSeconds(cameraOffsetMinutes());
    return ZQDateFormatter("yyyy-MM-dd", zone)
        .stringFromDate(
            ZQDateFormatter::addDays(platform::Clock::wall(), static_cast<int>(-days), zone));
}

std::string DisplayUtils::dateStringBeforeCurrentDateDay(std::int64_t days) {
    return ZQDateFormatter("yyyyMMdd").stringFromDate(dateBeforeCurrentDateDay(days));
}

std::optional<std::string> DisplayUtils::timeWithTimeIntervalString(
    const std::optional<std::string>& text, std::string_view format) {
    if (CameraUtils::isEmptyStr(text)) {
        return std::nullopt;
    }
    const std::int64_t value = platform::integerValue(*text);
    double seconds = static_cast<double>(value);
    if (std::to_string(value).size() != 10) {
        seconds /= 1000;  // a millisecond stamp
    }
    return ZQDateFormatter(format).stringFromDate(dateOf(seconds));
}

// --- dates, counts and weekdays

Date DisplayUtils::dateBeforeCurrentDateDay(std::int64_t days) {
    return CalenderUtil::dateBeforeCurrentDateDay(days);
}

Date DisplayUtils::dateBeforeCurrentDateDay(std::int64_t days, std::int64_t offsetMinutes) {
    return ZQDateFormatter::addDays(platform::Clock::wall(), static_cast<int>(-days),
                                    offsetSeconds(offsetMinutes));
}

Date DisplayUtils::dateFor24HoursAgo() {
    return platform::Clock::wall() - std::chrono::hours(24);
}

std::int64_t DisplayUtils::daysToNowDays() {
    const auto start = ZQDateFormatter("yyyy-MM-dd").dateFromString("2018-04-26");
    return start ? ZQDateFormatter::daysBetween(*start, platform::Clock::wall()) : 0;
}

std::int64_t DisplayUtils::daysToNowDays(std::string_view day) {
    const auto start = ZQDateFormatter("yyyyMMdd").dateFromString(day);
    return start ? ZQDateFormatter::daysBetween(*start, platform::Clock::wall()) : 0;
}

std::int64_t DisplayUtils::MonthBetweenTwoDate(std::string_view start, std::string_view end) {
    const ZQDateFormatter formatter("yyyy-MM-dd");
    const auto a = formatter.dateFromString(start);
    const auto b = formatter.dateFromString(end);
    return a && b ? ZQDateFormatter::monthsBetween(*a, *b) : 0;
}

std::int32_t DisplayUtils::compareDate(std::string_view first, std::string_view second) {
    const ZQDateFormatter formatter("yyyyMMdd");
    const auto a = formatter.dateFromString(first);
    const auto b = formatter.dateFromString(second);
    if (!a || !b || *a == *b) {
        return 0;
    }
    return *a < *b ? 1 : -1;
}

std::int64_t DisplayUtils::weekDayOfDate(Date date) {
    return ZQDateFormatter::weekday(date, offsetSeconds(cameraOffsetMinutes()));
}

std::string DisplayUtils::weekStrWitHWeekDay(std::int64_t weekday) {
    static const std::array<const char*, 7> names = {"Sun",  "Mon", "Tues", "Wed",
                                                     "Thur", "Fri", "Sat"};
    return weekday >= 1 && weekday <= 7 ? names[static_cast<size_t>(weekday - 1)] : "";
}

std::string DisplayUtils::weekStrWith(Date date) {
    return weekStrWitHWeekDay(weekDayOfDate(date));
}

// --- formatters and 12-hour form

ZQDateFormatter DisplayUtils::DateFormatterWithOffset(std::int64_t offsetMinutes,
                                                      std::string_view format) {
    return CalenderUtil::DateFormatterWithOffset(offsetMinutes, format);
}

ZQDateFormatter DisplayUtils::GMTDateFormatter() {
    return DateFormatterWithOffset(0, "yyyy-MM-dd HH:mm:ss");
}

bool DisplayUtils::is12HourFormatBackUp() {
    return CalenderUtil::is12HourFormatBackUp();
}

bool DisplayUtils::is12HourFormat() {
    return is12HourFormatBackUp();
}

std::string DisplayUtils::timeStrWith12Format(std::string_view time) {
    return CalenderUtil::timeStrWith12Format(time, CameraUtils::currentLanguage(),
                                             is12HourFormat());
}

// --- hexadecimal and text

std::string DisplayUtils::hexStringFromString(std::string_view text) {
    return convertDataToHexStr(text);
}

std::string DisplayUtils::convertDataToHexStr(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 0x0F];
    }
    return out;
}

std::string DisplayUtils::stringFromHexString(std::string_view hex) {
    std::string buffer(hex.size() / 2 + 1, '\0');
    for (size_t i = 0; hex.size() > 0 && i < hex.size() - 1; i += 2) {
        // A pair that is not hexadecimal reads as far as it is (none of it: 0).
        const std::string pair(hex.substr(i, 2));
        char* end = nullptr;
        const unsigned long value = std::strtoul(pair.c_str(), &end, 16);
        buffer[i / 2] = static_cast<char>(value & 0xFF);
    }
    std::string text(buffer.c_str());
    if (!isValidUtf8(text)) {
        text.clear();
    }
    DLog("------字符串=======" + text);
    return text;
}

std::uint64_t DisplayUtils::asciiLengthOfString(std::string_view text) {
    const QString utf16 = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    std::uint64_t length = 0;
    for (const QChar unit : utf16) {
        length += unit.unicode() < 128 ? 1 : 2;
    }
    return length;
}

bool DisplayUtils::StringStartWith(std::string_view text, std::string_view prefix) {
    const QString utf16 = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (utf16.size() < 2) {
        return false;
    }
    return utf16.left(2) == QString::fromUtf8(prefix.data(), static_cast<qsizetype>(prefix.size()));
}

// --- device types and models

std::uint64_t DisplayUtils::CustomTypeWithProductName(std::string_view productName) {
    std::string name(productName);
    for (char& c : name) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    for (const auto& row : productKindTable()) {
        for (const auto& code : row.productCodes) {
            if ((code.size() == 2 && StringStartWith(name, code)) || name == code) {
                return row.customType;
            }
        }
        if (row.oneLetter && !name.empty() && name[0] == row.oneLetter) {
            return row.customType;
        }
    }
    return 2;
}

std::string DisplayUtils::nameWithDeviceCustomType(std::uint64_t type) {
    const char* key = "add_device_ptz";
    switch (type) {
        case 2:
            key = "add_device_ip";
            break;
        case 3:
        case 7:
            key = "add_device_outdoor";
            break;
        case 4:
            key = "add_device_outdoor_ptz";
            break;
        case 5:
            key = "add_device_battery";
            break;
        case 9:
            key = "add_device_card";
            break;
        case 10:
            key = "add_garden_light";
            break;
        case 11:
            key = "add_device_doorbell";
            break;
        case 12:
            key = "add_device_feed";
            break;
        default:
            break;
    }
    return localizedStringKey(key);
}

std::string DisplayUtils::machinePlatform() {
    struct utsname info {};
    if (::uname(&info) != 0) {
        return {};
    }
    return info.machine;
}

std::string DisplayUtils::getCurrentDeviceModel() {
    return deviceModelForPlatform(machinePlatform());
}

std::string DisplayUtils::deviceModelForPlatform(std::string_view id) {
    static const std::map<std::string, std::string, std::less<>> names = [] {
        std::map<std::string, std::string, std::less<>> m;
        auto add = [&m](const char* name, std::initializer_list<const char*> ids) {
            for (const char* id : ids) {
                m.emplace(id, name);
            }
        };
        add("iPhone 11 Pro Max", {"iPhone12,5"});
        add("iPhone 11 Pro", {"iPhone12,3"});
        add("iPhone 11", {"iPhone12,1"});
        add("iPhone XR", {"iPhone11,8"});
        add("iPhone XS Max", {"iPhone11,6", "iPhone11,4"});
        add("iPhone XS", {"iPhone11,2"});
        add("iPhone X", {"iPhone10,6", "iPhone10,3"});
        add("iPhone 8 Plus", {"iPhone10,5", "iPhone10,2"});
        add("iPhone 8", {"iPhone10,4", "iPhone10,1"});
        add("iPhone 7 Plus", {"iPhone9,4", "iPhone9,2"});
        add("iPhone 7", {"iPhone9,3", "iPhone9,1"});
        add("iPhone SE", {"iPhone8,4"});
        add("iPhone 6s Plus", {"iPhone8,2"});
        add("iPhone 6s", {"iPhone8,1"});
        add("iPhone 6", {"iPhone7,2"});
        add("iPhone 6 Plus", {"iPhone7,1"});
        add("iPhone 5s", {"iPhone6,2", "iPhone6,1"});
        add("iPhone 5c", {"iPhone5,4", "iPhone5,3"});
        add("iPhone 5", {"iPhone5,2", "iPhone5,1"});
        add("iPhone 4S", {"iPhone4,1"});
        add("iPhone 4", {"iPhone3,3", "iPhone3,2", "iPhone3,1"});
        add("iPhone 3GS", {"iPhone2,1"});
        add("iPhone 3G", {"iPhone1,2"});
        add("iPhone 1G", {"iPhone1,1"});
        add("iPad Air 3", {"iPad11,4", "iPad11,3"});
        add("iPad Mini 5", {"iPad11,2", "iPad11,1"});
        add("iPad Pro 3", {"iPad8,1", "iPad8,2", "iPad8,3", "iPad8,4", "iPad8,5", "iPad8,6",
                           "iPad8,7", "iPad8,8"});
        add("iPad 6", {"iPad7,6", "iPad7,5"});
        add("iPad Pro", {"iPad7,4", "iPad7,3", "iPad6,8", "iPad6,7", "iPad6,4", "iPad6,3"});
        add("iPad Pro 2", {"iPad7,2", "iPad7,1"});
        add("iPad 5", {"iPad6,12", "iPad6,11"});
        add("iPad Air 2", {"iPad5,4", "iPad5,3"});
        add("iPad Mini 4", {"iPad5,2", "iPad5,1"});
        add("iPad Mini 3", {"iPad4,9", "iPad4,8", "iPad4,7"});
        add("iPad Mini 2", {"iPad4,6", "iPad4,5", "iPad4,4"});
        add("iPad Air", {"iPad4,3", "iPad4,2", "iPad4,1"});
        add("iPad 4", {"iPad3,6", "iPad3,5", "iPad3,4"});
        add("iPad 3", {"iPad3,3", "iPad3,2", "iPad3,1"});
        add("iPad Mini", {"iPad2,7", "iPad2,6", "iPad2,5"});
        add("iPad 2", {"iPad2,4", "iPad2,3", "iPad2,2", "iPad2,1"});
        add("iPad 1", {"iPad1,1"});
        add("iPod 7", {"iPod9,1"});
        add("iPod 6", {"iPod7,1"});
        add("iPod 5", {"iPod5,1"});
        add("iPod 4", {"iPod4,1"});
        add("iPod 3", {"iPod3,1"});
        add("iPod 2", {"iPod2,1"});
        add("iPod 1", {"iPod1,1"});
        return m;
    }();
    for (const char* family : {"iPhone", "iPad", "iPod"}) {
        if (id.substr(0, std::string_view(family).size()) == family) {
            const auto it = names.find(id);
            return it == names.end() ? std::string(family) : it->second;
        }
    }
    if (id == "i386") {
        return "iPhone Simulator (i386)";
    }
    if (id == "x86_64") {
        return "iPhone Simulator (x86_64)";
    }
    return "unknown";
}

// --- resource names

std::string DisplayUtils::sdResourceUrlWithCameraID(const std::string& deviceId, std::int32_t date,
                                                    std::int32_t group) {
    return deviceId + "-" + std::to_string(date) + "-" + std::to_string(group);
}

bool DisplayUtils::isSDTypeUrl(const std::string& text) {
    static const std::regex pattern("^.+?-\\d+-\\d+$");
    return std::regex_match(text, pattern);
}

std::vector<std::string> DisplayUtils::requestParamWithResourceUrl(std::string_view text) {
    return platform::split(text, '-');
}

// --- other

QSizeF DisplayUtils::interpolationSizeWithValue(std::string_view text) {
    const auto parts = platform::split(text, '*');
    if (parts.size() != 2) {
        return QSizeF(0, 0);
    }
    // Read as a platform text's float value: the leading number, 0 when there is none.
    auto floatValue = [](const std::string& part) {
        return static_cast<double>(std::strtof(part.c_str(), nullptr));
    };
    return QSizeF(floatValue(parts[0]), floatValue(parts[1]));
}

bool DisplayUtils::cameraIsOpenDualScreen(const std::string&) {
    return false;
}

void DisplayUtils::updatecameraIsOpenDualScreen(const std::string& deviceId, bool on) {
    auto& defaults = platform::UserDefaults::standard();
    defaults.set("dualscreen:" + deviceId, on ? "yes" : "no");
    defaults.synchronize();
}

std::string DisplayUtils::currentCountry() {
    return platform::localeIdentifier();
}

std::optional<std::string> DisplayUtils::mimeTypeForFileAtPath(const std::string& path) {
    if (!DQCacheFileManager::isFileExists(path)) {
        return std::nullopt;
    }
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(path),
                                                           QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) {
        return std::string("application/octet-stream");
    }
    return type.name().toStdString();
}

std::vector<std::string> DisplayUtils::localDNS(const std::string& host) {
    const auto begin = std::chrono::steady_clock::now();
    std::vector<std::string> addresses;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &result) == 0) {
        for (addrinfo* entry = result; entry; entry = entry->ai_next) {
            char text[INET_ADDRSTRLEN] = {};
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) {
                if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
                    addresses.emplace_back(text);
                }
            }
        }
        ::freeaddrinfo(result);
    }
    const double cost =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::string list = "(";
    for (size_t i = 0; i < addresses.size(); ++i) {
        list += (i ? ", " : "") + addresses[i];
    }
    list += ")";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%0.3fs", cost);
    DLog(host + " === ip === " + list + " === time cost: " + seconds);
    return addresses;
}

void DisplayUtils::consoleLog(std::string_view text) {
    std::cout << text << std::endl;
}

std::int64_t DisplayUtils::cameraOffsetMinutes() {
    return CalenderUtil::selectedCameraOffsetMinutes();
}

std::int64_t DisplayUtils::deviceOffsetMinutes(const std::string& deviceId) {
    std::string tz = cameraDataLink()->getCameraTzvalue(deviceId);
    return platform::integerValue(tz.empty() ? std::string("480") : tz);
}

bool loadEnglishStringsTable() {
    return loadLocalizedStringsTable(
        (platform::ui::Resources::root() / "strings" / "en.json").string());
}
