// ADTS heads (AAC LC) and the MPEG-4 sampling-frequency table.
#pragma once

#include <cstdint>

namespace adts {

inline constexpr int kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                   22050, 16000, 12000, 11025, 8000,  7350};

// Index of rate in the table, or -1.
inline int samplingIndex(int rate) {
    for (int i = 0; i < 13; ++i)
        if (kRates[i] == rate)
            return i;
    return -1;
}

// 7-byte head; frameLength counts the head.
inline void writeHead(uint8_t* h, int index, int channels, int frameLength) {
    h[0] = 0xFF;
    h[1] = 0xF9;
    h[2] = static_cast<uint8_t>(0x40 | ((index & 0xF) << 2) | ((channels >> 2) & 1));
    h[3] = static_cast<uint8_t>(((channels & 3) << 6) | ((frameLength >> 11) & 0x3));
    h[4] = static_cast<uint8_t>((frameLength >> 3) & 0xFF);
    h[5] = static_cast<uint8_t>(((frameLength << 5) | 0x1F) & 0xFF);
    h[6] = 0xFC;
}

// Frame length from a head, or -1 when h does not start one.
inline int frameLength(const uint8_t* h, int avail) {
    if (avail < 7 || h[0] != 0xFF || (h[1] & 0xF6) != 0xF0)
        return -1;
    int len = ((h[3] & 3) << 11) | (h[4] << 3) | (h[5] >> 5);
    return len >= 7 ? len : -1;
}

}  // namespace adts
