#pragma once
// The device list's per-device records and the account's camera groups:
//  - ConDeviceModel: the account's link to one device (kind, share state, display name);
//  - DevGeneralModel: a device's general data (model code, base-station relations, the context
//    that names its configuration-service region);
//  - GroupsModel / GroupDidModel: one camera group and its members.
// JSON keys are the field names; every field is absent until the JSON sets it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "macos/account/DeviceEnums.h"
#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

struct ConDeviceModel : ResultModel {
    std::optional<std::string> deviceId;
    std::optional<std::string> mac;
    // A number that names no device kind leaves it absent.
    std::optional<DeviceModeType> deviceType;
    std::optional<std::string> aliasName;
    std::optional<std::string> conType;
    std::optional<std::string> conStatus;
    std::optional<std::string> conTs;

    // The link's kind, or 1 when it names none.
    DeviceModeType curDeviceType() const;
    // From `conType` ("0" when absent); `Bound` for an unlisted text.
    ConAcountType curConAcountType() const;
    // `conStatus` is exactly "1".
    bool isShareVaild() const;
    // From `conStatus` ("1" when absent); `Valid` for an unlisted text.
    ShareDeviceStatus shareDeviceConStatus() const;
    // `conType` is exactly "1".
    bool isShareDevice() const;
};

struct GroupDidModel : ResultModel {
    std::optional<std::string> slot;
    std::optional<std::string> did;
};

struct GroupsModel : ResultModel {
    std::optional<std::string> groupid;
    std::optional<std::string> name;
    std::optional<std::vector<GroupDidModel>> dids;
};

struct DevGeneralModel : ResultModel {
    std::optional<std::string> deviceId;
    std::optional<DeviceModeType> deviceType;
    std::optional<std::string> deviceMode;
    std::optional<std::string> vendorCode;
    std::optional<std::string> accessPubKey;
    std::optional<std::string> accessPriKey;
    std::optional<std::string> context;
    std::optional<std::vector<std::string>> slaves;
    std::optional<std::string> master;
    std::optional<std::int64_t> activeTime;
    std::optional<std::string> prodName;
    std::optional<std::string> fbbGroup;
    std::optional<std::string> ispLocking;

    DeviceModeType curDeviceType() const;
    // The "sdcName" of the context's "config" object, the context read as JSON once every
    // backslash is taken out; absent at the first step that fails.
    std::optional<std::string> sdcName() const;
};

// An https URL with a host part (platform::isHttpsUrl): the only kind of address taken from a
// reply that a request is sent to.
bool isHttpsAddress(const std::optional<std::string>& url);

void from_json(const platform::Json& j, ConDeviceModel& r);
void to_json(platform::Json& j, const ConDeviceModel& r);
void from_json(const platform::Json& j, GroupDidModel& r);
void to_json(platform::Json& j, const GroupDidModel& r);
void from_json(const platform::Json& j, GroupsModel& r);
void to_json(platform::Json& j, const GroupsModel& r);
void from_json(const platform::Json& j, DevGeneralModel& r);
void to_json(platform::Json& j, const DevGeneralModel& r);
