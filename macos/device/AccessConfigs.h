#pragma once
// How a camera can be reached by other systems (ONVIF, RTSP, Pelco), its local account, the
// newest firmware on offer, and the live-stream token reply of its gateway.
//
// `LocalAccountConfig.password`, `LiveSecToken.token` and `LiveSecToken.sessionKey` are
// credentials: held in memory only, never logged, shown or stored.

#include <cstdint>
#include <optional>
#include <string>

#include "macos/device/StreamConfig.h"
#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

struct OnvifConfig : ResultModel {
    bool enable = false;
    std::optional<std::string> port;
    bool verify = false;
};

struct RtspConfig : ResultModel {
    std::optional<std::string> enable;
    std::optional<std::int64_t> port;
    std::optional<std::string> verify;
};

struct PelcoConfig : ResultModel {
    std::optional<std::string> baudRate;
    std::optional<std::string> protocol;
};

struct LocalAccountConfig : ResultModel {
    std::optional<std::string> username;
    std::optional<std::string> password;
};

struct NewFwversionModel : ResultModel {
    std::optional<std::string> version;
    // Urgency as text ("1", "4", "9", ...), compared as text by the firmware-news rules.
    std::optional<std::string> priority;
    std::optional<std::string> downloadUrl;
    std::optional<std::string> releaseNoteUrl;
};

// The reply of "v1/live-sec-token".
struct LiveSecToken : ResultModel {
    std::optional<std::string> reqType;
    std::optional<std::string> reqServer;
    std::optional<Stream> stream;
    std::optional<std::string> token;
    std::optional<std::string> encrytMode;
    std::optional<std::string> sessionKey;
};

void from_json(const platform::Json& j, OnvifConfig& r);
void to_json(platform::Json& j, const OnvifConfig& r);
void from_json(const platform::Json& j, RtspConfig& r);
void to_json(platform::Json& j, const RtspConfig& r);
void from_json(const platform::Json& j, PelcoConfig& r);
void to_json(platform::Json& j, const PelcoConfig& r);
void from_json(const platform::Json& j, LocalAccountConfig& r);
void to_json(platform::Json& j, const LocalAccountConfig& r);
void from_json(const platform::Json& j, NewFwversionModel& r);
void to_json(platform::Json& j, const NewFwversionModel& r);
void from_json(const platform::Json& j, LiveSecToken& r);
void to_json(platform::Json& j, const LiveSecToken& r);
