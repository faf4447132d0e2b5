/*
 * Converts the registry's enumerations to and from their raw forms and sorts device kinds into
 * groups. Each text-coded enum has one table that serves both directions through fromText and
 * toText, so a new value needs a row and a larger array size. Device kinds are integers and go
 * through a switch instead. The groups overlap: a BatteryDoorbell is a battery, on-demand,
 * doorbell and listed kind at once.
 */
#include "macos/account/DeviceEnums.h"

#include <array>
#include <utility>

namespace {

// Compares whole texts, so "1" matches but "01" or " 1" gives none.
template <class E, size_t N>
std::optional<E> fromText(const std::array<std::pair<E, std::string_view>, N>& table,
                          std::string_view text) {
    for (const auto& [value, raw] : table) {
        if (raw == text) {
            return value;
        }
    }
    return std::nullopt;
}

template <class E, size_t N>
std::string_view toText(const std::array<std::pair<E, std::string_view>, N>& table, E value) {
    for (const auto& [v, raw] : table) {
        if (v == value) {
            return raw;
        }
    }
    // An empty view marks a value without a row. Otherwise the view points at a string literal in
    // the table and stays valid after the call.
    return {};
}

constexpr std::array<std::pair<ConAcountType, std::string_view>, 3> kConAcountTypes{{
    {ConAcountType::Bound, "0"},
    {ConAcountType::Shared, "1"},
    {ConAcountType::ChildDevice, "2"},
}};

constexpr std::array<std::pair<ShareDeviceStatus, std::string_view>, 3> kShareStatuses{{
    {ShareDeviceStatus::Invalid, "0"},
    {ShareDeviceStatus::Valid, "1"},
    {ShareDeviceStatus::Disable, "2"},
}};

constexpr std::array<std::pair<InviteStatus, std::string_view>, 4> kInviteStatuses{{
    {InviteStatus::WaitingReceive, "0"},
    {InviteStatus::InviteSuccess, "1"},
    {InviteStatus::InviteExpired, "2"},
    {InviteStatus::InviteDeleted, "3"},
}};

}  // namespace

// 7 is a gap in the numbering, so a plain range check from 1 to 8 would let through a number that
// is not accepted here.
std::optional<DeviceModeType> DeviceModeTypeFromRawValue(long long raw) {
    switch (raw) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 8:
            return static_cast<DeviceModeType>(raw);
        default:
            return std::nullopt;
    }
}

// Relies on the battery kinds being numbered without a gap from 3 to 6; one numbered elsewhere
// would need its own test, and isListedKind would follow along.
bool isBatteryKind(DeviceModeType type) {
    const int raw = rawValue(type);
    return raw >= 3 && raw <= 6;
}

// Together with isOnDemandKind this splits the battery kinds in two: 3 and 6 here, 4 and 5 there.
bool isStationKind(DeviceModeType type) {
    return type == DeviceModeType::StationCamera || type == DeviceModeType::StationDoorbell;
}

bool isOnDemandKind(DeviceModeType type) {
    return type == DeviceModeType::BatteryCamera || type == DeviceModeType::BatteryDoorbell;
}

bool isDoorbellKind(DeviceModeType type) {
    return type == DeviceModeType::BatteryDoorbell || type == DeviceModeType::StationDoorbell;
}

// Narrower than DeviceModeTypeFromRawValue: 2 and 8 convert to a kind but are not listed.
bool isListedKind(DeviceModeType type) {
    return type == DeviceModeType::IPCamera || isBatteryKind(type);
}

std::string_view rawValue(ConAcountType type) {
    return toText(kConAcountTypes, type);
}
std::optional<ConAcountType> ConAcountTypeFromRawValue(std::string_view text) {
    return fromText(kConAcountTypes, text);
}

std::string_view rawValue(ShareDeviceStatus status) {
    return toText(kShareStatuses, status);
}
std::optional<ShareDeviceStatus> ShareDeviceStatusFromRawValue(std::string_view text) {
    return fromText(kShareStatuses, text);
}

std::string_view rawValue(InviteStatus status) {
    return toText(kInviteStatuses, status);
}
std::optional<InviteStatus> InviteStatusFromRawValue(std::string_view text) {
    return fromText(kInviteStatuses, text);
}
