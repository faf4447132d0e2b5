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
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <regex>

#include "macos/kit/CameraDataLink.h"
#include "macos/kit/DQCacheFileManager.h"
#include "macos/support/AppVariable.h"
#include "macos/support/CameraUtils.h"
#include "macos/support/ProductKinds.h"
#include "macos/support/TextExtensions.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Resources.h"

// --- stream quality and localisation

std::string DisplayUtils::qualityKey(std::string_view number) {
    // The transparent comparator lets find() take the string_view without building a string first.
    // Some values are string-table keys, others such as "2.5K" are plain display texts;
    // resolutionDisplayNameWithQualityNum passes both kinds through the same lookup.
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
    // With no camera selected the id is "", and the name is still asked for under that id.
    const auto camera = AppVariable::sharedInstance().currentCameraId().value_or("");
    std::string name = cameraDataLink()->getCameraResolutionNameValue(camera, number);
    // The camera's own name for the quality wins and the fixed table is only the fallback. With no
    // such name, "5" gives the text looked up for "play_quality_fhd", while an unlisted "3" ends
    // as "".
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

// --- hexadecimal and text

std::string DisplayUtils::hexStringFromString(std::string_view text) {
    // Works on bytes, not characters: "é" held as UTF-8 gives "c3a9".
    return convertDataToHexStr(text);
}

std::string DisplayUtils::convertDataToHexStr(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The loop variable must be unsigned: a plain char may be negative from 0x80 up, and the shift
    // would then give a negative index. 0xAF splits into 10 and 15, so it is written "af".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 0x0F];
    }
    return out;
}

std::string DisplayUtils::stringFromHexString(std::string_view hex) {
    // One byte for each pair plus one zero that the loop never overwrites, so the c_str() read
    // below stays inside the buffer even when every pair is set.
    std::string buffer(hex.size() / 2 + 1, '\0');
    // The size check comes first because size() - 1 wraps round to a huge number for empty input.
    // An odd last digit is dropped: for "4a4" the loop runs only for i = 0 and reads "4a".
    for (size_t i = 0; hex.size() > 0 && i < hex.size() - 1; i += 2) {
        // A pair that is not hexadecimal reads as far as it is (none of it: 0).
        const std::string pair(hex.substr(i, 2));
        char* end = nullptr;
        // "4g" reads as 4 and "zz" as 0.
        const unsigned long value = std::strtoul(pair.c_str(), &end, 16);
        buffer[i / 2] = static_cast<char>(value & 0xFF);
    }
    // Building from c_str() ends the text at the first zero byte, so "48006c" gives just "H". A
    // pair that reads as 0 therefore cuts off all that follows it.
    std::string text(buffer.c_str());
    // Bytes that don't form valid UTF-8 give an empty text, the same answer as for empty input.
    if (!isValidUtf8(text)) {
        text.clear();
    }
    DLog("------字符串=======" + text);
    return text;
}

// Measures a text in half-width columns: each UTF-16 unit below 128 counts 1 and each other unit
// 2. "aé中" gives 1 + 2 + 2 = 5, and a character outside the basic plane, being two units, counts
// 4.
std::uint64_t DisplayUtils::asciiLengthOfString(std::string_view text) {
    const QString utf16 = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    std::uint64_t length = 0;
    for (const QChar unit : utf16) {
        length += unit.unicode() < 128 ? 1 : 2;
    }
    return length;
}

// Compares exactly the first two UTF-16 units of the text with the whole prefix, so only a prefix
// of two units can match: ("IPC", "IP") is true, ("IPC", "I") is false. A text shorter than two
// units never matches.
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
    // Codes are compared with the upper-cased name, so the table's codes and letters have to be
    // upper case to match. The cast to unsigned char is needed because toupper is undefined for
    // negative values.
    for (char& c : name) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // The first matching row wins, so the order of the table matters: an earlier row's single
    // letter is taken before a longer code in a later row is even looked at.
    for (const auto& row : productKindTable()) {
        for (const auto& code : row.productCodes) {
            // A two-character code matches as a prefix; a code of any other length must equal the
            // whole name.
            if ((code.size() == 2 && StringStartWith(name, code)) || name == code) {
                return row.customType;
            }
        }
        if (row.oneLetter && !name.empty() && name[0] == row.oneLetter) {
            return row.customType;
        }
    }
    // An unmatched or empty name counts as type 2, which nameWithDeviceCustomType names with
    // "add_device_ip".
    return 2;
}

std::string DisplayUtils::nameWithDeviceCustomType(std::uint64_t type) {
    // This starting key also serves every type without a case below, such as 0, 1, 6 and 8.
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

// The machine field of uname, such as "arm64"; "" when the call fails, which
// deviceModelForPlatform turns into "unknown".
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
    // Built once, on the first call, and only read afterwards. Several identifiers may share one
    // name.
    static const std::map<std::string, std::string, std::less<>> names = [] {
        std::map<std::string, std::string, std::less<>> m;
        auto add = [&m](const char* name, std::initializer_list<const char*> ids) {
            for (const char* id : ids) {
                // emplace keeps the first name if an identifier is listed twice, so a later row
                // can't override an earlier one.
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
    // An identifier of a known family that isn't in the table falls back to the bare family name:
    // "iPhone99,1" gives "iPhone". substr shortens itself for ids shorter than the family name, so
    // they simply don't match.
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
    // Id "cam1", date 20240305 and group 2 give "cam1-20240305-2", the form isSDTypeUrl recognises
    // and requestParamWithResourceUrl takes apart.
    return deviceId + "-" + std::to_string(date) + "-" + std::to_string(group);
}

bool DisplayUtils::isSDTypeUrl(const std::string& text) {
    // Static because compiling a regex is costly. The id part may hold dashes itself:
    // "a-b-20240305-2" matches, while "cam1-2" has one number too few.
    static const std::regex pattern("^.+?-\\d+-\\d+$");
    return std::regex_match(text, pattern);
}

std::vector<std::string> DisplayUtils::requestParamWithResourceUrl(std::string_view text) {
    // The id isn't treated specially: one that contains a dash comes back in several pieces, with
    // date and group still the last two.
    return platform::split(text, '-');
}

// --- other

QSizeF DisplayUtils::interpolationSizeWithValue(std::string_view text) {
    // "1920*1080" gives 1920 by 1080. Any other number of parts gives a zero size.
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
    // One entry for each device id, held as the text "yes" or "no"; a reader must compare with
    // these words.
    defaults.set("dualscreen:" + deviceId, on ? "yes" : "no");
    defaults.synchronize();
}

std::string DisplayUtils::currentCountry() {
    // The whole locale identifier is handed back, with no country part cut out of it.
    return platform::localeIdentifier();
}

std::optional<std::string> DisplayUtils::mimeTypeForFileAtPath(const std::string& path) {
    // Nothing at the path gives none, which callers can tell apart from the generic type of an
    // existing file with an unknown extension.
    if (!DQCacheFileManager::isFileExists(path)) {
        return std::nullopt;
    }
    // MatchExtension judges by the file name alone, so the content is never read.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(path),
                                                           QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) {
        return std::string("application/octet-stream");
    }
    return type.name().toStdString();
}

std::vector<std::string> DisplayUtils::localDNS(const std::string& host) {
    // The steady clock keeps the measured time right when the wall clock is changed during the
    // lookup.
    const auto begin = std::chrono::steady_clock::now();
    std::vector<std::string> addresses;
    addrinfo hints{};
    // Only IPv4 is asked for, which is what makes the cast to sockaddr_in below valid. Naming one
    // socket type avoids getting the same address once for each type.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    // Blocks the calling thread until the resolver answers. On failure nothing was allocated, so
    // the list is freed only inside this branch, and the result stays empty.
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &result) == 0) {
        for (addrinfo* entry = result; entry; entry = entry->ai_next) {
            char text[INET_ADDRSTRLEN] = {};
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) {
                // Repeated addresses are dropped and the resolver's order is kept.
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
    // endl also flushes, so the line appears at once.
    std::cout << text << std::endl;
}

bool loadEnglishStringsTable() {
    return loadLocalizedStringsTable(
        (platform::ui::Resources::root() / "strings" / "en.json").string());
}
