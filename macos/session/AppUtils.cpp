#include "macos/session/AppUtils.h"

#include <array>
#include <mutex>
#include <utility>

#include "macos/session/Login.h"
#include "macos/session/StartUpModel.h"
#include "macos/support/AppConstants.h"
#include "macos/support/AppVariable.h"
#include "macos/support/CameraUtils.h"
#include "platform/foundation/Locale.h"

namespace {

constexpr std::array<std::pair<SubscribeTopicName, std::string_view>, 20> kTopics = {{
    {SubscribeTopicName::StorNoSale, "StorNoSale"},
    {SubscribeTopicName::StorExpiredTrial, "StorExpiredTrial"},
    {SubscribeTopicName::StorExpiredPay, "StorExpiredPay"},
    {SubscribeTopicName::StorInUsePay, "StorInUsePay"},
    {SubscribeTopicName::StorInUseTrial, "StorInUseTrial"},
    {SubscribeTopicName::StorNoSaleBattery, "StorNoSaleBattery"},
    {SubscribeTopicName::StorInUseBattery, "StorInUseBattery"},
    {SubscribeTopicName::StorExpiredBattery, "StorExpiredBattery"},
    {SubscribeTopicName::StorCancel, "StorCancel"},
    {SubscribeTopicName::StorCancelBattery, "StorCancelBattery"},
    {SubscribeTopicName::Notices, "Notices"},
    {SubscribeTopicName::Marketing, "Marketing"},
    {SubscribeTopicName::DevNotOutdoor, "DevNotOutdoor"},
    {SubscribeTopicName::DevNotDoorbell, "DevNotDoorbell"},
    {SubscribeTopicName::DevNotInDoor, "DevNotInDoor"},
    {SubscribeTopicName::DevNotBattery, "DevNotBattery"},
    {SubscribeTopicName::DevHasOutdoor, "DevHasOutdoor"},
    {SubscribeTopicName::DevHasDoorbell, "DevHasDoorbell"},
    {SubscribeTopicName::DevHasInDoor, "DevHasInDoor"},
    {SubscribeTopicName::DevHasBattery, "DevHasBattery"},
}};

constexpr std::string_view kDefaultMarketCountries = "US,GB,DE,FR,IT,ES,JP,CN";

std::mutex g_transportMutex;
AppUtils::TopicTransport g_transport;

void sendTopic(SubscribeTopicName topic, bool subscribe) {
    AppUtils::TopicTransport transport;
    {
        std::lock_guard guard(g_transportMutex);
        transport = g_transport;
    }
    if (transport) {
        transport(topic, subscribe);
    }
}

std::string flagKey(std::string_view constant) {
    return std::string(constant) + "-" + Login::curUsername().value_or("");
}

}  // namespace

std::string_view rawValue(SubscribeTopicName topic) {
    return kTopics[static_cast<std::size_t>(topic)].second;
}

std::optional<SubscribeTopicName> SubscribeTopicNameFromRawValue(std::string_view text) {
    for (const auto& [topic, raw] : kTopics) {
        if (raw == text) {
            return topic;
        }
    }
    return std::nullopt;
}

const std::vector<SubscribeTopicName>& SubscribeTopicNameAllValues() {
    using T = SubscribeTopicName;
    static const std::vector<SubscribeTopicName> values = {
        T::StorNoSale,     T::StorExpiredTrial,  T::StorExpiredPay,   T::StorInUsePay,
        T::StorInUseTrial, T::StorNoSaleBattery, T::StorInUseBattery, T::StorExpiredBattery,
        T::Notices,        T::DevNotOutdoor,     T::DevNotDoorbell,   T::DevNotInDoor,
        T::DevNotBattery,  T::DevHasOutdoor,     T::DevHasDoorbell,   T::DevHasInDoor,
        T::DevHasBattery,
    };
    return values;
}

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
        market = *startUp->appConfig->mktCountryCodes;
    }
    std::string result = "O1";
    const std::string region = platform::regionCode();
    if (!region.empty() && market.find(region) != std::string::npos) {
        result = region;
    }
    return result;
}

void AppUtils::subscribeTopic(SubscribeTopicName topic) {
    sendTopic(topic, true);
}

void AppUtils::unSubscribeTopic(SubscribeTopicName topic) {
    sendTopic(topic, false);
}

void AppUtils::setTopicTransport(TopicTransport transport) {
    std::lock_guard guard(g_transportMutex);
    g_transport = std::move(transport);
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
