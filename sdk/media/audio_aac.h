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
// The same encoder fed with the time of each block's first sample (in samples), handing back its
// packets with their own times and lengths in samples: the first packet starts the encoder's
// delay before the first sound (its priming, which a player skips), and the last
// ones come only once aacEnc_finish has been called. A block holds at most 1024 samples; only
// the last may hold fewer. 1 when the encoder took the block (or the end), 0 otherwise.
int aacEnc_send(AacEncState* state, const int16_t* pcm, int samples, int64_t pts);
int aacEnc_finish(AacEncState* state);
// Writes the next packet (raw AAC, no ADTS head) into out (outCap bytes): 1 and the outputs set
// when there was one, 0 when the encoder holds none now, -1 when it failed.
int aacEnc_receive(AacEncState* state, uint8_t* out, int outCap, int* outLen, int64_t* pts,
                   int64_t* duration);
void aacEnc_exit(AacEncState* state);
void aacEnc_makeHead(uint8_t* head, int sampleRate, int frameLength);
void aacEnc_updateHead(uint8_t* head, int frameLength);
// Expands count A-law bytes to 16-bit samples; returns 1.
int decG711toPCM(const uint8_t* alaw, int count, int16_t* pcm);
void writeVideoFrm(uint8_t* buffer, int value);
