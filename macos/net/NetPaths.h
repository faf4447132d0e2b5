#pragma once
// Paths of the cloud operations that the request road itself names: the exempt paths of the
// pre-send gate, the paths whose error messages carry a marker digit, and the start-up portal.

#include <string_view>

inline constexpr std::string_view RefreshTokenApi = "v1/refresh-token";
inline constexpr std::string_view ChallenageApi = "v3/outer-challenge";
inline constexpr std::string_view SignUpApi = "v2/signup";
inline constexpr std::string_view SignInApi = "v1/signin";
inline constexpr std::string_view AccountActiveApi = "v2/account-active";
inline constexpr std::string_view FastSignInApi = "v1/fast-signin";
inline constexpr std::string_view DeviceListApi = "v3/device-list";
inline constexpr std::string_view AppStartupApi = "v1/app-startup";
inline constexpr std::string_view TimezonesApi = "v1/timezones";
inline constexpr std::string_view AccountNodeQueryApi = "v1/account-node-query";
inline constexpr std::string_view EmailBindCheckApi = "v3/email-bind-check";
inline constexpr std::string_view BindInviteCameraApi = "v3/bind-invite-camera";
// Of the device configuration service and the device gateway.
inline constexpr std::string_view DevConfigApi = "v1/dev-config";
inline constexpr std::string_view FetchInfosApi = "v1/fetch-infos";
