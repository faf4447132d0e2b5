// The quad page playing four 1080p25 cameras beside the same page playing one, in one run:
// pictures SHOWN per second per tile (distinct pictures painted by each tile's view), pictures
// decoded, CPU time, peak resident memory (the kernel's VmHWM), and the CPU of four tiles over one.
// The cameras stream moving content (ffmpeg's testsrc2), which costs what a camera's pictures cost
// to decode. Run by hand inside a private network under an X display:
//
//   testbed/netns/netns-run -n 1 -- xvfb-run -a -s "-screen 0 1920x1080x24"
//       env QT_QPA_PLATFORM=xcb build/macos/quad/tests/zq_quad_bench [seconds]
//
// (one command line; default 10 s per phase). Targets: four tiles show at least 95 of their 100
// pictures a second with at most 4.4 x the CPU of one tile; four tiles under 250 MiB resident,
// one under 150 MiB. The CPU ratio is judged only when both phases showed their pictures (a
// phase that drops pictures spends less CPU and would flatter the ratio). Exit status: 0 met,
// 2 not met, 1 the run could not be made.
#include <sys/resource.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <thread>

#include "QuadLab.h"
#include "macos/live/ui/LivePlayerCore.h"
#include "macos/live/ui/LiveVideoView.h"
#include "macos/live/ui/VideoPlayerVC.h"
#include "macos/quad/MultiScreenVC.h"
#include "macos/quad/SmallScreenPlayer.h"
#include "platform/ui/Resources.h"
#include "testbed/bench/ProcessFigures.h"

using namespace std::chrono_literals;

namespace {

constexpr int kFps = 25;

struct Phase {
    std::size_t tiles = 0;
    double seconds = 0;
    double cpu = 0;
    long peakKiB = 0;
    std::vector<double> shownPerSecond;    // per tile
    std::vector<double> decodedPerSecond;  // per tile: pictures the pipeline handed on
    double shownTotal() const {
        return std::accumulate(shownPerSecond.begin(), shownPerSecond.end(), 0.0);
    }
    // Every tile showed at least 95 % of its camera's pictures.
    bool showedAll() const {
        return std::all_of(shownPerSecond.begin(), shownPerSecond.end(),
                           [](double s) { return s >= 0.95 * kFps; });
    }
};

LiveVideoView* viewOf(MultiScreenVC& page, std::size_t i) {
    return page.tile(static_cast<int>(i))->findChild<LiveVideoView*>();
}

LivePlayerCore* coreOf(MultiScreenVC& page, std::size_t i) {
    auto* player = page.tile(static_cast<int>(i))->findChild<VideoPlayerVC*>();
    return player ? player->liveCore() : nullptr;
}

// Plays `count` cameras for `seconds` after they all show video.
Phase measure(MultiScreenVC& page, const std::vector<LabCamera>& cams, std::size_t count,
              int seconds) {
    std::vector<singleCameraModel> list;
    for (std::size_t i = 0; i < count; ++i)
        list.push_back({static_cast<std::int64_t>(i + 1), cams[i].did});
    page.playWithCameraList(list, "bench");
    const bool playing = pumpUntil(
        [&] {
            for (std::size_t i = 0; i < count; ++i)
                if (!page.tile(static_cast<int>(i))->player().isPlaying() || !viewOf(page, i) ||
                    !coreOf(page, i))
                    return false;
            return true;
        },
        30s);
    if (!playing) {
        std::fprintf(stderr, "not every tile plays\n");
        std::exit(1);
    }
    pumpUntil([] { return false; }, 2s);  // past the start-up
    Phase phase;
    phase.tiles = count;
    std::vector<std::uint64_t> shown0(count), offered0(count);
    for (std::size_t i = 0; i < count; ++i) {
        shown0[i] = viewOf(page, i)->picturesPainted();
        offered0[i] = coreOf(page, i)->framesOffered;
    }
    const double start = testbed::cpuSeconds();
    const auto begin = std::chrono::steady_clock::now();
    pumpUntil([] { return false; }, std::chrono::seconds(seconds));
    phase.cpu = testbed::cpuSeconds() - start;
    // The kernel's own peak, of the process so far: the one-tile phase runs first, so the
    // four-tile figure is that phase's peak whenever it is the larger.
    phase.peakKiB = testbed::peakResidentKiB();
    phase.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    for (std::size_t i = 0; i < count; ++i) {
        phase.shownPerSecond.push_back((viewOf(page, i)->picturesPainted() - shown0[i]) /
                                       phase.seconds);
        phase.decodedPerSecond.push_back((coreOf(page, i)->framesOffered - offered0[i]) /
                                         phase.seconds);
    }
    page.stopAll();
    pumpUntil([] { return false; }, 1s);
    return phase;
}

void print(const Phase& p) {
    std::printf("%5zu  %6.1f  %7.1f  %8.1f  %7.2f  %5.0f %%  %8.1f   ", p.tiles, p.seconds,
                p.shownTotal(),
                std::accumulate(p.decodedPerSecond.begin(), p.decodedPerSecond.end(), 0.0), p.cpu,
                100.0 * p.cpu / p.seconds, p.peakKiB / 1024.0);
    for (double s : p.shownPerSecond)
        std::printf(" %.1f", s);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    platform::ui::Resources::setRoot(std::filesystem::path(ZQ_SOURCE_DIR) / "macos" / "resources");
    QApplication app(argc, argv);
    const std::vector<LabCamera> cams = {{"BNCH-000001-AAAAA", QColor(220, 30, 30), "testsrc2"},
                                         {"BNCH-000002-BBBBB", QColor(30, 200, 40), "testsrc2"},
                                         {"BNCH-000003-CCCCC", QColor(30, 60, 220), "testsrc2"},
                                         {"BNCH-000004-DDDDD", QColor(230, 220, 30), "testsrc2"}};
    QuadLab lab(cams, "1920x1080", kFps);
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
    std::printf("tiles  secs    shown/s  decoded/s  CPU s  CPU    peak MiB   shown/s per tile\n");
    print(one);
    print(four);

    const bool wholeWork = one.showedAll() && four.showedAll();
    const double cpuRatio = one.cpu > 0 ? four.cpu / one.cpu : 0;
    const bool shown = four.shownTotal() >= 0.95 * 4 * kFps;
    const bool memory = four.peakKiB < 250 * 1024 && one.peakKiB < 150 * 1024;
    std::printf("pictures shown, four tiles: %.1f of %d a second (target >= %.0f): %s\n",
                four.shownTotal(), 4 * kFps, 0.95 * 4 * kFps, shown ? "met" : "NOT MET");
    if (wholeWork)
        std::printf("CPU ratio four/one: %.2f (target <= 4.4): %s\n", cpuRatio,
                    cpuRatio <= 4.4 ? "met" : "NOT MET");
    else
        std::printf("CPU ratio four/one: %.2f, not judged: a phase dropped pictures\n", cpuRatio);
    std::printf(
        "memory: four tiles %.1f MiB (target < 250), one tile %.1f MiB (target < 150): %s\n",
        four.peakKiB / 1024.0, one.peakKiB / 1024.0, memory ? "met" : "NOT MET");
    return wholeWork && shown && cpuRatio <= 4.4 && memory ? 0 : 2;
}
