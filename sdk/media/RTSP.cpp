/*
 * Reads a network stream through libavformat and hands its packets to a callback as self-contained
 * frames. OpenUrl opens the input on the caller's thread, then starts readerLoop, which reads,
 * converts and delivers on its own thread and reopens a lost input through reconnect. While that
 * thread runs, m_ctx belongs to it; CloseUrl touches it after the join. m_running ends the loop
 * and its pauses, m_closing breaks into blocking library calls, and m_urlMutex covers the address
 * alone.
 */
#include "RTSP.h"

#include <chrono>
#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "Adts.h"
#include "Common.h"

namespace {

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr int kOpenWaitMs = 5000;
// Consecutive read errors that make a disconnect.
constexpr int kErrorsBeforeReconnect = 3;
// Pauses after failed attempts run 500, 1000, 2000, 4000, 8000 ms and then stay at 8000.
constexpr int kBackoffFirstMs = 500;
constexpr int kBackoffMaxMs = 8000;

}  // namespace

RTSP::~RTSP() {
    CloseUrl();
}

// libavformat polls this during blocking I/O and gives up the call on a 1. The callback stays with
// the context after the open, but m_opening is null by then, so a read is broken off by m_closing
// alone.
int RTSP::interruptCheck(void* opaque) {
    RTSP* self = static_cast<RTSP*>(opaque);
    if (self->m_closing)
        return 1;
    AVFormatContext* ctx = self->m_opening.load();
    if (!ctx)
        return 0;
    return (nowMs() - self->m_openBegan > kOpenWaitMs && ctx->nb_streams == 0) ? 1 : 0;
}

// True while an open has hung past kOpenWaitMs without a stream. During normal reading and in the
// pauses between attempts m_opening is null, which gives false.
bool RTSP::IsReconnect() const {
    AVFormatContext* ctx = m_opening.load();
    return ctx && nowMs() - m_openBegan > kOpenWaitMs && ctx->nb_streams == 0;
}

int RTSP::openInput(AVFormatContext** out) {
    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx)
        return AVERROR(ENOMEM);
    ctx->interrupt_callback.callback = &RTSP::interruptCheck;
    ctx->interrupt_callback.opaque = this;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "timeout", "5000000", 0);  // socket time-out, microseconds
    av_dict_set(&opts, "rtsp_transport", "tcp", 0);
    av_dict_set(&opts, "user_agent", "CorvelCompany", 0);
    std::string url;
    {
        // Copied under the lock and used outside it, so ResetUrl need not wait for a slow open.
        std::lock_guard<std::mutex> lock(m_urlMutex);
        url = m_url;
    }
    // The start time goes in before the context is published; in the other order the new attempt
    // could be measured from an old start.
    m_openBegan = nowMs();
    m_opening = ctx;
    int r = m_opener ? m_opener(&ctx, url.c_str(), &opts, m_openerParam)
                     : avformat_open_input(&ctx, url.c_str(), nullptr, &opts);
    m_opening = nullptr;
    av_dict_free(&opts);
    if (r < 0)
        return r;  // avformat_open_input freed the context
    *out = ctx;
    return 0;
}

// Notes the first stream of each kind; -1 marks an absent kind and matches no packet. Must follow
// each successful open, because a reopened input may number its streams differently.
void RTSP::noteStreams() {
    m_video = m_audio = m_data = -1;
    for (unsigned i = 0; i < m_ctx->nb_streams; ++i) {
        AVMediaType t = m_ctx->streams[i]->codecpar->codec_type;
        if (t == AVMEDIA_TYPE_VIDEO && m_video < 0)
            m_video = static_cast<int>(i);
        if (t == AVMEDIA_TYPE_AUDIO && m_audio < 0)
            m_audio = static_cast<int>(i);
        if (t == AVMEDIA_TYPE_DATA && m_data < 0)
            m_data = static_cast<int>(i);
    }
}

int RTSP::OpenUrl(const char* url) {
    if (!url)
        return -1;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stays set even if the reader thread ended by itself, so CloseUrl has to come before another
    // open.
    if (m_started)
        return -2;  // already open: close first
    // Looks at 256 bytes at most: 255 characters pass, while 256 or more give 256 and are refused.
    size_t len = strnlen(url, 256);
    if (len > 255)
        return -2;  // a shortened URL would name another stream
    {
        std::lock_guard<std::mutex> ul(m_urlMutex);
        m_url.assign(url, len);
    }
    // Still true after an earlier CloseUrl; left so, interruptCheck would abort the new open.
    m_closing = false;
    if (openInput(&m_ctx) != 0) {
        m_ctx = nullptr;
        return -2;
    }
    noteStreams();
    m_running = true;
    m_started = true;
    m_thread = std::thread(&RTSP::readerLoop, this);
    return 0;
}

void RTSP::SetInputOpener(InputOpener opener, void* param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_opener = opener;
    m_openerParam = param;
}

// Returns true when the time ran out and false when m_running was cleared. The predicate is also
// tested before the first sleep, so a close that came earlier is noticed.
bool RTSP::pause(int ms) {
    std::unique_lock<std::mutex> lock(m_pauseMutex);
    return !m_pauseEnds.wait_for(lock, std::chrono::milliseconds(ms),
                                 [this] { return !m_running; });
}

// Must not be called from the frame callback: that runs on the reader thread, which would then
// join itself.
int RTSP::CloseUrl() {
    std::lock_guard<std::mutex> lock(m_mutex);
    {
        // A reader that pauses between attempts ends its pause at once.
        std::lock_guard<std::mutex> pauseLock(m_pauseMutex);
        // Cleared under m_pauseMutex so the change cannot fall between the test in pause and its
        // sleep, where the notification would be lost.
        m_running = false;
    }
    m_pauseEnds.notify_all();
    // Breaks a read or reopen the reader is blocked in, which the join would otherwise have to
    // wait out.
    m_closing = true;
    if (m_thread.joinable())
        m_thread.join();
    m_started = false;
    if (m_ctx)
        avformat_close_input(&m_ctx);
    std::vector<uint8_t>().swap(m_frame);
    return 0;
}

// Leaves the current connection running; the next openInput picks the new address up. Too long an
// address gives -1 here, -2 in OpenUrl.
int RTSP::ResetUrl(const char* url) {
    if (!url)
        return -1;
    size_t len = strnlen(url, 256);
    if (len > 255)
        return -1;
    std::lock_guard<std::mutex> lock(m_urlMutex);
    m_url.assign(url, len);
    return 0;
}

// Runs on the reader thread and tries until an open succeeds (true) or m_running is cleared
// (false).
bool RTSP::reconnect() {
    int backoff = kBackoffFirstMs;
    while (m_running) {
        if (m_ctx)
            avformat_close_input(&m_ctx);
        if (openInput(&m_ctx) == 0) {
            noteStreams();
            return true;
        }
        m_ctx = nullptr;
        // Back off between attempts; a close ends the wait.
        if (!pause(backoff))
            break;
        backoff = backoff * 2 > kBackoffMaxMs ? kBackoffMaxMs : backoff * 2;
    }
    return false;
}

namespace {

// Lays out head, a, then b and returns the total size, or 0 when nothing was written. A part may
// be null if its length is 0.
int writeFrame(uint8_t* frame, int capacity, int codec, uint8_t kind, const uint8_t* a, int aLen,
               const uint8_t* b, int bLen, int64_t ms) {
    if (aLen < 0 || bLen < 0 || (aLen > 0 && !a) || (bLen > 0 && !b))
        return 0;
    const long total = static_cast<long>(sizeof(MediaFrameHead)) + aLen + bLen;
    if (total > capacity)
        return 0;  // beyond the frame buffer: dropped
    MediaFrameHead h{};
    h.codec = codec;
    h.kind = kind;
    h.length = aLen + bLen;
    h.timestamp = static_cast<int32_t>(ms);
    std::memcpy(frame, &h, sizeof h);
    if (aLen)
        std::memcpy(frame + sizeof h, a, aLen);
    if (bLen)
        std::memcpy(frame + sizeof h + aLen, b, bLen);
    return static_cast<int>(total);
}

}  // namespace

int RTSP_PacketToFrame(const RtspPacket& p, uint8_t* frame, int capacity) {
    if (!frame || p.size < 0)
        return 0;
    switch (p.stream) {
        case RtspPacket::Video: {
            const int codec = p.codecId == AV_CODEC_ID_H264    ? 2
                              : p.codecId == AV_CODEC_ID_MJPEG ? 1
                                                               : 0;
            // A key picture is preceded by the stream's extradata, the decoder configuration, so
            // decoding can start there; other pictures go out without it.
            if (p.key)
                return writeFrame(frame, capacity, codec, 0, p.extradata, p.extradataSize, p.data,
                                  p.size, p.ms);
            return writeFrame(frame, capacity, codec, 1, nullptr, 0, p.data, p.size, p.ms);
        }
        case RtspPacket::Audio:
            if (p.codecId == AV_CODEC_ID_PCM_ALAW)
                return writeFrame(frame, capacity, 258, 2, nullptr, 0, p.data, p.size, p.ms);
            // The largest AAC packet that fits has 8184 bytes: with the 7-byte head that makes
            // 8191, or 0x1FFF.
            if (p.codecId == AV_CODEC_ID_AAC) {
                // An ADTS frame counts its length in 13 bits: a longer packet has no head.
                if (p.size + 7 > 0x1FFF)
                    return 0;
                uint8_t head[7];
                const int index = adts::samplingIndex(p.sampleRate);
                const int channels = p.channels > 0 ? p.channels : 1;
                // A rate without an index is written as 11, which ADTS defines as 8000 Hz.
                adts::writeHead(head, index < 0 ? 11 : index, channels, p.size + 7);
                return writeFrame(frame, capacity, 259, 14, head, 7, p.data, p.size, p.ms);
            }
            return 0;
        case RtspPacket::Data:
            // The camera's keep-alive packets are not frames.
            if (p.size >= 3 && std::memcmp(p.data, "kee", 3) == 0)
                return 0;
            return writeFrame(frame, capacity, 512, 2, nullptr, 0, p.data, p.size, p.ms);
    }
    return 0;
}

// The callback gets a pointer into m_frame, which the next frame overwrites, so it must copy what
// it wants to keep.
void RTSP::deliver(const RtspPacket& packet) {
    if (!m_callback)
        return;
    if (m_frame.empty())
        m_frame.resize(kMediaFrameCapacity);
    const int length = RTSP_PacketToFrame(packet, m_frame.data(), static_cast<int>(m_frame.size()));
    if (length > 0)
        m_callback(m_frame.data(), length, m_param);
}

void RTSP::readerLoop() {
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return;
    int errors = 0;
    int64_t lastMs = 0;
    while (m_running) {
        if (!m_ctx && !reconnect())
            break;
        int r = av_read_frame(m_ctx, pkt);
        // The first two errors in a row each cost a 500 ms pause and a new read; the third
        // reconnects. A successful read resets the count.
        if (r == AVERROR_EOF || (r < 0 && ++errors >= kErrorsBeforeReconnect)) {
            if (!pause(500))
                break;
            // An input with a known duration that reaches its end is read again after the pause,
            // not reopened; one without a duration is taken as live and reconnected.
            bool live = m_ctx->duration == AV_NOPTS_VALUE || m_ctx->duration <= 0;
            errors = 0;
            if (r != AVERROR_EOF || live) {
                if (!reconnect())
                    break;
            }
            continue;
        }
        if (r < 0) {
            if (!pause(500))
                break;
            continue;
        }
        errors = 0;
        AVStream* st = m_ctx->streams[pkt->stream_index];
        // Falls back from pts to dts, then to the last video or sound time. With a time base of
        // 1/90000, a pts of 90000 becomes 1000 ms.
        int64_t pts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        int64_t ms =
            pts == AV_NOPTS_VALUE ? lastMs : av_rescale_q(pts, st->time_base, AVRational{1, 1000});
        const AVCodecParameters* par = st->codecpar;
        RtspPacket packet;
        packet.codecId = par->codec_id;
        packet.sampleRate = par->sample_rate;
        packet.channels = par->ch_layout.nb_channels;
        packet.data = pkt->data;
        packet.size = pkt->size;
        packet.key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        if (pkt->stream_index == m_video || pkt->stream_index == m_audio) {
            lastMs = ms;
            packet.stream = pkt->stream_index == m_video ? RtspPacket::Video : RtspPacket::Audio;
            packet.extradata = par->extradata;
            packet.extradataSize = par->extradata_size;
            packet.ms = ms;
            deliver(packet);
        } else if (pkt->stream_index == m_data) {
            packet.stream = RtspPacket::Data;
            // Data packets take the time of the latest video or sound packet, 0 before the first.
            packet.ms = lastMs;
            deliver(packet);
        }
        // RtspPacket only borrows pkt->data, so the payload may be released once deliver has
        // returned.
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
}

int RTSP_Create(RTSP** client, RTSPFrameCallback callback, void* param) {
    if (!client)
        return -1;
    *client = new (std::nothrow) RTSP(callback, param);
    return *client ? 0 : -1;
}

int RTSP_OpenUrl(RTSP* client, const char* url) {
    if (!client)
        return -1;
    return client->OpenUrl(url);
}

int RTSP_CloseUrl(RTSP* client) {
    if (!client)
        return -1;
    return client->CloseUrl();
}

int RTSP_ResetUrl(RTSP* client, const char* url) {
    if (!client)
        return -1;
    return client->ResetUrl(url);
}

void RTSP_Destroy(RTSP* client) {
    delete client;
}

int RTSP_GetSdkVer(char* buf, int len) {
    return JXMP4_GetSdkVer(buf, len);
}
