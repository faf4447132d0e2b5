/*
 * Converts sharing records to and from JSON and turns their raw status texts into enums, labels
 * and dates. The stored fields keep the service's texts, and each accessor interprets them when
 * called, with its own choice for an absent or unlisted value. Receive statuses are translated in
 * both directions through one table.
 */
#include "macos/account/ShareRecords.h"

#include <array>
#include <utility>

#include "macos/support/CameraUtils.h"
#include "macos/support/DateExtensions.h"

namespace {
// Both lookups below search this table, so a new status needs one row here to work in each
// direction.
constexpr std::array<std::pair<ReceiveStatus, std::string_view>, 3> kReceiveStatuses{{
    {ReceiveStatus::WaitingReceive, "0"},
    {ReceiveStatus::ReceiveSuccess, "1"},
    {ReceiveStatus::Invalid, "2"},
}};

bool startsWith(const std::optional<std::string>& text, char c) {
    // The emptiness test must come before front(), which is undefined on an empty string.
    return text && !text->empty() && text->front() == c;
}
}  // namespace

std::string_view rawValue(ReceiveStatus status) {
    for (const auto& [value, raw] : kReceiveStatuses) {
        if (value == status) {
            return raw;
        }
    }
    // Reached only by a value with no row in the table; the caller then gets an empty view.
    return {};
}

std::optional<ReceiveStatus> ReceiveStatusFromRawValue(std::string_view text) {
    for (const auto& [value, raw] : kReceiveStatuses) {
        if (raw == text) {
            return value;
        }
    }
    return std::nullopt;
}

// The reader and the writer both expand this list, so a field left out would be lost in both
// directions.
#define SHARE_FIELDS(X) \
    X(createTs)         \
    X(member)           \
    X(deviceId)         \
    X(sendStatus)       \
    X(senderName)       \
    X(senderUid)        \
    X(senderType)       \
    X(rcvStatus)        \
    X(receiverName)     \
    X(receiverUid)      \
    X(receiverType)     \
    X(url)              \
    X(inviteCode)       \
    X(optStatus)        \
    X(validTs)          \
    X(ext)

void from_json(const platform::Json& j, ShareSendReceiverExtModel& r) {
    ZQ_RECORD_READ(deviceType)
    ZQ_RECORD_READ(prodName)
}
void to_json(platform::Json& j, const ShareSendReceiverExtModel& r) {
    ZQ_RECORD_WRITE(deviceType)
    ZQ_RECORD_WRITE(prodName)
}
void from_json(const platform::Json& j, ShareSendReceiverModel& r) {
    SHARE_FIELDS(ZQ_RECORD_READ)
}
void to_json(platform::Json& j, const ShareSendReceiverModel& r) {
    SHARE_FIELDS(ZQ_RECORD_WRITE)
}
void from_json(const platform::Json& j, UserInviteModel& r) {
    ZQ_RECORD_READ(deviceId)
    ZQ_RECORD_READ(uid)
    ZQ_RECORD_READ(invites)
}
void to_json(platform::Json& j, const UserInviteModel& r) {
    ZQ_RECORD_WRITE(deviceId)
    ZQ_RECORD_WRITE(uid)
    ZQ_RECORD_WRITE(invites)
}
void from_json(const platform::Json& j, ShareUserInviteModel& r) {
    ZQ_RECORD_READ(userinvite)
}
void from_json(const platform::Json& j, ShareCameraModel& r){ZQ_RECORD_READ(shareurl)}

std::optional<std::string> ShareSendReceiverModel::inviteTime() const {
    if (!createTs) {
        return std::nullopt;
    }
    return milliStampToDate(*createTs, "yyyy.MM.dd HH:mm");
}

ReceiveStatus ShareSendReceiverModel::receiveStatus() const {
    if (!rcvStatus) {
        // Absence means Invalid here, unlike senderStatus, which treats an absent text as "0".
        return ReceiveStatus::Invalid;
    }
    return ReceiveStatusFromRawValue(*rcvStatus).value_or(ReceiveStatus::Invalid);
}

InviteStatus ShareSendReceiverModel::senderStatus() const {
    return InviteStatusFromRawValue(sendStatus.value_or("0"))
        .value_or(InviteStatus::WaitingReceive);
}

bool ShareSendReceiverModel::isShareActivate() const {
    return !optStatus || *optStatus == "1";
}

LoginType ShareSendReceiverModel::receiverUserAccountType() const {
    if (receiverType == "email") {
        return LoginType::email;
    }
    if (receiverType == "phone") {
        return LoginType::moblie;
    }
    // An absent receiverType equals neither text, so it ends here as well.
    return LoginType::apple;
}

// The receiver's type decides first, and the name's first letter counts only when the type is
// neither email nor phone. With type "phone" and name "Alex" the key is me_bound_number; with no
// type and name "Gina" it is set_share_google_id.
std::string ShareSendReceiverModel::inviteTitle() const {
    std::string_view key;
    if (receiverType == "email") {
        key = "login_email";
    } else if (receiverType == "phone") {
        key = "me_bound_number";
    } else if (startsWith(receiverName, 'A')) {
        key = "set_share_apple_id";
    } else if (startsWith(receiverName, 'G')) {
        key = "set_share_google_id";
    }
    // With no key the lookup is skipped and the label stays empty, so the title is ": " followed
    // by the name.
    const std::string label = key.empty() ? std::string() : CameraLocalizedString(key);
    return label + ": " + receiverName.value_or("");
}
