#pragma once
// The failure that every cloud operation hands to its completion, and the service's named codes.

#include <cstdint>
#include <optional>
#include <string>

// The service ended the session: the sender and the pre-send gate end the local session.
inline constexpr std::int64_t LogoutCode = 1008;
// The account was signed in elsewhere; ends the local session when the pre-send gate meets it.
inline constexpr std::int64_t BeingKicked = 1011;
inline constexpr std::int64_t IllegalParameter = 1100;
inline constexpr std::int64_t AccountUnregisterCode = 1015;
inline constexpr std::int64_t AccountRegionErrorCode = 1014;

struct ErrorModel {
    // A constructed error always carries both: -1 stands for "no code", and a missing message
    // becomes "server internal error". Both stay writable (the sender rewrites the message).
    ErrorModel(std::optional<std::int64_t> code, std::optional<std::string> message);

    std::optional<std::int64_t> eCode;
    std::optional<std::string> eMessage;
};
