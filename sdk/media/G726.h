// ITU-T G.726 ADPCM at 16, 24, 32 and 40 kbit/s with 4-byte code groups.
#pragma once

#include <cstdint>

struct g72x_state {
    long yl;
    int16_t yu;
    int16_t dms;
    int16_t dml;
    int16_t ap;
    int16_t a[2];
    int16_t b[6];
    int16_t pk[2];
    int16_t dq[6];
    int16_t sr[2];
    char td;
};

enum { G726_CODING_ULAW = 0, G726_CODING_ALAW = 1, G726_CODING_LINEAR = 2 };
enum { G726_RATE_16 = 0, G726_RATE_24 = 1, G726_RATE_32 = 2, G726_RATE_40 = 3 };

struct g726_state {
    g72x_state* coder;
    uint8_t rate;    // 0 = 16, 1 = 24, 2 = 32, 3 = 40 kbit/s
    uint8_t coding;  // 0 mu-law, 1 A-law, 2 16-bit linear
};

void g726_init_state(g72x_state* s);
int predictor_zero(g72x_state* s);
int predictor_pole(g72x_state* s);
int step_size(g72x_state* s);
int quantize(int d, int y, const int16_t* table, int size);
int reconstruct(int sign, int dqln, int y);
void update(int codeSize, int y, int wi, int fi, int dq, int sr, int dqsez, g72x_state* s);
int fmult(int an, int srn);
int tandem_adjust_alaw(int sr, int se, int y, int i, int sign, const int16_t* qtab);
int tandem_adjust_ulaw(int sr, int se, int y, int i, int sign, const int16_t* qtab);

int g726_16_encoder(int sample, int coding, g72x_state* s);
int g726_24_encoder(int sample, int coding, g72x_state* s);
int g726_32_encoder(int sample, int coding, g72x_state* s);
int g726_40_encoder(int sample, int coding, g72x_state* s);
int g726_16_decoder(int code, int coding, g72x_state* s);
int g726_24_decoder(int code, int coding, g72x_state* s);
int g726_32_decoder(int code, int coding, g72x_state* s);
int g726_40_decoder(int code, int coding, g72x_state* s);

// 1, or 0 when memory ran out or the rate or coding is out of range.
int g726_state_create(uint8_t rate, uint8_t coding, g726_state** state);
void g726_state_destroy(g726_state** state);
// Packs count codes of bits each, MSB first, right-aligned in 4 bytes.
void g726_pack(uint8_t* out, const uint8_t* codes, int count, int bits);
// Both return the input bytes consumed; *outLen is the bytes written.
int g726_encode(g726_state* state, const uint8_t* in, int inLen, uint8_t* out, int* outLen);
int g726_decode(g726_state* state, const uint8_t* in, int inLen, uint8_t* out, int* outLen);
