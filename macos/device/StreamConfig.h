#pragma once
// A camera's video streams (`StreamConfig` of its device record, and the stream of a live-stream
// token reply) and the service's flags for the live transports it allows (`LivePolicy`).

#include <optional>
#include <string>
#include <vector>

#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

struct Stream : ResultModel {
    std::optional<std::string> bitRate;
    std::optional<std::string> frameRate;
    std::optional<std::string> localUrl;
    std::optional<std::string> no;
    // A quality number of the capability's quality lists.
    std::string quality = "1";
    std::optional<std::string> resHeight;
    std::optional<std::string> resWidth;
    std::optional<std::string> wanUrl;
};

struct StreamConfig : ResultModel {
    // Absent when the service sends no list; readers treat that as no streams.
    std::optional<std::vector<Stream>> streams;
};

struct LivePolicy : ResultModel {
    std::optional<std::string> p2p;
    std::optional<std::string> relay;
    std::optional<std::string> rtmp;
    // "1" allows live play through a UPnP address; anything else, or none, does not.
    std::optional<std::string> upnp;
};

void from_json(const platform::Json& j, Stream& r);
void to_json(platform::Json& j, const Stream& r);
void from_json(const platform::Json& j, StreamConfig& r);
void to_json(platform::Json& j, const StreamConfig& r);
void from_json(const platform::Json& j, LivePolicy& r);
void to_json(platform::Json& j, const LivePolicy& r);
