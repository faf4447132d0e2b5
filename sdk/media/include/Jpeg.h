// Baseline JPEG (JFIF) encoder for I420 pictures; the file is 4:4:4.
#pragma once

#include <cstdint>

// Encodes planes Y, U, V (4:2:0) into out (capacity bytes): luma rows width
// bytes apart, chroma rows (lineSize + 1) / 2 apart, chroma (width + 1) / 2 by
// (height + 1) / 2. Any size from 1 x 1 up: the blocks past the right and
// bottom edges repeat the edge samples, and the header carries the true size.
// 0 and *length set; -1 no working memory; -4 the file would not fit; -5 bad
// size (not positive, or above 65535).
int YUV2Jpg(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
            int quality, int lineSize, uint8_t* out, long capacity, long* length);
