// CPU time and memory of 1080p25 streams through the live pipeline (intake, decoding, pacing
// and a conversion of every picture), beside ffmpeg decoding the same stream on one thread; and
// the jitter of the paced output at 25 fps. The decoder runs on one thread too (slice threads,
// count 1), like ffmpeg -threads 1. Each codec (H.264 and H.265, camera-style: no B-frames, the
// parameter sets with every key frame) goes through 1, 2 and 4 pipelines at once, the way the
// live view shows it (the product's figure: the player's own conversion of the decoder's planes
// into its pooled NV12 buffers, which the surfaces upload and turn into RGB on the graphics
// card), each row in a process of its own, beside as many ffmpeg runs side by side; and H.264
// once more converted to RGB24 on the processor (what snapshots and previews do, here for every
// picture).
//
//   zq_live_pipeline_bench [seconds] [live]   (default 10 s; "live": the live view's path only;
//                                              needs ffmpeg on PATH or ZQ_FFMPEG)
//   zq_live_pipeline_bench pipeline FILE.h264 [ms] (the live view's path alone on a given stream,
//                                              a packet every ms (default 40), no ffmpeg run: for
//                                              perf stat, perf sched and valgrind, whose counts
//                                              would otherwise include ffmpeg's)
//
// Table columns: codec, streams at once, pictures shown of those sent (all streams), CPU of the
// pipelines, CPU of as many ffmpeg -threads 1 running at once, their ratio (target <= 1.15),
// the row's peak resident memory (the kernel's VmHWM) above its start per stream, and the pacing of
// the first stream's pictures (mean interval, standard deviation, worst deviation from 40 ms).
#include <sys/resource.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "macos/live/ColorConvert.h"
#include "macos/live/TQHandleAVData.h"
#include "macos/live/bench/BenchPacket.h"
#include "testbed/bench/ProcessFigures.h"

namespace {

using Bytes = std::vector<uint8_t>;

double cpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Times the process's threads gave up the processor to wait (their wake-ups), and times they
// were put off it.
std::pair<long, long> contextSwitches() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {u.ru_nvcsw, u.ru_nivcsw};
}

long residentKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// The file's bytes.
Bytes readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// Access units of an Annex B H.264 stream: a new unit at every slice with first_mb 0 or at
// a parameter set after a slice.
// With `hevc`, H.265: a new unit at every slice with first_slice_segment_in_pic_flag or at a
// parameter set, delimiter or prefix SEI after a slice; key units hold an IRAP slice (16-21).
std::vector<std::pair<Bytes, bool>> accessUnits(const Bytes& s, bool hevc = false) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 < s.size(); ++i)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1)
            starts.push_back(i > 0 && s[i - 1] == 0 ? i - 1 : i);
    std::vector<std::pair<Bytes, bool>> aus;
    Bytes cur;
    bool haveSlice = false, key = false;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t a = starts[k], b = k + 1 < starts.size() ? starts[k + 1] : s.size();
        size_t h = a + (s[a + 2] == 1 ? 3 : 4);
        if (h + 2 >= b)
            continue;
        const int type = hevc ? (s[h] >> 1) & 0x3f : s[h] & 0x1f;
        const bool slice = hevc ? type < 32 : type >= 1 && type <= 5;
        const bool first = slice && (s[h + (hevc ? 2 : 1)] & 0x80);
        if (haveSlice && (!slice || first)) {
            aus.emplace_back(cur, key);
            cur.clear();
            haveSlice = key = false;
        }
        cur.insert(cur.end(), s.begin() + a, s.begin() + b);
        if (slice)
            haveSlice = true;
        if (hevc ? type >= 16 && type <= 21 : type == 5)
            key = true;
    }
    if (!cur.empty())
        aus.emplace_back(cur, key);
    return aus;
}

using livebench::packet;

enum class Display { Rgb24, Nv12 };

class Sink : public TQHandleAVDataOutput {
  public:
    explicit Sink(Display display) : display_(display) {}
    void TQVideoDataOutputWithData(const uint8_t* data, uint64_t size, int32_t w, int32_t h,
                                   uint64_t generation) override {
        TQVideoPlanesOutput(TQVideoPlanes::ofPacked(data, size, w, h), generation);
    }
    void TQVideoPlanesOutput(const TQVideoPlanes& p, uint64_t) override {
        if (display_ == Display::Rgb24) {
            rgb.resize(static_cast<size_t>(p.width) * p.high * 3);
            zqlive::i420PlanesToRgb24(p.y, p.strideY, p.u, p.strideU, p.v, p.strideV, p.width,
                                      p.high, rgb.data(), rgb.size());
        } else {
            // The player's work for a picture (macos/live/ui's i420PlanesToNv12, into its
            // pooled NV12 buffer): the decoder's luma plane kept by reference for the upload,
            // the chroma planes interleaved by the same function.
            const int cw = p.chromaWidth(), ch = p.chromaHeight();
            if (p.owner) {
                luma_ = p.owner;
            } else {
                y_.resize(static_cast<size_t>(p.width) * p.high);
                for (int r = 0; r < p.high; ++r)
                    std::memcpy(y_.data() + static_cast<size_t>(r) * p.width,
                                p.y + static_cast<size_t>(r) * p.strideY, p.width);
            }
            uv_.resize(static_cast<size_t>(cw) * 2 * ch);
            zqlive::interleaveChroma(p.u, p.strideU, p.v, p.strideV, cw, ch, uv_.data(), cw * 2);
            luma_.reset();  // painted: the buffer goes back
        }
        std::lock_guard lock(m);
        times.push_back(std::chrono::steady_clock::now());
    }
    std::mutex m;
    std::vector<std::chrono::steady_clock::time_point> times;
    Bytes rgb;

  private:
    std::shared_ptr<const void> luma_;
    Bytes y_, uv_;
    Display display_;
};

struct Run {
    double cpu = 0;
    long waits = 0, preempted = 0;
    long rssStart = 0, rssPeak = 0;
    size_t shown = 0;
    double mean = 0, sd = 0, worst = 0;
};

// One pass of the stream through `streams` pipelines at once, at the camera's pace.
Run runPipeline(const std::vector<std::pair<Bytes, bool>>& aus, Display display, int paceMs = 40,
                int streams = 1, uint16_t codec = kTQCodecH264) {
    Run run;
    // The camera's packets are made before the clock starts: only the pipeline's work counts.
    std::vector<Bytes> packets;
    for (size_t i = 0; i < aus.size(); ++i)
        packets.push_back(
            packet(codec, 1000 + 40 * i, aus[i].second, static_cast<uint32_t>(i), aus[i].first));
    run.rssStart = residentKiB();
    double before = cpuSeconds(RUSAGE_SELF);
    const auto switchesBefore = contextSwitches();
    std::vector<std::shared_ptr<Sink>> sinks;
    for (int k = 0; k < streams; ++k)
        sinks.push_back(std::make_shared<Sink>(display));
    {
        std::vector<std::unique_ptr<TQHandleAVData>> pipes;
        for (int k = 0; k < streams; ++k) {
            pipes.push_back(std::make_unique<TQHandleAVData>("BENCH" + std::to_string(k)));
            pipes.back()->setDelegate(sinks[k]);
            pipes.back()->startPlayVideo();
        }
        auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < aus.size(); ++i) {
            // The camera's pace: one picture every 40 ms.
            std::this_thread::sleep_until(start + std::chrono::milliseconds(paceMs * i));
            const Bytes& p = packets[i];
            for (int k = 0; k < streams; ++k)
                pipes[k]->handleAVDataWithSNCode("BENCH", p.data(),
                                                 static_cast<uint32_t>(p.size()));
        }
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3) +
                   std::chrono::milliseconds(paceMs * 2);
        auto shownAll = [&] {
            for (const auto& sink : sinks) {
                std::lock_guard lock(sink->m);
                if (sink->times.size() < aus.size())
                    return false;
            }
            return true;
        };
        while (std::chrono::steady_clock::now() < end && !shownAll())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (auto& pipe : pipes)
            pipe->stopPlayVideo();
    }
    run.cpu = cpuSeconds(RUSAGE_SELF) - before;
    run.waits = contextSwitches().first - switchesBefore.first;
    run.preempted = contextSwitches().second - switchesBefore.second;
    // The kernel's own peak of the process (a row runs in a process of its own).
    run.rssPeak = testbed::peakResidentKiB();
    for (const auto& sink : sinks)
        run.shown += sink->times.size();

    const auto& times = sinks.front()->times;
    std::vector<double> gaps;
    for (size_t i = 1; i < times.size(); ++i)
        gaps.push_back(std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count());
    for (double g : gaps) {
        run.mean += g;
        run.worst = std::max(run.worst, std::fabs(g - 40));
    }
    run.mean /= std::max<size_t>(gaps.size(), 1);
    double sq = 0;
    for (double g : gaps)
        sq += (g - run.mean) * (g - run.mean);
    run.sd = std::sqrt(sq / std::max<size_t>(gaps.size(), 1));
    return run;
}

void print(const char* title, const Run& run, double ffCpu, double ffPacedCpu) {
    std::printf("%s\n", title);
    std::printf("  pictures shown:             %zu\n", run.shown);
    std::printf("  CPU pipeline:               %.3f s\n", run.cpu);
    std::printf(
        "  wake-ups per picture:       %.2f (the camera's own sleep included), %.2f "
        "preemptions\n",
        run.waits / double(std::max<size_t>(run.shown, 1)),
        run.preempted / double(std::max<size_t>(run.shown, 1)));
    std::printf("  ratio to ffmpeg:            %.3f (target <= 1.15)\n",
                ffCpu > 0 ? run.cpu / ffCpu : 0.0);
    std::printf("  ratio to ffmpeg -re:        %.3f (both at the camera's pace)\n",
                ffPacedCpu > 0 ? run.cpu / ffPacedCpu : 0.0);
    std::printf("  resident memory per stream: %ld KiB peak above start (%ld KiB at start)\n",
                run.rssPeak - run.rssStart, run.rssStart);
    std::printf("  pacing: mean interval %.2f ms, jitter (sd) %.2f ms, worst deviation %.2f ms\n",
                run.mean, run.sd, run.worst);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 4 && std::string(argv[1]) == "row") {
        // One row of the table, in a process of its own: nothing an earlier row left behind
        // (buffers, pools, the allocator's arenas) lowers its memory.
        const bool hevc = std::string(argv[3]) == "265";
        const auto aus = accessUnits(readAll(argv[2]), hevc);
        const Run run = runPipeline(aus, Display::Nv12, 40, std::max(1, std::atoi(argv[4])),
                                    hevc ? kTQCodecH265 : kTQCodecH264);
        std::printf("ROW %zu %zu %.6f %ld %.3f %.3f %.3f\n", run.shown, aus.size(), run.cpu,
                    run.rssPeak - run.rssStart, run.mean, run.sd, run.worst);
        return 0;
    }
    if (argc > 2 && std::string(argv[1]) == "pipeline") {
        auto aus = accessUnits(readAll(argv[2]));
        if (aus.empty()) {
            std::fprintf(stderr, "no H.264 access units in %s\n", argv[2]);
            return 1;
        }
        const int paceMs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 40;
        Run live = runPipeline(aus, Display::Nv12, paceMs);
        std::printf(
            "pictures shown %zu of %zu, CPU pipeline %.3f s, wake-ups per picture %.2f "
            "(the camera's own sleep included)\n",
            live.shown, aus.size(), live.cpu, live.waits / double(std::max<size_t>(live.shown, 1)));
        return 0;
    }
    int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const bool liveOnly = argc > 2 && std::string(argv[2]) == "live";
    const char* ff = std::getenv("ZQ_FFMPEG") ? std::getenv("ZQ_FFMPEG") : "ffmpeg";
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    char dir[] = "/tmp/zq_bench_XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    struct Codec {
        const char* name;
        uint16_t code;
        const char* encoder;
        const char* file;
    } codecs[] = {
        {"H.264", kTQCodecH264, "-c:v libx264 -preset veryfast -bf 0 -g 50", "bench.h264"},
        {"H.265", kTQCodecH265,
         "-c:v libx265 -preset ultrafast -x265-params "
         "log-level=error:keyint=50:bframes=0:open-gop=0:repeat-headers=1",
         "bench.hevc"},
    };
    auto load = [] {
        std::ifstream f("/proc/loadavg");
        std::string l1, l5, l15;
        f >> l1 >> l5 >> l15;
        return l1 + " " + l5 + " " + l15;
    };
    const std::string loadBefore = load();
    std::printf("streams: 1920x1080, 25 fps, %d s each, moving content (testsrc2)\n", seconds);
    std::printf("%-6s %7s %11s %8s %10s %6s %12s   %s\n", "codec", "streams", "shown", "CPU s",
                "ffmpeg s", "ratio", "MiB/stream", "pacing of stream 1 (mean/sd/worst ms)");
    double productRatio = 0;
    Run rgb;
    double rgbFf = 0, rgbFfPaced = 0;
    for (const Codec& codec : codecs) {
        const std::string raw = std::string(dir) + "/" + codec.file;
        const std::string make = std::string(ff) +
                                 " -nostdin -v error -f lavfi -i testsrc2=size=1920x1080:rate=25 "
                                 "-t " +
                                 std::to_string(seconds) + " " + codec.encoder +
                                 " -pix_fmt yuv420p " + raw;
        if (std::system(make.c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg could not make the %s stream\n", codec.name);
            return 1;
        }
        const auto aus = accessUnits(readAll(raw), codec.code == kTQCodecH265);

        // ffmpeg decoding flat out (the target's reference), then at the camera's pace (-re),
        // as the pipeline decodes: a processor idle between pictures runs each one with colder
        // caches and a lower clock, which the flat-out figure does not pay. `runs` of them at
        // once, side by side, as the pipelines run: their CPU together.
        auto ffmpegCpu = [&](const char* pace, int runs) {
            double before = cpuSeconds(RUSAGE_CHILDREN);
            const std::string one = std::string(ff) + " -nostdin -v error " + pace +
                                    "-threads 1 -i " + raw + " -f null -";
            std::string decode;
            for (int k = 0; k < runs; ++k)
                decode += one + " & ";
            decode += "wait";
            if (std::system(decode.c_str()) != 0)
                return -1.0;
            return cpuSeconds(RUSAGE_CHILDREN) - before;
        };
        const double ffCpu = ffmpegCpu("", 1);
        if (ffCpu < 0)
            return 1;
        for (int streams : {1, 2, 4}) {
            const std::string row = "'" + self + "' row '" + raw + "' " +
                                    (codec.code == kTQCodecH265 ? "265 " : "264 ") +
                                    std::to_string(streams);
            Run run;
            size_t units = 0;
            long peakAbove = 0;
            FILE* pipe = ::popen(row.c_str(), "r");
            char line[512] = {};
            bool parsed = false;
            while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
                parsed = parsed ||
                         std::sscanf(line, "ROW %zu %zu %lf %ld %lf %lf %lf", &run.shown, &units,
                                     &run.cpu, &peakAbove, &run.mean, &run.sd, &run.worst) == 7;
            }
            if (pipe == nullptr || ::pclose(pipe) != 0 || !parsed) {
                std::fprintf(stderr, "the row of %d %s streams failed\n", streams, codec.name);
                return 1;
            }
            const double ffStreams = streams == 1 ? ffCpu : ffmpegCpu("", streams);
            if (ffStreams < 0)
                return 1;
            const double ratio = run.cpu / ffStreams;
            if (codec.code == kTQCodecH264 && streams == 1)
                productRatio = ratio;
            std::printf("%-6s %7d %5zu/%-5zu %8.3f %10.3f %6.3f %12.1f   %.2f / %.2f / %.2f\n",
                        codec.name, streams, run.shown, units * streams, run.cpu, ffStreams, ratio,
                        peakAbove / 1024.0 / streams, run.mean, run.sd, run.worst);
        }
        if (codec.code == kTQCodecH264 && !liveOnly) {
            rgbFf = ffCpu;
            rgbFfPaced = ffmpegCpu("-re ", 1);
            rgb = runPipeline(aus, Display::Rgb24);
        }
    }
    std::printf("load average before / after: %s / %s\n", loadBefore.c_str(), load().c_str());
    if (!liveOnly)
        print(
            "\nH.264, one stream, RGB24 of every picture on the processor (snapshot/preview "
            "conversion):",
            rgb, rgbFf, rgbFfPaced);
    std::printf(
        "\nproduct figure (live view, H.264, one stream): CPU ratio to ffmpeg -threads 1 = %.3f "
        "(target <= 1.15)\n",
        productRatio);
    std::system((std::string("rm -rf ") + dir).c_str());
    return 0;
}
