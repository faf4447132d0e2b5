// H.264 samples and decoder configuration in the MP4 form (4-byte lengths
// before each NAL unit, an avcC record), made from Annex B byte streams.
//
// The MP4 writer hands libavformat its pictures in this form so the muxer
// stores them as they are instead of searching each one for start codes. The
// bytes are exactly those libavformat's own Annex B conversion writes: the same
// units, the same lengths, the same record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mp4avc {

// The first 00 00 01 in [p, end) that has at least one byte after it, moved
// back one byte when a zero precedes it (and p is before it); end when none.
const uint8_t* findStartCode(const uint8_t* p, const uint8_t* end);

// Bytes convertToLengthPrefixed writes for `size` input bytes at most.
inline size_t lengthPrefixedBound(size_t size) {
    return size + size / 3 + 8;
}

// Writes the NAL units of the Annex B data, each behind its length as four
// big-endian bytes, to out (lengthPrefixedBound(size) bytes); returns the bytes
// written. Bytes before the first start code are dropped.
size_t convertToLengthPrefixed(const uint8_t* in, size_t size, uint8_t* out);

// The avcC record for the SPS and PPS units of an Annex B parameter-set block.
// False (out untouched) when the block does not make a record the writer
// vouches for: no SPS of six bytes or more, no PPS, too many units, a unit over
// 65535 bytes, or a profile other than Baseline, Main, Extended or High.
bool decoderConfig(const uint8_t* paramSets, size_t size, std::vector<uint8_t>& out);

}  // namespace mp4avc
