#pragma once
// The one door from the session layer to the device SDK's connection layer. The program uses
// `makeDeviceSdk()`, which calls the layer's APP_ functions; tests put a recording fake in its
// place, so the state and command tables run without a camera.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sdk_channel.h"

class DeviceSdk {
  public:
    virtual ~DeviceSdk() = default;
    virtual int init(const tagAPP_ENV& env) = 0;
    virtual void uninit() = 0;
    virtual uint32_t apiVersion() = 0;
    virtual int setServInfo(const std::string& did, const std::string& servers) = 0;
    virtual int connect(const std::string& did, const std::string& key,
                        const std::array<uint8_t, APP_AUTH_SIZE>& auth, int32_t flags,
                        const std::optional<std::string>& lanAddr) = 0;
    virtual int disconnect(const std::string& did) = 0;
    // A framed message on the command channel (127); for 266 `data` is a whole "HH02" frame.
    virtual int send(const std::string& did, const std::optional<std::string>& subDid, int32_t type,
                     const uint8_t* data, int32_t length) = 0;
    // The file-transfer link: no data, only the flag value.
    virtual int tsend(const std::string& did, uint8_t flag) = 0;
};

std::shared_ptr<DeviceSdk> makeDeviceSdk();
