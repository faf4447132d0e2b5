#pragma once
// One packet as the device channel hands it to the live pipeline: the 48-byte audio-video head
// (codec, device time in ms, key flag, 25 fps, sequence number) and the payload.
#include <cstdint>
#include <vector>

#include "macos/live/TQHandleAVData.h"

namespace livebench {

inline std::vector<uint8_t> packet(uint16_t codec, uint64_t ts, bool key, uint32_t seq,
                                   const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> p(TQAVHead::kSize, 0);
    p[6] = codec & 0xff;
    p[7] = codec >> 8;
    for (int i = 0; i < 8; ++i)
        p[16 + i] = static_cast<uint8_t>(ts >> (8 * i));
    p[24] = key ? 0 : 1;
    p[25] = 25;
    for (int i = 0; i < 4; ++i)
        p[44 + i] = static_cast<uint8_t>(seq >> (8 * i));
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

}  // namespace livebench
