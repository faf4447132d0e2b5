// Gaps in a camera's live sound: the live pipeline plays a 440 Hz A-law tone (40 ms a packet)
// beside a moving 1280x720 25 fps picture (a key frame a second), both sent in real time as a
// camera sends them, through openal-soft's wave-file writer; the file is then read back and
// every silence within the tone is reported. Run it on a loaded machine, for example beside the
// suite's own build, or give it busy threads of its own.
//
//   zq_audio_gap_bench [seconds (60)] [busy threads (0)] [h265]
//                      (needs ffmpeg on PATH or ZQ_FFMPEG)
//
// Prints the silences longer than 5 ms and longer than 20 ms, the longest, and their total; the
// goal is no silence longer than 20 ms.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "macos/live/OpenALPlayer.h"
#include "macos/live/TQHandleAVData.h"
#include "macos/live/bench/BenchPacket.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

std::string ffmpeg() {
    const char* env = std::getenv("ZQ_FFMPEG");
    return env && *env ? env : "ffmpeg";
}

Bytes readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool sh(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// Access units of an Annex B stream, split before each access unit delimiter.
std::vector<Bytes> accessUnits(const Bytes& s, bool hevc) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 5 < s.size(); ++i)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 0 && s[i + 3] == 1 &&
            (hevc ? ((s[i + 4] >> 1) & 0x3F) == 35 : (s[i + 4] & 0x1F) == 9))
            starts.push_back(i);
    std::vector<Bytes> units;
    for (size_t k = 0; k < starts.size(); ++k)
        units.emplace_back(s.begin() + starts[k],
                           s.begin() + (k + 1 < starts.size() ? starts[k + 1] : s.size()));
    return units;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int busy = argc > 2 ? std::max(0, std::atoi(argv[2])) : 0;
    const bool hevc = argc > 3 && std::string(argv[3]) == "h265";

    char pattern[] = "/tmp/zq-audio-gap-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    const fs::path wav = dir / "out.wav";
    {
        std::ofstream conf(dir / "alsoft.conf");
        conf << "[general]\ndrivers=wave\nfrequency=8000\nchannels=mono\n[wave]\nfile="
             << wav.string() << "\n";
    }
    ::setenv("ALSOFT_CONF", (dir / "alsoft.conf").c_str(), 1);
    ::setenv("ALSOFT_DRIVERS", "wave", 1);

    const fs::path video = dir / (hevc ? "v.hevc" : "v.h264");
    const fs::path tone = dir / "tone.alaw";
    const std::string enc = hevc ? "-c:v libx265 -preset ultrafast -x265-params "
                                   "log-level=error:aud=1:bframes=0:keyint=25:scenecut=0"
                                 : "-c:v libx264 -preset veryfast -bf 0 -g 25 -sc_threshold 0 "
                                   "-x264-params aud=1";
    if (!sh(ffmpeg() + " -v error -y -nostdin -f lavfi -i testsrc2=size=1280x720:rate=25 -t 10 " +
            enc + " -pix_fmt yuv420p '" + video.string() + "'") ||
        !sh(ffmpeg() +
            " -v error -y -nostdin -f lavfi -i sine=f=440:r=8000 -t 10 -ac 1 "
            "-c:a pcm_alaw -f alaw '" +
            tone.string() + "'")) {
        std::fprintf(stderr, "ffmpeg could not make the stream\n");
        return 1;
    }
    const std::vector<Bytes> units = accessUnits(readAll(video), hevc);
    const Bytes alaw = readAll(tone);
    if (units.empty() || alaw.size() < 320) {
        std::fprintf(stderr, "no stream to send\n");
        return 1;
    }

    std::atomic<bool> running{true};
    std::vector<std::thread> load;
    for (int i = 0; i < busy; ++i)
        load.emplace_back([&running] {
            volatile uint64_t x = 0;
            while (running.load(std::memory_order_relaxed))
                x = x * 6364136223846793005ull + 1;
        });

    {
        TQHandleAVData pipe("BENCH");
        pipe.setupAudioPlayerWithBitRate(OpenALPlayer::kFormatMono16, 8000);
        pipe.startPlayVideo();
        pipe.startPlayAudio();
        const auto start = std::chrono::steady_clock::now();
        const size_t chunks = alaw.size() / 320;
        const uint16_t videoCodec = hevc ? kTQCodecH265 : kTQCodecH264;
        for (uint32_t k = 0; k < static_cast<uint32_t>(seconds) * 25; ++k) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * k));
            const Bytes& unit = units[k % units.size()];
            const Bytes v = livebench::packet(videoCodec, 40ull * k, k % 25 == 0, k, unit);
            pipe.handleAVDataWithSNCode("BENCH", v.data(), static_cast<uint32_t>(v.size()));
            const size_t c = k % chunks;
            const Bytes chunk(alaw.begin() + c * 320, alaw.begin() + (c + 1) * 320);
            const Bytes a = livebench::packet(kTQCodecG711A, 40ull * k, true, 0, chunk);
            pipe.handleAVDataWithSNCode("BENCH", a.data(), static_cast<uint32_t>(a.size()));
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        pipe.stopPlayAudio();
        pipe.stopPlayVideo();
        pipe.cleanAudioCache();  // the device closes: the wave file is finished
    }
    running = false;
    for (auto& t : load)
        t.join();

    const fs::path pcm = dir / "out.pcm";
    if (!sh(ffmpeg() + " -v error -y -nostdin -i '" + wav.string() + "' -f s16le -ac 1 -ar 8000 '" +
            pcm.string() + "'")) {
        std::fprintf(stderr, "the wave file could not be read\n");
        return 1;
    }
    const Bytes raw = readAll(pcm);
    std::vector<int16_t> samples(raw.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
    // Silence: a run of samples near zero longer than a sine's own zero crossing.
    constexpr int kQuiet = 200;
    size_t first = 0, last = samples.size();
    while (first < samples.size() && std::abs(samples[first]) < kQuiet)
        ++first;
    while (last > first && std::abs(samples[last - 1]) < kQuiet)
        --last;
    std::vector<double> gaps;
    for (size_t i = first; i < last;) {
        if (std::abs(samples[i]) >= kQuiet) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < last && std::abs(samples[j]) < kQuiet)
            ++j;
        const double ms = (j - i) / 8.0;
        if (ms > 5.0)
            gaps.push_back(ms);
        i = j;
    }
    const double sound = (last - first) / 8000.0;
    const auto over = [&](double ms) {
        return std::count_if(gaps.begin(), gaps.end(), [ms](double g) { return g > ms; });
    };
    double longest = 0, total = 0;
    for (double g : gaps) {
        longest = std::max(longest, g);
        total += g;
    }
    std::printf("%-28s %s, %d s, %d busy threads, load %.1f\n", "stream:", hevc ? "H.265" : "H.264",
                seconds, busy, [] {
                    double l[1] = {0};
                    return getloadavg(l, 1) == 1 ? l[0] : 0.0;
                }());
    std::printf("%-28s %.2f s\n", "sound written:", sound);
    std::printf("%-28s %ld\n", "silences > 5 ms:", static_cast<long>(over(5)));
    std::printf("%-28s %ld\n", "silences > 20 ms:", static_cast<long>(over(20)));
    std::printf("%-28s %.1f ms\n", "longest silence:", longest);
    std::printf("%-28s %.1f ms\n", "silence in all:", total);
    std::printf("%-28s %s\n", "goal (none > 20 ms):", over(20) == 0 ? "met" : "NOT met");
    fs::remove_all(dir);
    return 0;
}
