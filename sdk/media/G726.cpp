/*
 * Codes and decodes ADPCM at 2 to 5 bits a sample with an adaptive predictor. For each sample
 * predict gives an estimate and a step scale, the quantizer or the input supplies a code,
 * reconstructImpl turns the code into a difference, and updateImpl adapts the state from that
 * difference alone, so encoder and decoder stay in step. Work holds the predictor runs between
 * samples and must be flushed before the state is read. The buffer functions pick a loop by rate
 * and coding; samples must pass through one state in order.
 */
#include "G726.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "G711.h"

namespace {

// Number of powers of two 1 .. 0x4000 that are <= val: the bit length of
// val, 0 for val <= 0 and at most 15.
inline int powerIndex(int val) {
    // __builtin_clz is undefined for 0, so zero must leave here. For 5 it counts 29 leading zeros,
    // giving 3.
    if (val <= 0)
        return 0;
    int e = 32 - __builtin_clz(static_cast<unsigned>(val));
    return e > 15 ? 15 : e;
}

// Index of the first table entry above val; the tables rise, so this is the
// count of entries at or below it.
inline int quan(int val, const int16_t* table, int size) {
    // Adding the comparison results avoids a branch on each entry. Against kQtab32, 100 passes
    // -124 and 80 and gives 2.
    int i = 0;
    for (int k = 0; k < size; ++k)
        i += val >= table[k];
    return i;
}

// 16 kbit/s
constexpr int16_t kQtab16[1] = {261};
// Logarithmic size of the difference for each code, with 7 fraction bits. The upper half of the
// codes is negative and mirrors the lower, so a code and its bitwise complement share an entry.
constexpr int16_t kDqln16[4] = {116, 365, 365, 116};
// Target that each code pulls the fast step scale towards: large codes raise the scale, small ones
// lower it.
constexpr int16_t kWi16[4] = {-704, 14048, 14048, -704};
// Weight of each code in the two averages that decide how quickly the scale may adapt; see the end
// of updateImpl.
constexpr int16_t kFi16[4] = {0, 0xE00, 0xE00, 0};
// 24 kbit/s
constexpr int16_t kQtab24[3] = {8, 218, 331};
constexpr int16_t kDqln24[8] = {-2048, 135, 273, 373, 373, 273, 135, -2048};
constexpr int16_t kWi24[8] = {-128, 960, 4384, 18624, 18624, 4384, 960, -128};
constexpr int16_t kFi24[8] = {0, 0x200, 0x400, 0xE00, 0xE00, 0x400, 0x200, 0};
// 32 kbit/s
constexpr int16_t kQtab32[7] = {-124, 80, 178, 246, 300, 349, 400};
constexpr int16_t kDqln32[16] = {-2048, 4,   135, 213, 273, 323, 373, 425,
                                 425,   373, 323, 273, 213, 135, 4,   -2048};
// Stored at 1/32 of the scale of the other rates' tables; wiShift in kRates makes up for it, so
// 1122 becomes 35904.
constexpr int16_t kWi32[16] = {-12,  18,  41,  64,  112, 198, 355, 1122,
                               1122, 355, 198, 112, 64,  41,  18,  -12};
constexpr int16_t kFi32[16] = {0,     0,     0,     0x200, 0x200, 0x200, 0x600, 0xE00,
                               0xE00, 0x600, 0x200, 0x200, 0x200, 0,     0,     0};
// 40 kbit/s
constexpr int16_t kQtab40[15] = {-122, -16, 68,  139, 198, 250, 298, 339,
                                 378,  413, 445, 475, 502, 528, 553};
constexpr int16_t kDqln40[32] = {-2048, -66, 28,  104, 169, 224, 274, 318, 358, 395,  429,
                                 459,   488, 514, 539, 566, 566, 539, 514, 488, 459,  429,
                                 395,   358, 318, 274, 224, 169, 104, 28,  -66, -2048};
constexpr int16_t kWi40[32] = {448,   448,   768,   1248,  1280,  1312,  1856,  3200,
                               4512,  5728,  7008,  8960,  11456, 14080, 16928, 22272,
                               22272, 16928, 14080, 11456, 8960,  7008,  5728,  4512,
                               3200,  1856,  1312,  1280,  1248,  768,   448,   448};
constexpr int16_t kFi40[32] = {0,     0,     0,     0,     0,     0x200, 0x200, 0x200,
                               0x200, 0x200, 0x400, 0x600, 0x800, 0xA00, 0xC00, 0xC00,
                               0xC00, 0xC00, 0xA00, 0x800, 0x600, 0x400, 0x200, 0x200,
                               0x200, 0x200, 0x200, 0,     0,     0,     0,     0};

// Input sample in the coder's 14-bit linear domain.
bool toLinear(int& sl, int coding) {
    switch (coding) {
        case G726_CODING_ALAW:
            // The companded codings use just the low 8 bits of sl; the shift by 2 takes 16-bit
            // linear to 14 bits.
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

// Product of a predictor coefficient and a value in the coder's floating
// format, without branches: this runs eight times per sample.
[[gnu::always_inline]] inline int fmultImpl(int an, int srn) {
    // an is a coefficient already shifted right by 2. A negative one is negated and kept to 13
    // bits.
    int anmag = an > 0 ? an : ((-an) & 0x1FFF);
    int e = powerIndex(anmag);
    // Six-bit mantissa of anmag; 32 stands for zero.
    int anmant = anmag == 0 ? 32 : (anmag << 6) >> e;
    // A coefficient of 16384 arrives as 4096: e = 13, anmant = 32. The value 100 is stored as 498,
    // exponent 7 and mantissa 50. So wanexp is 1, wanmant is (1600 + 48) >> 4 = 103, and the
    // result is 206. Products are at twice the sample scale, which predict halves.
    int wanexp = e - 6 + ((srn >> 6) & 0xF) - 13;
    uint64_t wanmant = static_cast<uint64_t>((anmant * (srn & 077) + 0x30) >> 4);
    // wanexp lies in -19 .. 11 here, so one 64-bit shift covers both directions.
    int retval = static_cast<int>(((wanmant << 19) >> (19 - wanexp)) & 0x7FFF);
    // neg is -1 when the signs differ, and the next line then negates. The sign of srn comes from
    // the subtracted 0x400, which leaves its exponent and mantissa bits as they were.
    int neg = (an ^ srn) >> 31;
    return (retval ^ neg) - neg;
}

#if defined(__SSE2__)
// fmultImpl in four 32-bit lanes (an and srn sign-extended). The exponent and
// mantissa of anmag come from its conversion to float, and the final shift is a
// multiplication by a power of two: every value involved is a small integer or
// a power of two, so the float arithmetic is exact and the results are those of
// fmultImpl bit for bit.
[[gnu::always_inline]] inline __m128i fmult4(__m128i an, __m128i srn) {
    const __m128i zero = _mm_setzero_si128();
    __m128i positive = _mm_cmpgt_epi32(an, zero);
    __m128i negMag = _mm_and_si128(_mm_sub_epi32(zero, an), _mm_set1_epi32(0x1FFF));
    __m128i anmag = _mm_or_si128(_mm_and_si128(positive, an), _mm_andnot_si128(positive, negMag));
    // The float's own exponent and fraction fields replace the bit count and the normalizing shift
    // of the scalar form.
    __m128i bits = _mm_castps_si128(_mm_cvtepi32_ps(anmag));
    // Six-bit mantissa (32 for zero: the float's fraction bits are then 0).
    __m128i anmant = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(bits, 18), _mm_set1_epi32(31)),
                                  _mm_set1_epi32(32));
    // Bit length of anmag: biased exponent - 126, and 0 for zero.
    __m128i e = _mm_andnot_si128(_mm_cmpeq_epi32(anmag, zero),
                                 _mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(126)));
    __m128i srnexp = _mm_and_si128(_mm_srli_epi32(srn, 6), _mm_set1_epi32(15));
    __m128i srnmant = _mm_and_si128(srn, _mm_set1_epi32(63));
    // SSE2 has no plain 32-bit low multiply. Both factors are below 64, so the upper halves are
    // zero and the 16-bit multiply-add gives the exact product in each lane.
    __m128i wanmant =
        _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(anmant, srnmant), _mm_set1_epi32(0x30)), 4);
    // 2^wanexp with wanexp = e - 6 + srnexp - 13, as float bits.
    __m128i scale =
        _mm_slli_epi32(_mm_add_epi32(_mm_add_epi32(e, srnexp), _mm_set1_epi32(127 - 19)), 23);
    // Truncating conversion rounds towards zero, which for these non-negative values equals the
    // right shift of the scalar form.
    __m128i mag = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(wanmant), _mm_castsi128_ps(scale)));
    mag = _mm_and_si128(mag, _mm_set1_epi32(0x7FFF));
    __m128i neg = _mm_srai_epi32(_mm_xor_si128(an, srn), 31);
    return _mm_sub_epi32(_mm_xor_si128(mag, neg), neg);
}

// The coefficients a[2], b[6] and the values dq[6], sr[2] each lie in one
// 16-byte run, so the eight products are taken in two vectors.
static_assert(offsetof(g72x_state, b) == offsetof(g72x_state, a) + 2 * sizeof(int16_t));
static_assert(offsetof(g72x_state, sr) == offsetof(g72x_state, dq) + 6 * sizeof(int16_t));

#endif

// The coder's state as the loops work on it: the coefficient run (a0 a1
// b0..b5) and the history run (dq0..dq5 sr0 sr1) stay in vectors from sample
// to sample and go back to the state at flush().
struct Work {
    // Fields other than a, b, dq and sr are read and written through s directly, even while the
    // vectors are live.
    g72x_state* s;
#if defined(__SSE2__)
    // Between construction and flush the arrays a, b, dq and sr in the state are stale; read these
    // vectors instead.
    __m128i coef, hist;
    explicit Work(g72x_state* st)
        : s(st),
          coef(_mm_loadu_si128(reinterpret_cast<const __m128i*>(st->a))),
          hist(_mm_loadu_si128(reinterpret_cast<const __m128i*>(st->dq))) {}
    void flush() {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s->a), coef);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s->dq), hist);
    }
    int16_t a0() const {
        return static_cast<int16_t>(_mm_extract_epi16(coef, 0));
    }
    int16_t a1() const {
        return static_cast<int16_t>(_mm_extract_epi16(coef, 1));
    }
#else
    explicit Work(g72x_state* st) : s(st) {}
    void flush() {}
    int16_t a0() const {
        return s->a[0];
    }
    int16_t a1() const {
        return s->a[1];
    }
#endif
};

#if defined(__SSE2__)
// Zero predictor (six products) and pole predictor (two) at once.
[[gnu::always_inline]] inline void predictors(const Work& w, int& zero, int& pole) {
    // The same shift by 2 that the scalar predictors apply to each coefficient.
    __m128i coef = _mm_srai_epi16(w.coef, 2);
    __m128i vals = w.hist;
    // Rotating by one 32-bit lane puts a0 a1 last, where they line up with sr0 sr1 in the history
    // run.
    coef = _mm_shuffle_epi32(coef, _MM_SHUFFLE(0, 3, 2, 1));  // b0..b5 a0 a1
    // Pairing each 16-bit value with itself and shifting right by 16 sign-extends it to 32 bits,
    // as fmult4 needs.
    __m128i cLo = _mm_srai_epi32(_mm_unpacklo_epi16(coef, coef), 16);
    __m128i cHi = _mm_srai_epi32(_mm_unpackhi_epi16(coef, coef), 16);
    __m128i vLo = _mm_srai_epi32(_mm_unpacklo_epi16(vals, vals), 16);
    __m128i vHi = _mm_srai_epi32(_mm_unpackhi_epi16(vals, vals), 16);
    __m128i pLo = fmult4(cLo, vLo);  // b0..b3
    __m128i pHi = fmult4(cHi, vHi);  // b4 b5 a0 a1
    // The upper half of pHi holds the pole products, so it is replaced by zeros before the sum;
    // the two shuffles below then add all four lanes together.
    __m128i t = _mm_add_epi32(pLo, _mm_unpacklo_epi64(pHi, _mm_setzero_si128()));
    t = _mm_add_epi32(t, _mm_shuffle_epi32(t, _MM_SHUFFLE(1, 0, 3, 2)));
    t = _mm_add_epi32(t, _mm_shuffle_epi32(t, _MM_SHUFFLE(2, 3, 0, 1)));
    zero = _mm_cvtsi128_si32(t);
    // Lanes 2 and 3 hold the products of a0 and a1.
    pole =
        _mm_cvtsi128_si32(_mm_shuffle_epi32(pHi, 2)) + _mm_cvtsi128_si32(_mm_shuffle_epi32(pHi, 3));
}
#endif

// Sum of the six b products, at twice the sample scale; the vector form must return the same
// number.
[[gnu::always_inline]] inline int predictor_zeroImpl(g72x_state* s) {
    int sezi = fmultImpl(s->b[0] >> 2, s->dq[0]);
    for (int i = 1; i < 6; ++i)
        sezi += fmultImpl(s->b[i] >> 2, s->dq[i]);
    return sezi;
}

[[gnu::always_inline]] inline int predictor_poleImpl(g72x_state* s) {
    return fmultImpl(s->a[1] >> 2, s->sr[1]) + fmultImpl(s->a[0] >> 2, s->sr[0]);
}

[[gnu::always_inline]] inline int step_sizeImpl(g72x_state* s) {
    // From 256 up the fast scale yu is used alone. Below that, ap says how far to go from the slow
    // scale yl towards yu.
    if (s->ap >= 256)
        return s->yu;
    int y = static_cast<int>(s->yl >> 6);
    int dif = s->yu - y;
    int al = s->ap >> 2;
    // With ap = 128, yu = 1000 and a slow scale of 600, al is 32 and the result is 600 + (400 * 32
    // >> 6) = 800. Adding 0x3F in the negative case makes the shift round towards zero there too.
    if (dif > 0)
        y += (dif * al) >> 6;
    else if (dif < 0)
        y += (dif * al + 0x3F) >> 6;
    return y;
}

[[gnu::always_inline]] inline int quantizeImpl(int d, int y, const int16_t* table, int size) {
    // Takes the base-2 logarithm of the difference with 7 fraction bits, so that dividing by the
    // step becomes a subtraction. For d = 100 and y = 544, exp is 6 and mant 72, so dl is 840 and
    // dln 840 - 136 = 704. That lies above the whole of kQtab32 and gives code 7.
    int16_t dqm = static_cast<int16_t>(std::abs(d));
    int16_t exp = static_cast<int16_t>(powerIndex(dqm >> 1));
    int16_t mant = static_cast<int16_t>(((dqm << 7) >> exp) & 0x7F);
    int16_t dl = static_cast<int16_t>((exp << 7) + mant);
    int16_t dln = static_cast<int16_t>(dl - (y >> 2));
    int i = quan(dln, table, size);
    // Negative differences count down from the top code; a zero index of a
    // positive one is the top code too.
    const int top = (size << 1) + 1;
    int positive = i == 0 ? top : i;
    // With seven bounds top is 15, so index 7 becomes 7 for a positive difference and 8 for a
    // negative one. Code 0 is never returned.
    return d < 0 ? top - i : positive;
}

[[gnu::always_inline]] inline int reconstructImpl(int sign, int dqln, int y) {
    // Adds the step scale back and takes the antilogarithm. Code 7 at 32 kbit/s with y = 544 gives
    // dql = 425 + 136 = 561, dex = 4, dqt = 177 and a magnitude of 22.
    int16_t dql = static_cast<int16_t>(dqln + (y >> 2));
    int16_t dex = static_cast<int16_t>((dql >> 7) & 15);
    int16_t dqt = static_cast<int16_t>(128 + (dql & 127));
    int16_t dq = static_cast<int16_t>((dqt << 7) >> (14 - dex));
    // A negative logarithm means a size below 1, which counts as zero.
    int magnitude = dql < 0 ? 0 : dq;
    // The result is sign and magnitude, not an ordinary negative number: minus 22 is 22 - 0x8000 =
    // -32746. Callers mask the low bits to get 22 back, and a negative zero keeps its sign.
    return magnitude - (sign ? 0x8000 : 0);
}

// Value in the coder's floating format: exponent (bit length) in bits 6..9,
// six-bit mantissa below, 0x400 subtracted for a negative sign; zero is 0x20.
[[gnu::always_inline]] inline int16_t toFloatFormat(int magnitude, bool negative) {
    int e = powerIndex(magnitude);
    // 100 has bit length 7, so it becomes 448 + 50 = 498, and -100 becomes 498 - 1024 = -526. The
    // zero pattern keeps a mantissa of 32, as fmultImpl expects.
    int v = magnitude == 0 ? 0x20 : (e << 6) + ((magnitude << 6) >> e);
    return static_cast<int16_t>(negative ? v - 0x400 : v);
}

// Adapts the whole state after one code. The order matters: the transition test needs yl and td
// from the previous sample, the coefficients need the old signs and histories, and the speed
// control at the end needs the new td.
[[gnu::always_inline]] inline void updateImpl(int codeSize, int y, int wi, int fi, int dq, int sr,
                                              int dqsez, Work& w) {
    g72x_state* s = w.s;
    int16_t pk0 = dqsez < 0 ? 1 : 0;
    int16_t mag = static_cast<int16_t>(dq & 0x7FFF);
    // Turns the slow scale back into a linear size, with 5 fraction bits. The starting yl of 34816
    // gives ylint = 1 and ylfrac = 2, so thr1 is 34 << 1 = 68.
    int16_t ylint = static_cast<int16_t>(s->yl >> 15);
    int16_t ylfrac = static_cast<int16_t>((s->yl >> 10) & 0x1F);
    int16_t thr1 = static_cast<int16_t>((32 + ylfrac) << ylint);
    // From ylint 10 on, the shifted value would no longer fit 16 bits, so a fixed ceiling takes
    // its place.
    int16_t thr2 = static_cast<int16_t>(ylint > 9 ? 31 << 10 : thr1);
    // Three quarters of the threshold: 68 gives 51.
    int16_t dqthr = static_cast<int16_t>((thr2 + (thr2 >> 1)) >> 1);
    // A transition needs both a tone flagged at the previous sample and a difference above the
    // threshold.
    char tr = (s->td == 0 || mag <= dqthr) ? 0 : 1;

    // The fast scale moves 1/32 of the way to wi and stays within 544 .. 5120. Code 7 at 32 kbit/s
    // takes it from 544 to 544 + (35360 >> 5) = 1649.
    s->yu =
        static_cast<int16_t>(std::clamp<int>(static_cast<int16_t>(y + ((wi - y) >> 5)), 544, 5120));
    // Leaky sum that loses 1/64 per sample, so it settles near 64 times yu. That is why
    // step_sizeImpl reads it as yl >> 6. It must follow the line above because it takes the new
    // yu.
    s->yl += s->yu + ((-s->yl) >> 6);

    int16_t a2p = 0;
    if (tr == 1) {
#if defined(__SSE2__)
        // A transition clears all eight coefficients, so prediction starts afresh; a2p stays 0.
        w.coef = _mm_setzero_si128();
#else
        s->a[0] = s->a[1] = 0;
        for (int i = 0; i < 6; ++i)
            s->b[i] = 0;
#endif
    } else {
        // 0 when the sign of dqsez equals that of the previous sample, 1 when it differs.
        int16_t pks1 = pk0 ^ s->pk[0];
        const int16_t olda0 = w.a0(), olda1 = w.a1();
        // Each sample wears the second pole coefficient down by 1/128 and the first by 1/256, so
        // old influence, and any mismatch between encoder and decoder, fades away.
        a2p = static_cast<int16_t>(olda1 - (olda1 >> 7));
        // A dqsez of exactly zero has no direction to learn from, so the coefficients just decay.
        if (dqsez != 0) {
            int16_t fa1 = pks1 ? olda0 : static_cast<int16_t>(-olda0);
            // Beyond +-8191 the step is that of the limit: -0x100 or 0xFF.
            a2p = static_cast<int16_t>(a2p + (std::clamp<int>(fa1, -8192, 8191) >> 5));
            // One step of 0x80 towards or away from the previous sign, within
            // +-12288.
            a2p = static_cast<int16_t>(
                std::clamp(a2p + ((pk0 ^ s->pk[1]) ? -0x80 : 0x80), -12288, 12288));
        }
        int a1 = olda0 - (olda0 >> 8);
        if (dqsez != 0)
            a1 += pks1 == 0 ? 192 : -192;
        // The room left for the first pole coefficient depends on the second, so a2p must be final
        // by now. The limit keeps the pole filter stable: with a2p = 12288 it is 3072 either way.
        int16_t a1ul = static_cast<int16_t>(15360 - a2p);
        int16_t a0 = static_cast<int16_t>(std::clamp<int>(static_cast<int16_t>(a1), -a1ul, a1ul));
#if defined(__SSE2__)
        // The six b coefficients: lanes 2..7 of the run a0 a1 b0..b5, beside
        // dq0..dq5 moved up two lanes.
        __m128i coef = w.coef;
        // w.hist still holds the values from before this sample. Lanes 0 and 1 of the result mean
        // nothing and are replaced when a0 and a2p are inserted below.
        __m128i past = _mm_slli_si128(w.hist, 4);
        // Five-bit codes decay the b coefficients by 1/512 per sample, the other sizes by 1/256.
        __m128i nb =
            _mm_sub_epi16(coef, codeSize == 5 ? _mm_srai_epi16(coef, 9) : _mm_srai_epi16(coef, 8));
        // A reconstructed difference of zero magnitude brings no correction, just the decay.
        if (dq & 0x7FFF) {
            // +128 where dq and the past value share a sign, -128 elsewhere.
            __m128i differ =
                _mm_srai_epi16(_mm_xor_si128(past, _mm_set1_epi16(static_cast<int16_t>(dq))), 15);
            // differ is 0 or -1 in each lane; xor and subtract turn 128 into -128 where it is -1.
            nb = _mm_add_epi16(nb,
                               _mm_sub_epi16(_mm_xor_si128(_mm_set1_epi16(128), differ), differ));
        }
        w.coef = _mm_insert_epi16(_mm_insert_epi16(nb, a0, 0), a2p, 1);
#else
        s->a[1] = a2p;
        s->a[0] = a0;
        for (int i = 0; i < 6; ++i) {
            s->b[i] -= s->b[i] >> (codeSize == 5 ? 9 : 8);
            if (dq & 0x7FFF)
                s->b[i] += ((dq ^ s->dq[i]) >= 0) ? 128 : -128;
        }
#endif
    }

    // New dq and sr in front of their histories.
    int16_t dq0 = toFloatFormat(mag, dq < 0);
    // 0xFC20 is 0x20 - 0x400, a negative zero in the floating format.
    int16_t sr0 = sr <= -32768 ? static_cast<int16_t>(0xFC20) : toFloatFormat(std::abs(sr), sr < 0);
#if defined(__SSE2__)
    // The move by one lane ages all values at once and drops the oldest sr. The old dq5 lands in
    // lane 6, where the new sr0 overwrites it, while the former sr0 has moved to lane 7.
    w.hist = _mm_insert_epi16(_mm_insert_epi16(_mm_slli_si128(w.hist, 2), dq0, 0), sr0, 6);
#else
    // Runs from the old end down, so each value is copied before it is overwritten.
    for (int i = 5; i > 0; --i)
        s->dq[i] = s->dq[i - 1];
    s->dq[0] = dq0;
    s->sr[1] = s->sr[0];
    s->sr[0] = sr0;
#endif

    // pk[1] must take the old pk[0] before the next line replaces it.
    s->pk[1] = s->pk[0];
    s->pk[0] = pk0;

    // A second pole coefficient this close to its lower limit marks a narrow-band signal such as a
    // modem tone. After a transition the flag is clear.
    s->td = tr == 0 && a2p < -11776 ? 1 : 0;

    // dms follows the code weights quickly (1/32) and dml slowly (1/128). dml is kept at four
    // times the scale, hence the shifts by 2 here and in the comparison.
    s->dms += (fi - s->dms) >> 5;
    s->dml += ((fi << 2) - s->dml) >> 7;
    // Fast adaptation is chosen for a low step scale, a tone, or averages at least 1/8 apart, the
    // sign of a changing signal. ap then drifts by 1/16 towards 0x200, and otherwise towards 0.
    bool fast = y < 1536 || s->td == 1 || std::abs((s->dms << 2) - s->dml) >= (s->dml >> 3);
    int16_t ap = static_cast<int16_t>(s->ap + (fast ? (0x200 - s->ap) >> 4 : (-s->ap) >> 4));
    // 256 makes step_sizeImpl use the fast scale alone for the next sample.
    s->ap = tr == 1 ? 256 : ap;
}

// sezi is the raw sum of the b products at twice the sample scale, sez is that part halved, se the
// full estimate with the pole part, and y the step scale.
struct Prediction {
    int sezi, sez, se, y;
};

[[gnu::always_inline]] inline Prediction predict(Work& w) {
    Prediction p;
#if defined(__SSE2__)
    int pole = 0;
    predictors(w, p.sezi, pole);
#else
    p.sezi = predictor_zeroImpl(w.s);
    int pole = predictor_poleImpl(w.s);
#endif
    p.sez = p.sezi >> 1;
    // The sum is halved once. Halving the two parts separately could lose a low bit and break
    // agreement with the other side.
    p.se = (p.sezi + pole) >> 1;
    p.y = step_sizeImpl(w.s);
    return p;
}

int16_t clamp16(int v) {
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

}  // namespace

// Callable forms of the inlined steps, which work on a plain g72x_state without a Work.
int fmult(int an, int srn) {
    return fmultImpl(an, srn);
}
int predictor_zero(g72x_state* s) {
    return predictor_zeroImpl(s);
}
int predictor_pole(g72x_state* s) {
    return predictor_poleImpl(s);
}
int step_size(g72x_state* s) {
    return step_sizeImpl(s);
}
int quantize(int d, int y, const int16_t* table, int size) {
    return quantizeImpl(d, y, table, size);
}
int reconstruct(int sign, int dqln, int y) {
    return reconstructImpl(sign, dqln, y);
}
void update(int codeSize, int y, int wi, int fi, int dq, int sr, int dqsez, g72x_state* s) {
    // Work loads the predictor runs here, and flush must follow for the caller to see the new
    // coefficients and histories.
    Work w(s);
    updateImpl(codeSize, y, wi, fi, dq, sr, dqsez, w);
    w.flush();
}

void g726_init_state(g72x_state* s) {
    // 34816 is 544 * 64, so the slow and the fast scale both start at the minimum step.
    s->yl = 34816;
    s->yu = 544;
    s->dms = 0;
    s->dml = 0;
    s->ap = 0;
    for (int i = 0; i < 2; ++i) {
        s->a[i] = 0;
        s->pk[i] = 0;
        // 32 is zero in the floating format, not the sample value 32.
        s->sr[i] = 32;
    }
    for (int i = 0; i < 6; ++i) {
        s->b[i] = 0;
        s->dq[i] = 32;
    }
    s->td = 0;
}

// Picks the A-law output so that coding it again with the same prediction gives code i, or comes
// one step closer to it. This keeps errors from piling up when coders are chained. sign is the
// code's sign bit, and sign - 1 is also the number of entries in qtab: 8 and 7 at 32 kbit/s.
int tandem_adjust_alaw(int sr, int se, int y, int i, int sign, const int16_t* qtab) {
    if (sr <= -32768)
        sr = -1;
    uint8_t sp = linear2alaw((sr >> 1) << 3);
    int16_t dx = static_cast<int16_t>((alaw2linear(sp) >> 2) - se);
    int id = quantizeImpl(dx, y, qtab, sign - 1);
    if (id == i)
        return sp;
    // Flipping the sign bit puts the codes in rising order of value: at 32 kbit/s, 8 .. 15 become
    // 0 .. 7 and 0 .. 7 become 8 .. 15. A larger imx then means that sp is too high and has to go
    // one step down.
    int im = i ^ sign, imx = id ^ sign;
    int sd;
    if (imx > im) {
        // Undoing the 0x55 pattern makes the magnitude count up, so positive codes go down by 1
        // and negative ones up. 0xD5, the smallest positive, crosses to 0x55, and 0x2A, the lowest
        // value of all, stays.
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

// The mu-law counterpart of the A-law adjustment, with the same test and the same meaning of sign.
int tandem_adjust_ulaw(int sr, int se, int y, int i, int sign, const int16_t* qtab) {
    if (sr <= -32768)
        sr = 0;
    uint8_t sp = linear2ulaw(sr << 2);
    int16_t dx = static_cast<int16_t>((ulaw2linear(sp) >> 2) - se);
    int id = quantizeImpl(dx, y, qtab, sign - 1);
    if (id == i)
        return sp;
    int im = i ^ sign, imx = id ^ sign;
    int sd;
    if (imx > im) {
        // Mu-law codes are stored inverted, so adding 1 to a positive code lowers its value. 0xFF
        // and 0x7F both decode to 0, so the step from 0xFF goes on to 0x7E; stopping at 0x7F would
        // change nothing.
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

// dqln, wi and fi have one entry per code, 1 << bits of them. qtab has a bound fewer than half
// that number, since it sorts magnitudes alone.
struct RateTables {
    int bits;
    const int16_t* qtab;
    int qsize;
    const int16_t* dqln;
    const int16_t* wi;
    int wiShift;
    const int16_t* fi;
};

// The row number is the rate value of g726_state and the template argument R. kGroupCodes and the
// coder tables use the same order.
constexpr RateTables kRates[4] = {
    {2, kQtab16, 1, kDqln16, kWi16, 0, kFi16},
    {3, kQtab24, 3, kDqln24, kWi24, 0, kFi24},
    {4, kQtab32, 7, kDqln32, kWi32, 5, kFi32},
    {5, kQtab40, 15, kDqln40, kWi40, 0, kFi40},
};

// Code of one sample already in the coder's linear domain.
template <int R>
[[gnu::always_inline]] inline int encodeLinear(int sl, Work& w) {
    constexpr const RateTables& t = kRates[R];
    Prediction p = predict(w);
    int16_t d = static_cast<int16_t>(sl - p.se);
    if constexpr (R == 0) {
        // At 16 kbit/s a code is a sign and one of two magnitudes, both known
        // from the step size alone: they are worked out beside the prediction,
        // and the difference only picks one.
        int low = reconstructImpl(0, t.dqln[0], p.y), high = reconstructImpl(0, t.dqln[1], p.y);
        // The quantizer answers 3 for a small difference of either sign, so the sign of d has to
        // tell codes 0 and 3 apart.
        bool large = quantizeImpl(d, p.y, t.qtab, t.qsize) != 3;
        bool negative = d < 0;
        // Codes: 0 small positive (the quantizer's 3), 1 large positive,
        // 2 large negative, 3 small negative.
        int i = negative ? (large ? 2 : 3) : (large ? 1 : 0);
        int mag = large ? high : low;
        // The same sign-and-magnitude form that reconstructImpl returns, as updateImpl expects.
        int dq = negative ? mag - 0x8000 : mag;
        int sr = negative ? p.se - (mag & 0x3FFF) : p.se + mag;
        int dqsez = sr + p.sez - p.se;
        updateImpl(t.bits, p.y, large ? t.wi[1] : t.wi[0], large ? t.fi[1] : t.fi[0], dq, sr, dqsez,
                   w);
        return i;
    }
    int i = quantizeImpl(d, p.y, t.qtab, t.qsize);
    constexpr int signBit = 1 << (t.bits - 1);
    int dq = reconstructImpl(i & signBit, t.dqln[i], p.y);
    int sr = dq < 0 ? p.se - (dq & 0x3FFF) : p.se + dq;
    // The reconstructed difference plus the zero predictor's part; updateImpl uses its sign to
    // steer the pole coefficients.
    int dqsez = sr + p.sez - p.se;
    updateImpl(t.bits, p.y, t.wi[i] << t.wiShift, t.fi[i], dq, sr, dqsez, w);
    return i;
}

template <int R>
int encodeSample(int sl, int coding, g72x_state* s) {
    // An unknown coding returns before the state is loaded, so it stays unchanged. Valid results
    // are codes from 0 up.
    if (!toLinear(sl, coding))
        return -1;
    Work w(s);
    int i = encodeLinear<R>(sl, w);
    w.flush();
    return i;
}

// Output sample of one code in coding C.
template <int R, int C>
[[gnu::always_inline]] inline int decodeCode(int i, Work& w) {
    constexpr const RateTables& t = kRates[R];
    // Extra high bits are dropped, which keeps the table index below 1 << bits.
    i &= (1 << t.bits) - 1;
    Prediction p = predict(w);
    constexpr int signBit = 1 << (t.bits - 1);
    int dq = reconstructImpl(i & signBit, t.dqln[i], p.y);
    int sr = dq < 0 ? p.se - (dq & 0x3FFF) : p.se + dq;
    int dqsez = sr - p.se + p.sez;
    // p is a copy from before this update, so the adjustments below judge the sample with the very
    // estimate and scale that belong to its code.
    updateImpl(t.bits, p.y, t.wi[i] << t.wiShift, t.fi[i], dq, sr, dqsez, w);
    if constexpr (C == G726_CODING_ALAW)
        return tandem_adjust_alaw(sr, p.se, p.y, i, signBit, t.qtab);
    else if constexpr (C == G726_CODING_ULAW)
        return tandem_adjust_ulaw(sr, p.se, p.y, i, signBit, t.qtab);
    else
        return t.bits == 4 ? clamp16(sr << 2) : sr << 2;
}

template <int R>
int decodeSample(int i, int coding, g72x_state* s) {
    if (coding < 0 || coding > 2)
        return -1;
    // One Work per call means a load and a flush for each sample; the buffer loops keep theirs for
    // a whole run.
    Work w(s);
    int v = coding == G726_CODING_ALAW   ? decodeCode<R, G726_CODING_ALAW>(i, w)
            : coding == G726_CODING_ULAW ? decodeCode<R, G726_CODING_ULAW>(i, w)
                                         : decodeCode<R, G726_CODING_LINEAR>(i, w);
    w.flush();
    return v;
}

}  // namespace

int g726_16_encoder(int sample, int coding, g72x_state* s) {
    return encodeSample<0>(sample, coding, s);
}
int g726_24_encoder(int sample, int coding, g72x_state* s) {
    return encodeSample<1>(sample, coding, s);
}
int g726_32_encoder(int sample, int coding, g72x_state* s) {
    return encodeSample<2>(sample, coding, s);
}
int g726_40_encoder(int sample, int coding, g72x_state* s) {
    return encodeSample<3>(sample, coding, s);
}
int g726_16_decoder(int code, int coding, g72x_state* s) {
    return decodeSample<0>(code, coding, s);
}
int g726_24_decoder(int code, int coding, g72x_state* s) {
    return decodeSample<1>(code, coding, s);
}
int g726_32_decoder(int code, int coding, g72x_state* s) {
    return decodeSample<2>(code, coding, s);
}
int g726_40_decoder(int code, int coding, g72x_state* s) {
    return decodeSample<3>(code, coding, s);
}

int g726_state_create(uint8_t rate, uint8_t coding, g726_state** state) {
    if (!state || rate > 3 || coding > 2)
        return 0;
    g726_state* st = new (std::nothrow) g726_state{};
    if (!st)
        return 0;
    st->coder = new (std::nothrow) g72x_state{};
    if (!st->coder) {
        // The half-built object is released here, and the caller's pointer is not written on any
        // failure.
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
    // The state owns its coder, so that goes first. Clearing the caller's pointer makes a second
    // call do nothing.
    delete (*state)->coder;
    delete *state;
    *state = nullptr;
}

// Always writes four bytes, first code highest. Fewer than 32 bits end up at the low end: ten
// 3-bit codes leave the top two bits zero. Beyond 32 bits the earliest codes are shifted out.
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

// As many codes as fit one 32-bit word: 16 * 2 and 8 * 4 fill it, while 10 * 3 and 6 * 5 use 30
// bits.
constexpr int kGroupCodes[4] = {16, 10, 8, 6};

// One rate's loops for one coding, with that rate's tables known at compile time.
template <int R, int C>
void encodeAll(g72x_state* state, const uint8_t* in, int inLen, uint8_t* out, int& consumed,
               int& written) {
    // A copy the output cannot alias, so the state need not be reread after
    // every byte written.
    g72x_state local = *state;
    Work coder(&local);
    constexpr int bits = kRates[R].bits;
    constexpr int perGroup = kGroupCodes[R];
    constexpr bool linear = C == G726_CODING_LINEAR;
    constexpr int bytesPerSample = linear ? 2 : 1;
    const int samples = inLen / bytesPerSample;
    // Samples that do not fill a group are left uncoded and not counted in consumed, so the caller
    // can offer them again. At 24 kbit/s, 50 bytes of linear input hold 25 samples: 40 bytes are
    // consumed and 8 written.
    for (int at = 0; at + perGroup <= samples; at += perGroup) {
        uint32_t word = 0;
        for (int k = 0; k < perGroup; ++k) {
            int idx = at + k;
            // Linear input is little-endian and put together from bytes, so the buffer needs no
            // alignment. Each branch ends in the same 14-bit domain as toLinear.
            int sample;
            if constexpr (linear)
                sample = static_cast<int16_t>(in[idx * 2] | (in[idx * 2 + 1] << 8)) >> 2;
            else if constexpr (C == G726_CODING_ALAW)
                sample = alaw2linear(in[idx]) >> 2;
            else
                sample = ulaw2linear(in[idx]) >> 2;
            word = (word << bits) | static_cast<uint32_t>(encodeLinear<R>(sample, coder));
        }
        out[written] = static_cast<uint8_t>(word >> 24);
        out[written + 1] = static_cast<uint8_t>(word >> 16);
        out[written + 2] = static_cast<uint8_t>(word >> 8);
        out[written + 3] = static_cast<uint8_t>(word);
        written += 4;
        consumed += perGroup * bytesPerSample;
    }
    // The vectors must reach local before local is copied back, or the adapted predictor would be
    // lost.
    coder.flush();
    *state = local;
}

template <int R, int C>
void decodeAll(g72x_state* state, const uint8_t* in, int inLen, uint8_t* out, int& consumed,
               int& written) {
    g72x_state local = *state;
    Work coder(&local);
    constexpr int bits = kRates[R].bits;
    constexpr int mask = (1 << bits) - 1;
    auto emit = [&](int code) {
        int v = decodeCode<R, C>(code, coder);
        if constexpr (C == G726_CODING_LINEAR) {
            // Samples go out low byte first, the order that encodeAll reads.
            int16_t s = static_cast<int16_t>(v);
            out[written++] = static_cast<uint8_t>(s & 0xFF);
            out[written++] = static_cast<uint8_t>((s >> 8) & 0xFF);
        } else {
            out[written++] = static_cast<uint8_t>(v);
        }
    };
    // Codes of 2 or 4 bits never cross a byte, so bytes are decoded one by one, high code first,
    // and input of any length is used up. The order matches the encoder's big-endian words.
    if constexpr (bits == 2 || bits == 4) {
        for (int i = 0; i < inLen; ++i) {
            for (int shift = 8 - bits; shift >= 0; shift -= bits)
                emit((in[i] >> shift) & mask);
        }
        consumed = inLen;
    } else {
        constexpr int perGroup = kGroupCodes[R];
        // Codes of 3 or 5 bits do cross bytes, so whole words are needed; one to three trailing
        // bytes stay unconsumed.
        for (int g = 0; g + 4 <= inLen; g += 4) {
            uint32_t word = (uint32_t(in[g]) << 24) | (uint32_t(in[g + 1]) << 16) |
                            (uint32_t(in[g + 2]) << 8) | in[g + 3];
            // Starts at the first code, just below the two unused top bits: at 3 bits the first
            // shift is 27.
            for (int k = perGroup - 1; k >= 0; --k)
                emit(static_cast<int>((word >> (k * bits)) & mask));
            consumed += 4;
        }
    }
    coder.flush();
    *state = local;
}

using GroupCoder = void (*)(g72x_state*, const uint8_t*, int, uint8_t*, int&, int&);
// By rate, then by coding (mu-law, A-law, linear).
#define G726_CODERS(F)                                                                         \
    {                                                                                          \
        {F<0, 0>, F<0, 1>, F<0, 2>}, {F<1, 0>, F<1, 1>, F<1, 2>}, {F<2, 0>, F<2, 1>, F<2, 2>}, \
            {F<3, 0>, F<3, 1>, F<3, 2>},                                                       \
    }
// The columns follow the numeric values of the coding constants, because state->coding is used as
// the index directly.
constexpr GroupCoder kEncoders[4][3] = G726_CODERS(encodeAll);
constexpr GroupCoder kDecoders[4][3] = G726_CODERS(decodeAll);
#undef G726_CODERS

// Runs the rate's coder; returns the input bytes consumed.
int runCoder(const GroupCoder (*coders)[3], g726_state* state, const uint8_t* in, int inLen,
             uint8_t* out, int* outLen) {
    // Set first, so that a refused call reports no output.
    if (outLen)
        *outLen = 0;
    if (!state || !in || !out || inLen <= 0 || state->coding > 2)
        return 0;
    int consumed = 0, written = 0;
    // The mask keeps the row within the four rates; coding was checked above. No output size is
    // passed on, so out must have room for everything: decoding 16 kbit/s to linear writes 8 bytes
    // for each input byte.
    coders[state->rate & 3][state->coding](state->coder, in, inLen, out, consumed, written);
    if (outLen)
        *outLen = written;
    return consumed;
}

}  // namespace

// The return value can be less than inLen; the rest belongs at the front of the next call's input.
int g726_encode(g726_state* state, const uint8_t* in, int inLen, uint8_t* out, int* outLen) {
    return runCoder(kEncoders, state, in, inLen, out, outLen);
}

int g726_decode(g726_state* state, const uint8_t* in, int inLen, uint8_t* out, int* outLen) {
    return runCoder(kDecoders, state, in, inLen, out, outLen);
}
