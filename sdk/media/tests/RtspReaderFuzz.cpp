// The RTSP reader on whatever a camera's stream may hold, fed from memory: the reader opens its
// input through an opener that demuxes the input's bytes (after a first byte that picks the
// container: MPEG-TS, raw H.264, H.265 or Motion JPEG, A-law, ADTS AAC) instead of FFmpeg's RTSP
// over TCP, and then runs as it does on a camera: it notes the streams, reads packets on its
// own thread, turns them into frames for the callback and, when the stream ends, tries to
// reopen it, which fails (the camera is gone) until the close ends it. Opening may succeed or
// fail; nothing may crash, and every frame handed out has bytes.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "JX_MP4.h"
#include "RTSP.h"

namespace {

// One input as the camera's stream, and what the reader did with it. Once the stream is open,
// an input read to its end behaves as a camera that goes quiet: the read waits until the
// close, so everything the reader could make of the bytes has reached the callback by then.
struct Camera {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    const AVInputFormat* format = nullptr;
    AVIOContext* io = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    int opens = 0;         // a second open is the reader reconnecting
    bool opened = false;   // the first open returned
    bool waiting = false;  // the reader waits for bytes the input no longer has
    bool closing = false;

    static int read(void* opaque, uint8_t* buf, int size) {
        Camera* c = static_cast<Camera*>(opaque);
        if (c->pos >= c->size) {
            std::unique_lock<std::mutex> lock(c->mutex);
            if (c->opened) {
                c->waiting = true;
                c->changed.notify_all();
                c->changed.wait(lock, [c] { return c->closing; });
            }
            return AVERROR_EOF;
        }
        const size_t n = std::min(c->size - c->pos, static_cast<size_t>(size));
        std::memcpy(buf, c->data + c->pos, n);
        c->pos += n;
        return static_cast<int>(n);
    }

    static int open(AVFormatContext** ctx, const char*, AVDictionary**, void* param) {
        Camera* c = static_cast<Camera*>(param);
        {
            std::lock_guard<std::mutex> lock(c->mutex);
            ++c->opens;
        }
        c->changed.notify_all();
        if (c->io != nullptr) {
            avformat_free_context(*ctx);
            *ctx = nullptr;
            return AVERROR(ECONNREFUSED);  // the camera is gone
        }
        // Small reads, so the demuxer meets the input's end as it would a connection's.
        constexpr int kChunk = 4096;
        auto* buffer = static_cast<uint8_t*>(av_malloc(kChunk));
        c->io = buffer ? avio_alloc_context(buffer, kChunk, 0, c, &Camera::read, nullptr, nullptr)
                       : nullptr;
        if (c->io == nullptr) {
            av_free(buffer);
            avformat_free_context(*ctx);
            *ctx = nullptr;
            return AVERROR(ENOMEM);
        }
        (*ctx)->pb = c->io;
        (*ctx)->flags |= AVFMT_FLAG_CUSTOM_IO;
        // Nothing the input names is opened (no playlist, no other file, no network).
        (*ctx)->protocol_whitelist = av_strdup("none");
        const int r = avformat_open_input(ctx, nullptr, c->format, nullptr);
        std::lock_guard<std::mutex> lock(c->mutex);
        c->opened = true;
        // An end met while opening is met again by the reader, which then waits.
        c->io->eof_reached = 0;
        return r;
    }

    // Until the reader has made all it can of the input (or tries to reopen the stream after
    // a failure); the bound only keeps a run going should neither come.
    void waitUntilDrained() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(5), [this] { return waiting || opens > 1; });
    }

    void close() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            closing = true;
        }
        changed.notify_all();
    }

    ~Camera() {
        if (io != nullptr) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

void onFrame(uint8_t* frame, int length, void*) {
    if (frame == nullptr || length <= 0) {
        __builtin_trap();  // a frame is never handed out empty
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) {
        return 0;
    }
    static const char* const kFormats[] = {"mpegts", "h264", "hevc", "mjpeg", "alaw", "aac"};
    Camera camera;
    camera.format = av_find_input_format(kFormats[data[0] % (sizeof kFormats / sizeof *kFormats)]);
    if (camera.format == nullptr) {
        return 0;
    }
    camera.data = data + 1;
    camera.size = size - 1;
    {
        RTSP client(onFrame, nullptr);
        client.SetInputOpener(&Camera::open, &camera);
        if (client.OpenUrl("rtsp://camera/live") == 0) {
            camera.waitUntilDrained();
        }
        camera.close();
        client.CloseUrl();
    }
    return 0;
}
