/*
 * Reads the country resource and turns its members into plain values, answering bad input with
 * none, 0 or "" so that one odd entry does not stop the rest. Callers chain the steps: text, then
 * dictionaryWithJsonString, then codeValue and textMember for each entry.
 */
#include "macos/app/CountryFile.h"

#include <cctype>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "macos/support/DLog.h"
#include "platform/ui/Resources.h"

std::optional<std::string> CountryFile::text() {
    const auto path = platform::ui::Resources::find("countrycode", {""}, {".json"});
    if (!path) {
        return std::nullopt;
    }
    std::ifstream in(*path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Nothing here checks that the parsed value is an object; loadContryCode does so itself before
// reading members.
std::optional<platform::Json> CountryFile::dictionaryWithJsonString(
    const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    auto parsed = platform::parse(*text, nullptr, platform::ownFileBounds());
    if (!parsed) {
        DLog("country file: the text is not JSON");
        return std::nullopt;
    }
    return parsed;
}

std::int64_t CountryFile::codeValue(const platform::Json& entry) {
    if (!entry.is_object() || !entry.contains("code")) {
        return 0;
    }
    const auto& code = entry["code"];
    if (code.is_number_integer()) {
        return code.get<std::int64_t>();
    }
    if (code.is_number_float()) {
        const double d = code.get<double>();
        // Converting a double beyond the 64-bit range is undefined, so the bound sits just below
        // that limit. The fraction is cut: 86.9 gives 86.
        return std::isfinite(d) && std::fabs(d) < 9.2e18 ? static_cast<std::int64_t>(d) : 0;
    }
    if (!code.is_string()) {
        return 0;
    }
    const std::string& s = code.get_ref<const std::string&>();
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        // Stops before the next digit could overflow and keeps the digits read so far. In the
        // usual case " +86 x" gives 86.
        if (value > (std::numeric_limits<std::int64_t>::max() - 9) / 10) {
            break;
        }
        value = value * 10 + (s[i] - '0');
    }
    return negative ? -value : value;
}

std::string CountryFile::textMember(const platform::Json& entry, const char* name) {
    if (!entry.is_object()) {
        return {};
    }
    auto it = entry.find(name);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}
