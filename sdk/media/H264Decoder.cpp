/*
 * Decodes H.264 or H.265 packets with libavcodec and hands pictures out as packed 8-bit 4:2:0, as
 * RGB565 or as a counted reference. A decode call sends one packet, then receives until the
 * decoder has no more; preparePicture points m_pic at the decoded frame, or at a converted copy
 * when the pixel format differs. The copy-out methods read m_pic, so a decode must have delivered
 * a picture before GetYUVBuffer or GetRGB565 is called. The RGB565 path uses lookup tables built
 * in the constructor.
 */
#include "H264Decoder.h"

#include <cstdio>
#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

// m_ready turns true only after the last step, so an early return leaves an object whose decode
// calls refuse to work but which can still be destroyed.
CH264Decoder::CH264Decoder(bool hevc) {
    CreateYUVTab_16();
    m_codec = avcodec_find_decoder(hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    if (!m_codec)
        return;
    m_ctx = avcodec_alloc_context3(m_codec);
    if (!m_ctx)
        return;
    // Live video: every frame comes out of the call that fed it. Slice threads
    // add no delay; frame threads would hold pictures back.
    m_ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    m_ctx->thread_type = FF_THREAD_SLICE;
    m_ctx->thread_count = 1;
    if (avcodec_open2(m_ctx, m_codec, nullptr) < 0)
        return;
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    m_ready = m_frame && m_packet;
}

// m_pic is not freed: it only borrows m_frame or m_converted. The libav free calls accept null,
// which covers a constructor that returned early.
CH264Decoder::~CH264Decoder() {
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    av_frame_free(&m_converted);
    av_frame_free(&m_spare);
    sws_freeContext(m_sws);
    avcodec_free_context(&m_ctx);
    DeleteYUVTab();
}

// Precomputes the colour conversion so that a pixel costs only additions and lookups. The four
// chroma tables hold blue from U, green from U, green from V and red from V, each centred on 128:
// V = 255 gives a red term of 1.402 * 127, cut to 178.
void CH264Decoder::CreateYUVTab_16() {
    m_colorTab = new (std::nothrow) int32_t[4 * 256];
    m_clipTab = new (std::nothrow) int32_t[3 * 768];
    if (!m_colorTab || !m_clipTab)
        return;
    for (int i = 0; i < 256; ++i) {
        m_colorTab[i] = static_cast<int32_t>(1.772 * (i - 128));
        m_colorTab[256 + i] = static_cast<int32_t>(0.34414 * (i - 128));
        m_colorTab[512 + i] = static_cast<int32_t>(0.71414 * (i - 128));
        m_colorTab[768 + i] = static_cast<int32_t>(1.402 * (i - 128));
    }
    // Sums of luma and chroma run from -226 to 480, so each clip table covers -256 to 511 and
    // clamps to 0..255 before placing the bits. A value of 200 gives 0xC800, 0x0640 and 0x19,
    // which join to the grey pixel 0xCE59.
    for (int i = 0; i < 768; ++i) {
        int v = i - 256;
        int c = v < 0 ? 0 : (v > 255 ? 255 : v);
        m_clipTab[i] = (c << 8) & 0xF800;
        m_clipTab[768 + i] = (c << 3) & 0x07E0;
        m_clipTab[1536 + i] = c >> 3;
    }
}

void CH264Decoder::DeleteYUVTab() {
    delete[] m_colorTab;
    delete[] m_clipTab;
    m_colorTab = nullptr;
    m_clipTab = nullptr;
}

bool CH264Decoder::preparePicture() {
    if (m_frame->format == AV_PIX_FMT_YUV420P || m_frame->format == AV_PIX_FMT_YUVJ420P) {
        m_pic = m_frame;
        return true;
    }
    // Cameras send 8-bit 4:2:0; anything else is brought to it.
    int w = m_frame->width, h = m_frame->height;
    if (!m_converted)
        m_converted = av_frame_alloc();
    if (!m_converted)
        return false;
    // A picture handed out by reference keeps its buffer: the next one gets a new buffer.
    if (m_converted->width != w || m_converted->height != h ||
        (m_converted->buf[0] && !av_frame_is_writable(m_converted))) {
        av_frame_unref(m_converted);
        // The unref also reset the format and size, which av_frame_get_buffer needs to lay out the
        // new planes.
        m_converted->format = AV_PIX_FMT_YUV420P;
        m_converted->width = w;
        m_converted->height = h;
        if (av_frame_get_buffer(m_converted, 0) < 0)
            return false;
    }
    m_sws = sws_getCachedContext(m_sws, w, h, static_cast<AVPixelFormat>(m_frame->format), w, h,
                                 AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_sws)
        return false;
    sws_scale(m_sws, m_frame->data, m_frame->linesize, 0, h, m_converted->data,
              m_converted->linesize);
    m_pic = m_converted;
    return true;
}

bool CH264Decoder::sendPacket(const uint8_t* frame, int len) {
    av_packet_unref(m_packet);
    // The packet only borrows the caller's bytes. It has no reference-counted buffer, so
    // libavcodec copies what it keeps, and the pointer is cleared once the send returns.
    m_packet->data = const_cast<uint8_t*>(frame);
    m_packet->size = len;
    int ret = avcodec_send_packet(m_ctx, m_packet);
    m_packet->data = nullptr;
    m_packet->size = 0;
    return ret >= 0 || ret == AVERROR(EAGAIN);
}

bool CH264Decoder::receivePicture() {
    // Receive into a spare frame: a failed receive empties its frame, and the
    // last picture must stay available for the RGB565 path.
    if (!m_spare)
        m_spare = av_frame_alloc();
    if (!m_spare)
        return false;
    while (avcodec_receive_frame(m_ctx, m_spare) == 0) {
        av_frame_unref(m_frame);
        av_frame_move_ref(m_frame, m_spare);
        if (preparePicture())
            return true;
        av_frame_unref(m_frame);
    }
    return false;
}

// The size check comes before the copy: 1920 x 1080 needs 3110400 bytes. When one packet releases
// several pictures, each overwrites the one before in output, so the caller keeps the last. A null
// output skips check and copy, which DecoderFrame uses.
int CH264Decoder::DecoderFrame2(const uint8_t* frame, int len, int* width, int* height,
                                uint8_t* output, long capacity) {
    if (!m_ready)
        return -1;
    if (!frame || len <= 0 || !sendPacket(frame, len))
        return 0;
    int count = 0;
    while (receivePicture()) {
        long need = static_cast<long>(m_pic->width) * m_pic->height * 3 / 2;
        if (output && need > capacity) {
            av_frame_unref(m_frame);
            return -2;
        }
        if (width)
            *width = m_pic->width;
        if (height)
            *height = m_pic->height;
        if (output)
            GetYUVBuffer(output);
        ++count;
    }
    return count;
}

// The clone shares the picture buffers instead of copying them. Earlier clones are freed and a
// failed clone is not counted, so *picture is non-null exactly when the result is positive.
int CH264Decoder::DecoderFrameRef(const uint8_t* frame, int len, AVFrame** picture) {
    if (picture)
        *picture = nullptr;
    if (!m_ready)
        return -1;
    if (!picture || !frame || len <= 0 || !sendPacket(frame, len))
        return 0;
    int count = 0;
    while (receivePicture()) {
        AVFrame* ref = av_frame_clone(m_pic);
        if (!ref)
            continue;
        av_frame_free(picture);
        *picture = ref;
        ++count;
    }
    return count;
}

// Not ready and no picture both come back as 0. The decoded picture stays in m_pic for GetRGB565
// to read.
int CH264Decoder::DecoderFrame(const uint8_t* frame, int len, int* width, int* height) {
    int r = DecoderFrame2(frame, len, width, height, nullptr, 0);
    return r > 0 ? len : 0;
}

void CH264Decoder::GetYUVBuffer(uint8_t* output) {
    const AVFrame* f = m_pic;
    int w = f->width, h = f->height;
    // Without row padding each plane is one block. Otherwise rows are copied singly: at width 1280
    // and line size 1344, 64 bytes per luma row are left behind.
    if (f->linesize[0] == w && f->linesize[1] == w / 2 && f->linesize[2] == w / 2) {
        std::memcpy(output, f->data[0], static_cast<size_t>(w) * h);
        output += static_cast<size_t>(w) * h;
        std::memcpy(output, f->data[1], static_cast<size_t>(w) * h / 4);
        output += static_cast<size_t>(w) * h / 4;
        std::memcpy(output, f->data[2], static_cast<size_t>(w) * h / 4);
        return;
    }
    for (int r = 0; r < h; ++r) {
        std::memcpy(output, f->data[0] + static_cast<ptrdiff_t>(r) * f->linesize[0], w);
        output += w;
    }
    if (h <= 1)
        return;
    for (int p = 1; p <= 2; ++p) {
        for (int r = 0; r < h / 2; ++r) {
            std::memcpy(output, f->data[p] + static_cast<ptrdiff_t>(r) * f->linesize[p], w / 2);
            output += w / 2;
        }
    }
}

// Each 2 x 2 block of luma shares one U and V pair, so rows and columns are taken two at a time;
// an odd last row or column is not written. Output rows are width * 2 bytes with no padding.
void CH264Decoder::DisplayYUV_16(uint8_t* out, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                 int width, int height, int yStride, int uvStride) {
    // Starting 256 entries in lets a negative sum index the table directly.
    const int32_t* red = m_clipTab + 256;
    const int32_t* green = m_clipTab + 768 + 256;
    const int32_t* blue = m_clipTab + 1536 + 256;
    auto pixel = [&](int Y, int Rv, int G, int Bu) {
        return static_cast<uint32_t>(red[Y + Rv] | green[Y - G] | blue[Y + Bu]);
    };
    for (int r = 0; r + 1 < height; r += 2) {
        const uint8_t* y0 = y + static_cast<ptrdiff_t>(r) * yStride;
        const uint8_t* y1 = y0 + yStride;
        const uint8_t* ur = u + static_cast<ptrdiff_t>(r / 2) * uvStride;
        const uint8_t* vr = v + static_cast<ptrdiff_t>(r / 2) * uvStride;
        uint8_t* o0 = out + static_cast<size_t>(r) * width * 2;
        uint8_t* o1 = o0 + static_cast<size_t>(width) * 2;
        for (int c = 0; c + 1 < width; c += 2) {
            int U = ur[c / 2], V = vr[c / 2];
            int Rv = m_colorTab[768 + V];
            int Bu = m_colorTab[U];
            int G = m_colorTab[256 + U] + m_colorTab[512 + V];
            uint32_t w0 = pixel(y0[c], Rv, G, Bu) | (pixel(y0[c + 1], Rv, G, Bu) << 16);
            uint32_t w1 = pixel(y1[c], Rv, G, Bu) | (pixel(y1[c + 1], Rv, G, Bu) << 16);
            // Writing the low byte first gives little-endian RGB565 on any host and needs no
            // aligned output.
            for (int b = 0; b < 4; ++b) {
                o0[c * 2 + b] = static_cast<uint8_t>(w0 >> (8 * b));
                o1[c * 2 + b] = static_cast<uint8_t>(w1 >> (8 * b));
            }
        }
    }
}

void CH264Decoder::GetRGB565(uint8_t* output) {
    const AVFrame* f = m_pic;
    DisplayYUV_16(output, f->data[0], f->data[1], f->data[2], f->width, f->height, f->linesize[0],
                  f->linesize[1]);
}

// Converts a packed buffer without touching the decoder. At 640 x 480, U starts at byte 307200 and
// V at 384000.
void CH264Decoder::YUV4202RGB565(const uint8_t* in, uint8_t* out, int width, int height) {
    const uint8_t* u = in + static_cast<size_t>(width) * height;
    const uint8_t* v = in + static_cast<size_t>(width) * height * 5 / 4;
    DisplayYUV_16(out, in, u, v, width, height, width, width / 2);
}

int CH264Decoder::AddData(const uint8_t* frame, int len) {
    if (!m_ready || !frame || len <= 0)
        return 0;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt || av_new_packet(pkt, len) < 0) {
        std::fprintf(stderr, "av_packet_from_data error \n");
        av_packet_free(&pkt);
        return 0;
    }
    std::memcpy(pkt->data, frame, len);
    if (avcodec_send_packet(m_ctx, pkt) < 0)
        std::fprintf(stderr, "avcodec_send_packet error \n");
    av_packet_free(&pkt);
    int got = 0;
    if (!m_spare)
        m_spare = av_frame_alloc();
    // Only the newest frame survives the loop, so the conversion runs once, after it.
    while (m_spare && avcodec_receive_frame(m_ctx, m_spare) == 0) {
        av_frame_unref(m_frame);
        av_frame_move_ref(m_frame, m_spare);
        got = 1;
    }
    if (got)
        preparePicture();
    return got;
}
