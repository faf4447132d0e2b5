// Throughput of the media library beside the library that does the same work
// best, measured in the same run. Not a test: run it by hand (see README).
//
//   sdk/media/bench/sdk_media_bench [seconds per case] [repetitions] [case filter] [ours|reference]
//
// The last argument runs one side alone, for a profiler (perf record --no-inherit).
//
// How it measures: each case has our call and the reference call, each doing
// the same work on the same data. Both are warmed up once, then timed alike:
// every repetition runs a fixed number of calls of one side and then of the
// other (the side that goes first alternates), and takes the CPU time the
// process spent in those calls alone (user and system time of all its
// threads, so work a library hands to its own threads or to the kernel
// counts). Set-up outside the calls is not timed. A row gives the median rate
// of each side over the repetitions, the median of the per-repetition ratios
// (ours / reference, each pair measured back to back) and their lowest and
// highest values: a margin holds when the lowest ratio stays above 1.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
}
#ifdef ZQ_HAVE_LIBJPEG
#include <jpeglib.h>
#endif

#include "JX_AudioCodec.h"
#include "JX_MP4.h"
#include "JX_VideoCodec.h"

namespace {

using Bytes = std::vector<uint8_t>;
double g_seconds = 1.0;
int g_repetitions = 9;
std::string g_filter;
std::string g_only;  // "ours" or "reference": that side alone

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// CPU seconds of `calls` calls of fn.
double timeCalls(const std::function<void()>& fn, int calls) {
    double start = cpuSeconds();
    for (int i = 0; i < calls; ++i)
        fn();
    return cpuSeconds() - start;
}

// Calls of fn that fill about `budget` CPU seconds (at least one).
int callsFor(const std::function<void()>& fn, double budget) {
    int calls = 1;
    for (;;) {
        double t = timeCalls(fn, calls);
        if (t >= budget / 4 || calls >= (1 << 24))
            return std::max(1, int(double(calls) * budget / std::max(t, 1e-9)));
        calls *= 4;
    }
}

// A case runs when the filter is empty or names part of it; a section runs
// when its name is part of the filter or the filter part of its name.
bool selected(const char* work) {
    std::string w = work;
    return g_filter.empty() || w.find(g_filter) != std::string::npos ||
           g_filter.find(w) != std::string::npos;
}

// Times our call and the reference call as described at the top; each call
// does `units` of work. Prints one row.
void compare(const char* work, const char* unit, const std::function<void()>& ours,
             const char* refName, const std::function<void()>& ref, double units) {
    if (!selected(work))
        return;
    if (!g_only.empty()) {
        const std::function<void()>& fn = g_only == "ours" ? ours : ref;
        fn();
        int calls = callsFor(fn, g_seconds / 4);
        double t = timeCalls(fn, calls * 4);
        std::printf("%-28s %12.1f %-10s (%s alone)\n", work, calls * 4 * units / t, unit,
                    g_only == "ours" ? "ours" : refName);
        return;
    }
    double budget = g_seconds / (2.0 * g_repetitions);
    ours();  // warm up: first-call allocations and caches
    ref();
    int oursCalls = callsFor(ours, budget), refCalls = callsFor(ref, budget);
    std::vector<double> oursRates, refRates, ratios;
    for (int r = 0; r < g_repetitions; ++r) {
        double tOurs, tRef;
        if (r % 2 == 0) {
            tOurs = timeCalls(ours, oursCalls);
            tRef = timeCalls(ref, refCalls);
        } else {
            tRef = timeCalls(ref, refCalls);
            tOurs = timeCalls(ours, oursCalls);
        }
        double a = oursCalls * units / std::max(tOurs, 1e-9);
        double b = refCalls * units / std::max(tRef, 1e-9);
        oursRates.push_back(a);
        refRates.push_back(b);
        ratios.push_back(a / b);
    }
    std::printf("%-28s %12.1f %-10s %-22s %12.1f %-10s ratio %5.2f [%4.2f-%4.2f]\n", work,
                median(oursRates), unit, refName, median(refRates), unit, median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    std::fflush(stdout);
}

Bytes readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Access units of an Annex B H.264 stream with one slice per picture: a new
// unit begins at a parameter set, SEI or delimiter, or at a slice with
// first_mb_in_slice 0, once the current unit holds a slice.
std::vector<Bytes> accessUnits(const Bytes& s) {
    std::vector<Bytes> aus;
    Bytes cur;
    bool haveSlice = false;
    size_t i = 0;
    std::vector<size_t> starts;
    for (; i + 3 < s.size(); ++i)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1)
            starts.push_back(i);
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t sc = starts[k];
        size_t begin = (sc > 0 && s[sc - 1] == 0) ? sc - 1 : sc;
        size_t end = k + 1 < starts.size() ? starts[k + 1] : s.size();
        if (k + 1 < starts.size() && starts[k + 1] > 0 && s[starts[k + 1] - 1] == 0)
            --end;
        int t = s[sc + 3] & 0x1F;
        bool slice = t >= 1 && t <= 5;
        bool startsPicture = slice && (s[sc + 4] & 0x80);
        if (haveSlice && (!slice || startsPicture)) {
            aus.push_back(cur);
            cur.clear();
            haveSlice = false;
        }
        cur.insert(cur.end(), s.begin() + begin, s.begin() + end);
        if (slice)
            haveSlice = true;
    }
    if (!cur.empty())
        aus.push_back(cur);
    return aus;
}

std::vector<int16_t> speech(size_t n) {
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / 8000;
        v[i] = int16_t(6000 * std::sin(2 * M_PI * 310 * t) + 2500 * std::sin(2 * M_PI * 1230 * t));
    }
    return v;
}

// One libavcodec audio codec at 8 kHz mono.
struct AvAudio {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    AvAudio(AVCodecID id, bool encoder, AVSampleFormat fmt, int bitRate = 0, int bits = 0,
            int blockAlign = 0) {
        const AVCodec* c = encoder ? avcodec_find_encoder(id) : avcodec_find_decoder(id);
        ctx = avcodec_alloc_context3(c);
        ctx->sample_rate = 8000;
        av_channel_layout_default(&ctx->ch_layout, 1);
        ctx->sample_fmt = fmt;
        if (bitRate)
            ctx->bit_rate = bitRate;
        if (bits)
            ctx->bits_per_coded_sample = bits;
        if (blockAlign)
            ctx->block_align = blockAlign;
        ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        if (avcodec_open2(ctx, c, nullptr) < 0)
            std::fprintf(stderr, "cannot open %s\n", avcodec_get_name(id));
    }
    ~AvAudio() {
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
    }
    // Encodes n samples in frames of the codec's size (or 1024). The frame's
    // buffer is made once: the encoder holds no reference to it between frames.
    void encode(const int16_t* pcm, int n) {
        int fs = ctx->frame_size > 0 ? ctx->frame_size : 1024;
        if (!frame->data[0]) {
            frame->nb_samples = fs;
            frame->format = ctx->sample_fmt;
            av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
            av_frame_get_buffer(frame, 0);
        }
        for (int at = 0; at + fs <= n; at += fs) {
            av_frame_make_writable(frame);
            if (ctx->sample_fmt == AV_SAMPLE_FMT_FLTP) {
                float* f = reinterpret_cast<float*>(frame->data[0]);
                for (int i = 0; i < fs; ++i)
                    f[i] = pcm[at + i] / 32768.0f;
            } else {
                std::memcpy(frame->data[0], pcm + at, fs * 2);
            }
            avcodec_send_frame(ctx, frame);
            while (avcodec_receive_packet(ctx, pkt) == 0)
                av_packet_unref(pkt);
        }
    }
    // Decodes packets made beforehand (reference-counted: the decoder takes
    // them without copying).
    void decode(const std::vector<AVPacket*>& packets) {
        AVFrame* out = av_frame_alloc();
        for (AVPacket* p : packets) {
            avcodec_send_packet(ctx, p);
            while (avcodec_receive_frame(ctx, out) == 0)
                av_frame_unref(out);
        }
        av_frame_free(&out);
    }
};

// The n bytes at d cut into reference-counted packets of `chunk` bytes.
struct Packets {
    std::vector<AVPacket*> list;
    Packets(const uint8_t* d, int n, int chunk) {
        for (int at = 0; at < n; at += chunk) {
            AVPacket* p = av_packet_alloc();
            av_new_packet(p, std::min(chunk, n - at));
            std::memcpy(p->data, d + at, p->size);
            list.push_back(p);
        }
    }
    ~Packets() {
        for (AVPacket*& p : list)
            av_packet_free(&p);
    }
};

// ADTS frames of an AAC stream.
std::vector<Bytes> adtsFrames(const Bytes& s) {
    std::vector<Bytes> out;
    size_t at = 0;
    while (at + 7 <= s.size() && s[at] == 0xFF && (s[at + 1] & 0xF0) == 0xF0) {
        size_t len = ((s[at + 3] & 3u) << 11) | (size_t(s[at + 4]) << 3) | (s[at + 5] >> 5);
        if (len < 7 || at + len > s.size())
            break;
        out.emplace_back(s.begin() + long(at), s.begin() + long(at + len));
        at += len;
    }
    return out;
}

bool isKey(const Bytes& f) {
    return (f[4] & 0x1F) == 7 || (f[3] & 0x1F) == 7;
}

// libavformat's MP4 muxer used directly, as an application would: the
// pictures (Annex B, parameter sets in the first one) and, when given, AAC
// frames (ADTS) interleaved by time.
void libavformatMp4(const std::string& path, const std::vector<Bytes>& frames,
                    const std::vector<Bytes>* aac) {
    AVFormatContext* oc = nullptr;
    avformat_alloc_output_context2(&oc, nullptr, "mp4", path.c_str());
    AVStream* st = avformat_new_stream(oc, nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = AV_CODEC_ID_H264;
    st->codecpar->width = 1280;
    st->codecpar->height = 720;
    st->time_base = AVRational{1, 90000};
    const Bytes& first = frames[0];
    st->codecpar->extradata =
        static_cast<uint8_t*>(av_mallocz(first.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(st->codecpar->extradata, first.data(), first.size());
    st->codecpar->extradata_size = int(first.size());
    AVStream* au = nullptr;
    if (aac) {
        au = avformat_new_stream(oc, nullptr);
        au->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        au->codecpar->codec_id = AV_CODEC_ID_AAC;
        au->codecpar->sample_rate = 8000;
        av_channel_layout_default(&au->codecpar->ch_layout, 1);
        au->codecpar->frame_size = 1024;
        au->time_base = AVRational{1, 8000};
        au->codecpar->extradata =
            static_cast<uint8_t*>(av_mallocz(2 + AV_INPUT_BUFFER_PADDING_SIZE));
        au->codecpar->extradata[0] = 0x15;  // AAC LC, 8000 Hz, mono
        au->codecpar->extradata[1] = 0x88;
        au->codecpar->extradata_size = 2;
    }
    avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (avformat_write_header(oc, nullptr) < 0)
        std::fprintf(stderr, "mp4 header failed\n");
    AVPacket* pkt = av_packet_alloc();
    size_t a = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        int64_t ms = int64_t(i) * 40;
        // Audio frames of 128 ms that begin before this picture go first.
        while (aac && a < aac->size() && int64_t(a) * 128 <= ms) {
            const Bytes& f = (*aac)[a];
            pkt->data = const_cast<uint8_t*>(f.data() + 7);
            pkt->size = int(f.size() - 7);
            pkt->pts = pkt->dts = int64_t(a) * 1024;
            pkt->duration = 1024;
            pkt->stream_index = au->index;
            pkt->flags = AV_PKT_FLAG_KEY;
            av_packet_rescale_ts(pkt, AVRational{1, 8000}, au->time_base);
            av_interleaved_write_frame(oc, pkt);
            ++a;
        }
        const Bytes& f = frames[i];
        pkt->data = const_cast<uint8_t*>(f.data());
        pkt->size = int(f.size());
        pkt->pts = pkt->dts = av_rescale_q(ms * 90, AVRational{1, 90000}, st->time_base);
        pkt->duration = 0;
        pkt->stream_index = st->index;
        pkt->flags = isKey(f) ? AV_PKT_FLAG_KEY : 0;
        av_interleaved_write_frame(oc, pkt);
    }
    av_write_trailer(oc);
    av_packet_free(&pkt);
    avio_closep(&oc->pb);
    avformat_free_context(oc);
}

// The same through our writer.
void ourMp4(const std::string& path, const std::vector<Bytes>& frames,
            const std::vector<Bytes>* aac) {
    MP4* w = nullptr;
    JXMP4_Create(&w);
    JXMP4_OpenMp4File(w, path.c_str(), 1280, 720, 2, 8000, 1, aac ? 259 : 0, 0);
    uint32_t ts = 1000;
    size_t a = 0;
    for (const Bytes& f : frames) {
        JXMP4_AddVideoFrame(w, f.data(), 0, int(f.size()), ts, isKey(f) ? 1 : 0);
        while (aac && a < aac->size() && 1000 + a * 128 <= ts) {
            const Bytes& af = (*aac)[a];
            JXMP4_AddAudioFrame(w, af.data(), 0, int(af.size()), uint32_t(1000 + a * 128));
            ++a;
        }
        ts += 40;
    }
    JXMP4_CloseMp4File(w);
    JXMP4_Destroy(&w);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1)
        g_seconds = std::atof(argv[1]);
    if (g_seconds <= 0)
        g_seconds = 1.0;
    if (argc > 2)
        g_repetitions = std::max(1, std::atoi(argv[2]));
    if (argc > 3)
        g_filter = argv[3];
    if (argc > 4)
        g_only = argv[4];
    av_log_set_level(AV_LOG_ERROR);
    char dirTemplate[] = "/tmp/sdk_media_bench_XXXXXX";
    if (!mkdtemp(dirTemplate))
        return 1;
    std::string dir = dirTemplate;
    std::string h264 = dir + "/bench.h264", adts = dir + "/bench.aac";
    std::string ffmpeg = std::string(ZQ_FFMPEG) + " -nostdin -v error -y ";
    std::string cmd = ffmpeg +
                      "-f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v 100 -c:v libx264 "
                      "-preset veryfast -bf 0 -g 25 -pix_fmt yuv420p " +
                      h264 + " && " + ffmpeg +
                      "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 4.2 -c:a aac -b:a 16k "
                      "-f adts " +
                      adts;
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the test streams\n");
        return 1;
    }
    std::vector<Bytes> frames = accessUnits(readFile(h264));
    std::vector<Bytes> aacFrames = adtsFrames(readFile(adts));
    std::printf("%d repetitions, CPU time; ratio = ours / reference: median [lowest-highest]\n",
                g_repetitions);
    std::printf("%-28s %23s %-22s %23s\n", "work", "ours", "reference", "");

    // H.264 decode to I420, 1280x720.
    if (selected("H.264 720p decode to I420")) {
        Bytes out(1280 * 720 * 3 / 2);
        compare(
            "H.264 720p decode to I420", "frames/s",
            [&] {
                VideoManagerTool* h = nullptr;
                JXVideo_Create(1, &h);
                for (const Bytes& f : frames) {
                    int size = int(out.size());
                    JXVideo_Decode2YUV(h, f.data(), 0, int(f.size()), out.data(), 0, &size, nullptr,
                                       nullptr);
                }
                JXVideo_Destroy(&h);
            },
            "libavcodec h264",
            [&] {
                const AVCodec* c = avcodec_find_decoder(AV_CODEC_ID_H264);
                AVCodecContext* ctx = avcodec_alloc_context3(c);
                ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
                ctx->thread_type = FF_THREAD_SLICE;
                avcodec_open2(ctx, c, nullptr);
                AVPacket* pkt = av_packet_alloc();
                AVFrame* fr = av_frame_alloc();
                for (const Bytes& f : frames) {
                    pkt->data = const_cast<uint8_t*>(f.data());
                    pkt->size = int(f.size());
                    avcodec_send_packet(ctx, pkt);
                    while (avcodec_receive_frame(ctx, fr) == 0) {
                        av_image_copy_to_buffer(out.data(), int(out.size()), fr->data, fr->linesize,
                                                AVPixelFormat(fr->format), fr->width, fr->height,
                                                1);
                    }
                }
                pkt->data = nullptr;
                pkt->size = 0;
                av_packet_free(&pkt);
                av_frame_free(&fr);
                avcodec_free_context(&ctx);
            },
            double(frames.size()));
    }

    std::vector<int16_t> pcm = speech(8000 * 4);
    const int n = int(pcm.size());
    const uint8_t* pcmBytes = reinterpret_cast<const uint8_t*>(pcm.data());
    const double seconds = n / 8000.0;

    // G.711 A-law.
    if (selected("A-law")) {
        AudioManagerTool* h = nullptr;
        JXAudio_Create(3, 8000, 1, &h);
        Bytes codes(n), back(n * 2);
        int len = 0;
        AvAudio enc(AV_CODEC_ID_PCM_ALAW, true, AV_SAMPLE_FMT_S16);
        compare(
            "A-law encode", "audio s/s",
            [&] { JXAudio_Encode(h, pcmBytes, n * 2, codes.data(), &len); }, "libavcodec pcm_alaw",
            [&] { enc.encode(pcm.data(), n); }, seconds);
        AvAudio dec(AV_CODEC_ID_PCM_ALAW, false, AV_SAMPLE_FMT_S16);
        Packets packets(codes.data(), n, 1024);
        compare(
            "A-law decode", "audio s/s",
            [&] {
                int cap = int(back.size());
                JXAudio_Decode(h, codes.data(), n, back.data(), &cap);
            },
            "libavcodec pcm_alaw", [&] { dec.decode(packets.list); }, seconds);
        JXAudio_Destroy(&h);
    }

    // G.726 at 16 kbit/s (the handle's rate) beside FFmpeg's at the same rate.
    if (selected("G.726")) {
        AudioManagerTool* h = nullptr;
        JXAudio_Create(2, 8000, 1, &h);
        Bytes codes(n / 4 + 64), back(n * 2 + 64);
        int len = 0;
        AvAudio enc(AV_CODEC_ID_ADPCM_G726, true, AV_SAMPLE_FMT_S16, 16000);
        compare(
            "G.726 16k encode", "audio s/s",
            [&] { JXAudio_Encode(h, pcmBytes, n * 2, codes.data(), &len); },
            "libavcodec adpcm_g726", [&] { enc.encode(pcm.data(), n); }, seconds);
        AvAudio dec(AV_CODEC_ID_ADPCM_G726, false, AV_SAMPLE_FMT_S16, 16000, 2);
        Packets packets(codes.data(), len, 256);
        compare(
            "G.726 16k decode", "audio s/s",
            [&] {
                int cap = int(back.size());
                JXAudio_Decode(h, codes.data(), len, back.data(), &cap);
            },
            "libavcodec adpcm_g726", [&] { dec.decode(packets.list); }, seconds);
        JXAudio_Destroy(&h);
    }

    // IMA ADPCM.
    if (selected("IMA ADPCM")) {
        AudioManagerTool* h = nullptr;
        JXAudio_Create(1, 8000, 1, &h);
        Bytes codes(n / 2 + 64), back(n * 2 + 64);
        int coded = 0;
        AvAudio enc(AV_CODEC_ID_ADPCM_IMA_QT, true, AV_SAMPLE_FMT_S16P);
        compare(
            "IMA ADPCM encode", "audio s/s",
            [&] { JXAudio_Encode(h, pcmBytes, n * 2, codes.data(), &coded); },
            "libavcodec adpcm_ima_qt", [&] { enc.encode(pcm.data(), n); }, seconds);
        // Decoding costs per block as well as per sample, so both sides take the same blocks:
        // 64 samples a call (QuickTime's 34-byte blocks for libavcodec, 32 bytes of codes for
        // ours), then WAV's 1,024-byte blocks (2,041 samples; ours 1,020 bytes, 2,040 samples, a
        // twentieth of a per cent fewer).
        Bytes qt((n / 64) * 34, 0);
        AvAudio dec(AV_CODEC_ID_ADPCM_IMA_QT, false, AV_SAMPLE_FMT_S16P, 0, 0, 34);
        Packets packets(qt.data(), int(qt.size()), 34);
        compare(
            "IMA ADPCM decode 64/block", "audio s/s",
            [&] {
                for (int at = 0; at + 32 <= coded; at += 32) {
                    int cap = int(back.size());
                    JXAudio_Decode(h, codes.data() + at, 32, back.data(), &cap);
                }
            },
            "libavcodec adpcm_ima_qt", [&] { dec.decode(packets.list); }, seconds);
        const int blocks = n / 2041;
        Bytes wav(static_cast<size_t>(blocks) * 1024, 0);
        AvAudio wavDec(AV_CODEC_ID_ADPCM_IMA_WAV, false, AV_SAMPLE_FMT_S16P, 0, 4, 1024);
        Packets wavPackets(wav.data(), int(wav.size()), 1024);
        compare(
            "IMA ADPCM decode 1 KiB/block", "audio s/s",
            [&] {
                for (int b = 0; b < blocks && (b + 1) * 1020 <= coded; ++b) {
                    int cap = int(back.size());
                    JXAudio_Decode(h, codes.data() + b * 1020, 1020, back.data(), &cap);
                }
            },
            "libavcodec adpcm_ima_wav", [&] { wavDec.decode(wavPackets.list); },
            blocks * 2041 / 8000.0);
        JXAudio_Destroy(&h);
    }

    // AAC encode, 8 kHz mono.
    if (selected("AAC encode")) {
        Bytes out(4096);
        compare(
            "AAC encode 8 kHz", "audio s/s",
            [&] {
                AudioManagerTool* h = nullptr;
                JXAudio_Create(4, 8000, 1, &h);
                for (int at = 0; at + 1024 <= n; at += 1024) {
                    int len = 0;
                    JXAudio_Encode(h, pcmBytes + at * 2, 2048, out.data(), &len);
                }
                JXAudio_Destroy(&h);
            },
            "libavcodec aac",
            [&] {
                AvAudio enc(AV_CODEC_ID_AAC, true, AV_SAMPLE_FMT_FLTP, 16000);
                enc.encode(pcm.data(), n);
            },
            seconds);
    }

    // MP4 writing: the 100 pictures alone, then with 4 s of AAC audio. A
    // whole file per call: create, header, samples, index, close.
    if (selected("MP4")) {
        // The writers are compared, not the disk: a truncating open waits for
        // the writeback of the previous file, which on a disk outweighs the
        // writing itself. Both files go to memory-backed storage when there is one.
        char shmTemplate[] = "/dev/shm/sdk_media_bench_XXXXXX";
        std::string mp4Dir = mkdtemp(shmTemplate) ? std::string(shmTemplate) : dir;
        std::string path = mp4Dir + "/ours.mp4", refPath = mp4Dir + "/ref.mp4";
        compare(
            "MP4 writing (720p H.264)", "frames/s", [&] { ourMp4(path, frames, nullptr); },
            "libavformat mp4", [&] { libavformatMp4(refPath, frames, nullptr); },
            double(frames.size()));
        compare(
            "MP4 writing with AAC", "frames/s", [&] { ourMp4(path, frames, &aacFrames); },
            "libavformat mp4", [&] { libavformatMp4(refPath, frames, &aacFrames); },
            double(frames.size()));
        unlink(path.c_str());
        unlink(refPath.c_str());
        if (mp4Dir != dir)
            rmdir(mp4Dir.c_str());
    }

    // JPEG encoding, 1280x720, quality 75, 4:4:4 from 4:2:0.
    if (selected("JPEG")) {
        const int w = 1280, h = 720;
        Bytes yuv(w * h * 3 / 2);
        for (int i = 0; i < w * h; ++i)
            yuv[i] = uint8_t((i % w) * 255 / w);
        for (int i = w * h; i < int(yuv.size()); ++i)
            yuv[i] = uint8_t(96 + (i % 64));
        Bytes out(yuv.size() * 2);
        auto ours = [&] {
            int size = int(out.size());
            JXVideo_YUV420toJPG(yuv.data(), 0, out.data(), &size, w, h);
        };
#ifdef ZQ_HAVE_LIBJPEG
        auto ref = [&] {
            jpeg_compress_struct cinfo;
            jpeg_error_mgr jerr;
            cinfo.err = jpeg_std_error(&jerr);
            jpeg_create_compress(&cinfo);
            unsigned char* mem = nullptr;
            unsigned long memSize = 0;
            jpeg_mem_dest(&cinfo, &mem, &memSize);
            cinfo.image_width = w;
            cinfo.image_height = h;
            cinfo.input_components = 3;
            cinfo.in_color_space = JCS_YCbCr;
            jpeg_set_defaults(&cinfo);
            jpeg_set_colorspace(&cinfo, JCS_YCbCr);
            for (int c = 0; c < 3; ++c)
                cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
            cinfo.dct_method = JDCT_FLOAT;
            jpeg_set_quality(&cinfo, 75, TRUE);
            jpeg_start_compress(&cinfo, TRUE);
            std::vector<uint8_t> line(w * 3);
            const uint8_t* U = yuv.data() + w * h;
            const uint8_t* V = U + w * h / 4;
            while (cinfo.next_scanline < cinfo.image_height) {
                int r = int(cinfo.next_scanline);
                for (int c = 0; c < w; ++c) {
                    line[c * 3] = yuv[r * w + c];
                    line[c * 3 + 1] = U[(r / 2) * (w / 2) + c / 2];
                    line[c * 3 + 2] = V[(r / 2) * (w / 2) + c / 2];
                }
                JSAMPROW rows[1] = {line.data()};
                jpeg_write_scanlines(&cinfo, rows, 1);
            }
            jpeg_finish_compress(&cinfo);
            jpeg_destroy_compress(&cinfo);
            free(mem);
        };
        compare("JPEG encode 720p q75 4:4:4", "pictures/s", ours, "libjpeg-turbo", ref, 1.0);
#else
        double start = cpuSeconds();
        int calls = 0;
        while (cpuSeconds() - start < g_seconds / 2) {
            ours();
            ++calls;
        }
        std::printf("%-28s %12.1f %-10s (libjpeg not found at build time)\n",
                    "JPEG encode 720p q75 4:4:4", calls / (cpuSeconds() - start), "pictures/s");
#endif
    }

    unlink(h264.c_str());
    unlink(adts.c_str());
    rmdir(dir.c_str());
    return 0;
}
