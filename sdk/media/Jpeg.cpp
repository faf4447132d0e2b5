/*
 * Encodes a planar YUV 4:2:0 picture as a baseline JPEG in a buffer of fixed capacity. YUV2Jpg
 * first derives the quantization, size and Huffman tables for the call, then writes the header
 * segments, the coded blocks and the end marker through one output cursor. Each 8 x 8 block is
 * loaded, transformed, quantized and Huffman coded, with the chroma samples doubled so that all
 * three components have full size. The cursor remembers an overflow instead of writing past the
 * end, so the result is checked once, after the last marker. Nothing is shared between calls
 * except constant tables.
 */
#include "Jpeg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "JX_VideoCodec.h"

namespace {

// Entry k is the row-by-row position of the k-th coefficient in zig-zag order: kZigZag[2] = 8 is
// the first value of the second row.
const uint8_t kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Base divisors in row-by-row order, used as they stand at scale 100; SetQuantTable scales and
// reorders them.
const uint8_t kLumQ[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                           14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                           18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                           49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

const uint8_t kChrQ[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                           24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                           99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                           99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Entry i of a Bits table counts the codes of length i + 1, and the matching Vals table lists the
// symbols in code order. The same arrays build the encoder's codes and go into the file, so both
// sides agree. The counts must add up to the number of values, 12 or 162.
const uint8_t kDcLumBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kDcChrBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const uint8_t kDcVals[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t kAcLumBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const uint8_t kAcLumVals[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
const uint8_t kAcChrBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const uint8_t kAcChrVals[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
    0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
    0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
    0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
    0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
    0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
    0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
    0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// Row and column factors that the fast transform leaves in its output; InitQTForAANDCT divides
// them out.
const float kAanScale[8] = {1.0f, 1.387039845f, 1.306562965f, 1.175875602f,
                            1.0f, 0.785694958f, 0.5411961f,   0.275899379f};

struct tagHUFFCODE {
    uint16_t code;
    uint8_t length;
};

// Tables for one picture. YQT and UVQT are in zig-zag order, as the file stores them, while the
// _DCT arrays hold multipliers in row-by-row order, as FDCT leaves its output. Mixing the two
// orders would quantize coefficients with the wrong step.
struct tagJPEGINFO {
    float YQT_DCT[64];
    float UVQT_DCT[64];
    uint8_t YQT[64];
    uint8_t UVQT[64];
    uint8_t VLI_TAB[4096];
    tagHUFFCODE STD_DC_Y_HT[12];
    tagHUFFCODE STD_DC_UV_HT[12];
    tagHUFFCODE STD_AC_Y_HT[256];
    tagHUFFCODE STD_AC_UV_HT[256];
};

// Output cursor that refuses to pass its capacity.
struct Out {
    uint8_t* p;
    long cap;
    long len = 0;
    // Once set it stays set, and len stops at cap; the bytes before that point are still in the
    // buffer.
    bool overflow = false;
    void WriteByte(uint8_t b) {
        if (len >= cap) {
            overflow = true;
            return;
        }
        p[len++] = b;
    }
    void Write16(uint16_t v);
    void Write(const uint8_t* d, int n) {
        for (int i = 0; i < n; ++i)
            WriteByte(d[i]);
    }
};

uint16_t Intel2Moto(uint16_t v) {
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}

// Markers and lengths are big-endian in the file.
void Out::Write16(uint16_t v) {
    // After the swap the low byte goes out first, which is the high byte of v: 0xFFD8 becomes
    // 0xD8FF and is written as FF D8.
    uint16_t m = Intel2Moto(v);
    WriteByte(static_cast<uint8_t>(m & 0xFF));
    WriteByte(static_cast<uint8_t>(m >> 8));
}

int QualityScaling(int quality) {
    if (quality < 1)
        quality = 1;
    if (quality > 100)
        quality = 100;
    // A percentage for the base tables: quality 25 gives 200, 50 gives 100, 75 gives 50. Quality
    // 100 gives 0, which SetQuantTable raises to steps of 1.
    return quality < 50 ? 5000 / quality : 200 - quality * 2;
}

void SetQuantTable(const uint8_t* base, uint8_t* zz, int scale) {
    for (int k = 0; k < 64; ++k) {
        // Adding 50 rounds to the nearest step: at scale 50 the base value 16 gives 850 / 100 = 8.
        // The limits below keep a step from being 0, which would later be divided by, and within
        // the one byte the file has for it.
        int v = (scale * base[kZigZag[k]] + 50) / 100;
        if (v < 1)
            v = 1;
        if (v > 255)
            v = 255;
        zz[k] = static_cast<uint8_t>(v);
    }
}

void InitQTForAANDCT(tagJPEGINFO& info) {
    // Natural-order position of each zig-zag index.
    for (int k = 0; k < 64; ++k) {
        int pos = kZigZag[k];
        int r = pos / 8, c = pos % 8;
        float s = kAanScale[r] * kAanScale[c] * 8.0f;
        // FDCT leaves each coefficient too large by its row factor, its column factor and 8.
        // Putting these into the multiplier makes quantizing a single multiplication. A flat block
        // of value 10 has d[0] = 640; with a step of 8 the multiplier is 1 / 64 and the result 10,
        // the same as the true DC of 80 divided by 8.
        info.YQT_DCT[pos] = 1.0f / (info.YQT[k] * s);
        info.UVQT_DCT[pos] = 1.0f / (info.UVQT[k] * s);
    }
}

// Bits of |v|.
uint8_t ComputeVLI(int v) {
    unsigned m = static_cast<unsigned>(v < 0 ? -v : v);
    // __builtin_clz is undefined for 0, hence the separate case. For -5, m is 5 and the result 3.
    return static_cast<uint8_t>(m ? 32 - __builtin_clz(m) : 0);
}

void Build_VLITable(tagJPEGINFO& info) {
    // The index is shifted by 2048, so the reader must keep its value within -2048..2047;
    // ProcessDU limits the DC difference for this.
    for (int v = -2048; v < 2048; ++v)
        info.VLI_TAB[v + 2048] = ComputeVLI(v);
}

// Gives out codes in rising order, adding a zero bit whenever the length grows, so no code is the
// start of another. With kDcLumBits symbol 0 gets 00, symbols 1 to 5 get 010 to 110, and symbol 6
// gets 1110. The table is indexed by symbol; symbols not listed keep length 0 and would write no
// bits.
void BuildSTDHuffTab(const uint8_t* bits, const uint8_t* vals, tagHUFFCODE* tab) {
    uint16_t code = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int i = 0; i < bits[len - 1]; ++i) {
            tab[vals[k]].code = code;
            tab[vals[k]].length = static_cast<uint8_t>(len);
            ++k;
            ++code;
        }
        code = static_cast<uint16_t>(code << 1);
    }
}

void WriteSOI(Out& o) {
    o.Write16(0xFFD8);
}
void WriteEOI(Out& o) {
    o.Write16(0xFFD9);
}

void WriteAPP0(Out& o) {
    static const uint8_t app0[] = {0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',  0x00,
                                   0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
    o.Write(app0, sizeof app0);
}

void WriteDQT(Out& o, const tagJPEGINFO& info) {
    for (int t = 0; t < 2; ++t) {
        o.Write16(0xFFDB);
        // The length counts itself: 2 bytes, 1 for the table number and 64 steps. Table 0 is for
        // luma, table 1 for both chroma components.
        o.Write16(67);
        o.WriteByte(static_cast<uint8_t>(t));
        o.Write(t == 0 ? info.YQT : info.UVQT, 64);
    }
}

void WriteSOF(Out& o, int width, int height) {
    o.Write16(0xFFC0);
    o.Write16(17);
    o.WriteByte(8);
    // Height comes before width in this segment, and each has 16 bits, which is why YUV2Jpg
    // refuses sides above 65535.
    o.Write16(static_cast<uint16_t>(height));
    o.Write16(static_cast<uint16_t>(width));
    o.WriteByte(3);
    // Three bytes per component: its number, its sampling factors and its quantization table. With
    // 0x11 for all three, a coded unit is one block of each component, the order in which
    // ProcessData writes them.
    const uint8_t comps[9] = {1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1};
    o.Write(comps, 9);
}

void WriteDHT(Out& o) {
    auto table = [&](uint8_t cls, const uint8_t* bits, const uint8_t* vals, int n) {
        o.Write16(0xFFC4);
        // 2 length bytes, 1 class byte and 16 counts precede the values: 31 in all for a DC table
        // and 181 for an AC table.
        o.Write16(static_cast<uint16_t>(3 + 16 + n));
        o.WriteByte(cls);
        o.Write(bits, 16);
        o.Write(vals, n);
    };
    // The high half of the class byte is 0 for DC and 1 for AC; the low half is the table number
    // that WriteSOS refers to.
    table(0x00, kDcLumBits, kDcVals, 12);
    table(0x01, kDcChrBits, kDcVals, 12);
    table(0x10, kAcLumBits, kAcLumVals, 162);
    table(0x11, kAcChrBits, kAcChrVals, 162);
}

void WriteSOS(Out& o) {
    static const uint8_t sos[] = {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00,
                                  0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00};
    o.Write(sos, sizeof sos);
}

// Entropy-coded bits, most significant first, with a zero byte stuffed after
// each 0xFF. Up to 7 pending bits wait in the accumulator.
struct BitWriter {
    Out& o;
    uint32_t acc = 0;
    int pending = 0;
    void put(uint32_t value, int length) {
        // A code has at most 16 bits and at most 7 wait from before, so the live bits fit in acc;
        // older bits shifted out at the top were already written.
        acc = (acc << length) | (value & ((1u << length) - 1));
        pending += length;
        while (pending >= 8) {
            pending -= 8;
            uint8_t byte = static_cast<uint8_t>(acc >> pending);
            o.WriteByte(byte);
            if (byte == 0xFF)
                o.WriteByte(0x00);
        }
    }
    void put(tagHUFFCODE code) { put(code.code, code.length); }
    // Fills the last byte with one bits.
    void flush() {
        // With 3 bits waiting this adds five ones. Without this step the last bits of the picture
        // would stay in the accumulator.
        if (pending > 0)
            put((1u << (8 - pending)) - 1, 8 - pending);
    }
};

// Value bits of a coefficient: a negative value is written as value + 2^size - 1.
void BuildSym2(int value, uint8_t size, tagHUFFCODE& out) {
    out.length = size;
    // For -5 in 3 bits this is -5 + 8 - 1 = 2, written 010; 5 itself is 101. A leading 0 thus
    // tells the decoder that the value is negative.
    out.code = static_cast<uint16_t>(value >= 0 ? value : value + (1 << size) - 1);
}

// One 8 x 8 block of the luma plane, less 128. A block that runs over the right or bottom
// edge repeats the last column and row of the picture.
void LoadBlock(const uint8_t* plane, int stride, int width, int height, int bx, int by, float* d) {
    // The clamping is needed only at the edges. In a picture 10 wide, the block at 8 reads columns
    // 8 and 9, then column 9 six more times.
    const bool whole = bx + 8 <= width && by + 8 <= height;
    for (int r = 0; r < 8; ++r) {
        const int row = whole ? by + r : std::min(by + r, height - 1);
        const uint8_t* s = plane + static_cast<size_t>(row) * stride;
        for (int c = 0; c < 8; ++c)
            d[r * 8 + c] =
                static_cast<float>(s[whole ? bx + c : std::min(bx + c, width - 1)]) - 128.0f;
    }
}

// The same block of a chroma plane, each sample repeated over its 2 x 2 square; past the edge
// the samples of the last picture column and row.
void LoadChromaBlock(const uint8_t* plane, int stride, int width, int height, int bx, int by,
                     float* d) {
    const bool whole = bx + 8 <= width && by + 8 <= height;
    for (int r = 0; r < 8; ++r) {
        // Clamped in luma coordinates and halved afterwards, so the edge matches that of
        // LoadBlock: row 13 of a picture 10 high becomes row 9 and reads chroma row 4.
        const int row = whole ? by + r : std::min(by + r, height - 1);
        const uint8_t* s = plane + static_cast<size_t>(row / 2) * stride;
        for (int c = 0; c < 8; ++c)
            d[r * 8 + c] =
                static_cast<float>(s[(whole ? bx + c : std::min(bx + c, width - 1)) / 2]) - 128.0f;
    }
}

// One pass of the AAN forward DCT over eight lines of eight values: value k
// of line i is at d[i * lineStep + k * st]. Written as one loop over the
// lines so that the column pass becomes vector code.
[[gnu::always_inline]] inline void FDCTPass(float* d, int lineStep, int st) {
    // Works in place: all eight inputs of a line are read into sums and differences before the
    // first output is stored. The outputs stay unscaled, so value 0 is the plain sum of the line.
    for (int i = 0; i < 8; ++i) {
        float* p = d + i * lineStep;
        float t0 = p[0] + p[7 * st], t7 = p[0] - p[7 * st];
        float t1 = p[st] + p[6 * st], t6 = p[st] - p[6 * st];
        float t2 = p[2 * st] + p[5 * st], t5 = p[2 * st] - p[5 * st];
        float t3 = p[3 * st] + p[4 * st], t4 = p[3 * st] - p[4 * st];
        float t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
        p[0] = t10 + t11;
        p[4 * st] = t10 - t11;
        float z1 = (t12 + t13) * 0.707106781f;
        p[2 * st] = t13 + z1;
        p[6 * st] = t13 - z1;
        t10 = t4 + t5;
        t11 = t5 + t6;
        t12 = t6 + t7;
        float z5 = (t10 - t12) * 0.382683433f;
        float z2 = 0.5411961f * t10 + z5;
        float z4 = 1.306562965f * t12 + z5;
        float z3 = t11 * 0.707106781f;
        float z11 = t7 + z3, z13 = t7 - z3;
        p[5 * st] = z13 + z2;
        p[3 * st] = z13 - z2;
        p[st] = z11 + z4;
        p[7 * st] = z11 - z4;
    }
}

void FDCT(float* d) {
    // After both passes d[0] is the sum of all 64 samples, and the coefficients lie row by row,
    // matching the order of the qt multipliers.
    FDCTPass(d, 8, 1);  // rows
    FDCTPass(d, 1, 8);  // columns
}

// Largest integer not above v (v well inside the int range).
inline int FloorToInt(float v) {
    int t = static_cast<int>(v);
    // The cast cuts towards zero, so a negative fraction needs one less: -2.5 becomes -2, and
    // since -2 is greater than -2.5 the result is -3.
    return t - (static_cast<float>(t) > v);
}

void ProcessDU(BitWriter& bw, const uint8_t* vliTab, float* d, const float* qt,
               const tagHUFFCODE* dcTab, const tagHUFFCODE* acTab, int& prevDC) {
    FDCT(d);
    // Quantized coefficients, the AC ones limited to +-1023 (in natural order
    // first, a loop the compiler turns into vector code), then in zig-zag order
    // with a mask of the AC ones that are not zero.
    int q[64];
    for (int i = 0; i < 64; ++i) {
        // Adding one half before the floor rounds to the nearest integer, for negative values too:
        // -2.7 becomes floor(-2.2) = -3. The limit on the next line keeps AC sizes at 10 bits or
        // less, the largest the AC tables have codes for.
        int v = FloorToInt(d[i] * qt[i] + 0.5f);
        q[i] = v > 1023 ? 1023 : (v < -1023 ? -1023 : v);
    }
    int zz[64];
    // The DC value is taken again without that limit, since a black block at step 1 reaches -1024.
    // Its difference from the previous block is limited below instead.
    zz[0] = FloorToInt(d[0] * qt[0] + 0.5f);
    uint64_t nonZero = 0;
    for (int k = 1; k < 64; ++k) {
        int v = q[kZigZag[k]];
        zz[k] = v;
        nonZero |= static_cast<uint64_t>(v != 0) << k;
    }
    int diff = zz[0] - prevDC;
    // Must be the value of this block even when its difference is small or zero, as the decoder
    // adds up the differences of one component from block to block.
    prevDC = zz[0];
    if (diff > 2047)
        diff = 2047;
    if (diff < -2047)
        diff = -2047;
    uint8_t size = vliTab[diff + 2048];
    bw.put(dcTab[size]);
    if (size) {
        tagHUFFCODE bits;
        BuildSym2(diff, size, bits);
        bw.put(bits);
    }
    // Each coefficient that is not zero, after its run of zeros (a run of 16
    // is its own symbol); end of block unless the last coefficient is coded.
    int last = 0;
    while (nonZero) {
        // The lowest set bit is the next coefficient in zig-zag order, and the line after clears
        // it. Bit 0 is never set because DC is coded separately, and the loop condition keeps zero
        // away from __builtin_ctzll.
        int k = __builtin_ctzll(nonZero);
        nonZero &= nonZero - 1;
        int run = k - last - 1;
        for (; run >= 16; run -= 16)
            bw.put(acTab[0xF0]);
        uint8_t bitsLen = ComputeVLI(zz[k]);
        // The symbol holds the run in its high half and the size in its low half. With last = 0, k
        // = 20 and value -5, the run of 19 gives one 0xF0 and leaves 3, so the symbol is 0x33,
        // followed by the bits 010.
        bw.put(acTab[(run << 4) | bitsLen]);
        tagHUFFCODE bits;
        BuildSym2(zz[k], bitsLen, bits);
        bw.put(bits);
        last = k;
    }
    // When coefficient 63 was coded the decoder knows the block is full, and an end code would be
    // read as part of the next block.
    if (last != 63)
        bw.put(acTab[0x00]);
}

void ProcessData(const tagJPEGINFO& info, Out& o, const uint8_t* y, const uint8_t* u,
                 const uint8_t* v, int width, int height, int lumaStride, int chromaStride) {
    BitWriter bw{o};
    // One DC predictor per component, starting at 0 as the decoder's do, and carried through the
    // whole picture.
    int dcY = 0, dcU = 0, dcV = 0;
    float d[64];
    // Stops soon after the buffer is full, since the result is discarded anyway.
    for (int by = 0; by < height && !o.overflow; by += 8) {
        for (int bx = 0; bx < width && !o.overflow; bx += 8) {
            LoadBlock(y, lumaStride, width, height, bx, by, d);
            ProcessDU(bw, info.VLI_TAB, d, info.YQT_DCT, info.STD_DC_Y_HT, info.STD_AC_Y_HT, dcY);
            LoadChromaBlock(u, chromaStride, width, height, bx, by, d);
            ProcessDU(bw, info.VLI_TAB, d, info.UVQT_DCT, info.STD_DC_UV_HT, info.STD_AC_UV_HT,
                      dcU);
            LoadChromaBlock(v, chromaStride, width, height, bx, by, d);
            ProcessDU(bw, info.VLI_TAB, d, info.UVQT_DCT, info.STD_DC_UV_HT, info.STD_AC_UV_HT,
                      dcV);
        }
    }
    bw.flush();
}

}  // namespace

int YUV2Jpg(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
            int quality, int lineSize, uint8_t* out, long capacity, long* length) {
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
        return -5;
    // Zeroed on allocation and freed on every return. It holds several kilobytes, which are kept
    // off the caller's stack.
    std::unique_ptr<tagJPEGINFO> info(new (std::nothrow) tagJPEGINFO{});
    if (!info)
        return -1;

    // The order matters: the multipliers are derived from the scaled tables, so both SetQuantTable
    // calls must come before InitQTForAANDCT.
    int scale = QualityScaling(quality);
    SetQuantTable(kLumQ, info->YQT, scale);
    SetQuantTable(kChrQ, info->UVQT, scale);
    InitQTForAANDCT(*info);
    Build_VLITable(*info);
    BuildSTDHuffTab(kDcLumBits, kDcVals, info->STD_DC_Y_HT);
    BuildSTDHuffTab(kDcChrBits, kDcVals, info->STD_DC_UV_HT);
    BuildSTDHuffTab(kAcLumBits, kAcLumVals, info->STD_AC_Y_HT);
    BuildSTDHuffTab(kAcChrBits, kAcChrVals, info->STD_AC_UV_HT);

    Out o{out, capacity};
    WriteSOI(o);
    WriteAPP0(o);
    WriteDQT(o, *info);
    WriteSOF(o, width, height);
    WriteDHT(o);
    WriteSOS(o);
    // The luma rows lie width apart, the chroma rows half the line size apart, rounded up for
    // an odd size.
    ProcessData(*info, o, y, u, v, width, height, width, (lineSize + 1) / 2);
    WriteEOI(o);
    // One check covers every write above. On -4 the buffer holds a cut-off picture and *length is
    // not touched.
    if (o.overflow)
        return -4;
    *length = o.len;
    return 0;
}

int JXVideo_YUV420toJPG(const uint8_t* yuv, int, uint8_t* out, int* size, int width, int height) {
    if (!yuv || !out || !size)
        return -3;
    // This entry keeps its contract (sides that are multiples of 8); YUV2Jpg takes any size.
    if (width <= 0 || height <= 0 || width % 8 || height % 8)
        return -5;
    // The room must be at least the size of the raw picture, 460800 bytes for 640 x 480, even if
    // the JPEG would be smaller. The product is taken in double so that large sides cannot
    // overflow an int.
    if (static_cast<double>(width) * height * 1.5 > *size)
        return -4;
    // The planes follow one another without gaps: for 640 x 480, U starts at 307200 and V at
    // 384000.
    const uint8_t* u = yuv + static_cast<size_t>(width) * height;
    const uint8_t* v = u + static_cast<size_t>(width) * height / 4;
    long len = 0;
    // *size serves as the capacity here and is replaced by the JPEG's length only on success.
    int r = YUV2Jpg(yuv, u, v, width, height, 75, width, out, *size, &len);
    if (r != 0)
        return r;
    *size = static_cast<int>(len);
    return 0;
}
