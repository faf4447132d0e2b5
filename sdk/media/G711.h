// ITU-T G.711 A-law and mu-law conversions.
#pragma once

#include <cstdint>

uint8_t linear2alaw(int pcm);
int alaw2linear(uint8_t a);
uint8_t linear2ulaw(int pcm);
int ulaw2linear(uint8_t u);

// One sample through the magnitude table (|sample| >> 4; bit 7 cleared for a
// negative sample).
uint8_t g711a_linear2alaw(int16_t sample);
int16_t g711a_alaw2linear(uint8_t a);

// length: bytes of 16-bit PCM; writes length / 2 A-law bytes. Returns 1.
int g711a_Encode(const int16_t* pcm, int length, uint8_t* out, int* outLen);
// count A-law bytes to count samples; *outLen = count * 2. Returns 1.
int g711a_Decode(const uint8_t* alaw, int count, int16_t* out, int* outLen);
