// CPU time and memory of one 1080p25 H.264 stream through the live pipeline (intake, decoding,
// pacing and a conversion of every picture), beside ffmpeg decoding the same stream on one
// thread; and the jitter of the paced output at 25 fps. The decoder runs on one thread too
// (slice threads, count 1), like ffmpeg -threads 1. The stream goes through twice: once the way
// the live view shows it (the product's figure: the player's own conversion of the decoder's
// planes into its pooled NV12 buffers, which the surfaces upload and turn into RGB on the
// graphics card), and once converted to RGB24 on the processor (what snapshots and previews
// do, here for every picture).
//
//   zq_live_pipeline_bench [seconds] [live]   (default 10 s; "live": the live view's path only;
//                                              needs ffmpeg on PATH or ZQ_FFMPEG)
//   zq_live_pipeline_bench pipeline FILE.h264 [ms] (the live view's path alone on a given stream,
//                                              a packet every ms (default 40), no ffmpeg run: for
//                                              perf stat, perf sched and valgrind, whose counts
//                                              would otherwise include ffmpeg's)
#include <sys/resource.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "macos/live/ColorConvert.h"
#include "macos/live/TQHandleAVData.h"
#include "macos/live/bench/BenchPacket.h"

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

// Access units of an Annex B H.264 stream: a new unit at every slice with first_mb 0 or at
// a parameter set after a slice.
std::vector<std::pair<Bytes, bool>> accessUnits(const Bytes& s) {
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
        int type = s[h] & 0x1f;
        bool slice = type >= 1 && type <= 5;
        bool first = slice && (s[h + 1] & 0x80);
        if (haveSlice && (!slice || first)) {
            aus.emplace_back(cur, key);
            cur.clear();
            haveSlice = key = false;
        }
        cur.insert(cur.end(), s.begin() + a, s.begin() + b);
        if (slice)
            haveSlice = true;
        if (type == 5)
            key = true;
    }
    if (!cur.empty())
        aus.emplace_back(cur, key);
    return aus;
}

Bytes packet(uint64_t ts, bool key, uint32_t seq, const Bytes& payload) {
    return livebench::packet(kTQCodecH264, ts, key, seq, payload);
}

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

// One pass of the stream through a pipeline at the camera's pace.
Run runPipeline(const std::vector<std::pair<Bytes, bool>>& aus, Display display, int paceMs = 40) {
    Run run;
    // The camera's packets are made before the clock starts: only the pipeline's work counts.
    std::vector<Bytes> packets;
    for (size_t i = 0; i < aus.size(); ++i)
        packets.push_back(
            packet(1000 + 40 * i, aus[i].second, static_cast<uint32_t>(i), aus[i].first));
    run.rssStart = residentKiB();
    double before = cpuSeconds(RUSAGE_SELF);
    const auto switchesBefore = contextSwitches();
    auto sink = std::make_shared<Sink>(display);
    long rssPeak = 0;
    {
        TQHandleAVData pipe("BENCH");
        pipe.setDelegate(sink);
        pipe.startPlayVideo();
        auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < aus.size(); ++i) {
            // The camera's pace: one picture every 40 ms.
            std::this_thread::sleep_until(start + std::chrono::milliseconds(paceMs * i));
            const Bytes& p = packets[i];
            pipe.handleAVDataWithSNCode("BENCH", p.data(), static_cast<uint32_t>(p.size()));
            if (i % 5 == 0)  // five times a second
                rssPeak = std::max(rssPeak, residentKiB());
        }
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3) +
                   std::chrono::milliseconds(paceMs * 2);
        while (std::chrono::steady_clock::now() < end) {
            {
                std::lock_guard lock(sink->m);
                if (sink->times.size() >= aus.size())
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pipe.stopPlayVideo();
    }
    run.cpu = cpuSeconds(RUSAGE_SELF) - before;
    run.waits = contextSwitches().first - switchesBefore.first;
    run.preempted = contextSwitches().second - switchesBefore.second;
    run.rssPeak = rssPeak;
    run.shown = sink->times.size();

    std::vector<double> gaps;
    for (size_t i = 1; i < sink->times.size(); ++i)
        gaps.push_back(
            std::chrono::duration<double, std::milli>(sink->times[i] - sink->times[i - 1]).count());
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
    if (argc > 2 && std::string(argv[1]) == "pipeline") {
        std::ifstream in(argv[2], std::ios::binary);
        Bytes stream((std::istreambuf_iterator<char>(in)), {});
        auto aus = accessUnits(stream);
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
    char dir[] = "/tmp/zq_bench_XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    std::string raw = std::string(dir) + "/bench.h264";
    std::string make = std::string(ff) +
                       " -nostdin -v error -f lavfi -i testsrc2=size=1920x1080:rate=25 -t " +
                       std::to_string(seconds) +
                       " -c:v libx264 -preset veryfast -bf 0 -g 50 -pix_fmt yuv420p " + raw;
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the stream\n");
        return 1;
    }
    std::ifstream in(raw, std::ios::binary);
    Bytes stream((std::istreambuf_iterator<char>(in)), {});
    auto aus = accessUnits(stream);

    // ffmpeg decoding flat out (the target's reference), then at the camera's pace (-re), as the
    // pipeline decodes: a processor idle between pictures runs each one with colder caches and
    // a lower clock, which the flat-out figure does not pay.
    auto ffmpegCpu = [&](const char* pace) {
        double before = cpuSeconds(RUSAGE_CHILDREN);
        std::string decode =
            std::string(ff) + " -nostdin -v error " + pace + "-threads 1 -i " + raw + " -f null -";
        if (std::system(decode.c_str()) != 0)
            return -1.0;
        return cpuSeconds(RUSAGE_CHILDREN) - before;
    };
    double ffCpu = ffmpegCpu("");
    double ffPacedCpu = ffmpegCpu("-re ");
    if (ffCpu < 0 || ffPacedCpu < 0)
        return 1;

    auto load = [] {
        std::ifstream f("/proc/loadavg");
        std::string l1, l5, l15;
        f >> l1 >> l5 >> l15;
        return l1 + " " + l5 + " " + l15;
    };
    const std::string loadBefore = load();
    Run live = runPipeline(aus, Display::Nv12);
    Run rgb;
    if (!liveOnly)
        rgb = runPipeline(aus, Display::Rgb24);

    std::printf("stream: 1920x1080 H.264, 25 fps, %zu pictures (%d s)\n", aus.size(), seconds);
    std::printf("load average before / after: %s / %s\n", loadBefore.c_str(), load().c_str());
    std::printf("CPU ffmpeg -threads 1 -f null: %.3f s (paced with -re: %.3f s)\n", ffCpu,
                ffPacedCpu);
    print("pipeline + the live view's path (the player's NV12 buffers for the surfaces):", live,
          ffCpu, ffPacedCpu);
    if (!liveOnly)
        print("pipeline + RGB24 of every picture on the processor (snapshot/preview conversion):",
              rgb, ffCpu, ffPacedCpu);
    std::printf(
        "\nproduct figure (live view): CPU ratio to ffmpeg -threads 1 = %.3f "
        "(target <= 1.15)\n",
        ffCpu > 0 ? live.cpu / ffCpu : 0.0);
    std::system((std::string("rm -rf ") + dir).c_str());
    return 0;
}
