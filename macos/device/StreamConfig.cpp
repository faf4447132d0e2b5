#include "macos/device/StreamConfig.h"

#include "macos/device/RecordIO.h"

// clang-format off
#define ZQ_STREAM_FIELDS(X) \
    X(bitRate) X(frameRate) X(localUrl) X(no) X(quality) X(resHeight) X(resWidth) X(wanUrl)
// clang-format on
// clang-format off
#define ZQ_STREAM_CONFIG_FIELDS(X) \
    X(streams)
// clang-format on
// clang-format off
#define ZQ_LIVE_POLICY_FIELDS(X) \
    X(p2p) X(relay) X(rtmp) X(upnp)
// clang-format on

ZQ_RECORD_IO(Stream, ZQ_STREAM_FIELDS)
ZQ_RECORD_IO(StreamConfig, ZQ_STREAM_CONFIG_FIELDS)
ZQ_RECORD_IO(LivePolicy, ZQ_LIVE_POLICY_FIELDS)
