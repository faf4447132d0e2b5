#pragma once
// Replies of the account service's device, binding, sharing and group operations, and the quad
// group that the group sync sends. The device registry reads these records; they sit here, below
// it, because the account client decodes them. Members whose inner shape belongs to the service
// (the device lists, the original owner, the invitation) are kept as the JSON the service sent.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

// The account's device list.
struct DevicesModel : ResultModel {
    std::optional<std::vector<platform::Json>> conDevices;
    std::optional<std::vector<platform::Json>> devGenerals;
    std::optional<std::vector<platform::Json>> regions;
    std::optional<std::vector<platform::Json>> invites;
    std::optional<std::vector<platform::Json>> devGroups;
    std::optional<std::vector<platform::Json>> devPinners;
};

// A bind token and its lifetime in seconds.
struct DeviceTokenModel : ResultModel {
    std::optional<std::string> token;
    std::optional<std::int64_t> expireSec;
};

struct DeviceBindStatus : ResultModel {
    std::optional<std::string> deviceId;
    std::optional<platform::Json> oriAccount;
    std::optional<std::int64_t> retCode;
};

struct ShareCameraModel : ResultModel {
    std::optional<std::string> shareurl;
};

struct ShareUserInviteModel : ResultModel {
    std::optional<platform::Json> userinvite;
};

// One share entry, sent or received.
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
    std::optional<std::string> optStatus;
    std::optional<std::string> validTs;
    std::optional<std::string> ext;
};

// One camera of a quad group, in its numbered slot.
struct GroupDidModel : ResultModel {
    std::optional<std::string> slot;
    std::optional<std::string> did;
};

// A quad group: a named set of cameras in slots.
struct GroupsModel : ResultModel {
    std::optional<std::string> groupid;
    std::optional<std::string> name;
    std::optional<std::vector<GroupDidModel>> dids;
};

void from_json(const platform::Json& j, DevicesModel& r);
void to_json(platform::Json& j, const DevicesModel& r);
void from_json(const platform::Json& j, DeviceTokenModel& r);
void to_json(platform::Json& j, const DeviceTokenModel& r);
void from_json(const platform::Json& j, DeviceBindStatus& r);
void to_json(platform::Json& j, const DeviceBindStatus& r);
void from_json(const platform::Json& j, ShareCameraModel& r);
void to_json(platform::Json& j, const ShareCameraModel& r);
void from_json(const platform::Json& j, ShareUserInviteModel& r);
void to_json(platform::Json& j, const ShareUserInviteModel& r);
void from_json(const platform::Json& j, ShareSendReceiverModel& r);
void to_json(platform::Json& j, const ShareSendReceiverModel& r);
void from_json(const platform::Json& j, GroupDidModel& r);
void to_json(platform::Json& j, const GroupDidModel& r);
void from_json(const platform::Json& j, GroupsModel& r);
void to_json(platform::Json& j, const GroupsModel& r);
