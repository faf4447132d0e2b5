/*
 * Builds the binary records for connecting and talk-back, an authentication record and an audio
 * frame head, and reads the wall clock in milliseconds.
 */
#include "macos/live/TalkAudio.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/dispatch/Clock.h"
#include "sdk_records.h"

// The caller supplies both times, which lets it fix them; buildAuthRecordNow fills them from the
// clock. The key is passed as a C string, so it ends at its first zero byte.
std::array<uint8_t, APP_AUTH_SIZE> buildAuthRecord(const std::string& accessKey, uint32_t t1,
                                                   uint32_t t2, uint8_t sendAuth) {
    std::array<uint8_t, APP_AUTH_SIZE> record{};
    APP_makeAuthRecord(accessKey.c_str(), t1, t2, sendAuth, 0, record.data());
    return record;
}

std::array<uint8_t, APP_AUTH_SIZE> buildAuthRecordNow(const std::string& accessKey,
                                                      uint8_t sendAuth) {
    auto seconds = [] {
        return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                         platform::Clock::wall().time_since_epoch())
                                         .count());
    };
    const uint32_t t1 = seconds();
    const uint32_t t2 = seconds();
    return buildAuthRecord(accessKey, t1, t2, sendAuth);
}

// The caller's buffer must have room for a whole tagAVHead. Fields not set here go out as zero,
// and copying through a local puts no alignment demand on head.
void assembleAVHead(uint8_t* head, int32_t bodySize, uint64_t timestampMs) {
    tagAVHead h{};
    h.nCodecID = 258;
    h.param.audio.nSampleRate = 8000;
    h.param.audio.nChannels = 1;
    h.nDataSize = bodySize;
    h.nTimeStamp = timestampMs;
    h.nFrameType = 0;
    std::memcpy(head, &h, sizeof h);
}

int64_t app_getTickCount() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               platform::Clock::wall().time_since_epoch())
        .count();
}
