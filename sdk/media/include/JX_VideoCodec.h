// Video codec library: H.264/H.265 decoding to I420, colour conversions and a
// baseline JPEG encoder. Flat interface over one VideoManagerTool per handle.
#pragma once

#include <cstdint>

class VideoManagerTool;

extern "C" {

// Version text into buf when len > 220; returns 0x01000600.
int JXVideo_GetSdkVer(char* buf, int len);

// The decoder a handle is (the low byte of JXVideo_Create's type).
enum JXVideoType {
    JX_VIDEO_H264 = 1,
    JX_VIDEO_H265 = 2,
};

// type: a JXVideoType in its low byte. 1 and *handle set, or 0.
int JXVideo_Create(int type, VideoManagerTool** handle);
void JXVideo_Destroy(VideoManagerTool** handle);

// Decodes the frame at in + inOffset into I420 at out + outOffset.
// *size: on entry the bytes available at out + outOffset, on return
// width * height * 3 / 2. Returns the pictures decoded (>= 1), -3 when none
// came out, -1 when the picture would not fit (nothing written), 0 for a
// missing argument or an unknown handle type.
int JXVideo_Decode2YUV(VideoManagerTool* handle, const uint8_t* in, int inOffset, int inLen,
                       uint8_t* out, int outOffset, int* size, int* width, int* height);

// One decoded picture, 8-bit 4:2:0, lent by the decoder: planes Y, U, V with their row
// strides in bytes (chroma (width + 1) / 2 by (height + 1) / 2). It stays valid, also after
// later decodes on any thread, until JXVideo_ReleasePicture.
struct JXVideoPicture {
    const uint8_t* data[3];
    int linesize[3];
    int width;
    int height;
    void* opaque;  // the decoder's reference
};

// Decodes like JXVideo_Decode2YUV without copying the picture out: *picture refers to the
// decoder's own planes of the last picture that came out (a picture held before is released
// first; start from a zeroed picture). Returns the pictures decoded (>= 1), -3 when none
// came out, 0 for a missing argument or an unknown handle type.
int JXVideo_Decode2Picture(VideoManagerTool* handle, const uint8_t* in, int inOffset, int inLen,
                           JXVideoPicture* picture);
// Gives a picture back; safe on an empty one and twice.
void JXVideo_ReleasePicture(JXVideoPicture* picture);

// Decodes one frame into RGB565. *size: capacity on entry, bytes on return.
// 1, -3 no picture, -1 capacity too small, 0 missing argument.
int JXVideo_Decode2RGB565(VideoManagerTool* handle, const uint8_t* in, int inLen, uint8_t* out,
                          int* size, int* width, int* height);

// Contiguous I420 to RGB565. 1, or 0 for a missing argument or a small capacity.
int JXVideo_YUV420toRGB565(VideoManagerTool* handle, const uint8_t* in, uint8_t* out, int* size,
                           int width, int height);

// Contiguous I420 (inLen bytes) to RGB24. 1; 0 missing argument or inLen 0 or
// too short for the picture; -1 with *size = 0 when the capacity is too small.
int JXVideo_YUV420toRGB24(const uint8_t* in, int inLen, uint8_t* out, int* size, int width,
                          int height);

// There is no video encoder: always 0.
int JXVideo_Encode(VideoManagerTool* handle, const uint8_t* in, int inLen, uint8_t* out,
                   int* outLen);

// Contiguous I420 (width, height multiples of 8) to a baseline JFIF file at
// quality 75. *size: capacity on entry, JPEG length on return.
// 0; -3 null input or output; -4 capacity below width * height * 1.5, or the
// file would not fit; -1 no working memory; -5 bad picture size.
int JXVideo_YUV420toJPG(const uint8_t* yuv, int unused, uint8_t* out, int* size, int width,
                        int height);
}
