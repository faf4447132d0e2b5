/*
 * Translates push topics to their texts and back through one table, lists the topics that sign-out
 * drops, and forwards subscribe requests to a replaceable transport. The transport is the only
 * changing state; it is read and set under a mutex but called outside it.
 */
#include "macos/session/SubscribeTopicName.h"

#include <array>
#include <mutex>
#include <utility>

namespace {

// Rows must follow the order of the enumerators, because rawValue uses the enumerator's value as
// the index: Notices has value 10 and must sit in row 10. A new topic needs a row in the same
// place and a larger array size.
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

std::mutex g_transportMutex;
// Empty until one is installed, and an empty function means requests are dropped.
SubscribeTopicTransport g_transport;

}  // namespace

std::string_view rawValue(SubscribeTopicName topic) {
    return kTopics[static_cast<std::size_t>(topic)].second;
}

// Searches the texts rather than indexing, so unlike rawValue it does not depend on the row order.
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
    // Chosen by hand, so a new enumerator does not join by itself. The list is built on first use
    // and lives until the program ends, which keeps the returned reference valid.
    static const std::vector<SubscribeTopicName> values = {
        T::StorNoSale,     T::StorExpiredTrial,  T::StorExpiredPay,   T::StorInUsePay,
        T::StorInUseTrial, T::StorNoSaleBattery, T::StorInUseBattery, T::StorExpiredBattery,
        T::Notices,        T::DevNotOutdoor,     T::DevNotDoorbell,   T::DevNotInDoor,
        T::DevNotBattery,  T::DevHasOutdoor,     T::DevHasDoorbell,   T::DevHasInDoor,
        T::DevHasBattery,
    };
    return values;
}

void sendSubscribeTopic(SubscribeTopicName topic, bool subscribe) {
    SubscribeTopicTransport transport;
    {
        // Only the copy is made under the lock. The transport may then call back into these
        // functions without deadlocking on the non-recursive mutex, and a slow one does not block
        // others. A transport replaced in the meantime may still receive this one call.
        std::lock_guard guard(g_transportMutex);
        transport = g_transport;
    }
    if (transport) {
        transport(topic, subscribe);
    }
}

void setSubscribeTopicTransport(SubscribeTopicTransport transport) {
    std::lock_guard guard(g_transportMutex);
    g_transport = std::move(transport);
}
