#pragma once
// Sharing: one invitation (ShareSendReceiverModel) with the facts of the shared device, a
// device's invitations (UserInviteModel), the reply that wraps them, and a device's share link.
// The device list carries UserInviteModel records; the account service's sharing operations
// decode into the others. JSON keys are the field names.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macos/account/DeviceEnums.h"
#include "macos/session/LoginType.h"
#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

// The receiver's side of an invitation.
enum class ReceiveStatus {
    WaitingReceive,  // "0"
    ReceiveSuccess,  // "1"
    Invalid,         // "2"
};
std::string_view rawValue(ReceiveStatus status);
std::optional<ReceiveStatus> ReceiveStatusFromRawValue(std::string_view text);

struct ShareSendReceiverExtModel : ResultModel {
    std::optional<std::string> deviceType;
    std::optional<std::string> prodName;
};

struct ShareSendReceiverModel : ResultModel {
    std::optional<std::string> createTs;
    std::optional<std::string> member;
    std::optional<std::string> deviceId;
    std::optional<std::string> sendStatus;
    std::optional<std::string> senderName;
    std::optional<std::string> senderUid;
    std::optional<std::string> senderType;
    std::optional<std::string> rcvStatus;
    std::optional<std::string> receiverName;
    std::optional<std::string> receiverUid;
    std::optional<std::string> receiverType;
    std::optional<std::string> url;
    std::optional<std::string> inviteCode;
    // "1" while the share is switched on.
    std::optional<std::string> optStatus = std::string("1");
    std::optional<std::string> validTs;
    std::optional<ShareSendReceiverExtModel> ext;

    // `createTs` (milliseconds, cut to whole seconds) as "yyyy.MM.dd HH:mm" in the machine's time
    // zone and locale; absent when there is no time stamp or it is no number.
    std::optional<std::string> inviteTime() const;
    // `Invalid` when absent or unlisted.
    ReceiveStatus receiveStatus() const;
    // From `sendStatus` ("0" when absent); `WaitingReceive` when unlisted.
    InviteStatus senderStatus() const;
    // True when `optStatus` is absent or exactly "1".
    bool isShareActivate() const;
    // "email" and "phone" name their kinds; anything else is a sign-in through an outside service.
    LoginType receiverUserAccountType() const;
    // The localised label of the receiver's kind, ": ", and the receiver's name.
    std::string inviteTitle() const;
};

struct UserInviteModel : ResultModel {
    std::optional<std::string> deviceId;
    std::optional<std::string> uid;
    std::optional<std::vector<ShareSendReceiverModel>> invites;
};

struct ShareUserInviteModel : ResultModel {
    std::optional<UserInviteModel> userinvite;
};

struct ShareCameraModel : ResultModel {
    std::optional<std::string> shareurl;
};

void from_json(const platform::Json& j, ShareSendReceiverExtModel& r);
void to_json(platform::Json& j, const ShareSendReceiverExtModel& r);
void from_json(const platform::Json& j, ShareSendReceiverModel& r);
void to_json(platform::Json& j, const ShareSendReceiverModel& r);
void from_json(const platform::Json& j, UserInviteModel& r);
void to_json(platform::Json& j, const UserInviteModel& r);
void from_json(const platform::Json& j, ShareUserInviteModel& r);
void from_json(const platform::Json& j, ShareCameraModel& r);
