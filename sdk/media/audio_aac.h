// AAC LC encoder used by the MP4 writer and the TS converter to turn G.711
// audio into AAC, plus the G.711 expansion it needs.
#pragma once

#include <cstdint>

struct AacEncState;

// A failed step is printed and leaves the state unusable (see aacEnc_usable).
AacEncState* aacEnc_init(int sampleRate, int channels);
bool aacEnc_usable(const AacEncState* state);
// Encodes one frame of 1024 samples (the byte count is not consulted) and
// writes a complete ADTS frame into out (outCap bytes). 1 and *outLen set
// when a frame came out; 0 otherwise (also when it would not fit).
int aacEnc_frame_with_adts_head(AacEncState* state, const int16_t* pcm, int bytes, uint8_t* out,
                                int outCap, int* outLen);
void aacEnc_exit(AacEncState* state);
void aacEnc_makeHead(uint8_t* head, int sampleRate, int frameLength);
void aacEnc_updateHead(uint8_t* head, int frameLength);
// Expands count A-law bytes to 16-bit samples; returns 1.
int decG711toPCM(const uint8_t* alaw, int count, int16_t* pcm);
void writeVideoFrm(uint8_t* buffer, int value);
