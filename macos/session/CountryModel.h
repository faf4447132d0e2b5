#pragma once
// One entry of the country table: calling code, region code, continent and names.

#include <optional>
#include <string>

#include "macos/support/ResultModel.h"

struct CountryModel : ResultModel {
    std::optional<std::string> code;  // calling code without "+"
    std::optional<std::string> zht;
    std::optional<std::string> en;
    std::optional<std::string> locale;  // two-letter region code
    std::optional<std::string> continent;
    std::optional<std::string> zhs;
};

void from_json(const platform::Json& j, CountryModel& r);
void to_json(platform::Json& j, const CountryModel& r);
platform::Json encodeArchive(const CountryModel& r);
bool decodeArchive(const platform::Json& a, CountryModel& r);
