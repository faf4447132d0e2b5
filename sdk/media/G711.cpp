/*
 * Converts 16-bit PCM to and from G.711 codes. The linear2 and 2linear functions compute each
 * value; the g711a_ functions look A-law up in tables that those same functions fill on first use.
 */
#include "G711.h"

namespace {

const int kSegEnd[8] = {0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF, 0x3FFF, 0x7FFF};

// Index of the first bound that reaches v; 8 means v exceeds 0x7FFF, and the encoders then give
// the largest code.
int segment(int v) {
    for (int i = 0; i < 8; ++i)
        if (v <= kSegEnd[i])
            return i;
    return 8;
}

struct ALawTables {
    uint8_t enc[2048];  // code of each positive magnitude >> 4
    int16_t dec[256];
    ALawTables() {
        for (int m = 0; m < 2048; ++m)
            enc[m] = linear2alaw(m << 4);
        for (int a = 0; a < 256; ++a)
            dec[a] = static_cast<int16_t>(alaw2linear(static_cast<uint8_t>(a)));
    }
};

const ALawTables& tables() {
    // Built on the first call; C++ runs this initialization once even when several threads arrive
    // together.
    static const ALawTables t;
    return t;
}

}  // namespace

uint8_t linear2alaw(int pcm) {
    int mask;
    if (pcm >= 0) {
        mask = 0xD5;
    } else {
        mask = 0x55;
        // Values from -8 to -1 all end as magnitude 0: -1 gives -7, which is raised to 0.
        pcm = -pcm - 8;
        if (pcm < 0)
            pcm = 0;
    }
    int seg = segment(pcm);
    if (seg >= 8)
        return static_cast<uint8_t>(0x7F ^ mask);
    int aval = seg << 4;
    // 1000 falls in segment 2: 1000 >> 5 is 31, its low four bits are 15, so aval is 0x2F and the
    // code 0xFA, which alaw2linear turns into 1008.
    aval |= seg < 2 ? (pcm >> 4) & 0xF : (pcm >> (seg + 3)) & 0xF;
    return static_cast<uint8_t>(aval ^ mask);
}

int alaw2linear(uint8_t a) {
    a ^= 0x55;
    int t = (a & 0xF) << 4;
    int seg = (a & 0x70) >> 4;
    switch (seg) {
        case 0:
            t += 8;
            break;
        case 1:
            t += 0x108;
            break;
        default:
            t += 0x108;
            t <<= seg - 1;
    }
    return (a & 0x80) ? t : -t;
}

uint8_t linear2ulaw(int pcm) {
    // The bias puts the leading one of even a zero sample at bit 7, so the segments are plain
    // powers of two; 0 encodes to 0xFF.
    const int bias = 0x84;
    int mask;
    if (pcm < 0) {
        pcm = bias - pcm;
        mask = 0x7F;
    } else {
        pcm += bias;
        mask = 0xFF;
    }
    int seg = segment(pcm);
    if (seg >= 8)
        return static_cast<uint8_t>(0x7F ^ mask);
    int uval = (seg << 4) | ((pcm >> (seg + 3)) & 0xF);
    return static_cast<uint8_t>(uval ^ mask);
}

int ulaw2linear(uint8_t u) {
    const int bias = 0x84;
    u = static_cast<uint8_t>(~u);
    int t = ((u & 0xF) << 3) + bias;
    t <<= (u & 0x70) >> 4;
    return (u & 0x80) ? (bias - t) : (t - bias);
}

uint8_t g711a_linear2alaw(int16_t sample) {
    // Magnitude 32768 would index entry 2048, one past the table.
    int s = sample == -32768 ? -32767 : sample;
    int mag = s < 0 ? -s : s;
    uint8_t code = tables().enc[mag >> 4];
    return s < 0 ? static_cast<uint8_t>(code & 0x7F) : code;
}

int16_t g711a_alaw2linear(uint8_t a) {
    return tables().dec[a];
}

int g711a_Encode(const int16_t* pcm, int length, uint8_t* out, int* outLen) {
    // length is in bytes; an odd last byte is left out.
    int n = length >= 2 ? length / 2 : 0;
    const ALawTables& t = tables();
    for (int i = 0; i < n; ++i) {
        int s = pcm[i] == -32768 ? -32767 : pcm[i];
        int mag = s < 0 ? -s : s;
        uint8_t code = t.enc[mag >> 4];
        out[i] = s < 0 ? static_cast<uint8_t>(code & 0x7F) : code;
    }
    if (outLen)
        *outLen = n;
    return 1;
}

int g711a_Decode(const uint8_t* alaw, int count, int16_t* out, int* outLen) {
    const ALawTables& t = tables();
    for (int i = 0; i < count; ++i)
        out[i] = t.dec[alaw[i]];
    if (outLen)
        *outLen = count > 0 ? count * 2 : 0;
    return 1;
}
