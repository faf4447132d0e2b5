/*
 * Turns one device's records into what its list row shows: a state label with its colour, and
 * picture names for signal, battery and charging. Numbers kept as text go through one strict
 * parser, so a malformed value can be told from a missing one. Nothing is remembered between
 * calls, so a caller that wants the current state asks again. Battery and charging pictures
 * exclude each other, because isCharging() decides which of the two may return a name.
 */
#include "desktop/ui/CameraItem.h"

#include <algorithm>
#include <cctype>

#include "desktop/core/Log.h"
#include "desktop/texts/l10n.h"

namespace nimbrel::camera_item {

namespace {

constexpr const char* kFolder = "images/ostrevanlive/";
const QColor kGrey = QColor::fromRgba(0xCC95A5ADu);
const QColor kGreen = QColor::fromRgba(0xCC00AA4Fu);
const QColor kOrange = QColor::fromRgba(0xCCFFB74Du);

// The text must be a number to its last character: "75" gives 75, while "75%" stops after two
// characters and gives nothing. A value too large for long long makes stoll throw, which also ends
// as nothing.
std::optional<int64_t> decimal(const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        return std::nullopt;
    }
    try {
        size_t used = 0;
        const long long value = std::stoll(*text, &used, 10);
        if (used != text->size()) {
            return std::nullopt;
        }
        return value;
    } catch (...) {
        return std::nullopt;
    }
}

const Base* baseOf(const DeviceInfo& info) {
    return info.info && info.info->base ? &*info.info->base : nullptr;
}

std::string picture(const std::string& name) {
    return std::string(kFolder) + name;
}

}  // namespace

State getState(const ConDevices* con, const DeviceInfo& info, std::optional<int64_t> connState,
               bool unanswered) {
    const S s = S::current();
    // The first match wins, so the order is the priority: deleted beats offline, offline beats a
    // connection state of 10, and 10 beats unanswered. A missing value equals neither 1 nor 10 and
    // falls through.
    if (con && con->conType == 1 && (con->conStatus == 0 || con->conStatus == 2)) {
        return {s.common_deleted(), kGrey};
    }
    const Base* base = baseOf(info);
    if (base && decimal(base->onlineStatus) == 1) {
        return {s.home_offline(), kGrey};
    }
    if (connState == 10) {
        return {s.home_online(), kGreen};
    }
    if (unanswered) {
        return {s.home_no_answer(), kGrey};
    }
    if (con && (con->deviceType == 4 || con->deviceType == 5)) {
        return {s.home_online(), kGreen};
    }
    return {s.home_connecting(), kOrange};
}

std::optional<std::string> getSignalIcon(const DeviceInfo& info) {
    const Base* base = baseOf(info);
    if (!base || base->onlineStatus != "2") {
        return picture("ic_wifi_signal_offline.png");
    }
    const NetworkInfoBean* net =
        info.info && info.info->networkConfig ? &*info.info->networkConfig : nullptr;
    std::string link = net && net->netLinkType ? *net->netLinkType : "";
    std::transform(link.begin(), link.end(), link.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A missing network record leaves link empty, so net is set inside each of the branches below.
    if (link == "wifi") {
        if (net->wifiRssi == "0") {
            return std::nullopt;
        }
        // A missing strength counts as 0 and gets picture 0, while unreadable text gets no
        // picture. A reading of 74 fails the 75 test and gets picture 2.
        std::optional<int64_t> signal = net->wifiSignal ? decimal(net->wifiSignal) : 0;
        if (!signal) {
            debugLog("getSignalIcon: wifiSignal is not a number");
            return std::nullopt;
        }
        if (*signal >= 75)
            return picture("ic_wifi_signal_3.png");
        if (*signal >= 50)
            return picture("ic_wifi_signal_2.png");
        if (*signal >= 25)
            return picture("ic_wifi_signal_1.png");
        if (*signal >= 0)
            return picture("ic_wifi_signal_0.png");
        return std::nullopt;
    }
    if (link == "eth") {
        return picture("ic_cable_signal_1.png");
    }
    if (link == "cellular") {
        const std::string level = net->cellularSignal.value_or("");
        // The level becomes part of the file name, so only a single digit from 0 to 4 is let
        // through.
        if (level.size() == 1 && level[0] >= '0' && level[0] <= '4') {
            return picture("ic_4g_signal_list_" + level + ".png");
        }
    }
    return std::nullopt;
}

bool showsBattery(const DeviceInfo& info) {
    return info.deviceType && *info.deviceType >= 3 && *info.deviceType <= 6;
}

std::optional<std::string> getChargingAnimIcon(const DeviceInfo& info) {
    if (!showsBattery(info) || !info.isCharging()) {
        return std::nullopt;
    }
    const Base* base = baseOf(info);
    return picture(base && base->batteryCapacity == "100" ? "charging_full_list.json"
                                                          : "charging_list.json");
}

std::optional<std::string> getBatteryIcon(const DeviceInfo& info) {
    if (!showsBattery(info) || info.isCharging()) {
        return std::nullopt;
    }
    const Base* base = baseOf(info);
    // A missing reading counts as 0 and gets picture 1. The bounds are exclusive: 90 gets picture
    // 4, 91 gets picture 5.
    std::optional<int64_t> capacity =
        base && base->batteryCapacity ? decimal(base->batteryCapacity) : 0;
    if (!capacity) {
        debugLog("getBatteryIcon: batteryCapacity is not a number");
        return std::nullopt;
    }
    if (*capacity > 90)
        return picture("ic_battery_5.png");
    if (*capacity > 70)
        return picture("ic_battery_4.png");
    if (*capacity > 40)
        return picture("ic_battery_3.png");
    if (*capacity > 20)
        return picture("ic_battery_2.png");
    return picture("ic_battery_1.png");
}

}  // namespace nimbrel::camera_item
