// The video decoder wrappers on any bytes: the first byte picks the codec (H.264 or H.265) and
// the output buffer's size; the rest is cut into frames, each led by a two-byte big-endian
// length, and every frame goes through the copying, lending and RGB565 decodes. A decode fills
// no more than the room it was given and reports a picture that fits it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "JX_VideoCodec.h"

namespace {

void check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 20) {
        return 0;
    }
    const int type = (data[0] & 1) != 0 ? 2 : 1;
    // Room for a small picture only, or for a large one: both sides of the size check.
    const int room = (data[0] & 2) != 0 ? 64 * 48 * 3 / 2 : 1920 * 1088 * 3 / 2;
    VideoManagerTool* decoder = nullptr;
    check(JXVideo_Create(type, &decoder) == 1 && decoder != nullptr);
    std::vector<uint8_t> out(static_cast<size_t>(room) + 64, 0xA5);
    JXVideoPicture picture{};
    size_t at = 1;
    for (int frames = 0; at + 2 <= size && frames < 64; ++frames) {
        const size_t length = static_cast<size_t>(data[at]) << 8 | data[at + 1];
        at += 2;
        const size_t n = length < size - at ? length : size - at;
        const uint8_t* frame = data + at;
        at += n;

        int written = room, width = 0, height = 0;
        const int rc = JXVideo_Decode2YUV(decoder, frame, 0, static_cast<int>(n), out.data(), 0,
                                          &written, &width, &height);
        if (rc >= 1) {
            check(width > 0 && height > 0 && written <= room);
        }
        for (size_t i = static_cast<size_t>(room); i < out.size(); ++i) {
            check(out[i] == 0xA5);  // nothing past the room given
        }
        if (JXVideo_Decode2Picture(decoder, frame, 0, static_cast<int>(n), &picture) >= 1) {
            check(picture.width > 0 && picture.height > 0 && picture.data[0] != nullptr);
            // The lent planes are readable over their whole size.
            volatile uint8_t sum = 0;
            for (int row = 0; row < picture.height; row += 7) {
                sum = sum + picture.data[0][static_cast<size_t>(row) * picture.linesize[0] +
                                            static_cast<size_t>(picture.width - 1)];
            }
            (void)sum;
        }
        int rgbSize = room;
        (void)JXVideo_Decode2RGB565(decoder, frame, static_cast<int>(n), out.data(), &rgbSize,
                                    &width, &height);
        check(rgbSize <= room);
    }
    JXVideo_ReleasePicture(&picture);
    JXVideo_Destroy(&decoder);
    check(decoder == nullptr);
    return 0;
}
