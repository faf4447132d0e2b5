// RC4 (the published key schedule and keystream), used on device channel payloads.
#pragma once

#include <cstddef>
#include <cstdint>

struct RC4_STATE {
    uint8_t S[256];
    uint8_t i;
    uint8_t j;
};

// An encrypting and a decrypting state; one key schedule sets up both.
struct RC4_CTX {
    RC4_STATE enc;
    RC4_STATE dec;
};

// Runs the key schedule (1 to 256 key bytes) on both states; false for an unusable key.
bool RC4_SetKey(RC4_CTX* ctx, const uint8_t* key, size_t keyLength);
// XORs the next keystream bytes into `out` (may equal `in`).
void RC4_Crypt(RC4_STATE* state, const uint8_t* in, uint8_t* out, size_t length);
