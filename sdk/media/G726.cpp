#include "G726.h"

#include <cstdlib>
#include <new>

#include "G711.h"

namespace {

const int16_t kPower2[15] = {1,     2,     4,     8,     0x10,   0x20,   0x40,  0x80,
                             0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000};

int quan(int val, const int16_t* table, int size) {
    int i = 0;
    for (; i < size; ++i)
        if (val < table[i])
            break;
    return i;
}

// 16 kbit/s
const int16_t kQtab16[1] = {261};
const int16_t kDqln16[4] = {116, 365, 365, 116};
const int16_t kWi16[4] = {-704, 14048, 14048, -704};
const int16_t kFi16[4] = {0, 0xE00, 0xE00, 0};
// 24 kbit/s
const int16_t kQtab24[3] = {8, 218, 331};
const int16_t kDqln24[8] = {-2048, 135, 273, 373, 373, 273, 135, -2048};
const int16_t kWi24[8] = {-128, 960, 4384, 18624, 18624, 4384, 960, -128};
const int16_t kFi24[8] = {0, 0x200, 0x400, 0xE00, 0xE00, 0x400, 0x200, 0};
// 32 kbit/s
const int16_t kQtab32[7] = {-124, 80, 178, 246, 300, 349, 400};
const int16_t kDqln32[16] = {-2048, 4,   135, 213, 273, 323, 373, 425,
                             425,   373, 323, 273, 213, 135, 4,   -2048};
const int16_t kWi32[16] = {-12,  18,  41,  64,  112, 198, 355, 1122,
                           1122, 355, 198, 112, 64,  41,  18,  -12};
const int16_t kFi32[16] = {0,     0,     0,     0x200, 0x200, 0x200, 0x600, 0xE00,
                           0xE00, 0x600, 0x200, 0x200, 0x200, 0,     0,     0};
// 40 kbit/s
const int16_t kQtab40[15] = {-122, -16, 68,  139, 198, 250, 298, 339,
                             378,  413, 445, 475, 502, 528, 553};
const int16_t kDqln40[32] = {-2048, -66, 28,  104, 169, 224, 274, 318, 358, 395,  429,
                             459,   488, 514, 539, 566, 566, 539, 514, 488, 459,  429,
                             395,   358, 318, 274, 224, 169, 104, 28,  -66, -2048};
const int16_t kWi40[32] = {448,  448,   768,   1248,  1280,  1312,  1856,  3200,  4512,  5728, 7008,
                           8960, 11456, 14080, 16928, 22272, 22272, 16928, 14080, 11456, 8960, 7008,
                           5728, 4512,  3200,  1856,  1312,  1280,  1248,  768,   448,   448};
const int16_t kFi40[32] = {0,     0,     0,     0,     0,     0x200, 0x200, 0x200,
                           0x200, 0x200, 0x400, 0x600, 0x800, 0xA00, 0xC00, 0xC00,
                           0xC00, 0xC00, 0xA00, 0x800, 0x600, 0x400, 0x200, 0x200,
                           0x200, 0x200, 0x200, 0,     0,     0,     0,     0};

// Input sample in the coder's 14-bit linear domain.
bool toLinear(int& sl, int coding) {
    switch (coding) {
        case G726_CODING_ALAW:
            sl = alaw2linear(static_cast<uint8_t>(sl)) >> 2;
            return true;
        case G726_CODING_ULAW:
            sl = ulaw2linear(static_cast<uint8_t>(sl)) >> 2;
            return true;
        case G726_CODING_LINEAR:
            sl >>= 2;
            return true;
        default:
            return false;
    }
}

struct Prediction {
    int sezi, sez, se, y;
};

Prediction predict(g72x_state* s) {
    Prediction p;
    p.sezi = predictor_zero(s);
    p.sez = p.sezi >> 1;
    p.se = (p.sezi + predictor_pole(s)) >> 1;
    p.y = step_size(s);
    return p;
}

int16_t clamp16(int v) {
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

}  // namespace

int fmult(int an, int srn) {
    int anmag = an > 0 ? an : ((-an) & 0x1FFF);
    int anexp = quan(anmag, kPower2, 15) - 6;
    int anmant = anmag == 0 ? 32 : (anexp >= 0 ? anmag >> anexp : anmag << -anexp);
    int wanexp = anexp + ((srn >> 6) & 0xF) - 13;
    int wanmant = (anmant * (srn & 077) + 0x30) >> 4;
    int retval = wanexp >= 0 ? ((wanmant << wanexp) & 0x7FFF) : (wanmant >> -wanexp);
    return ((an ^ srn) < 0) ? -retval : retval;
}

void g726_init_state(g72x_state* s) {
    s->yl = 34816;
    s->yu = 544;
    s->dms = 0;
    s->dml = 0;
    s->ap = 0;
    for (int i = 0; i < 2; ++i) {
        s->a[i] = 0;
        s->pk[i] = 0;
        s->sr[i] = 32;
    }
    for (int i = 0; i < 6; ++i) {
        s->b[i] = 0;
        s->dq[i] = 32;
    }
    s->td = 0;
}

int predictor_zero(g72x_state* s) {
    int sezi = fmult(s->b[0] >> 2, s->dq[0]);
    for (int i = 1; i < 6; ++i)
        sezi += fmult(s->b[i] >> 2, s->dq[i]);
    return sezi;
}

int predictor_pole(g72x_state* s) {
    return fmult(s->a[1] >> 2, s->sr[1]) + fmult(s->a[0] >> 2, s->sr[0]);
}

int step_size(g72x_state* s) {
    if (s->ap >= 256)
        return s->yu;
    int y = static_cast<int>(s->yl >> 6);
    int dif = s->yu - y;
    int al = s->ap >> 2;
    if (dif > 0)
        y += (dif * al) >> 6;
    else if (dif < 0)
        y += (dif * al + 0x3F) >> 6;
    return y;
}

int quantize(int d, int y, const int16_t* table, int size) {
    int16_t dqm = static_cast<int16_t>(std::abs(d));
    int16_t exp = static_cast<int16_t>(quan(dqm >> 1, kPower2, 15));
    int16_t mant = static_cast<int16_t>(((dqm << 7) >> exp) & 0x7F);
    int16_t dl = static_cast<int16_t>((exp << 7) + mant);
    int16_t dln = static_cast<int16_t>(dl - (y >> 2));
    int i = quan(dln, table, size);
    if (d < 0)
        return (size << 1) + 1 - i;
    if (i == 0)
        return (size << 1) + 1;
    return i;
}

int reconstruct(int sign, int dqln, int y) {
    int16_t dql = static_cast<int16_t>(dqln + (y >> 2));
    if (dql < 0)
        return sign ? -0x8000 : 0;
    int16_t dex = static_cast<int16_t>((dql >> 7) & 15);
    int16_t dqt = static_cast<int16_t>(128 + (dql & 127));
    int16_t dq = static_cast<int16_t>((dqt << 7) >> (14 - dex));
    return sign ? (dq - 0x8000) : dq;
}

void update(int codeSize, int y, int wi, int fi, int dq, int sr, int dqsez, g72x_state* s) {
    int16_t pk0 = dqsez < 0 ? 1 : 0;
    int16_t mag = static_cast<int16_t>(dq & 0x7FFF);
    int16_t ylint = static_cast<int16_t>(s->yl >> 15);
    int16_t ylfrac = static_cast<int16_t>((s->yl >> 10) & 0x1F);
    int16_t thr1 = static_cast<int16_t>((32 + ylfrac) << ylint);
    int16_t thr2 = static_cast<int16_t>(ylint > 9 ? 31 << 10 : thr1);
    int16_t dqthr = static_cast<int16_t>((thr2 + (thr2 >> 1)) >> 1);
    char tr = (s->td == 0 || mag <= dqthr) ? 0 : 1;

    s->yu = static_cast<int16_t>(y + ((wi - y) >> 5));
    if (s->yu < 544)
        s->yu = 544;
    else if (s->yu > 5120)
        s->yu = 5120;
    s->yl += s->yu + ((-s->yl) >> 6);

    int16_t a2p = 0;
    if (tr == 1) {
        s->a[0] = s->a[1] = 0;
        for (int i = 0; i < 6; ++i)
            s->b[i] = 0;
    } else {
        int16_t pks1 = pk0 ^ s->pk[0];
        a2p = static_cast<int16_t>(s->a[1] - (s->a[1] >> 7));
        if (dqsez != 0) {
            int16_t fa1 = pks1 ? s->a[0] : static_cast<int16_t>(-s->a[0]);
            if (fa1 < -8191)
                a2p -= 0x100;
            else if (fa1 > 8191)
                a2p += 0xFF;
            else
                a2p += fa1 >> 5;
            if (pk0 ^ s->pk[1]) {
                if (a2p <= -12160)
                    a2p = -12288;
                else if (a2p >= 12416)
                    a2p = 12288;
                else
                    a2p -= 0x80;
            } else if (a2p <= -12416) {
                a2p = -12288;
            } else if (a2p >= 12160) {
                a2p = 12288;
            } else {
                a2p += 0x80;
            }
        }
        s->a[1] = a2p;
        s->a[0] -= s->a[0] >> 8;
        if (dqsez != 0)
            s->a[0] += pks1 == 0 ? 192 : -192;
        int16_t a1ul = static_cast<int16_t>(15360 - a2p);
        if (s->a[0] < -a1ul)
            s->a[0] = static_cast<int16_t>(-a1ul);
        else if (s->a[0] > a1ul)
            s->a[0] = a1ul;
        for (int i = 0; i < 6; ++i) {
            s->b[i] -= s->b[i] >> (codeSize == 5 ? 9 : 8);
            if (dq & 0x7FFF)
                s->b[i] += ((dq ^ s->dq[i]) >= 0) ? 128 : -128;
        }
    }

    for (int i = 5; i > 0; --i)
        s->dq[i] = s->dq[i - 1];
    if (mag == 0) {
        s->dq[0] = static_cast<int16_t>(dq >= 0 ? 0x20 : 0xFC20);
    } else {
        int16_t exp = static_cast<int16_t>(quan(mag, kPower2, 15));
        int v = (exp << 6) + ((mag << 6) >> exp);
        s->dq[0] = static_cast<int16_t>(dq >= 0 ? v : v - 0x400);
    }

    s->sr[1] = s->sr[0];
    if (sr == 0) {
        s->sr[0] = 0x20;
    } else if (sr > 0) {
        int16_t exp = static_cast<int16_t>(quan(sr, kPower2, 15));
        s->sr[0] = static_cast<int16_t>((exp << 6) + ((sr << 6) >> exp));
    } else if (sr > -32768) {
        int m = -sr;
        int16_t exp = static_cast<int16_t>(quan(m, kPower2, 15));
        s->sr[0] = static_cast<int16_t>((exp << 6) + ((m << 6) >> exp) - 0x400);
    } else {
        s->sr[0] = static_cast<int16_t>(0xFC20);
    }

    s->pk[1] = s->pk[0];
    s->pk[0] = pk0;

    if (tr == 1)
        s->td = 0;
    else if (a2p < -11776)
        s->td = 1;
    else
        s->td = 0;

    s->dms += (fi - s->dms) >> 5;
    s->dml += ((fi << 2) - s->dml) >> 7;
    if (tr == 1)
        s->ap = 256;
    else if (y < 1536)
        s->ap += (0x200 - s->ap) >> 4;
    else if (s->td == 1)
        s->ap += (0x200 - s->ap) >> 4;
    else if (std::abs((s->dms << 2) - s->dml) >= (s->dml >> 3))
        s->ap += (0x200 - s->ap) >> 4;
    else
        s->ap += (-s->ap) >> 4;
}

int tandem_adjust_alaw(int sr, int se, int y, int i, int sign, const int16_t* qtab) {
    if (sr <= -32768)
        sr = -1;
    uint8_t sp = linear2alaw((sr >> 1) << 3);
    int16_t dx = static_cast<int16_t>((alaw2linear(sp) >> 2) - se);
    int id = quantize(dx, y, qtab, sign - 1);
    if (id == i)
        return sp;
    int im = i ^ sign, imx = id ^ sign;
    int sd;
    if (imx > im) {
        if (sp & 0x80)
            sd = sp == 0xD5 ? 0x55 : ((sp ^ 0x55) - 1) ^ 0x55;
        else
            sd = sp == 0x2A ? 0x2A : ((sp ^ 0x55) + 1) ^ 0x55;
    } else {
        if (sp & 0x80)
            sd = sp == 0xAA ? 0xAA : ((sp ^ 0x55) + 1) ^ 0x55;
        else
            sd = sp == 0x55 ? 0xD5 : ((sp ^ 0x55) - 1) ^ 0x55;
    }
    return sd;
}

int tandem_adjust_ulaw(int sr, int se, int y, int i, int sign, const int16_t* qtab) {
    if (sr <= -32768)
        sr = 0;
    uint8_t sp = linear2ulaw(sr << 2);
    int16_t dx = static_cast<int16_t>((ulaw2linear(sp) >> 2) - se);
    int id = quantize(dx, y, qtab, sign - 1);
    if (id == i)
        return sp;
    int im = i ^ sign, imx = id ^ sign;
    int sd;
    if (imx > im) {
        if (sp & 0x80)
            sd = sp == 0xFF ? 0x7E : sp + 1;
        else
            sd = sp == 0 ? 0 : sp - 1;
    } else {
        if (sp & 0x80)
            sd = sp == 0x80 ? 0x80 : sp - 1;
        else
            sd = sp == 0x7F ? 0xFE : sp + 1;
    }
    return sd;
}

namespace {

struct RateTables {
    int bits;
    const int16_t* qtab;
    int qsize;
    const int16_t* dqln;
    const int16_t* wi;
    int wiShift;
    const int16_t* fi;
};

const RateTables kRates[4] = {
    {2, kQtab16, 1, kDqln16, kWi16, 0, kFi16},
    {3, kQtab24, 3, kDqln24, kWi24, 0, kFi24},
    {4, kQtab32, 7, kDqln32, kWi32, 5, kFi32},
    {5, kQtab40, 15, kDqln40, kWi40, 0, kFi40},
};

int encodeSample(const RateTables& t, int sl, int coding, g72x_state* s) {
    if (!toLinear(sl, coding))
        return -1;
    Prediction p = predict(s);
    int16_t d = static_cast<int16_t>(sl - p.se);
    int i = quantize(d, p.y, t.qtab, t.qsize);
    int signBit = 1 << (t.bits - 1);
    // At 16 kbit/s the quantizer has three levels; the fourth code is the
    // small positive difference.
    if (t.bits == 2 && i == 3 && (d & 0x8000) == 0)
        i = 0;
    int dq = reconstruct(i & signBit, t.dqln[i], p.y);
    int sr = dq < 0 ? p.se - (dq & 0x3FFF) : p.se + dq;
    int dqsez = sr + p.sez - p.se;
    update(t.bits, p.y, t.wi[i] << t.wiShift, t.fi[i], dq, sr, dqsez, s);
    return i;
}

int decodeSample(const RateTables& t, int i, int coding, g72x_state* s) {
    i &= (1 << t.bits) - 1;
    Prediction p = predict(s);
    int signBit = 1 << (t.bits - 1);
    int dq = reconstruct(i & signBit, t.dqln[i], p.y);
    int sr = dq < 0 ? p.se - (dq & 0x3FFF) : p.se + dq;
    int dqsez = sr - p.se + p.sez;
    update(t.bits, p.y, t.wi[i] << t.wiShift, t.fi[i], dq, sr, dqsez, s);
    switch (coding) {
        case G726_CODING_ALAW:
            return tandem_adjust_alaw(sr, p.se, p.y, i, signBit, t.qtab);
        case G726_CODING_ULAW:
            return tandem_adjust_ulaw(sr, p.se, p.y, i, signBit, t.qtab);
        case G726_CODING_LINEAR:
            return t.bits == 4 ? clamp16(sr << 2) : sr << 2;
        default:
            return -1;
    }
}

}  // namespace

int g726_16_encoder(int sample, int coding, g72x_state* s) {
    return encodeSample(kRates[0], sample, coding, s);
}
int g726_24_encoder(int sample, int coding, g72x_state* s) {
    return encodeSample(kRates[1], sample, coding, s);
}
int g726_32_encoder(int sample, int coding, g72x_state* s) {
    return encodeSample(kRates[2], sample, coding, s);
}
int g726_40_encoder(int sample, int coding, g72x_state* s) {
    return encodeSample(kRates[3], sample, coding, s);
}
int g726_16_decoder(int code, int coding, g72x_state* s) {
    return decodeSample(kRates[0], code, coding, s);
}
int g726_24_decoder(int code, int coding, g72x_state* s) {
    return decodeSample(kRates[1], code, coding, s);
}
int g726_32_decoder(int code, int coding, g72x_state* s) {
    return decodeSample(kRates[2], code, coding, s);
}
int g726_40_decoder(int code, int coding, g72x_state* s) {
    return decodeSample(kRates[3], code, coding, s);
}

int g726_state_create(uint8_t rate, uint8_t coding, g726_state** state) {
    if (!state || rate > 3 || coding > 2)
        return 0;
    g726_state* st = new (std::nothrow) g726_state{};
    if (!st)
        return 0;
    st->coder = new (std::nothrow) g72x_state{};
    if (!st->coder) {
        delete st;
        return 0;
    }
    g726_init_state(st->coder);
    st->rate = rate;
    st->coding = coding;
    *state = st;
    return 1;
}

void g726_state_destroy(g726_state** state) {
    if (!state || !*state)
        return;
    delete (*state)->coder;
    delete *state;
    *state = nullptr;
}

void g726_pack(uint8_t* out, const uint8_t* codes, int count, int bits) {
    uint32_t word = 0;
    for (int i = 0; i < count; ++i)
        word = (word << bits) | (codes[i] & ((1u << bits) - 1));
    out[0] = static_cast<uint8_t>(word >> 24);
    out[1] = static_cast<uint8_t>(word >> 16);
    out[2] = static_cast<uint8_t>(word >> 8);
    out[3] = static_cast<uint8_t>(word);
}

namespace {
const int kGroupCodes[4] = {16, 10, 8, 6};
}

int g726_encode(g726_state* state, const uint8_t* in, int inLen, uint8_t* out, int* outLen) {
    if (outLen)
        *outLen = 0;
    if (!state || !in || !out || inLen <= 0)
        return 0;
    const RateTables& t = kRates[state->rate & 3];
    int perGroup = kGroupCodes[state->rate & 3];
    bool linear = state->coding == G726_CODING_LINEAR;
    int bytesPerSample = linear ? 2 : 1;
    int samples = inLen / bytesPerSample;
    int consumed = 0, written = 0;
    for (int at = 0; at + perGroup <= samples; at += perGroup) {
        uint8_t codes[16];
        for (int k = 0; k < perGroup; ++k) {
            int idx = at + k;
            int sample;
            if (linear) {
                sample = static_cast<int16_t>(in[idx * 2] | (in[idx * 2 + 1] << 8));
            } else {
                sample = in[idx];
            }
            codes[k] = static_cast<uint8_t>(encodeSample(t, sample, state->coding, state->coder));
        }
        g726_pack(out + written, codes, perGroup, t.bits);
        written += 4;
        consumed += perGroup * bytesPerSample;
    }
    if (outLen)
        *outLen = written;
    return consumed;
}

int g726_decode(g726_state* state, const uint8_t* in, int inLen, uint8_t* out, int* outLen) {
    if (outLen)
        *outLen = 0;
    if (!state || !in || !out || inLen <= 0)
        return 0;
    const RateTables& t = kRates[state->rate & 3];
    bool linear = state->coding == G726_CODING_LINEAR;
    int written = 0, consumed = 0;
    auto emit = [&](int code) {
        int v = decodeSample(t, code, state->coding, state->coder);
        if (linear) {
            int16_t s = static_cast<int16_t>(v);
            out[written++] = static_cast<uint8_t>(s & 0xFF);
            out[written++] = static_cast<uint8_t>((s >> 8) & 0xFF);
        } else {
            out[written++] = static_cast<uint8_t>(v);
        }
    };
    if (t.bits == 2 || t.bits == 4) {
        for (int i = 0; i < inLen; ++i) {
            for (int shift = 8 - t.bits; shift >= 0; shift -= t.bits)
                emit((in[i] >> shift) & ((1 << t.bits) - 1));
        }
        consumed = inLen;
    } else {
        int perGroup = kGroupCodes[state->rate & 3];
        for (int g = 0; g + 4 <= inLen; g += 4) {
            uint32_t word = (uint32_t(in[g]) << 24) | (uint32_t(in[g + 1]) << 16) |
                            (uint32_t(in[g + 2]) << 8) | in[g + 3];
            for (int k = perGroup - 1; k >= 0; --k)
                emit((word >> (k * t.bits)) & ((1u << t.bits) - 1));
            consumed += 4;
        }
    }
    if (outLen)
        *outLen = written;
    return consumed;
}
