/*
 * Turns Annex B H.264 data into length-prefixed units and builds an avcC record from its parameter
 * sets. Both jobs rest on one start code search, vectorised where SSE2 is present, which the
 * conversion calls once per unit. The record builder first runs the conversion on its input, then
 * sorts the resulting units into lists by type and lays those lists out behind the fixed record
 * fields. For High profile it also parses the start of the first SPS, because the record then
 * carries chroma format and bit depths.
 */
#include "MP4Avc.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mp4avc {

namespace {

// First position i in [p, end - 4] with 00 00 01 at i; end when none.
const uint8_t* firstStartCode(const uint8_t* p, const uint8_t* end) {
    if (end - p < 4)
        return end;
    // The last position tried leaves one byte behind the three of the code, so a caller can read a
    // unit's header byte without a further check.
    const uint8_t* last = end - 4;
    const uint8_t* i = p;
#if defined(__SSE2__)
    // Sixteen positions at a time: a 01 byte two places on is rare in coded
    // data, so most blocks end after one comparison.
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    // All sixteen candidates must be at or before last. The furthest byte loaded is then i + 17,
    // which is at most end - 2, so no load passes the buffer.
    while (last - i >= 15) {
        __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(i + 2));
        int ones = _mm_movemask_epi8(_mm_cmpeq_epi8(third, one));
        if (ones) {
            __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(i));
            __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(i + 1));
            int zeros = _mm_movemask_epi8(
                _mm_and_si128(_mm_cmpeq_epi8(first, zero), _mm_cmpeq_epi8(second, zero)));
            // Bit k is set when a code starts at i + k. The lowest set bit is therefore the
            // earliest match, which is what the count of trailing zeros picks.
            int hits = ones & zeros;
            if (hits)
                return i + __builtin_ctz(static_cast<unsigned>(hits));
        }
        i += 16;
    }
#endif
    // Finishes the positions too few for a whole block, or handles the entire range when SSE2 is
    // absent.
    for (; i <= last; ++i)
        if (i[0] == 0 && i[1] == 0 && i[2] == 1)
            return i;
    return end;
}

void putBe32(uint8_t* o, uint32_t v) {
    o[0] = static_cast<uint8_t>(v >> 24);
    o[1] = static_cast<uint8_t>(v >> 16);
    o[2] = static_cast<uint8_t>(v >> 8);
    o[3] = static_cast<uint8_t>(v);
}

// Exp-Golomb reader over an SPS with its emulation-prevention bytes removed.
class Bits {
  public:
    explicit Bits(std::vector<uint8_t> data) : m_data(std::move(data)) {}
    bool bit(unsigned& v) {
        if (m_pos >= m_data.size() * 8)
            return false;
        // Bits come most significant first: position 10 is in byte 1, shifted right by 5.
        v = (m_data[m_pos >> 3] >> (7 - (m_pos & 7))) & 1;
        ++m_pos;
        return true;
    }
    bool bits(int n, unsigned& v) {
        v = 0;
        for (int k = 0; k < n; ++k) {
            unsigned b = 0;
            if (!bit(b))
                return false;
            v = (v << 1) | b;
        }
        return true;
    }
    // Counts zeros up to the first 1, then reads that many more bits. For 00101 there are two
    // zeros and the rest is 01, giving 3 + 1 = 4. More than 16 zeros is refused, which keeps the
    // shift small and the result at 131070 or less.
    bool ue(unsigned& v) {
        int zeros = 0;
        unsigned b = 0;
        for (;;) {
            if (!bit(b))
                return false;
            if (b)
                break;
            if (++zeros > 16)
                return false;
        }
        unsigned rest = 0;
        if (!bits(zeros, rest))
            return false;
        v = (1u << zeros) - 1 + rest;
        return true;
    }

  private:
    std::vector<uint8_t> m_data;
    size_t m_pos = 0;
};

// Chroma format and bit depths of a High profile SPS, read from its profile
// byte on. False when the unit is cut short or holds values no camera sends.
bool highProfileFormat(const uint8_t* sps, size_t size, unsigned& chroma, unsigned& lumaDepth,
                       unsigned& chromaDepth) {
    std::vector<uint8_t> rbsp;
    rbsp.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        // The sequence 00 00 03 stands for two zeros, so the 03 is dropped. Two zeros followed by
        // 00, 01 or 02 cannot occur inside one NAL unit.
        if (i + 2 < size && sps[i] == 0 && sps[i + 1] == 0 && sps[i + 2] <= 3) {
            if (sps[i + 2] != 3)
                return false;  // not a single unit
            rbsp.push_back(0);
            rbsp.push_back(0);
            i += 2;
            continue;
        }
        rbsp.push_back(sps[i]);
    }
    Bits b(std::move(rbsp));
    unsigned v = 0, id = 0;
    // The 24 bits are profile, constraint flags and level, which are skipped here because the
    // caller copies them from the raw bytes.
    if (!b.bits(8 + 8 + 8, v) || !b.ue(id) || id > 31 || !b.ue(chroma) || chroma > 3)
        return false;
    // Chroma format 3 is followed by one extra flag; leaving it unread would shift both depths by
    // a bit.
    if (chroma == 3 && !b.bit(v))
        return false;
    return b.ue(lumaDepth) && b.ue(chromaDepth) && lumaDepth <= 6 && chromaDepth <= 6;
}

}  // namespace

const uint8_t* findStartCode(const uint8_t* p, const uint8_t* end) {
    const uint8_t* out = firstStartCode(p, end);
    // The leading zero of a four-byte code belongs to the code. Without this step it would be
    // counted as the last byte of the unit before.
    if (p < out && out < end && out[-1] == 0)
        --out;
    return out;
}

// The buffers must not overlap, since output can run ahead of input. Two adjacent start codes give
// a unit of length 0, turning three bytes into four; that worst case is the third that
// lengthPrefixedBound adds.
size_t convertToLengthPrefixed(const uint8_t* in, size_t size, uint8_t* out) {
    const uint8_t* end = in + size;
    const uint8_t* nal = findStartCode(in, end);
    uint8_t* o = out;
    for (;;) {
        // Past the start code's zero bytes and its 01.
        while (nal < end && !*(nal++)) {
        }
        // Reached when no code was found or the input is used up; with no code at all the result
        // is 0 bytes.
        if (nal == end)
            break;
        const uint8_t* nalEnd = findStartCode(nal, end);
        size_t n = static_cast<size_t>(nalEnd - nal);
        putBe32(o, static_cast<uint32_t>(n));
        std::memcpy(o + 4, nal, n);
        o += 4 + n;
        nal = nalEnd;
    }
    return static_cast<size_t>(o - out);
}

bool decoderConfig(const uint8_t* paramSets, size_t size, std::vector<uint8_t>& out) {
    std::vector<uint8_t> units(lengthPrefixedBound(size));
    units.resize(convertToLengthPrefixed(paramSets, size, units.data()));
    // Each list: 16-bit length and unit, one after another.
    std::vector<uint8_t> sps, pps, spsExt;
    int spsCount = 0, ppsCount = 0, extCount = 0;
    const uint8_t* p = units.data();
    const uint8_t* end = p + units.size();
    // More than four bytes must remain, so the type can be read from p[0] after the length is
    // skipped.
    while (end - p > 4) {
        size_t n = (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | p[3];
        if (n > size_t(end - p - 4))
            n = size_t(end - p - 4);
        p += 4;
        int type = p[0] & 0x1F;
        std::vector<uint8_t>* list = nullptr;
        if (type == 7) {
            list = &sps;
            // The record has five bits for the number of SPS units, so 31 is the most it can
            // express; the other two counts have eight bits and stop at 255.
            if (++spsCount >= 32)
                return false;
        } else if (type == 8) {
            list = &pps;
            if (++ppsCount >= 256)
                return false;
        } else if (type == 13) {
            list = &spsExt;
            if (++extCount >= 256)
                return false;
        }
        if (list) {
            if (n > 0xFFFF)
                return false;
            list->push_back(static_cast<uint8_t>(n >> 8));
            list->push_back(static_cast<uint8_t>(n));
            list->insert(list->end(), p, p + n);
        }
        p += n;
    }
    // Entries 0 and 1 are the first unit's length and entry 2 its header, so profile, constraint
    // flags and level sit at 3, 4 and 5.
    if (sps.size() < 6 || pps.empty())
        return false;
    const unsigned profile = sps[3];
    if (profile != 66 && profile != 77 && profile != 88 && profile != 100)
        return false;
    // The low two bits of 0xFF say that lengths have four bytes, matching putBe32. One SPS makes
    // the last byte 0xE1, its upper three bits being reserved ones.
    std::vector<uint8_t> rec = {1,      sps[3], sps[4],
                                sps[5], 0xFF,   static_cast<uint8_t>(0xE0 | spsCount)};
    rec.insert(rec.end(), sps.begin(), sps.end());
    rec.push_back(static_cast<uint8_t>(ppsCount));
    rec.insert(rec.end(), pps.begin(), pps.end());
    if (profile == 100) {
        unsigned chroma = 0, lumaDepth = 0, chromaDepth = 0;
        if (!highProfileFormat(sps.data() + 3, sps.size() - 3, chroma, lumaDepth, chromaDepth))
            return false;
        // The unused upper bits are reserved ones: 4:2:0 chroma is stored as 0xFD and eight-bit
        // depth, coded as 0, as 0xF8.
        rec.push_back(static_cast<uint8_t>(0xFC | chroma));
        rec.push_back(static_cast<uint8_t>(0xF8 | lumaDepth));
        rec.push_back(static_cast<uint8_t>(0xF8 | chromaDepth));
        rec.push_back(static_cast<uint8_t>(extCount));
        rec.insert(rec.end(), spsExt.begin(), spsExt.end());
    }
    out = std::move(rec);
    return true;
}

}  // namespace mp4avc
