#pragma once
// The server-address part ("appConfig") of the start-up reply: service bases, web pages, the
// client's public address, the market countries and the mall address table.

#include <optional>
#include <string>

#include "macos/support/ResultModel.h"

struct ServerUrlsModel : ResultModel {
    std::optional<std::string> uacUrl;
    std::optional<std::string> agreementUrl;
    std::optional<std::string> privacyUrl;
    std::optional<std::string> cloudStorAgreementUrl;
    std::optional<std::string> capUrl;
    std::optional<std::string> emcPortalUrl;
    std::optional<std::string> storePortalUrl;
    std::optional<std::string> wanIp;
    std::optional<std::string> faqUrl;
    std::optional<std::string> faqv2Url;
    std::optional<std::string> mktCountryCodes;
    std::optional<std::string> lanDiscoVendorCodes;
    std::optional<std::string> country;
    std::optional<std::string> mallUrl;  // "code=address" entries joined by ";"
    std::optional<std::string> storePortalWebUrl;
};

void from_json(const platform::Json& j, ServerUrlsModel& r);
void to_json(platform::Json& j, const ServerUrlsModel& r);
