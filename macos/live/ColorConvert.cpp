#include "macos/live/ColorConvert.h"

#include <algorithm>

namespace zqlive {

size_t i420Size(int width, int height) {
    if (width <= 0 || height <= 0)
        return 0;
    size_t cw = (static_cast<size_t>(width) + 1) / 2;
    size_t ch = (static_cast<size_t>(height) + 1) / 2;
    return static_cast<size_t>(width) * height + 2 * cw * ch;
}

namespace {
inline uint8_t clamp8(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}
}  // namespace

bool i420ToRgb24(const uint8_t* in, size_t inLen, int width, int height, uint8_t* out,
                 size_t outCapacity) {
    size_t need = i420Size(width, height);
    if (!in || !out || need == 0 || inLen < need ||
        outCapacity < static_cast<size_t>(width) * height * 3)
        return false;
    const size_t cw = (static_cast<size_t>(width) + 1) / 2;
    const size_t ch = (static_cast<size_t>(height) + 1) / 2;
    const uint8_t* yp = in;
    const uint8_t* up = in + static_cast<size_t>(width) * height;
    const uint8_t* vp = up + cw * ch;
    // Fixed point, 16 fractional bits: R = 1.164(Y-16) + 1.596(V-128),
    // G = 1.164(Y-16) - 0.392(U-128) - 0.813(V-128), B = 1.164(Y-16) + 2.017(U-128).
    constexpr int kY = 76309, kRV = 104597, kGU = 25675, kGV = 53279, kBU = 132201;
    constexpr int kHalf = 1 << 15;
    for (int row = 0; row < height; ++row) {
        const uint8_t* y = yp + static_cast<size_t>(row) * width;
        const uint8_t* u = up + static_cast<size_t>(row / 2) * cw;
        const uint8_t* v = vp + static_cast<size_t>(row / 2) * cw;
        uint8_t* o = out + static_cast<size_t>(row) * width * 3;
        for (int col = 0; col < width; ++col) {
            int yy = (y[col] - 16) * kY + kHalf;
            int uu = u[col / 2] - 128;
            int vv = v[col / 2] - 128;
            o[0] = clamp8((yy + kRV * vv) >> 16);
            o[1] = clamp8((yy - kGU * uu - kGV * vv) >> 16);
            o[2] = clamp8((yy + kBU * uu) >> 16);
            o += 3;
        }
    }
    return true;
}

}  // namespace zqlive
