#pragma once
// The push topics and the transport behind the app utilities' topic hooks (AppUtils.h). They sit
// below the session store, whose sign-out unsubscribes every topic. The program has no push
// transport: the hooks do nothing unless one is installed.

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

enum class SubscribeTopicName {
    StorNoSale,
    StorExpiredTrial,
    StorExpiredPay,
    StorInUsePay,
    StorInUseTrial,
    StorNoSaleBattery,
    StorInUseBattery,
    StorExpiredBattery,
    StorCancel,
    StorCancelBattery,
    Notices,
    Marketing,
    DevNotOutdoor,
    DevNotDoorbell,
    DevNotInDoor,
    DevNotBattery,
    DevHasOutdoor,
    DevHasDoorbell,
    DevHasInDoor,
    DevHasBattery,
};

std::string_view rawValue(SubscribeTopicName topic);
// Exact, case-sensitive; none for an unknown text.
std::optional<SubscribeTopicName> SubscribeTopicNameFromRawValue(std::string_view text);
// The 17 topics that sign-out unsubscribes (all but the two cancel topics and Marketing).
const std::vector<SubscribeTopicName>& SubscribeTopicNameAllValues();

using SubscribeTopicTransport = std::function<void(SubscribeTopicName, bool subscribe)>;
// Hands the topic to the installed transport, if any; callable from any thread.
void sendSubscribeTopic(SubscribeTopicName topic, bool subscribe);
void setSubscribeTopicTransport(SubscribeTopicTransport transport);
