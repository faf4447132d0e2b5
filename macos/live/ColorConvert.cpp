#include "macos/live/ColorConvert.h"

#include <algorithm>
#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zqlive {

size_t i420Size(int width, int height) {
    if (width <= 0 || height <= 0)
        return 0;
    size_t cw = (static_cast<size_t>(width) + 1) / 2;
    size_t ch = (static_cast<size_t>(height) + 1) / 2;
    return static_cast<size_t>(width) * height + 2 * cw * ch;
}

namespace {

// Fixed point, 16 fractional bits: R = 1.164(Y-16) + 1.596(V-128),
// G = 1.164(Y-16) - 0.392(U-128) - 0.813(V-128), B = 1.164(Y-16) + 2.017(U-128).
// Every sum stays well inside 32 bits, so the vector rows below compute the very same bytes.
constexpr int kY = 76309, kRV = 104597, kGU = 25675, kGV = 53279, kBU = 132201;
constexpr int kHalf = 1 << 15;

inline uint8_t clamp8(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Pixels [from, width) of one row; u and v are the row's chroma samples.
void rowScalar(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* o, int from,
               int width) {
    o += static_cast<size_t>(from) * 3;
    for (int col = from; col < width; ++col) {
        int yy = (y[col] - 16) * kY + kHalf;
        int uu = u[col / 2] - 128;
        int vv = v[col / 2] - 128;
        o[0] = clamp8((yy + kRV * vv) >> 16);
        o[1] = clamp8((yy - kGU * uu - kGV * vv) >> 16);
        o[2] = clamp8((yy + kBU * uu) >> 16);
        o += 3;
    }
}

using RowFn = int (*)(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* o, int width);

#if defined(__x86_64__)
// Byte shuffles that interleave 16 R, 16 G and 16 B bytes into 48 bytes of RGB24: mask
// [part][channel] picks, for output bytes 16*part .. 16*part+15, the bytes of that channel.
constexpr std::array<std::array<std::array<int8_t, 16>, 3>, 3> interleaveMasks() {
    std::array<std::array<std::array<int8_t, 16>, 3>, 3> m{};
    for (int part = 0; part < 3; ++part)
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 16; ++i) {
                int k = 16 * part + i;
                m[part][c][i] = static_cast<int8_t>(k % 3 == c ? k / 3 : -128);
            }
    return m;
}
alignas(16) constexpr auto kInterleave = interleaveMasks();

// 8 pixels of one channel, 32-bit, shifted down; then two such halves saturated into 16 bytes,
// which clamps to 0..255 exactly as the scalar row does.
__attribute__((target("avx2"))) inline __m128i packChannel(__m256i lo, __m256i hi) {
    lo = _mm256_srai_epi32(lo, 16);
    hi = _mm256_srai_epi32(hi, 16);
    __m128i a = _mm_packs_epi32(_mm256_castsi256_si128(lo), _mm256_extracti128_si256(lo, 1));
    __m128i b = _mm_packs_epi32(_mm256_castsi256_si128(hi), _mm256_extracti128_si256(hi, 1));
    return _mm_packus_epi16(a, b);
}

// 16 pixels a turn; returns how many pixels of the row it converted.
__attribute__((target("avx2"))) int rowAvx2(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                            uint8_t* o, int width) {
    const __m256i k16 = _mm256_set1_epi32(16), k128 = _mm256_set1_epi32(128);
    const __m256i kYv = _mm256_set1_epi32(kY), kHalfV = _mm256_set1_epi32(kHalf);
    const __m256i kRVv = _mm256_set1_epi32(kRV), kGUv = _mm256_set1_epi32(kGU);
    const __m256i kGVv = _mm256_set1_epi32(kGV), kBUv = _mm256_set1_epi32(kBU);
    __m128i masks[3][3];
    for (int p = 0; p < 3; ++p)
        for (int c = 0; c < 3; ++c)
            masks[p][c] =
                _mm_load_si128(reinterpret_cast<const __m128i*>(kInterleave[p][c].data()));
    // Lanes 0,0,1,1,2,2,3,3 and 4,4,5,5,6,6,7,7: each chroma term serves two neighbours.
    const __m256i pairLo = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i pairHi = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    int col = 0;
    for (; col + 16 <= width; col += 16) {
        __m128i y16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + col));
        __m128i u8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + col / 2));
        __m128i v8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + col / 2));
        // The chroma terms of the 8 samples, once each: kRV*(V-128), kBU*(U-128) and
        // kGU*(U-128) + kGV*(V-128) (exact, so subtracting the sum equals subtracting each).
        __m256i uu = _mm256_sub_epi32(_mm256_cvtepu8_epi32(u8), k128);
        __m256i vv = _mm256_sub_epi32(_mm256_cvtepu8_epi32(v8), k128);
        __m256i rv = _mm256_mullo_epi32(kRVv, vv);
        __m256i bu = _mm256_mullo_epi32(kBUv, uu);
        __m256i gc = _mm256_add_epi32(_mm256_mullo_epi32(kGUv, uu), _mm256_mullo_epi32(kGVv, vv));
        __m256i yy[2] = {_mm256_cvtepu8_epi32(y16), _mm256_cvtepu8_epi32(_mm_srli_si128(y16, 8))};
        __m256i r[2], g[2], b[2];
        for (int h = 0; h < 2; ++h) {
            const __m256i pick = h == 0 ? pairLo : pairHi;
            __m256i l =
                _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(yy[h], k16), kYv), kHalfV);
            r[h] = _mm256_add_epi32(l, _mm256_permutevar8x32_epi32(rv, pick));
            g[h] = _mm256_sub_epi32(l, _mm256_permutevar8x32_epi32(gc, pick));
            b[h] = _mm256_add_epi32(l, _mm256_permutevar8x32_epi32(bu, pick));
        }
        __m128i ch[3] = {packChannel(r[0], r[1]), packChannel(g[0], g[1]), packChannel(b[0], b[1])};
        uint8_t* dst = o + static_cast<size_t>(col) * 3;
        for (int p = 0; p < 3; ++p) {
            __m128i out = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(ch[0], masks[p][0]),
                                                    _mm_shuffle_epi8(ch[1], masks[p][1])),
                                       _mm_shuffle_epi8(ch[2], masks[p][2]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * p), out);
        }
    }
    return col;
}

RowFn pickRow() {
    return __builtin_cpu_supports("avx2") ? rowAvx2 : nullptr;
}
#else
RowFn pickRow() {
    return nullptr;
}
#endif

}  // namespace

bool i420PlanesToRgb24(const uint8_t* yp, int strideY, const uint8_t* up, int strideU,
                       const uint8_t* vp, int strideV, int width, int height, uint8_t* out,
                       size_t outCapacity) {
    const int cw = (width + 1) / 2;
    if (!yp || !up || !vp || !out || width <= 0 || height <= 0 || strideY < width || strideU < cw ||
        strideV < cw || outCapacity < static_cast<size_t>(width) * height * 3)
        return false;
    static const RowFn fast = pickRow();
    for (int row = 0; row < height; ++row) {
        const uint8_t* y = yp + static_cast<size_t>(row) * strideY;
        const uint8_t* u = up + static_cast<size_t>(row / 2) * strideU;
        const uint8_t* v = vp + static_cast<size_t>(row / 2) * strideV;
        uint8_t* o = out + static_cast<size_t>(row) * width * 3;
        int done = fast ? fast(y, u, v, o, width) : 0;
        rowScalar(y, u, v, o, done, width);
    }
    return true;
}

void interleaveChroma(const uint8_t* u, int strideU, const uint8_t* v, int strideV, int chromaWidth,
                      int chromaHeight, uint8_t* out, int outStride) {
    const size_t cw = chromaWidth > 0 ? static_cast<size_t>(chromaWidth) : 0;
    for (int r = 0; r < chromaHeight; ++r) {
        const uint8_t* ur = u + static_cast<size_t>(r) * strideU;
        const uint8_t* vr = v + static_cast<size_t>(r) * strideV;
        uint8_t* row = out + static_cast<size_t>(r) * outStride;
        size_t k = 0;
#if defined(__SSE2__)
        if ((reinterpret_cast<uintptr_t>(row) & 15) == 0) {
            // The interleaved rows are read next by another thread (the upload), not by this
            // one: written past the cache, without first reading the lines they replace.
            for (; k + 16 <= cw; k += 16) {
                const __m128i uu = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ur + k));
                const __m128i vv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vr + k));
                _mm_stream_si128(reinterpret_cast<__m128i*>(row + 2 * k),
                                 _mm_unpacklo_epi8(uu, vv));
                _mm_stream_si128(reinterpret_cast<__m128i*>(row + 2 * k + 16),
                                 _mm_unpackhi_epi8(uu, vv));
            }
        }
        for (; k + 16 <= cw; k += 16) {
            const __m128i uu = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ur + k));
            const __m128i vv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vr + k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 2 * k), _mm_unpacklo_epi8(uu, vv));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 2 * k + 16),
                             _mm_unpackhi_epi8(uu, vv));
        }
#endif
        for (; k < cw; ++k) {
            row[2 * k] = ur[k];
            row[2 * k + 1] = vr[k];
        }
    }
#if defined(__SSE2__)
    _mm_sfence();  // the streamed rows are in memory before the buffer is handed on
#endif
}

bool i420ToRgb24(const uint8_t* in, size_t inLen, int width, int height, uint8_t* out,
                 size_t outCapacity) {
    size_t need = i420Size(width, height);
    if (!in || need == 0 || inLen < need)
        return false;
    const size_t cw = (static_cast<size_t>(width) + 1) / 2;
    const size_t ch = (static_cast<size_t>(height) + 1) / 2;
    const uint8_t* up = in + static_cast<size_t>(width) * height;
    const uint8_t* vp = up + cw * ch;
    return i420PlanesToRgb24(in, width, up, static_cast<int>(cw), vp, static_cast<int>(cw), width,
                             height, out, outCapacity);
}

}  // namespace zqlive
