/*
 * Copies packed RGB bytes into an image value and widens RGB565 pictures to RGB24 pixel by pixel,
 * leaving its output untouched for null pointers or non-positive sizes.
 */
#include "macos/live/APICommon.h"

#include <cstring>
#include <mutex>

TQRGBImage APICommon::RGB888toImage(const uint8_t* rgb, int width, int height) {
    static std::mutex lock;
    std::lock_guard guard(lock);
    TQRGBImage image;
    if (!rgb || width <= 0 || height <= 0)
        return image;
    image.width = width;
    image.height = height;
    image.rgb.assign(rgb, rgb + static_cast<size_t>(width) * height * 3);
    return image;
}

void rgb565_2_rgb24(uint8_t* out, uint16_t pixel) {
    // Shifting leaves the low bits zero, so full white, 0xFFFF, becomes 248, 252, 248 and not 255
    // throughout.
    out[0] = static_cast<uint8_t>(((pixel >> 11) & 0x1F) << 3);
    out[1] = static_cast<uint8_t>(((pixel >> 5) & 0x3F) << 2);
    out[2] = static_cast<uint8_t>((pixel & 0x1F) << 3);
}

void RGB565toRGB888(const uint8_t* src, uint8_t* dst, int width, int height) {
    if (!src || !dst || width <= 0 || height <= 0)
        return;
    for (int r = 0; r < height; ++r) {
        const uint8_t* s = src + static_cast<size_t>(r) * width * 2;
        uint8_t* d = dst + static_cast<size_t>(r) * width * 3;
        for (int c = 0; c < width; ++c) {
            uint16_t pixel;
            // The source is a byte pointer that may not be aligned for 16 bits, so the pixel is
            // copied and not read through a cast.
            std::memcpy(&pixel, s + 2 * c, 2);
            rgb565_2_rgb24(d + 3 * c, pixel);
        }
    }
}
