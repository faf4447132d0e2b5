#pragma once
// The system-message replies of the event portal: the status ("v1/sysmsg-status"), the list
// ("v1/sysmsg-list") and one message ("v1/sysmsg-gotone"), with the values derived from a
// message. Plain records: JSON keys are the field names, every field absent until the reply
// sets it. Enumerations match their raw texts exactly (whole text, same case).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

enum class PopActionEnum { Web, InApp, None };
std::string_view rawValue(PopActionEnum value);
std::optional<PopActionEnum> PopActionEnumFromRawValue(std::string_view text);

enum class MessagePushAction {
    PurchaseCloudStorage,
    AboutCloudStorage,
    SystemMessage,
    MallHome,
    CloudStorageHome,
};
std::string_view rawValue(MessagePushAction value);
std::optional<MessagePushAction> MessagePushActionFromRawValue(std::string_view text);

struct SystemMsgStatusModel : ResultModel {
    std::optional<std::string> status;
    std::optional<std::string> latest;

    // Exactly "1".
    bool haveNewMessage() const;
};

// One entry of a message's `images`, `avs` or `acts`.
struct SystemImageModel : ResultModel {
    std::optional<std::string> _id;
    std::optional<std::string> url;
    std::optional<std::string> tags;
};

struct SystemMsgModel : ResultModel {
    std::optional<std::string> locale;
    std::optional<std::string> langCode;
    std::optional<std::string> countryCode;
    std::optional<std::string> appVendorCode;
    std::optional<std::string> category;
    std::optional<std::string> type;
    std::optional<std::string> title;
    std::optional<std::string> content;
    std::optional<std::vector<SystemImageModel>> images;
    std::optional<std::vector<SystemImageModel>> avs;
    std::optional<std::vector<SystemImageModel>> acts;
    std::optional<std::string> params;
    std::optional<std::string> cts;  // milliseconds since 1970, decimal

    // Only the first picture / the first action is ever consulted.
    std::optional<std::string> detailImageUrl() const;
    std::optional<MessagePushAction> actionUrl() const;
    // "yyyy.MM.dd HH:mm" of `cts` in the user's time zone, the milliseconds dropped.
    std::optional<std::string> createDate() const;
    PopActionEnum popAction() const;
};

struct SystemMsgListModel : ResultModel {
    std::optional<std::vector<SystemMsgModel>> messages;
};

struct SysMsgGoModel : ResultModel {
    std::optional<SystemMsgModel> message;
};

void from_json(const platform::Json& j, SystemMsgStatusModel& r);
void from_json(const platform::Json& j, SystemImageModel& r);
void to_json(platform::Json& j, const SystemImageModel& r);
void from_json(const platform::Json& j, SystemMsgModel& r);
void to_json(platform::Json& j, const SystemMsgModel& r);
void from_json(const platform::Json& j, SystemMsgListModel& r);
void from_json(const platform::Json& j, SysMsgGoModel& r);
