/*
 * Answers small questions for the cloud clients from the login store, the start-up reply and the
 * locale, and keeps no state of its own. The topic calls pass straight on to the shared transport
 * functions, with true for subscribe and false for unsubscribe.
 */
#include "macos/session/AppUtils.h"

#include <utility>

#include "macos/session/Login.h"
#include "macos/session/StartUpModel.h"
#include "macos/support/AppConstants.h"
#include "macos/support/AppVariable.h"
#include "macos/support/CameraUtils.h"
#include "platform/foundation/Locale.h"

namespace {

constexpr std::string_view kDefaultMarketCountries = "US,GB,DE,FR,IT,ES,JP,CN";

// Joins the constant and the current user name with "-", so each account has its own flag. With no
// name stored the key ends in the "-".
std::string flagKey(std::string_view constant) {
    return std::string(constant) + "-" + Login::curUsername().value_or("");
}

}  // namespace

std::string AppUtils::appCountryCode() {
    if (Login::isLogin()) {
        const auto oauth = Login::userOauth();
        if (oauth && oauth->ident && !CameraUtils::isEmptyStr(oauth->ident->region)) {
            return *oauth->ident->region;
        }
    }
    std::string market(kDefaultMarketCountries);
    if (const auto startUp = AppVariable::sharedInstance().startUpModel();
        startUp && startUp->appConfig && startUp->appConfig->mktCountryCodes) {
        // The list from the start-up reply replaces the default one whole; the two are not merged.
        market = *startUp->appConfig->mktCountryCodes;
    }
    std::string result = "O1";
    const std::string region = platform::regionCode();
    // The empty check matters because find("") matches at position 0 and would make the result an
    // empty text. With the default list, "FR" is returned as it is, while "BR" gives "O1".
    if (!region.empty() && market.find(region) != std::string::npos) {
        result = region;
    }
    return result;
}

void AppUtils::subscribeTopic(SubscribeTopicName topic) {
    sendSubscribeTopic(topic, true);
}

void AppUtils::unSubscribeTopic(SubscribeTopicName topic) {
    sendSubscribeTopic(topic, false);
}

void AppUtils::setTopicTransport(TopicTransport transport) {
    setSubscribeTopicTransport(std::move(transport));
}

std::string AppUtils::isHaveNewMallURLUserDefaultsKey() {
    return flagKey(HaveNewMallURL);
}

std::string AppUtils::isHaveNewCloudURLUserDefaultsKey() {
    return flagKey(HaveNewCloudURL);
}

std::string AppUtils::jsonString(const platform::Json& dic) {
    std::string text;
    try {
        // The strict handler throws on text that is not UTF-8, which the catch turns into the
        // empty result.
        text = dic.dump(-1, ' ', false, platform::Json::error_handler_t::strict);
    } catch (...) {
        return "";
    }
    // In compact JSON a solidus can only stand inside a string, where "\/" is the same text.
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '/') {
            out += '\\';
        }
        out += c;
    }
    return out;
}
