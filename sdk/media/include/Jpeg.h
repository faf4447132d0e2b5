// Baseline JPEG (JFIF) encoder for I420 pictures; the file is 4:4:4.
#pragma once

#include <cstdint>

// Encodes planes Y, U, V (4:2:0) into out (capacity bytes). 0 and *length set;
// -1 no working memory; -4 the file would not fit; -5 bad size (width and
// height must be positive multiples of 8).
int YUV2Jpg(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
            int quality, int lineSize, uint8_t* out, long capacity, long* length);
