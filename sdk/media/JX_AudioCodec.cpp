/*
 * Puts IMA ADPCM, G.726, G.711 A-law and AAC behind one handle whose type, fixed at creation,
 * selects the branch in JXAudio_Encode and JXAudio_Decode. Encoding and decoding keep separate
 * state, so one handle can serve both directions. AAC also holds audio between calls: PCM gathers
 * in staging until a 1024-sample frame is full, and ADTS bytes gather in pending until whole
 * frames can be decoded. For decoding, *outLen carries the capacity in and the byte count out. The
 * meaning of a positive result depends on the codec.
 */
#include "JX_AudioCodec.h"

#include <cstdio>
#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "Adpcm.h"
#include "Adts.h"
#include "G711.h"
#include "G726.h"

namespace {

const char kBuildToken[] = "7Q3KX9M2VD8RLP4TZ6WN1HBC5YFJ0GSA8E2UQ7NK3MXD";
// Undecoded ADTS bytes held at most; a call that would pass this limit is refused and empties the
// buffer.
constexpr int kPendingCap = 1088;
constexpr int kPacketCap = 1024;
// Two frames: encodeAac appends at most 2048 bytes to a fill below 2048, so staging never passes
// 4095.
constexpr int kStagingCap = 4096;
constexpr int kAacFrameBytes = 2048;  // 1024 mono 16-bit samples

}  // namespace

class AudioManagerTool {
  public:
    explicit AudioManagerTool(uint8_t type) : type(type) {}
    ~AudioManagerTool();
    bool initAac(int sampleRate, int channels);
    // The encoder is opened at the first frame to encode: most handles only decode, and an
    // encoder closed without a frame makes libavcodec complain.
    void openAacEncoder();
    bool encoderOpened = false;

    int encodeAac(const uint8_t* in, int inLen, uint8_t* out, int* outLen);
    int decodeAac(const uint8_t* in, int inLen, uint8_t* out, int* outLen);

    // ADTS sampling index used by JXAudio_Decode2; 255 means not looked up yet.
    uint8_t sampleIndexCache = 255;
    uint8_t type;
    int encSampleRate = 0;
    g726_state* g726Dec = nullptr;
    g726_state* g726Enc = nullptr;
    CAdpcm adpcmDec;
    CAdpcm adpcmEnc;
    const AVCodec* aacDec = nullptr;
    const AVCodec* aacEnc = nullptr;
    AVCodecContext* decCtx = nullptr;
    AVCodecContext* encCtx = nullptr;
    AVFrame* decFrame = nullptr;
    AVFrame* encFrame = nullptr;
    AVPacket* decPacket = nullptr;
    // The padding lets libavcodec read past the last packet byte, as it requires of its input.
    uint8_t pending[kPendingCap + AV_INPUT_BUFFER_PADDING_SIZE] = {};
    int pendingSize = 0;
    AVPacket* encPacket = nullptr;
    uint8_t packetBuf[kPacketCap] = {};
    SwrContext* decSwr = nullptr;
    bool decSwrReady = false;
    SwrContext* encSwr = nullptr;
    int16_t* decSamples = nullptr;
    int decSamplesCap = 0;  // samples per channel
    int decChannels = 0;
    // Float samples of one frame; encFrame points into it without owning it.
    uint8_t* convBuf = nullptr;
    int convSize = 0;
    uint8_t staging[kStagingCap] = {};
    int stagingFill = 0;
};

AudioManagerTool::~AudioManagerTool() {
    g726_state_destroy(&g726Dec);
    g726_state_destroy(&g726Enc);
    avcodec_free_context(&decCtx);
    avcodec_free_context(&encCtx);
    av_frame_free(&decFrame);
    av_frame_free(&encFrame);
    av_packet_free(&decPacket);
    av_packet_free(&encPacket);
    swr_free(&decSwr);
    swr_free(&encSwr);
    av_freep(&decSamples);
    av_freep(&convBuf);
}

// Only the decoder is opened here. If that fails, decCtx stays null and decodeAac returns -1,
// while encoding can still work.
bool AudioManagerTool::initAac(int sampleRate, int channels) {
    aacDec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    if (aacDec)
        decCtx = avcodec_alloc_context3(aacDec);
    if (decCtx && avcodec_open2(decCtx, aacDec, nullptr) < 0)
        avcodec_free_context(&decCtx);
    decPacket = av_packet_alloc();

    // 7350 Hz is the lowest rate in the ADTS sampling table.
    if (sampleRate < 7350)
        sampleRate = 7350;
    encSampleRate = sampleRate;
    (void)channels;  // one channel is encoded whatever the caller says (below)
    return true;
}

void AudioManagerTool::openAacEncoder() {
    if (encoderOpened)
        return;
    // Set before the attempt, so a failed open is not repeated for each frame; encodeAac then sees
    // the null members and returns -1.
    encoderOpened = true;
    const int sampleRate = encSampleRate;
    aacEnc = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (aacEnc)
        encCtx = avcodec_alloc_context3(aacEnc);
    if (encCtx) {
        encCtx->bit_rate = 16000;
        encCtx->sample_rate = sampleRate;
        // One channel is encoded whatever the caller says: the staging works in
        // mono frames of 1024 samples.
        av_channel_layout_default(&encCtx->ch_layout, 1);
        encCtx->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encCtx->profile = FF_PROFILE_AAC_LOW;
        encCtx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        if (avcodec_open2(encCtx, aacEnc, nullptr) < 0)
            avcodec_free_context(&encCtx);
    }
    if (encCtx) {
        // Rate and channel layout are the same on both sides: only the 16-bit samples become the
        // float format the encoder takes.
        swr_alloc_set_opts2(&encSwr, &encCtx->ch_layout, AV_SAMPLE_FMT_FLTP, sampleRate,
                            &encCtx->ch_layout, AV_SAMPLE_FMT_S16, sampleRate, 0, nullptr);
        if (encSwr && swr_init(encSwr) < 0)
            swr_free(&encSwr);
        encFrame = av_frame_alloc();
        encPacket = av_packet_alloc();
        int frameSize = encCtx->frame_size > 0 ? encCtx->frame_size : 1024;
        convSize = av_samples_get_buffer_size(nullptr, 1, frameSize, AV_SAMPLE_FMT_FLTP, 0);
        if (convSize > 0)
            convBuf = static_cast<uint8_t*>(av_mallocz(convSize));
    }
}

// Runs one call behind: input that fills a frame is only stored, and the next call encodes that
// frame before storing its own input. With 640-byte calls the fill goes 640, 1280, 1920, 2560; the
// fifth call encodes 2048 bytes and ends at 512 + 640 = 1152. A return of 1 with *outLen 0 means
// stored, and 0 means no packet came out.
int AudioManagerTool::encodeAac(const uint8_t* in, int inLen, uint8_t* out, int* outLen) {
    if (!outLen || !out || inLen > kAacFrameBytes || inLen < 0)
        return -1;
    *outLen = 0;
    if (stagingFill < kAacFrameBytes) {
        std::memcpy(staging + stagingFill, in, inLen);
        stagingFill += inLen;
        return 1;
    }
    openAacEncoder();
    if (!encCtx || !encSwr || !encFrame || !encPacket || !convBuf)
        return -1;
    int frameSize = encCtx->frame_size > 0 ? encCtx->frame_size : 1024;
    av_frame_unref(encFrame);
    encFrame->nb_samples = frameSize;
    encFrame->format = encCtx->sample_fmt;
    av_channel_layout_copy(&encFrame->ch_layout, &encCtx->ch_layout);
    encFrame->pts = AV_NOPTS_VALUE;
    const uint8_t* src[1] = {staging};
    uint8_t* dst[1] = {convBuf};
    // The conversion must come first, as it reads the frame that the next lines shift out. Its
    // result is checked only after staging has been updated, so a failed conversion loses one
    // frame but keeps the new input and the fill level right.
    int converted = swr_convert(encSwr, dst, frameSize, src, kAacFrameBytes / 2);
    std::memmove(staging, staging + kAacFrameBytes, stagingFill - kAacFrameBytes);
    stagingFill -= kAacFrameBytes;
    std::memcpy(staging + stagingFill, in, inLen);
    stagingFill += inLen;
    if (converted < 0)
        return -1;
    if (avcodec_fill_audio_frame(encFrame, 1, AV_SAMPLE_FMT_FLTP, convBuf, convSize, 0) < 0)
        return -1;
    if (avcodec_send_frame(encCtx, encFrame) < 0)
        return -1;
    int r = avcodec_receive_packet(encCtx, encPacket);
    if (r < 0)
        return 0;
    int size = encPacket->size;
    if (size > kPacketCap) {
        av_packet_unref(encPacket);
        return -1;
    }
    std::memcpy(packetBuf, encPacket->data, size);
    av_packet_unref(encPacket);
    // A negative index falls back to 11, which is 8000 Hz in the ADTS table. The length in the
    // head includes its own 7 bytes.
    int index = adts::samplingIndex(encSampleRate);
    adts::writeHead(out, index < 0 ? 11 : index, 1, size + 7);
    std::memcpy(out + 7, packetBuf, size);
    *outLen = size + 7;
    return 1;
}

// Appends the input to pending, then decodes the whole ADTS frames found there. The result counts
// bytes taken from pending, including those of earlier calls: a 300-byte frame sent as 200 and 100
// bytes returns 0, then 300.
int AudioManagerTool::decodeAac(const uint8_t* in, int inLen, uint8_t* out, int* outLen) {
    int capacity = outLen ? *outLen : 0;
    if (!decCtx || !decPacket)
        return -1;
    if (!decFrame) {
        decFrame = av_frame_alloc();
        if (!decFrame)
            return -1;
    }
    // Refused input also discards what was waiting, because its continuation is lost.
    if (inLen < 0 || pendingSize + inLen > kPendingCap) {
        pendingSize = 0;
        if (outLen)
            *outLen = 0;
        return -2;
    }
    std::memcpy(pending + pendingSize, in, inLen);
    pendingSize += inLen;
    int consumed = 0;
    int written = 0;
    int result = 0;
    while (consumed < pendingSize) {
        const uint8_t* p = pending + consumed;
        int avail = pendingSize - consumed;
        int len = adts::frameLength(p, avail);
        if (len < 0) {
            if (avail < 7)
                break;   // may be the start of a head: wait for more
            ++consumed;  // not a head: resynchronise
            continue;
        }
        if (len > avail)
            break;
        decPacket->data = const_cast<uint8_t*>(p);
        decPacket->size = len;
        decPacket->pts = decPacket->dts = AV_NOPTS_VALUE;
        int sent = avcodec_send_packet(decCtx, decPacket);
        decPacket->data = nullptr;
        decPacket->size = 0;
        // Counted before the send result is tested, so a damaged frame is passed over and not met
        // again.
        consumed += len;
        if (sent < 0)
            continue;  // a damaged frame is skipped
        while (avcodec_receive_frame(decCtx, decFrame) == 0) {
            int ch = decFrame->ch_layout.nb_channels;
            // Set up once, from the first frame's own rate and layout, so only the sample format
            // changes: the output is interleaved 16-bit. A later frame with another channel count
            // no longer fits and gives -6.
            if (!decSwrReady) {
                if (swr_alloc_set_opts2(&decSwr, &decFrame->ch_layout, AV_SAMPLE_FMT_S16,
                                        decFrame->sample_rate, &decFrame->ch_layout,
                                        static_cast<AVSampleFormat>(decFrame->format),
                                        decFrame->sample_rate, 0, nullptr) < 0 ||
                    swr_init(decSwr) < 0) {
                    result = -5;
                    break;
                }
                decSwrReady = true;
                decChannels = ch;
            }
            if (ch != decChannels) {
                result = -6;
                break;
            }
            if (!decSamples || decSamplesCap < decFrame->nb_samples) {
                av_freep(&decSamples);
                decSamplesCap = decFrame->nb_samples > 4096 ? decFrame->nb_samples : 4096;
                decSamples = static_cast<int16_t*>(
                    av_malloc(static_cast<size_t>(decSamplesCap) * ch * sizeof(int16_t)));
                if (!decSamples) {
                    decSamplesCap = 0;
                    result = -5;
                    break;
                }
            }
            uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(decSamples)};
            int n = swr_convert(decSwr, dst, decSamplesCap,
                                const_cast<const uint8_t**>(decFrame->extended_data),
                                decFrame->nb_samples);
            av_frame_unref(decFrame);
            if (n < 0) {
                result = -6;
                break;
            }
            int bytes = n * ch * 2;
            if (written + bytes > capacity) {
                result = -7;
                break;
            }
            std::memcpy(out + written, decSamples, bytes);
            written += bytes;
        }
        if (result < 0)
            break;
    }
    // An error drops all pending bytes, so the next call starts with an empty buffer.
    if (result < 0) {
        pendingSize = 0;
        return result;
    }
    // A trailing partial frame moves to the front, where the next input is appended.
    std::memmove(pending, pending + consumed, pendingSize - consumed);
    pendingSize -= consumed;
    if (outLen)
        *outLen = written;
    return consumed;
}

int JXAudio_GetSdkVer(char* buf, int len) {
    if (buf && len > 220) {
        std::snprintf(buf, len, "Audio codec lib.ver:%d.%d.%d.%d;bulid:%s;fingerprint:%s", 1, 0, 0,
                      8, "2019-09-07", kBuildToken);
    }
    return 0x01000008;
}

// Only the low byte of type counts. The sample rate matters to AAC alone, and an AAC decoder that
// cannot be opened does not fail the call.
int JXAudio_Create(int type, int sampleRate, uint8_t channels, AudioManagerTool** handle) {
    uint8_t t = static_cast<uint8_t>(type & 0xFF);
    if (t < JX_AUDIO_IMA_ADPCM || t > JX_AUDIO_AAC || !handle)
        return 0;
    AudioManagerTool* tool = new (std::nothrow) AudioManagerTool(t);
    if (!tool)
        return 0;
    if (t == JX_AUDIO_G726) {
        if (!g726_state_create(G726_RATE_16, G726_CODING_LINEAR, &tool->g726Dec) ||
            !g726_state_create(G726_RATE_16, G726_CODING_LINEAR, &tool->g726Enc)) {
            delete tool;
            return 0;
        }
    } else if (t == JX_AUDIO_AAC) {
        tool->initAac(sampleRate, channels);
    }
    *handle = tool;
    return 1;
}

void JXAudio_Destroy(AudioManagerTool** handle) {
    if (!handle || !*handle)
        return;
    delete *handle;
}

// Here *outLen is output only and no capacity is passed in, so the caller must provide the room:
// an AAC frame takes up to 1024 + 7 = 1031 bytes. AAC also requires outLen.
int JXAudio_Encode(AudioManagerTool* h, const uint8_t* in, int inLen, uint8_t* out, int* outLen) {
    if (!h || !in || !out)
        return 0;
    switch (h->type) {
        case JX_AUDIO_IMA_ADPCM: {
            if (inLen < 0)
                return 0;
            h->adpcmEnc.ADPCMEncode(reinterpret_cast<const int16_t*>(in), inLen, out);
            // Each 16-bit sample becomes 4 bits: 640 bytes in, 160 out.
            if (outLen)
                *outLen = inLen / 4;
            return 1;
        }
        case JX_AUDIO_G726: {
            int written = 0;
            int consumed = g726_encode(h->g726Enc, in, inLen, out, &written);
            if (outLen)
                *outLen = written;
            // Fewer samples than one code group cannot be coded: report it.
            return consumed > 0 ? 1 : -1;
        }
        case JX_AUDIO_G711A:
            return g711a_Encode(reinterpret_cast<const int16_t*>(in), inLen, out, outLen);
        case JX_AUDIO_AAC:
            return h->encodeAac(in, inLen, out, outLen);
        default:
            return 0;
    }
}

int JXAudio_Encode2(AudioManagerTool* h, const uint8_t* in, int inOffset, int inLen, uint8_t* out,
                    int outOffset, int* outLen) {
    if (!h || !in || !out || inOffset < 0 || outOffset < 0)
        return 0;
    return JXAudio_Encode(h, in + inOffset, inLen, out + outOffset, outLen);
}

// The fixed-ratio codecs compare the capacity before writing, -7 meaning too small. AAC checks as
// it decodes, since its output size is not known beforehand; a null outLen then counts as capacity
// 0.
int JXAudio_Decode(AudioManagerTool* h, const uint8_t* in, int inLen, uint8_t* out, int* outLen) {
    if (!h || !in || !out || inLen < 0)
        return 0;
    if (!outLen && h->type != JX_AUDIO_AAC)
        return -7;
    long capacity = outLen ? *outLen : 0;
    switch (h->type) {
        case JX_AUDIO_IMA_ADPCM: {
            if (static_cast<long>(inLen) * 4 > capacity)
                return -7;
            h->adpcmDec.ADPCMDecode(in, inLen, reinterpret_cast<int16_t*>(out));
            *outLen = inLen * 4;
            return 1;
        }
        case JX_AUDIO_G726: {
            // 16 kbit/s, linear output: four samples (8 bytes) per input byte.
            if (static_cast<long>(inLen) * 8 > capacity)
                return -7;
            return g726_decode(h->g726Dec, in, inLen, out, outLen);
        }
        case JX_AUDIO_G711A: {
            if (static_cast<long>(inLen) * 2 > capacity)
                return -7;
            return g711a_Decode(in, inLen, reinterpret_cast<int16_t*>(out), outLen);
        }
        case JX_AUDIO_AAC:
            return h->decodeAac(in, inLen, out, outLen);
        default:
            return 0;
    }
}

// With headFlag 0 an AAC frame comes without its ADTS head. The caller leaves 7 bytes free at
// inOffset with the raw frame behind them, and inLen counts the raw frame only: 200 bytes go on as
// 207. The head is written into the caller's buffer.
int JXAudio_Decode2(AudioManagerTool* h, uint8_t headFlag, int sampleRate, uint8_t* in,
                    int inOffset, int inLen, uint8_t* out, int outOffset, int* outLen) {
    if (!h || !in || !out || inOffset < 0 || outOffset < 0)
        return 0;
    if (headFlag == 0 && h->type == JX_AUDIO_AAC) {
        // The first rate with a valid index is kept for the life of the handle; later sampleRate
        // values are not looked at.
        if (h->sampleIndexCache == 255) {
            int index = adts::samplingIndex(sampleRate);
            if (index < 0)
                return -10;
            h->sampleIndexCache = static_cast<uint8_t>(index);
        }
        uint8_t* head = in + inOffset;
        adts::writeHead(head, h->sampleIndexCache, 1, inLen + 7);
        return JXAudio_Decode(h, head, inLen + 7, out + outOffset, outLen);
    }
    return JXAudio_Decode(h, in + inOffset, inLen, out + outOffset, outLen);
}

// Builds a 7-byte ADTS head for mono AAC-LC without CRC. frameLength is spread over bytes 3 to 5
// and has to stay below 8192, its 13-bit limit: 300 gives 0x40, 0x25 and 0x9F.
void assembleAACHead(uint8_t* head, int samplingIndex, int frameLength) {
    if (!head)
        return;
    head[0] = 0xFF;
    head[1] = 0xF9;
    head[2] = static_cast<uint8_t>(0x40 + (samplingIndex << 2));
    head[3] = static_cast<uint8_t>(0x40 + (frameLength >> 11));
    head[4] = static_cast<uint8_t>((frameLength >> 3) & 0xFF);
    head[5] = static_cast<uint8_t>(((frameLength << 5) | 0x1F) & 0xFF);
    head[6] = 0xFC;
}
