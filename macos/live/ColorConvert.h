#pragma once
// The one I420 -> RGB conversion of the live views: BT.601, limited range (Y 16..235,
// U/V 16..240), the chroma of each 2x2 block shared by its four pixels. Snapshots, previews
// and the video surfaces all go through it, so they show the same colours.

#include <cstddef>
#include <cstdint>

namespace zqlive {

// Bytes of one contiguous I420 picture (Y plane, then U, then V; chroma rounded up).
size_t i420Size(int width, int height);

// Converts a contiguous I420 picture of inLen bytes into packed RGB24 (width * 3 bytes a row).
// False, with nothing written, for a bad size, a short input or a small output.
bool i420ToRgb24(const uint8_t* in, size_t inLen, int width, int height, uint8_t* out,
                 size_t outCapacity);

// The same from three planes with their own row strides (chroma (width + 1) / 2 by
// (height + 1) / 2), as a decoder hands them out.
bool i420PlanesToRgb24(const uint8_t* y, int strideY, const uint8_t* u, int strideU,
                       const uint8_t* v, int strideV, int width, int height, uint8_t* out,
                       size_t outCapacity);

// Interleaves the two chroma planes of a 4:2:0 picture into the one chroma plane of NV12:
// chromaHeight rows of chromaWidth U, V pairs, outStride bytes apart.
void interleaveChroma(const uint8_t* u, int strideU, const uint8_t* v, int strideV, int chromaWidth,
                      int chromaHeight, uint8_t* out, int outStride);

}  // namespace zqlive
