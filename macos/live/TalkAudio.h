#pragma once
// Byte layouts the device-session object builds: the authentication record of a connect (and
// the wake record, the same without the authentication byte), the talk-audio frame head, and
// the millisecond wall-clock tick of talk frames. Plain functions, no state.

#include <array>
#include <cstdint>
#include <string>

#include "sdk_channel.h"

// MD5 of "%u:%u:%s" over t1, t2 and the key, t1, t2, byte 24 = sendAuth, the rest zero.
std::array<uint8_t, APP_AUTH_SIZE> buildAuthRecord(const std::string& accessKey, uint32_t t1,
                                                   uint32_t t2, uint8_t sendAuth);
// The record made now (two readings of the wall clock in seconds).
std::array<uint8_t, APP_AUTH_SIZE> buildAuthRecordNow(const std::string& accessKey,
                                                      uint8_t sendAuth);
// Fills a 48-byte head for a talk frame: codec 258, 8000 Hz, one channel, body size,
// timestamp, frame type 0; every other byte zero.
void assembleAVHead(uint8_t* head, int32_t bodySize, uint64_t timestampMs);
// Wall-clock milliseconds since 1970.
int64_t app_getTickCount();
