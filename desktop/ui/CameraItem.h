// The rules of one row of the camera list: its state text and colour, and its signal,
// battery and charging pictures. Each only reads the records it is given.
#pragma once

#include <QColor>
#include <cstdint>
#include <optional>
#include <string>

#include "desktop/core/DeviceInfo.h"
#include "desktop/core/DeviceListRecords.h"

namespace nimbrel::camera_item {

struct State {
    std::string text;
    QColor colour;
};

// From the row's ConDevices record (may be missing), the base record's online status, the
// device's last connection state (none: no report yet) and whether the live pane gave up
// waiting for its picture (until it connects or is tried again: "No answer").
State getState(const ConDevices* con, const DeviceInfo& info, std::optional<int64_t> connState,
               bool unanswered = false);
// A picture name under "images/ostrevanlive/", or nothing for no picture.
std::optional<std::string> getSignalIcon(const DeviceInfo& info);
std::optional<std::string> getBatteryIcon(const DeviceInfo& info);
std::optional<std::string> getChargingAnimIcon(const DeviceInfo& info);
// Whether the row shows a battery or charging picture at all (device types 3 to 6).
bool showsBattery(const DeviceInfo& info);

}  // namespace nimbrel::camera_item
