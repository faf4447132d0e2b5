/*
 * Checks decoded 4:2:0 pictures and converts them between separate, packed and interleaved
 * layouts. valid() guards packed() and i420ToNv12(), which return an empty result when it fails;
 * both then copy row by row, so padding at the row ends is dropped. fromPacked() starts from raw
 * bytes and does its own size checks.
 */
#include "macos/live/ui/LiveFrameSource.h"

#include <algorithm>
#include <cstring>

namespace {
// The last row must be a full stride long too: 640 wide with stride 704 and 480 rows needs 337920
// bytes. Testing the stride first keeps a negative one from reaching the unsigned product.
bool planeFits(const std::vector<std::uint8_t>& plane, int stride, int rowBytes, int rows) {
    return stride >= rowBytes &&
           plane.size() >= static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows);
}
}  // namespace

bool I420Frame::valid() const {
    return width > 0 && height > 0 && planeFits(y, strideY, width, height) &&
           planeFits(u, strideU, chromaWidth(), chromaHeight()) &&
           planeFits(v, strideV, chromaWidth(), chromaHeight());
}

bool NV12Frame::valid() const {
    // A lent plane comes without a length, so only its stride can be checked; the lender answers
    // for the size.
    const bool luma = lumaRef ? strideY >= width : planeFits(y, strideY, width, height);
    return width > 0 && height > 0 && luma &&
           planeFits(uv, strideUV, chromaWidth() * 2, chromaHeight());
}

std::vector<std::uint8_t> I420Frame::packed() const {
    std::vector<std::uint8_t> out;
    if (!valid())
        return out;
    const int cw = chromaWidth(), ch = chromaHeight();
    // Rounded-up chroma counts here: 5 x 3 gives 15 luma bytes and two planes of 3 x 2, 27 in all.
    out.reserve(static_cast<std::size_t>(width) * height + 2u * cw * ch);
    for (int r = 0; r < height; ++r)
        out.insert(out.end(), y.begin() + r * strideY, y.begin() + r * strideY + width);
    for (int r = 0; r < ch; ++r)
        out.insert(out.end(), u.begin() + r * strideU, u.begin() + r * strideU + cw);
    for (int r = 0; r < ch; ++r)
        out.insert(out.end(), v.begin() + r * strideV, v.begin() + r * strideV + cw);
    return out;
}

I420Frame I420Frame::fromPacked(const std::uint8_t* bytes, std::size_t size, int width,
                                int height) {
    I420Frame f;
    if (!bytes || width <= 0 || height <= 0 || width % 2 || height % 2)
        return f;
    const std::size_t luma = static_cast<std::size_t>(width) * height;
    if (size < luma + luma / 2)
        return f;
    f.width = width;
    f.height = height;
    f.strideY = width;
    f.strideU = f.strideV = width / 2;
    f.y.assign(bytes, bytes + luma);
    f.u.assign(bytes + luma, bytes + luma + luma / 4);
    // For 4 x 4, luma is bytes 0 to 15, U is 16 to 19 and V is 20 to 23.
    f.v.assign(bytes + luma * 5 / 4, bytes + luma * 5 / 4 + luma / 4);
    return f;
}

NV12Frame i420ToNv12(const I420Frame& in) {
    NV12Frame out;
    if (!in.valid())
        return out;
    const int cw = in.chromaWidth(), ch = in.chromaHeight();
    out.width = in.width;
    out.height = in.height;
    // Carried over so that the converted picture can still be recognised as stale.
    out.generation = in.generation;
    out.strideY = in.width;
    out.strideUV = cw * 2;
    out.y.resize(static_cast<std::size_t>(in.width) * in.height);
    for (int r = 0; r < in.height; ++r)
        std::memcpy(out.y.data() + static_cast<std::size_t>(r) * in.width,
                    in.y.data() + static_cast<std::size_t>(r) * in.strideY, in.width);
    out.uv.resize(static_cast<std::size_t>(out.strideUV) * ch);
    for (int r = 0; r < ch; ++r) {
        std::uint8_t* dst = out.uv.data() + static_cast<std::size_t>(r) * out.strideUV;
        const std::uint8_t* u = in.u.data() + static_cast<std::size_t>(r) * in.strideU;
        const std::uint8_t* v = in.v.data() + static_cast<std::size_t>(r) * in.strideV;
        for (int c = 0; c < cw; ++c) {
            dst[2 * c] = u[c];
            dst[2 * c + 1] = v[c];
        }
    }
    return out;
}
