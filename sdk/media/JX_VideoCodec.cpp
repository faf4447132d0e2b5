/*
 * Decodes compressed video frames into YUV, RGB565 or borrowed picture planes, and converts raw
 * YUV 4:2:0 pictures to RGB without decoding. A handle from JXVideo_Create carries the decoder
 * from one call to the next and must be given back to JXVideo_Destroy. The RGB24 conversion needs
 * no handle: it works from lookup tables that are built on first use and shared by all callers. In
 * most calls *size goes in as the room at the output and comes back as the bytes used.
 */
#include "JX_VideoCodec.h"

#include <cstdio>
#include <mutex>
#include <new>

#include "H264Decoder.h"

extern "C" {
#include <libavutil/frame.h>
}
#include "Jpeg.h"

// The type is 1 or 2, since JXVideo_Create admits no other value; 2 turns on the flag given to the
// decoder's constructor.
class VideoManagerTool {
  public:
    explicit VideoManagerTool(uint8_t type) : type(type), decoder(type == 2) {}
    uint8_t type;
    CH264Decoder decoder;
};

namespace {

const char kBuildToken[] = "7Q3KX9M2VD8RLP4TZ6WN1HBC5YFJ0GSA8E2UQ7NK3MXD";

// Conversion factors in fixed point, scaled by 65536: 104597 / 65536 is about 1.596, the share of
// V in red. Entry 384 of clip stands for 0, so sums from -384 to 639 are limited to 0..255 by a
// lookup instead of two comparisons.
struct Rgb24Tables {
    int32_t vr[256], ub[256], ug[256], vg[256], y[256];
    uint8_t clip[1024];
};

const Rgb24Tables& rgb24Tables() {
    static Rgb24Tables t;
    static std::once_flag once;
    // Callers on several threads may arrive here first together; call_once lets one fill the
    // tables while the others wait, so none reads them half built.
    std::call_once(once, [] {
        for (int i = 0; i < 256; ++i) {
            t.vr[i] = 104597 * (i - 128);
            t.ub[i] = 132201 * (i - 128);
            t.ug[i] = 25675 * (i - 128);
            t.vg[i] = 53279 * (i - 128);
            t.y[i] = 76309 * (i - 16);
        }
        for (int i = 0; i < 1024; ++i) {
            int v = i - 384;
            t.clip[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    });
    return t;
}

}  // namespace

int JXVideo_GetSdkVer(char* buf, int len) {
    if (buf && len > 220) {
        std::snprintf(buf, len, "Video codec lib.ver:%d.%d.%d.%d;bulid:%s;fingerprint:%s", 1, 0, 6,
                      0, "2019-09-07", kBuildToken);
    }
    return 0x01000600;
}

int JXVideo_Create(int type, VideoManagerTool** handle) {
    uint8_t t = static_cast<uint8_t>(type & 0xFF);
    if ((t != 1 && t != 2) || !handle)
        return 0;
    VideoManagerTool* tool = new (std::nothrow) VideoManagerTool(t);
    if (!tool)
        return 0;
    *handle = tool;
    return 1;
}

void JXVideo_Destroy(VideoManagerTool** handle) {
    if (!handle || !*handle)
        return;
    delete *handle;
    *handle = nullptr;
}

int JXVideo_Decode2YUV(VideoManagerTool* handle, const uint8_t* in, int inOffset, int inLen,
                       uint8_t* out, int outOffset, int* size, int* width, int* height) {
    if (!handle || !in || !out || !size)
        return 0;
    if (handle->type != 1 && handle->type != 2)
        return 0;
    if (inOffset < 0 || outOffset < 0 || inLen <= 0)
        return -3;
    int w = 0, h = 0;
    // *size is the room at out here and is overwritten only after a picture was decoded. A decoder
    // result of -2 is passed on as -1, any other result below 1 as -3.
    int r = handle->decoder.DecoderFrame2(in + inOffset, inLen, &w, &h, out + outOffset, *size);
    if (r == -2)
        return -1;
    if (r <= 0)
        return -3;
    *size = w * h * 3 / 2;
    if (width)
        *width = w;
    if (height)
        *height = h;
    return r;
}

int JXVideo_Decode2Picture(VideoManagerTool* handle, const uint8_t* in, int inOffset, int inLen,
                           JXVideoPicture* picture) {
    if (!handle || !in || !picture)
        return 0;
    if (handle->type != 1 && handle->type != 2)
        return 0;
    // Frees the frame of the previous call, so one picture struct can serve a whole stream. On
    // entry opaque must therefore be null or a frame from here: an uninitialised struct would have
    // a stray pointer freed.
    JXVideo_ReleasePicture(picture);
    if (inOffset < 0 || inLen <= 0)
        return -3;
    AVFrame* frame = nullptr;
    int r = handle->decoder.DecoderFrameRef(in + inOffset, inLen, &frame);
    if (r <= 0 || !frame) {
        av_frame_free(&frame);
        return -3;
    }
    // Only pointers are copied, so the planes can be read just as long as the frame kept in opaque
    // lives, that is until JXVideo_ReleasePicture or the next decode into the same struct.
    for (int p = 0; p < 3; ++p) {
        picture->data[p] = frame->data[p];
        picture->linesize[p] = frame->linesize[p];
    }
    picture->width = frame->width;
    picture->height = frame->height;
    picture->opaque = frame;
    return r;
}

void JXVideo_ReleasePicture(JXVideoPicture* picture) {
    if (!picture)
        return;
    // av_frame_free accepts a null frame, and the struct is reset afterwards, so releasing an
    // empty or already released picture does nothing.
    AVFrame* frame = static_cast<AVFrame*>(picture->opaque);
    av_frame_free(&frame);
    *picture = JXVideoPicture{};
}

int JXVideo_Decode2RGB565(VideoManagerTool* handle, const uint8_t* in, int inLen, uint8_t* out,
                          int* size, int* width, int* height) {
    if (!handle || !in || !out || !size)
        return 0;
    if (handle->type != 1 && handle->type != 2)
        return 0;
    int w = 0, h = 0;
    if (handle->decoder.DecoderFrame(in, inLen, &w, &h) <= 0)
        return -3;
    // The picture size is known only after decoding, so when -1 reports too little room the
    // decoder has already taken this frame.
    long need = static_cast<long>(w) * h * 2;
    if (*size < need)
        return -1;
    handle->decoder.GetRGB565(out);
    *size = static_cast<int>(need);
    if (width)
        *width = w;
    if (height)
        *height = h;
    return 1;
}

int JXVideo_YUV420toRGB565(VideoManagerTool* handle, const uint8_t* in, uint8_t* out, int* size,
                           int width, int height) {
    if (!handle || !in || !out || !size || width <= 0 || height <= 0)
        return 0;
    long need = static_cast<long>(width) * height * 2;
    if (*size < need)
        return 0;
    handle->decoder.YUV4202RGB565(in, out, width, height);
    *size = static_cast<int>(need);
    return 1;
}

int JXVideo_YUV420toRGB24(const uint8_t* in, int inLen, uint8_t* out, int* size, int width,
                          int height) {
    if (!in || !out || !size || inLen == 0 || width <= 0 || height <= 0)
        return 0;
    long need = static_cast<long>(width) * height * 3;
    // Too little room sets *size to 0 and returns -1, whereas JXVideo_YUV420toRGB565 returns 0 and
    // leaves *size alone.
    if (*size < need) {
        *size = 0;
        return -1;
    }
    // The input must hold the whole picture, or the planes would be read
    // beyond its end.
    if (inLen < static_cast<long>(width) * height * 3 / 2)
        return 0;
    *size = static_cast<int>(need);
    const Rgb24Tables& t = rgb24Tables();
    // Biased so that negative sums can index it directly. The extremes come from blue: Y = U = 255
    // gives 534 and Y = U = 0 gives -277, both inside the table.
    const uint8_t* clip = t.clip + 384;
    const uint8_t* yp = in;
    const uint8_t* up = in + static_cast<size_t>(width) * height;
    const uint8_t* vp = in + static_cast<size_t>(width) * height * 5 / 4;
    int cw = width / 2;
    for (int r = 0; r + 1 < height; r += 2) {
        for (int c = 0; c + 1 < width; c += 2) {
            // One U and V pair serves a 2 x 2 square, so its colour terms are worked out once for
            // four pixels. With Y = 126 and U = V = 128 they are 0, and 110 * 76309 >> 16 gives
            // 128 in all three channels.
            int U = up[(r / 2) * cw + c / 2], V = vp[(r / 2) * cw + c / 2];
            int rt = t.vr[V], bt = t.ub[U], gt = t.ug[U] + t.vg[V];
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    size_t at = static_cast<size_t>(r + dy) * width + c + dx;
                    int L = t.y[yp[at]];
                    uint8_t* o = out + at * 3;
                    o[0] = clip[(L + rt) >> 16];
                    o[1] = clip[(L - gt) >> 16];
                    o[2] = clip[(L + bt) >> 16];
                }
            }
        }
    }
    return 1;
}

int JXVideo_Encode(VideoManagerTool*, const uint8_t*, int, uint8_t*, int*) {
    return 0;
}
