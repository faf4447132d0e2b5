#pragma once
// What each device model can do, as the start-up data lists it (member "modeCapabilities" of the
// start-up reply), independent of any one camera.

#include <optional>
#include <string>
#include <vector>

#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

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

// The ONVIF answer for a device model: the first entry whose model equals `deviceMode` exactly
// (an entry without a model matches only when none is given) decides; false without a match,
// without a list or without the entry's capability.
bool supportOnvif(const std::optional<std::vector<ModeCapabilityModel>>& modeCapabilities,
                  const std::optional<std::string>& deviceMode);

void from_json(const platform::Json& j, ModeCapability& r);
void to_json(platform::Json& j, const ModeCapability& r);
void from_json(const platform::Json& j, ModeCapabilityModel& r);
void to_json(platform::Json& j, const ModeCapabilityModel& r);
