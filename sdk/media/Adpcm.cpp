/*
 * Codes each sample as its difference from the value the decoder will have reached. Both
 * directions update value and step index with the same arithmetic, so rounding errors do not pile
 * up. Each call resets its own state first, so blocks can be handled in any order.
 */
#include "Adpcm.h"

namespace {

const int kIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
const int kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

int clampSample(int v) {
    return v > 32767 ? 32767 : (v < -32768 ? -32768 : v);
}
int clampIndex(int v) {
    return v < 0 ? 0 : (v > 88 ? 88 : v);
}

}  // namespace

void CAdpcm::ADPCMEncode(const int16_t* pcm, int length, uint8_t* out) {
    m_encValue = 0;
    m_encIndex = 0;
    // Samples that do not fill a whole code byte are dropped: 10 bytes of PCM give 4 samples and 2
    // code bytes.
    int samples = (length / 4) * 2;
    for (int n = 0; n < samples; ++n) {
        int step = kStepTable[m_encIndex];
        int diff = pcm[n] - m_encValue;
        int mag = diff < 0 ? -diff : diff;
        // With step 7 and a difference of 10, m is 40 / 7 = 5, delta is 8 and the index rises by
        // 4.
        int m = (mag * 4) / step;
        if (m > 7)
            m = 7;
        int delta = (step * m) / 4 + step / 8;
        m_encValue = clampSample(diff < 0 ? m_encValue - delta : m_encValue + delta);
        m_encIndex = clampIndex(m_encIndex + kIndexTable[m]);
        int code = m | (diff < 0 ? 8 : 0);
        // The even sample assigns the whole byte, so out needs no clearing beforehand.
        if (n % 2 == 0)
            out[n / 2] = static_cast<uint8_t>(code << 4);
        else
            out[n / 2] |= static_cast<uint8_t>(code);
    }
}

void CAdpcm::ADPCMDecode(const uint8_t* codes, int length, int16_t* out) {
    m_decValue = 0;
    m_decIndex = 0;
    for (int n = 0; n < length * 2; ++n) {
        int code = (n % 2 == 0) ? codes[n / 2] >> 4 : codes[n / 2] & 0xF;
        int step = kStepTable[m_decIndex];
        int m = code & 7;
        int delta = (m * step) / 4 + step / 8;
        m_decValue = clampSample((code & 8) ? m_decValue - delta : m_decValue + delta);
        out[n] = static_cast<int16_t>(m_decValue);
        m_decIndex = clampIndex(m_decIndex + kIndexTable[m]);
    }
}
