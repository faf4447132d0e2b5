/*
 * Turns interleaved 16-bit PCM into AAC LC through libavcodec, expands A-law to PCM, and builds or
 * patches ADTS heads. One state from aacEnc_init carries the encoder, converter and scratch
 * buffers through the encode calls until aacEnc_exit. PCM enters through sendPcm, which converts
 * it to planar float. Packets leave either in the same call with an ADTS head, or raw through a
 * separate send, receive and finish sequence.
 */
#include "audio_aac.h"

#include <cstdio>
#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "Adts.h"
#include "G711.h"

// Owns what its pointers refer to, except codec, which is libavcodec's static description. usable
// turns true only at the end of a complete set-up.
struct AacEncState {
    const AVCodec* codec = nullptr;
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    uint8_t packetBuf[1024] = {};
    SwrContext* swr = nullptr;
    uint8_t* convBuf = nullptr;
    int convSize = 0;
    int sampleRate = 0;
    int channels = 1;
    bool usable = false;
};

AacEncState* aacEnc_init(int sampleRate, int channels) {
    AacEncState* s = new (std::nothrow) AacEncState;
    if (!s)
        return nullptr;
    if (sampleRate < 8001)
        sampleRate = 8000;
    if (channels < 1)
        channels = 1;
    // sendPcm has room for two plane pointers, so this upper limit must not grow alone.
    if (channels > 2)
        channels = 2;
    s->sampleRate = sampleRate;
    s->channels = channels;
    s->codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!s->codec) {
        std::printf("Codec encoder not found AV_CODEC_ID_AAC\n");
        // A failed set-up still returns the state, so the caller must pass it to aacEnc_exit; null
        // means only that the allocation failed.
        return s;
    }
    s->ctx = avcodec_alloc_context3(s->codec);
    if (!s->ctx) {
        std::printf("Could not allocate audio AAC encoder context\n");
        return s;
    }
    // Two bits per sample period whatever the channel count: 8000 Hz gives 16000 bit/s.
    s->ctx->bit_rate = sampleRate * 2;
    s->ctx->sample_rate = sampleRate;
    av_channel_layout_default(&s->ctx->ch_layout, channels);
    s->ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    s->ctx->profile = FF_PROFILE_AAC_LOW;
    s->ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    // Times in samples: a block's time is the time of its first sample.
    s->ctx->time_base = AVRational{1, sampleRate};
    if (avcodec_open2(s->ctx, s->codec, nullptr) < 0) {
        std::printf("Could not open encoder codec\n");
        return s;
    }
    // Rate and layout match on both sides, so only the sample format changes and each call yields
    // as many samples as it takes.
    if (swr_alloc_set_opts2(&s->swr, &s->ctx->ch_layout, AV_SAMPLE_FMT_FLTP, sampleRate,
                            &s->ctx->ch_layout, AV_SAMPLE_FMT_S16, sampleRate, 0, nullptr) < 0 ||
        swr_init(s->swr) < 0) {
        std::printf("Could not set up the AAC resampler\n");
        return s;
    }
    s->frame = av_frame_alloc();
    s->packet = av_packet_alloc();
    int frameSize = s->ctx->frame_size > 0 ? s->ctx->frame_size : 1024;
    // Room for one full frame: 1024 mono samples of 4 bytes take 4096 bytes, stereo 8192.
    s->convSize = av_samples_get_buffer_size(nullptr, channels, frameSize, AV_SAMPLE_FMT_FLTP, 0);
    if (s->convSize > 0)
        s->convBuf = static_cast<uint8_t*>(av_mallocz(s->convSize));
    s->usable = s->frame && s->packet && s->convBuf;
    return s;
}

bool aacEnc_usable(const AacEncState* state) {
    return state && state->usable;
}

namespace {

// Converts `samples` 16-bit samples into the encoder's format and hands them over as one frame.
bool sendPcm(AacEncState* s, const int16_t* pcm, int samples, int64_t pts) {
    const int frameSize = s->ctx->frame_size > 0 ? s->ctx->frame_size : 1024;
    if (samples <= 0 || samples > frameSize)
        return false;
    // Unref resets the frame's fields, so they are all set again for each block.
    av_frame_unref(s->frame);
    s->frame->nb_samples = samples;
    s->frame->format = s->ctx->sample_fmt;
    av_channel_layout_copy(&s->frame->ch_layout, &s->ctx->ch_layout);
    s->frame->pts = pts;
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(pcm)};
    uint8_t* dst[2] = {};
    int linesize = 0;
    const int size = av_samples_fill_arrays(dst, &linesize, s->convBuf, s->channels, samples,
                                            AV_SAMPLE_FMT_FLTP, 0);
    if (size < 0 || size > s->convSize || swr_convert(s->swr, dst, samples, src, samples) < 0)
        return false;
    // The frame borrows convBuf without a reference count, so libavcodec copies the samples on
    // sending and the next block may overwrite the buffer. The alignment argument must match the
    // one above, or the second plane would be sought at another offset.
    if (avcodec_fill_audio_frame(s->frame, s->channels, AV_SAMPLE_FMT_FLTP, s->convBuf, size, 0) <
        0)
        return false;
    return avcodec_send_frame(s->ctx, s->frame) >= 0;
}

}  // namespace

int aacEnc_frame_with_adts_head(AacEncState* s, const int16_t* pcm, int, uint8_t* out, int outCap,
                                int* outLen) {
    if (!s || !s->usable || !pcm || !out)
        return 0;
    const int frameSize = s->ctx->frame_size > 0 ? s->ctx->frame_size : 1024;
    if (!sendPcm(s, pcm, frameSize, AV_NOPTS_VALUE))
        return 0;
    // The encoder may hold a block back before its first packet, so 0 here can follow input that
    // was accepted.
    if (avcodec_receive_packet(s->ctx, s->packet) < 0)
        return 0;
    int size = s->packet->size;
    // The ADTS length counts its own 7 bytes: a 300-byte payload makes a 307-byte frame.
    int total = size + 7;
    if (size > static_cast<int>(sizeof s->packetBuf) || total > outCap) {
        av_packet_unref(s->packet);
        return 0;
    }
    std::memcpy(s->packetBuf, s->packet->data, size);
    av_packet_unref(s->packet);
    int index = adts::samplingIndex(s->sampleRate);
    adts::writeHead(out, index < 0 ? 11 : index, s->channels, total);
    std::memcpy(out + 7, s->packetBuf, size);
    if (outLen)
        *outLen = total;
    return 1;
}

int aacEnc_send(AacEncState* s, const int16_t* pcm, int samples, int64_t pts) {
    if (!s || !s->usable || !pcm)
        return 0;
    return sendPcm(s, pcm, samples, pts) ? 1 : 0;
}

int aacEnc_finish(AacEncState* s) {
    if (!s || !s->usable)
        return 0;
    // A null frame starts draining: the packets still held come out through aacEnc_receive, and
    // further blocks are refused.
    return avcodec_send_frame(s->ctx, nullptr) >= 0 ? 1 : 0;
}

int aacEnc_receive(AacEncState* s, uint8_t* out, int outCap, int* outLen, int64_t* pts,
                   int64_t* duration) {
    if (!s || !s->usable || !out)
        return -1;
    const int r = avcodec_receive_packet(s->ctx, s->packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
        return 0;
    if (r < 0)
        return -1;
    const int size = s->packet->size;
    // A packet too big for out is dropped, not kept for a retry, and the outputs stay untouched.
    const bool fits = size <= outCap;
    if (fits) {
        std::memcpy(out, s->packet->data, size);
        if (outLen)
            *outLen = size;
        if (pts)
            *pts = s->packet->pts;
        if (duration)
            *duration = s->packet->duration;
    }
    av_packet_unref(s->packet);
    return fits ? 1 : -1;
}

void aacEnc_exit(AacEncState* s) {
    if (!s)
        return;
    // These free calls accept null members, so a partly built state is released the same way.
    avcodec_free_context(&s->ctx);
    av_frame_free(&s->frame);
    av_packet_free(&s->packet);
    swr_free(&s->swr);
    av_freep(&s->convBuf);
    delete s;
}

void aacEnc_makeHead(uint8_t* head, int sampleRate, int frameLength) {
    if (!head)
        return;
    int index = adts::samplingIndex(sampleRate);
    adts::writeHead(head, index < 0 ? 11 : index, 1, frameLength);
}

void aacEnc_updateHead(uint8_t* head, int frameLength) {
    if (!head)
        return;
    // Spreads the 13-bit length over three bytes, keeping the upper six bits of head[3]. For 307
    // the low bits of head[3] become 0, head[4] 38 and head[5] 0x7F (the last three bits, 011,
    // above five ones).
    head[3] = static_cast<uint8_t>((head[3] & 0xFC) | ((frameLength >> 11) & 0x3));
    head[4] = static_cast<uint8_t>((frameLength >> 3) & 0xFF);
    head[5] = static_cast<uint8_t>(((frameLength << 5) | 0x1F) & 0xFF);
}

int decG711toPCM(const uint8_t* alaw, int count, int16_t* pcm) {
    for (int i = 0; i < count; ++i)
        pcm[i] = static_cast<int16_t>(alaw2linear(alaw[i]));
    return 1;
}

void writeVideoFrm(uint8_t*, int) {}
