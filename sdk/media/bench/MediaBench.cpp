// Throughput of the media library beside the library that does the same work
// best, measured in the same run. Not a test: run it by hand (see README).
//
//   sdk/media/bench/sdk_media_bench [seconds per case]
#include <sys/stat.h>
#include <unistd.h>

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

// Runs fn repeatedly for about g_seconds; returns units of work per second
// (each call does `units` of work).
double rate(const std::function<void()>& fn, double units) {
    using clock = std::chrono::steady_clock;
    fn();  // warm up
    int calls = 0;
    auto start = clock::now();
    double elapsed = 0;
    do {
        fn();
        ++calls;
        elapsed = std::chrono::duration<double>(clock::now() - start).count();
    } while (elapsed < g_seconds);
    return calls * units / elapsed;
}

void row(const char* work, const char* unit, double ours, const char* refName, double ref) {
    std::printf("%-28s %12.1f %-10s %-22s %12.1f %-10s ratio %5.2f\n", work, ours, unit, refName,
                ref, unit, ref > 0 ? ours / ref : 0.0);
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
    AvAudio(AVCodecID id, bool encoder, AVSampleFormat fmt, int bitRate = 0, int bits = 0) {
        const AVCodec* c = encoder ? avcodec_find_encoder(id) : avcodec_find_decoder(id);
        ctx = avcodec_alloc_context3(c);
        ctx->sample_rate = 8000;
        av_channel_layout_default(&ctx->ch_layout, 1);
        ctx->sample_fmt = fmt;
        if (bitRate)
            ctx->bit_rate = bitRate;
        if (bits)
            ctx->bits_per_coded_sample = bits;
        ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        if (avcodec_open2(ctx, c, nullptr) < 0)
            std::fprintf(stderr, "cannot open %s\n", avcodec_get_name(id));
    }
    ~AvAudio() {
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
    }
    // Encodes n samples in frames of the codec's size (or 1024).
    void encode(const int16_t* pcm, int n) {
        int fs = ctx->frame_size > 0 ? ctx->frame_size : 1024;
        for (int at = 0; at + fs <= n; at += fs) {
            av_frame_unref(frame);
            frame->nb_samples = fs;
            frame->format = ctx->sample_fmt;
            av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
            av_frame_get_buffer(frame, 0);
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
    void decode(const uint8_t* d, int n, int chunk) {
        for (int at = 0; at < n; at += chunk) {
            pkt->data = const_cast<uint8_t*>(d + at);
            pkt->size = std::min(chunk, n - at);
            avcodec_send_packet(ctx, pkt);
            while (avcodec_receive_frame(ctx, frame) == 0)
                av_frame_unref(frame);
        }
        pkt->data = nullptr;
        pkt->size = 0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1)
        g_seconds = std::atof(argv[1]);
    if (g_seconds <= 0)
        g_seconds = 1.0;
    av_log_set_level(AV_LOG_ERROR);
    char dirTemplate[] = "/tmp/sdk_media_bench_XXXXXX";
    if (!mkdtemp(dirTemplate))
        return 1;
    std::string dir = dirTemplate;
    std::string h264 = dir + "/bench.h264";
    std::string cmd = std::string(ZQ_FFMPEG) +
                      " -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v "
                      "100 -c:v libx264 "
                      "-preset veryfast -bf 0 -g 25 -pix_fmt yuv420p " +
                      h264;
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the test stream\n");
        return 1;
    }
    std::vector<Bytes> frames = accessUnits(readFile(h264));
    std::printf("%-28s %23s %-22s %23s\n", "work", "ours", "reference", "");

    // H.264 decode to I420, 1280x720.
    {
        Bytes out(1280 * 720 * 3 / 2);
        double ours = rate(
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
            double(frames.size()));
        double ref = rate(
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
        row("H.264 720p decode to I420", "frames/s", ours, "libavcodec h264", ref);
    }

    std::vector<int16_t> pcm = speech(8000 * 4);
    const int n = int(pcm.size());
    const uint8_t* pcmBytes = reinterpret_cast<const uint8_t*>(pcm.data());
    const double seconds = n / 8000.0;

    // G.711 A-law.
    {
        AudioManagerTool* h = nullptr;
        JXAudio_Create(3, 8000, 1, &h);
        Bytes codes(n), back(n * 2);
        int len = 0;
        double ours =
            rate([&] { JXAudio_Encode(h, pcmBytes, n * 2, codes.data(), &len); }, seconds);
        AvAudio enc(AV_CODEC_ID_PCM_ALAW, true, AV_SAMPLE_FMT_S16);
        double ref = rate([&] { enc.encode(pcm.data(), n); }, seconds);
        row("A-law encode", "audio s/s", ours, "libavcodec pcm_alaw", ref);
        ours = rate(
            [&] {
                int cap = int(back.size());
                JXAudio_Decode(h, codes.data(), n, back.data(), &cap);
            },
            seconds);
        AvAudio dec(AV_CODEC_ID_PCM_ALAW, false, AV_SAMPLE_FMT_S16);
        ref = rate([&] { dec.decode(codes.data(), n, 1024); }, seconds);
        row("A-law decode", "audio s/s", ours, "libavcodec pcm_alaw", ref);
        JXAudio_Destroy(&h);
    }

    // G.726 at 16 kbit/s (the handle's rate) beside FFmpeg's at the same rate.
    {
        AudioManagerTool* h = nullptr;
        JXAudio_Create(2, 8000, 1, &h);
        Bytes codes(n / 4 + 64), back(n * 2 + 64);
        int len = 0;
        double ours =
            rate([&] { JXAudio_Encode(h, pcmBytes, n * 2, codes.data(), &len); }, seconds);
        AvAudio enc(AV_CODEC_ID_ADPCM_G726, true, AV_SAMPLE_FMT_S16, 16000);
        double ref = rate([&] { enc.encode(pcm.data(), n); }, seconds);
        row("G.726 16k encode", "audio s/s", ours, "libavcodec adpcm_g726", ref);
        ours = rate(
            [&] {
                int cap = int(back.size());
                JXAudio_Decode(h, codes.data(), len, back.data(), &cap);
            },
            seconds);
        AvAudio dec(AV_CODEC_ID_ADPCM_G726, false, AV_SAMPLE_FMT_S16, 16000, 2);
        ref = rate([&] { dec.decode(codes.data(), len, 256); }, seconds);
        row("G.726 16k decode", "audio s/s", ours, "libavcodec adpcm_g726", ref);
        JXAudio_Destroy(&h);
    }

    // IMA ADPCM.
    {
        AudioManagerTool* h = nullptr;
        JXAudio_Create(1, 8000, 1, &h);
        Bytes codes(n / 2 + 64), back(n * 2 + 64);
        double ours = rate(
            [&] {
                int len = 0;
                JXAudio_Encode(h, pcmBytes, n * 2, codes.data(), &len);
            },
            seconds);
        AvAudio enc(AV_CODEC_ID_ADPCM_IMA_QT, true, AV_SAMPLE_FMT_S16P);
        double ref = rate([&] { enc.encode(pcm.data(), n); }, seconds);
        row("IMA ADPCM encode", "audio s/s", ours, "libavcodec adpcm_ima_qt", ref);
        ours = rate(
            [&] {
                int cap = int(back.size());
                JXAudio_Decode(h, codes.data(), n / 4, back.data(), &cap);
            },
            seconds);
        // QuickTime IMA: 34-byte blocks of 64 samples.
        Bytes qt((n / 64) * 34, 0);
        AvAudio dec(AV_CODEC_ID_ADPCM_IMA_QT, false, AV_SAMPLE_FMT_S16P);
        dec.ctx->block_align = 34;
        ref = rate([&] { dec.decode(qt.data(), int(qt.size()), 34); }, seconds);
        row("IMA ADPCM decode", "audio s/s", ours, "libavcodec adpcm_ima_qt", ref);
        JXAudio_Destroy(&h);
    }

    // AAC encode, 8 kHz mono.
    {
        Bytes out(4096);
        double ours = rate(
            [&] {
                AudioManagerTool* h = nullptr;
                JXAudio_Create(4, 8000, 1, &h);
                for (int at = 0; at + 1024 <= n; at += 1024) {
                    int len = 0;
                    JXAudio_Encode(h, pcmBytes + at * 2, 2048, out.data(), &len);
                }
                JXAudio_Destroy(&h);
            },
            seconds);
        double ref = rate(
            [&] {
                AvAudio enc(AV_CODEC_ID_AAC, true, AV_SAMPLE_FMT_FLTP, 16000);
                enc.encode(pcm.data(), n);
            },
            seconds);
        row("AAC encode 8 kHz", "audio s/s", ours, "libavcodec aac", ref);
    }

    // MP4 writing: the 100 pictures, without audio.
    {
        // The writers are compared, not the disk: a truncating open waits for
        // the writeback of the previous file, which on a disk outweighs the
        // writing itself. Both files go to memory-backed storage when there is one.
        char shmTemplate[] = "/dev/shm/sdk_media_bench_XXXXXX";
        std::string mp4Dir = mkdtemp(shmTemplate) ? std::string(shmTemplate) : dir;
        std::string path = mp4Dir + "/ours.mp4", refPath = mp4Dir + "/ref.mp4";
        double ours = rate(
            [&] {
                MP4* w = nullptr;
                JXMP4_Create(&w);
                JXMP4_OpenMp4File(w, path.c_str(), 1280, 720, 2, 8000, 1, 0, 0);
                uint32_t ts = 1000;
                for (const Bytes& f : frames) {
                    bool key = (f[4] & 0x1F) == 7 || (f[3] & 0x1F) == 7;
                    JXMP4_AddVideoFrame(w, f.data(), 0, int(f.size()), ts, key ? 1 : 0);
                    ts += 40;
                }
                JXMP4_CloseMp4File(w);
                JXMP4_Destroy(&w);
            },
            double(frames.size()));
        double ref = rate(
            [&] {
                AVFormatContext* oc = nullptr;
                avformat_alloc_output_context2(&oc, nullptr, "mp4", refPath.c_str());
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
                avio_open(&oc->pb, refPath.c_str(), AVIO_FLAG_WRITE);
                if (avformat_write_header(oc, nullptr) < 0)
                    std::fprintf(stderr, "mp4 header failed\n");
                AVPacket* pkt = av_packet_alloc();
                int64_t pts = 0;
                for (const Bytes& f : frames) {
                    pkt->data = const_cast<uint8_t*>(f.data());
                    pkt->size = int(f.size());
                    pkt->pts = pkt->dts = av_rescale_q(pts, AVRational{1, 90000}, st->time_base);
                    pkt->stream_index = 0;
                    pkt->flags = ((f[4] & 0x1F) == 7 || (f[3] & 0x1F) == 7) ? AV_PKT_FLAG_KEY : 0;
                    av_interleaved_write_frame(oc, pkt);
                    pts += 3600;
                }
                av_write_trailer(oc);
                av_packet_free(&pkt);
                avio_closep(&oc->pb);
                avformat_free_context(oc);
            },
            double(frames.size()));
        row("MP4 writing (720p H.264)", "frames/s", ours, "libavformat mp4", ref);
        unlink(path.c_str());
        unlink(refPath.c_str());
        if (mp4Dir != dir)
            rmdir(mp4Dir.c_str());
    }

    // JPEG encoding, 1280x720, quality 75, 4:4:4 from 4:2:0.
    {
        const int w = 1280, h = 720;
        Bytes yuv(w * h * 3 / 2);
        for (int i = 0; i < w * h; ++i)
            yuv[i] = uint8_t((i % w) * 255 / w);
        for (int i = w * h; i < int(yuv.size()); ++i)
            yuv[i] = uint8_t(96 + (i % 64));
        Bytes out(yuv.size() * 2);
        double ours = rate(
            [&] {
                int size = int(out.size());
                JXVideo_YUV420toJPG(yuv.data(), 0, out.data(), &size, w, h);
            },
            1.0);
#ifdef ZQ_HAVE_LIBJPEG
        double ref = rate(
            [&] {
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
            },
            1.0);
        row("JPEG encode 720p q75 4:4:4", "pictures/s", ours, "libjpeg-turbo", ref);
#else
        std::printf("%-28s %12.1f %-10s (libjpeg not found at build time)\n",
                    "JPEG encode 720p q75 4:4:4", ours, "pictures/s");
#endif
    }

    unlink(h264.c_str());
    rmdir(dir.c_str());
    return 0;
}
