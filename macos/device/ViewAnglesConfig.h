#pragma once
// The stored view angles of a pan-tilt camera (`viewAnglesConfig` of its device record).

#include <optional>
#include <string>
#include <vector>

#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

struct ViewAngle : ResultModel {
    std::optional<std::string> viewAngle;
    std::optional<std::string> url;
    std::optional<std::string> name;
};

struct ViewAnglesConfig : ResultModel {
    // Absent when the service sends no list; readers treat that as no angles.
    std::optional<std::vector<ViewAngle>> viewAngles;
};

void from_json(const platform::Json& j, ViewAngle& r);
void to_json(platform::Json& j, const ViewAngle& r);
void from_json(const platform::Json& j, ViewAnglesConfig& r);
void to_json(platform::Json& j, const ViewAnglesConfig& r);
