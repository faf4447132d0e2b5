#pragma once
// A camera's power records: the battery of a camera behind a base station, the weekly
// hibernation schedule and the hibernation switch.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "macos/device/SettingsRecords.h"
#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

struct BatteryConfig : ResultModel {
    std::optional<std::int64_t> capacity;
    std::optional<std::int64_t> charge;
    // Battery level in percent of a doorbell behind a base station.
    std::optional<std::int64_t> quantity;
};

struct AutoHibernateConfig : ResultModel {
    std::optional<bool> enable;
    // Entry "1" is the whole-day entry, "2" and "3" time windows of the day.
    std::optional<std::vector<Policy>> timePolicies;
};

struct HibernateConfig : ResultModel {
    // "0" means the camera is on (not hibernating).
    std::optional<std::string> enable;

    bool isOn() const;
};

void from_json(const platform::Json& j, BatteryConfig& r);
void to_json(platform::Json& j, const BatteryConfig& r);
void from_json(const platform::Json& j, AutoHibernateConfig& r);
void to_json(platform::Json& j, const AutoHibernateConfig& r);
void from_json(const platform::Json& j, HibernateConfig& r);
void to_json(platform::Json& j, const HibernateConfig& r);
