#pragma once
// Where each device's services live, and the gateway's device records:
//  - CamerasSummaryModel: the reply of a configuration service's "v1/dev-config", one
//    CameraSummaryModel (gateway, event service, cloud recording, tunnel, P2P servers, keep-alive,
//    and for a base station its sub-devices' addresses by kind) per device;
//  - SubDevConfigsModel: the same addresses as a base station's entries for one kind of
//    sub-device, and the "config" object of a device's general-data context;
//  - CamerasModel: the reply of a gateway's "v1/fetch-infos", one CameraInfoModel (id and device
//    record) per device.
// JSON keys are the field names; every field is absent until the JSON sets it.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "macos/account/DeviceEnums.h"
#include "macos/device/CameraModel.h"
#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

struct SubDevConfigsModel : ResultModel {
    std::optional<std::string> appCloudStorUrl;
    std::optional<std::string> appEmcUrl;
    std::optional<std::string> appGatewayUrl;
    std::optional<std::string> devCloudStorUrl;
    std::optional<std::string> devEmcUrl;
    std::optional<std::string> devGatewayUrl;
    std::optional<std::string> sdcName;
    std::optional<std::string> region;
    std::optional<std::string> country;
    std::optional<std::string> continent;
};

struct CameraSummaryModel : ResultModel {
    std::optional<std::string> devGatewayUrl;
    std::optional<std::string> deviceId;
    std::optional<std::string> gatewayUrl;
    std::optional<std::string> tunnelUrl;
    std::optional<std::string> cloudStorUrl;
    std::optional<std::string> devCloudStorUrl;
    std::optional<std::string> devEmcUrl;
    std::optional<std::string> emcUrl;
    std::optional<std::string> stunServers;
    std::optional<std::string> appKeepAliveUrl;
    // "<kind>.<field of SubDevConfigsModel>" (or the field name alone, for every kind) to text.
    std::optional<std::map<std::string, std::string>> subDevConfigs;
};

struct CamerasSummaryModel : ResultModel {
    std::optional<std::vector<CameraSummaryModel>> devices;
};

struct CameraInfoModel : ResultModel {
    std::optional<std::string> did;
    std::optional<CameraModel> info;
};

struct CamerasModel : ResultModel {
    std::optional<std::vector<CameraInfoModel>> infos;
};

void from_json(const platform::Json& j, SubDevConfigsModel& r);
void to_json(platform::Json& j, const SubDevConfigsModel& r);
void from_json(const platform::Json& j, CameraSummaryModel& r);
void to_json(platform::Json& j, const CameraSummaryModel& r);
void from_json(const platform::Json& j, CamerasSummaryModel& r);
void from_json(const platform::Json& j, CameraInfoModel& r);
void from_json(const platform::Json& j, CamerasModel& r);

// A base station's entries for one sub-device kind: every "<kind>." is taken out of the keys of
// `subDevConfigs` (absent counts as empty), and the result read as a SubDevConfigsModel. A key of
// another kind keeps its prefix and so names no field.
SubDevConfigsModel subDevConfigsFor(
    const std::optional<std::map<std::string, std::string>>& entries, DeviceModeType subKind);

// The sub-device's summary rewritten from its base station's entries: the six address fields
// from `config` (absent where it has none), tunnel and P2P servers from the base station's own
// summary (absent without one), and the sub-device's id. Keep-alive and `subDevConfigs` stay.
CameraSummaryModel subDeviceSummary(std::optional<CameraSummaryModel> current,
                                    const SubDevConfigsModel& config,
                                    const CameraSummaryModel* station,
                                    const std::string& subDeviceId);
