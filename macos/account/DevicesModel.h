#pragma once
// The reply of the account service's device list ("v3/device-list"): the account's links,
// general data, homes and rooms, invitations, camera groups and pinned ids. An absent array
// counts as empty for every reader.

#include <optional>
#include <string>
#include <vector>

#include "macos/account/DeviceRecords.h"
#include "macos/account/ShareRecords.h"
#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

// One home-and-room entry; carried, never read.
struct RegionModel : ResultModel {
    std::optional<std::string> homeId;
    std::optional<std::string> homeName;
    std::optional<std::string> rooms;
    std::optional<std::string> roomId;
    std::optional<std::string> roomName;
    std::optional<std::vector<std::string>> deviceIds;
};

struct DevicesModel : ResultModel {
    std::optional<std::vector<ConDeviceModel>> conDevices;
    std::optional<std::vector<DevGeneralModel>> devGenerals;
    std::optional<std::vector<RegionModel>> regions;
    std::optional<std::vector<UserInviteModel>> invites;
    std::optional<std::vector<GroupsModel>> devGroups;
    std::optional<std::vector<std::string>> devPinners;
};

void from_json(const platform::Json& j, RegionModel& r);
void to_json(platform::Json& j, const RegionModel& r);
void from_json(const platform::Json& j, DevicesModel& r);
void to_json(platform::Json& j, const DevicesModel& r);
