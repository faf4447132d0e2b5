#pragma once
// Class-level helpers several cloud clients share: the vendor and country codes that requests
// name, the push-topic hooks, the per-account keys of the two "new address" flags, and the
// compact JSON text of a dictionary.

#include <string>
#include <string_view>

#include "macos/session/SubscribeTopicName.h"
#include "platform/json/Json.h"

class AppUtils {
  public:
    AppUtils() = delete;

    static constexpr std::string_view appVendorCode = "OVN";

    // The signed-in account's region; else the locale's region when the market countries name
    // it; else "O1".
    static std::string appCountryCode();

    // Push-topic hooks (SubscribeTopicName.h). The program has no push transport, so they do
    // nothing unless one is installed.
    static void subscribeTopic(SubscribeTopicName topic);
    static void unSubscribeTopic(SubscribeTopicName topic);
    using TopicTransport = SubscribeTopicTransport;
    static void setTopicTransport(TopicTransport transport);

    static std::string isHaveNewMallURLUserDefaultsKey();
    static std::string isHaveNewCloudURLUserDefaultsKey();

    // Compact JSON text with "/" written as "\/", non-ASCII as UTF-8; "" when the value cannot
    // be written (text that is not UTF-8).
    static std::string jsonString(const platform::Json& dic);
};
