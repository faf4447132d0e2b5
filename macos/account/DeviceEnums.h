#pragma once
// The registry's enumerations: the device kind (declared with the support layer, which also needs
// it), the kind of an account's link to a device, the state of a shared device and the sender's
// side of a sharing invitation. Construction from a raw value is exact (integers by value, texts
// character for character) and yields none for anything unlisted; each reader names its fallback.

#include <optional>
#include <string_view>

#include "macos/support/DevicesManagerLink.h"

// 1, 2, 3, 4, 5, 6 and 8; none for any other integer.
std::optional<DeviceModeType> DeviceModeTypeFromRawValue(long long raw);
inline int rawValue(DeviceModeType type) {
    return static_cast<int>(type);
}

// Kinds 3 to 6 run on battery; 3 and 6 are reached through a base station; 4 and 5 are woken and
// connected on demand; 5 and 6 are doorbells. The registry's lists take 1, 3, 4, 5 and 6.
bool isBatteryKind(DeviceModeType type);
bool isStationKind(DeviceModeType type);
bool isOnDemandKind(DeviceModeType type);
bool isDoorbellKind(DeviceModeType type);
bool isListedKind(DeviceModeType type);

enum class ConAcountType {
    Bound,        // "0": the account's own device
    Shared,       // "1": shared with the account
    ChildDevice,  // "2": a sub-device
};
std::string_view rawValue(ConAcountType type);
std::optional<ConAcountType> ConAcountTypeFromRawValue(std::string_view text);

enum class ShareDeviceStatus {
    Invalid,  // "0"
    Valid,    // "1"
    Disable,  // "2"
};
std::string_view rawValue(ShareDeviceStatus status);
std::optional<ShareDeviceStatus> ShareDeviceStatusFromRawValue(std::string_view text);

enum class InviteStatus {
    WaitingReceive,  // "0": waits for the receiver
    InviteSuccess,   // "1": accepted
    InviteExpired,   // "2"
    InviteDeleted,   // "3"
};
std::string_view rawValue(InviteStatus status);
std::optional<InviteStatus> InviteStatusFromRawValue(std::string_view text);
