#pragma once
// RGB pictures of the live layer: packed 24-bit RGB to an image value, and RGB565 to RGB24.
// The layer has no window toolkit: an image is a plain value that the widgets turn into their
// own picture type.

#include <cstdint>
#include <vector>

// A picture of width x height pixels, 3 bytes each (R, G, B), rows width x 3 bytes long.
struct TQRGBImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    bool empty() const { return width <= 0 || height <= 0; }
};

class APICommon {
  public:
    // Copies width x height x 3 bytes into a new image (one conversion at a time, as the
    // bitmap contexts it stands for); an empty image for a non-positive size or no bytes.
    static TQRGBImage RGB888toImage(const uint8_t* rgb, int width, int height);
};

// One RGB565 pixel into 3 bytes: red = bits 15-11 << 3, green = bits 10-5 << 2, blue = bits
// 4-0 << 3.
void rgb565_2_rgb24(uint8_t* out, uint16_t pixel);
// Every pixel of a width x height RGB565 picture (rows width x 2 bytes, each pixel in the
// machine's byte order) into RGB24 (rows width x 3 bytes).
void RGB565toRGB888(const uint8_t* src, uint8_t* dst, int width, int height);
