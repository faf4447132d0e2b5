/*
 * Turns system-message replies into records and derives from them what to show and where to go.
 * Two constant tables pair enumerators with their raw texts, and one pair of generic lookups
 * serves both tables in both directions. The getters that look at images or acts take the front
 * entry and fall back to nullopt or None when something is absent or unknown.
 */
#include "macos/alerts/SystemMsgModel.h"

#include <array>
#include <utility>

#include "macos/support/DateExtensions.h"

namespace {

// The row count is part of the type, so a new enumerator needs a row and a larger count. Without a
// row, rawOf gives an empty text for it and caseOf can't produce it.
constexpr std::array<std::pair<PopActionEnum, std::string_view>, 3> kPopActions{{
    {PopActionEnum::Web, "web"},
    {PopActionEnum::InApp, "app"},
    {PopActionEnum::None, "none"},
}};

constexpr std::array<std::pair<MessagePushAction, std::string_view>, 5> kPushActions{{
    {MessagePushAction::PurchaseCloudStorage, "app://purchaseCloudStorage"},
    {MessagePushAction::AboutCloudStorage, "app://aboutCloudStorage"},
    {MessagePushAction::SystemMessage, "app://systemMessage"},
    {MessagePushAction::MallHome, "app://mallHome"},
    {MessagePushAction::CloudStorageHome, "app://cloudStorageHome"},
}};

template <class E, size_t N>
std::string_view rawOf(const std::array<std::pair<E, std::string_view>, N>& table, E value) {
    for (const auto& [key, text] : table) {
        if (key == value) {
            return text;
        }
    }
    return {};
}

template <class E, size_t N>
std::optional<E> caseOf(const std::array<std::pair<E, std::string_view>, N>& table,
                        std::string_view text) {
    for (const auto& [key, raw] : table) {
        if (raw == text) {
            return key;
        }
    }
    return std::nullopt;
}

// Treats an absent list and an empty one alike. The pointer leads into the caller's list and is
// valid only while that list stays unchanged.
const SystemImageModel* first(const std::optional<std::vector<SystemImageModel>>& list) {
    return list && !list->empty() ? &list->front() : nullptr;
}

}  // namespace

std::string_view rawValue(PopActionEnum value) {
    return rawOf(kPopActions, value);
}
std::optional<PopActionEnum> PopActionEnumFromRawValue(std::string_view text) {
    return caseOf(kPopActions, text);
}
std::string_view rawValue(MessagePushAction value) {
    return rawOf(kPushActions, value);
}
std::optional<MessagePushAction> MessagePushActionFromRawValue(std::string_view text) {
    return caseOf(kPushActions, text);
}

bool SystemMsgStatusModel::haveNewMessage() const {
    // An absent status compares unequal to "1", so no separate presence test is needed.
    return status == "1";
}

std::optional<std::string> SystemMsgModel::detailImageUrl() const {
    const SystemImageModel* entry = first(images);
    // A first picture without a url gives nullopt even when a later one has a url.
    return entry ? entry->url : std::nullopt;
}

std::optional<MessagePushAction> SystemMsgModel::actionUrl() const {
    const SystemImageModel* entry = first(acts);
    if (!entry || !entry->url) {
        return std::nullopt;
    }
    return MessagePushActionFromRawValue(*entry->url);
}

std::optional<std::string> SystemMsgModel::createDate() const {
    if (!cts) {
        return std::nullopt;
    }
    return milliStampToDate(*cts, "yyyy.MM.dd HH:mm");
}

PopActionEnum SystemMsgModel::popAction() const {
    const SystemImageModel* entry = first(acts);
    if (!entry || !entry->tags) {
        return PopActionEnum::None;
    }
    // Absent acts, missing tags and an unknown text all end as None, so a caller can't tell them
    // from an explicit "none".
    return PopActionEnumFromRawValue(*entry->tags).value_or(PopActionEnum::None);
}

#define IMAGE_FIELDS(X) \
    X(_id)              \
    X(url)              \
    X(tags)
// A member added to the struct must be listed here too, or the generated reader leaves it absent.
#define MESSAGE_FIELDS(X) \
    X(locale)             \
    X(langCode)           \
    X(countryCode)        \
    X(appVendorCode)      \
    X(category)           \
    X(type)               \
    X(title)              \
    X(content)            \
    X(images)             \
    X(avs)                \
    X(acts)               \
    X(params)             \
    X(cts)

void from_json(const platform::Json& j, SystemMsgStatusModel& r){
    ZQ_RECORD_READ(status) ZQ_RECORD_READ(latest)} ZQ_RECORD_IO(SystemImageModel, IMAGE_FIELDS)
    ZQ_RECORD_IO(SystemMsgModel, MESSAGE_FIELDS) void from_json(const platform::Json& j,
                                                                SystemMsgListModel& r) {
    ZQ_RECORD_READ(messages)
}
void from_json(const platform::Json& j, SysMsgGoModel& r) {
    ZQ_RECORD_READ(message)
}
