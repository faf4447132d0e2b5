#pragma once
// The account portal's answer to the node query: the regional account node serving an account.
// A node counts as found only when `uacNodeUrl` is present and not empty.

#include <optional>
#include <string>

#include "macos/support/ResultModel.h"

struct AccessNodeModel : ResultModel {
    std::optional<std::string> accountExisted;
    std::optional<std::string> nodeName;
    std::optional<std::string> uacNodeUrl;
    std::optional<std::string> mgrNodeUrl;
    std::optional<std::string> crCode;
    std::optional<std::string> ctCode;

    bool isFound() const { return uacNodeUrl && !uacNodeUrl->empty(); }
};

void from_json(const platform::Json& j, AccessNodeModel& r);
void to_json(platform::Json& j, const AccessNodeModel& r);
platform::Json encodeArchive(const AccessNodeModel& r);
bool decodeArchive(const platform::Json& a, AccessNodeModel& r);
