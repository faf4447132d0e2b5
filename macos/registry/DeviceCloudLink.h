#pragma once
// The three cloud requests of the device-list refresh: the account's device list
// ("v3/device-list" on the account service), the devices' service addresses ("v1/dev-config" on
// a configuration service) and their device records ("v1/fetch-infos" on a gateway). The
// registry chooses the address and builds the "devices" data of the last two; the link sends
// them. Every completion runs once, on the main queue, never inside the call.
//
// NetDeviceCloud sends them through the program's one request sender; tests install a link of
// their own to answer by hand.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "macos/account/DevicesModel.h"
#include "macos/registry/ServiceAddressRecords.h"
#include "macos/support/ErrorModel.h"
#include "platform/json/Json.h"

class DeviceCloudLink {
  public:
    using ListDone = std::function<void(std::optional<DevicesModel>, std::optional<ErrorModel>)>;
    using SummaryDone =
        std::function<void(std::optional<CamerasSummaryModel>, std::optional<ErrorModel>)>;
    using InfosDone = std::function<void(std::optional<CamerasModel>, std::optional<ErrorModel>)>;

    virtual ~DeviceCloudLink() = default;
    virtual void fetchDeviceList(ListDone complete) = 0;
    // `data` is the request's data object ({"devices": [...]}).
    virtual void fetchDevConfig(const std::string& host, platform::Json data,
                                SummaryDone complete) = 0;
    // An empty or non-https `host` completes with -1 "camera info error" without a request.
    virtual void fetchCamerasInfos(const std::string& host, platform::Json data,
                                   InfosDone complete) = 0;
};

class NetDeviceCloud : public DeviceCloudLink {
  public:
    void fetchDeviceList(ListDone complete) override;
    void fetchDevConfig(const std::string& host, platform::Json data,
                        SummaryDone complete) override;
    void fetchCamerasInfos(const std::string& host, platform::Json data,
                           InfosDone complete) override;
};
