// Byte records the clients of the connection layer build for it: the authentication record of
// a connect and the wake record of a battery camera (the same bytes with the authentication
// flag clear). Plain functions, no state.
#pragma once

#include <cstdint>

#include "sdk_channel.h"

// Fills `out` with the 32-byte record: MD5 of "%u:%u:%s" over t1, t2 and the key (bytes 0-15),
// t1 and t2 (16-23, little-endian), `sendAuth` (24), `encryptAV` (25), zero (26-31). 0, or
// ERR_APP_INVALID_ARG for a null key or output.
int APP_makeAuthRecord(const char* accessKey, uint32_t t1, uint32_t t2, uint8_t sendAuth,
                       uint8_t encryptAV, uint8_t out[APP_AUTH_SIZE]);
