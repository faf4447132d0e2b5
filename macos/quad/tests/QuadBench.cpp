// CPU time and resident memory of the quad page playing four 1080p cameras beside the same page
// playing one, in one run, as ratios. Run by hand inside a private network under an X display:
//
//   testbed/netns/netns-run -n 1 -- xvfb-run -a -s "-screen 0 1920x1080x24"
//       env QT_QPA_PLATFORM=xcb build/macos/quad/tests/zq_quad_bench [seconds]
//
// (one command line).
//
// (default 10 s per phase). Targets: four tiles ≤ 4.4 × the CPU of one; memory under 250 MB.
#include <sys/resource.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "QuadLab.h"
#include "macos/quad/MultiScreenVC.h"
#include "macos/quad/SmallScreenPlayer.h"
#include "platform/ui/Resources.h"

using namespace std::chrono_literals;

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long residentKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

struct Phase {
    double cpu = 0;
    long peakKiB = 0;
};

// Plays `count` cameras for `seconds` after they all show video; CPU and peak memory meanwhile.
Phase measure(MultiScreenVC& page, const std::vector<LabCamera>& cams, std::size_t count,
              int seconds) {
    std::vector<singleCameraModel> list;
    for (std::size_t i = 0; i < count; ++i)
        list.push_back({static_cast<std::int64_t>(i + 1), cams[i].did});
    page.playWithCameraList(list, "bench");
    const bool playing = pumpUntil(
        [&] {
            for (std::size_t i = 0; i < count; ++i)
                if (!page.tile(static_cast<int>(i))->player().isPlaying())
                    return false;
            return true;
        },
        30s);
    if (!playing) {
        std::fprintf(stderr, "not every tile plays\n");
        std::exit(1);
    }
    pumpUntil([] { return false; }, 1s);  // past the start-up
    Phase phase;
    const double start = cpuSeconds();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        pumpUntil([] { return false; }, 200ms);
        phase.peakKiB = std::max(phase.peakKiB, residentKiB());
    }
    phase.cpu = cpuSeconds() - start;
    page.stopAll();
    pumpUntil([] { return false; }, 1s);
    return phase;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    platform::ui::Resources::setRoot(std::filesystem::path(ZQ_SOURCE_DIR) / "macos" / "resources");
    QApplication app(argc, argv);
    const std::vector<LabCamera> cams = {{"BNCH-000001-AAAAA", QColor(220, 30, 30)},
                                         {"BNCH-000002-BBBBB", QColor(30, 200, 40)},
                                         {"BNCH-000003-CCCCC", QColor(30, 60, 220)},
                                         {"BNCH-000004-DDDDD", QColor(230, 220, 30)}};
    QuadLab lab(cams, "1920x1080", 25);
    if (!lab.ready()) {
        std::fprintf(stderr, "%s\n", lab.error().c_str());
        return 1;
    }
    auto tileCameras = lab.tileCameras();
    MultiScreenVC page([&](int, QWidget* parent) {
        return new SmallScreenPlayer(QuadTilePlayer::makeDefault(), tileCameras, parent);
    });
    page.setGeometry(0, 0, 1600, 960);
    page.show();

    const Phase one = measure(page, cams, 1, seconds);
    const Phase four = measure(page, cams, 4, seconds);
    const double cpuRatio = one.cpu > 0 ? four.cpu / one.cpu : 0;
    std::printf("one tile:   CPU %.2f s in %d s, peak resident %.1f MB\n", one.cpu, seconds,
                one.peakKiB / 1024.0);
    std::printf("four tiles: CPU %.2f s in %d s, peak resident %.1f MB\n", four.cpu, seconds,
                four.peakKiB / 1024.0);
    std::printf("CPU ratio four/one: %.2f (target <= 4.4)\n", cpuRatio);
    std::printf("memory ratio four/one: %.2f; four tiles %s 250 MB\n",
                one.peakKiB > 0 ? static_cast<double>(four.peakKiB) / one.peakKiB : 0.0,
                four.peakKiB < 250 * 1024 ? "under" : "OVER");
    return cpuRatio <= 4.4 && four.peakKiB < 250 * 1024 ? 0 : 2;
}
