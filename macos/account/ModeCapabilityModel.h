#pragma once
// Capability flags per device model, as the start-up reply lists them. The device model layer
// owns what the flags mean; the start-up record reads only `onvif`.

#include <optional>
#include <string>

#include "macos/support/ResultModel.h"

struct ModeCapability : ResultModel {
    std::optional<std::string> diagnose;
    std::optional<std::string> networkConfig;
    bool onvif = false;
    bool ptz = false;
};

struct ModeCapabilityModel : ResultModel {
    std::optional<std::string> deviceMode;
    std::optional<ModeCapability> capability;
};

void from_json(const platform::Json& j, ModeCapability& r);
void to_json(platform::Json& j, const ModeCapability& r);
void from_json(const platform::Json& j, ModeCapabilityModel& r);
void to_json(platform::Json& j, const ModeCapabilityModel& r);
