// nimbrel_desk's quad tab playing a stored group of four 1080p25 cameras beside the same tab
// playing a group of one: pictures SHOWN per second per tile (distinct pictures painted by each
// tile's video view), CPU time, the kernel's peak resident memory (VmHWM) and the CPU of four
// tiles over one. The client is libnimbrel_desk.so loaded as its host loads it, with the
// plugin built on the device SDK, the fake cloud's desktop profile, the test rendezvous servers
// and simulated cameras streaming moving content (ffmpeg's testsrc2, made as zq_quad_bench makes
// it). Each phase runs in a process of its own, so neither inherits the other's memory. Run by
// hand inside a private network under an X display:
//
//   testbed/netns/netns-run -n 1 -- xvfb-run -a -s "-screen 0 1920x1080x24"
//       env QT_QPA_PLATFORM=xcb build/desktop/runner/bench/nimbrel_quad_bench [seconds] [xcount]
//
// (one command line; default 10 s a phase). "xcount" also counts, during the four-tile phase,
// the pictures the X server shows: ffmpeg grabs the window up to 100 times a second (each grab
// handed on as it is, none repeated to keep a rate) and every change of a tile's box between
// two grabs counts, which checks the views' own count from outside.
//
// Targets: four tiles show at least 95 of their 100 pictures a second with at most 4.4 x the
// CPU of one tile; four tiles under 250 MiB resident at the peak. The CPU ratio is judged only
// when both phases showed their pictures (a phase that drops pictures spends less CPU and would
// flatter the ratio). Beside them, blocks the data channel dropped for a full list of unread
// blocks (goal: none). Exit status: 0 met, 2 not met, 1 the run could not be made.
#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PPPP_Session.h"
#include "desktop/runner/bench/DeskLab.h"
#include "testbed/bench/ProcessFigures.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace nimbrel::runner::bench;

namespace {

constexpr int kFps = DeskLab::kFps;
const QRect kWindow(0, 0, 1600, 960);

int fail(const std::string& what) {
    std::fprintf(stderr, "nimbrel_quad_bench: %s\n", what.c_str());
    return 1;
}

uint64_t painted(QWidget* view) {
    return view ? view->property("picturesPainted").toULongLong() : 0;
}

// What one phase measured, as the line a phase process prints.
struct Phase {
    int tiles = 0;
    double seconds = 0, cpu = 0;
    long peakKiB = 0;
    uint64_t listFull = 0;
    std::vector<double> shown;   // per tile, a second
    std::vector<double> xShown;  // per tile, a second, counted from the X server (or none)
    double total() const { return std::accumulate(shown.begin(), shown.end(), 0.0); }
    bool showedAll() const {
        return !shown.empty() &&
               std::all_of(shown.begin(), shown.end(), [](double s) { return s >= 0.95 * kFps; });
    }
    std::string line() const {
        std::ostringstream out;
        out << "PHASE " << tiles << ' ' << seconds << ' ' << cpu << ' ' << peakKiB << ' '
            << listFull << ' ' << shown.size();
        for (double s : shown)
            out << ' ' << s;
        out << ' ' << xShown.size();
        for (double s : xShown)
            out << ' ' << s;
        return out.str();
    }
    static bool parse(const std::string& text, Phase& p) {
        std::istringstream in(text);
        std::string tag;
        size_t n = 0;
        if (!(in >> tag >> p.tiles >> p.seconds >> p.cpu >> p.peakKiB >> p.listFull >> n) ||
            tag != "PHASE")
            return false;
        p.shown.resize(n);
        for (double& s : p.shown)
            in >> s;
        if (in >> n) {
            p.xShown.resize(n);
            for (double& s : p.xShown)
                in >> s;
        }
        return static_cast<bool>(in) || in.eof();
    }
};

// Changes of each box between successive grabs of the window by ffmpeg's X11 grabber (scaled
// down to `w` x `h` grey pictures, `fps` a second) over `seconds`.
std::vector<double> countFromX(const std::vector<QRect>& boxes, int seconds,
                               std::atomic<bool>& ready) {
    constexpr int w = 400, h = 240, fps = 100;
    const char* display = std::getenv("DISPLAY");
    const std::string command =
        std::string(ZQ_FFMPEG) + " -v error -nostdin -f x11grab -draw_mouse 0 -framerate " +
        std::to_string(fps) + " -video_size " + std::to_string(kWindow.width()) + "x" +
        std::to_string(kWindow.height()) + " -i " + (display ? display : ":0") + "+0,0 -t " +
        std::to_string(seconds) + " -fps_mode passthrough -vf scale=" + std::to_string(w) + ":" +
        std::to_string(h) + ":flags=neighbor,format=gray -f rawvideo pipe:1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::vector<double> out(boxes.size(), 0.0);
    if (pipe == nullptr)
        return {};
    std::vector<uint8_t> previous, frame(static_cast<size_t>(w) * h);
    std::vector<uint64_t> changes(boxes.size(), 0);
    const double sx = double(w) / kWindow.width(), sy = double(h) / kWindow.height();
    ready = true;
    // Counted from the first grab to the last, so ffmpeg's start-up is no part of the time.
    std::chrono::steady_clock::time_point begin, last;
    int grabbed = 0;
    while (std::fread(frame.data(), 1, frame.size(), pipe) == frame.size()) {
        last = std::chrono::steady_clock::now();
        if (grabbed++ == 0)
            begin = last;
        if (!previous.empty()) {
            for (size_t b = 0; b < boxes.size(); ++b) {
                // Inside the box, away from its edges and from the tile's buttons.
                const QRect& r = boxes[b];
                const int x0 = int((r.left() + r.width() / 8) * sx);
                const int x1 = int((r.right() - r.width() / 8) * sx);
                const int y0 = int((r.top() + r.height() / 8) * sy);
                const int y1 = int((r.bottom() - r.height() / 4) * sy);
                bool changed = false;
                for (int y = y0; y < y1 && !changed; ++y)
                    changed = std::memcmp(&frame[size_t(y) * w + x0], &previous[size_t(y) * w + x0],
                                          size_t(x1 - x0)) != 0;
                changes[b] += changed ? 1 : 0;
            }
        }
        previous = frame;
    }
    ::pclose(pipe);
    // Changes between grabs: one fewer than the grabs.
    const double secs = grabbed > 1 ? std::chrono::duration<double>(last - begin).count() : 0;
    for (size_t b = 0; b < boxes.size(); ++b)
        out[b] = secs > 0 ? changes[b] / secs : 0;
    return out;
}

// One phase: the client signed in, the stored group of `tiles` cameras played for `seconds`
// once every tile shows pictures.
int runPhase(int tiles, int seconds, bool xcount) {
    DeskLab lab(tiles);
    if (!lab.start(kWindow))
        return fail(lab.error());
    auto find = [&](const QString& name) { return lab.find(name); };
    QWidget* window = lab.window();
    click(find("tab1"));
    QWidget* card = nullptr;
    if (!pumpUntil([&] { return (card = find("quadGroup-0")) != nullptr && card->isVisible(); },
                   15s))
        return fail("the stored group is not listed");
    pumpFor(300ms);
    click(card);

    std::vector<QWidget*> views(tiles, nullptr);
    const bool playing = pumpUntil(
        [&] {
            for (int i = 0; i < tiles; ++i) {
                QWidget* tile = find(QString("quadTile-%1").arg(i));
                views[i] = tile ? tile->findChild<QWidget*>("textureView") : nullptr;
                if (views[i] == nullptr || !views[i]->isVisible() || painted(views[i]) == 0)
                    return false;
            }
            return true;
        },
        60s);
    if (!playing)
        return fail("not every tile shows pictures");
    pumpFor(2s);  // past the start-up

    Phase phase;
    phase.tiles = tiles;
    std::vector<uint64_t> shown0(tiles);
    std::vector<QRect> boxes;
    for (int i = 0; i < tiles; ++i) {
        shown0[i] = painted(views[i]);
        boxes.emplace_back(views[i]->mapTo(window, QPoint(0, 0)), views[i]->size());
    }
    std::atomic<bool> grabbing{false}, grabbed{false};
    std::vector<double> fromX;
    std::thread grabber;
    if (xcount) {
        grabber = std::thread([&] {
            fromX = countFromX(boxes, seconds, grabbing);
            grabbed = true;
        });
        pumpUntil([&] { return grabbing.load(); }, 10s);
    }
    const double cpu0 = testbed::cpuSeconds();
    const auto begin = std::chrono::steady_clock::now();
    pumpFor(std::chrono::seconds(seconds));
    phase.cpu = testbed::cpuSeconds() - cpu0;
    phase.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    for (int i = 0; i < tiles; ++i)
        phase.shown.push_back((painted(views[i]) - shown0[i]) / phase.seconds);
    for (int s = 0; s < PPPP_MAX_SESSIONS; ++s)
        phase.listFull += gSession[s].DrwRecvListFull;
    if (grabber.joinable()) {
        pumpUntil([&] { return grabbed.load(); }, std::chrono::seconds(seconds + 30));
        grabber.join();
        phase.xShown = fromX;
    }
    phase.peakKiB = testbed::peakResidentKiB();
    std::printf("%s\n", phase.line().c_str());
    std::fflush(stdout);
    return 0;
}

// Runs one phase in a process of its own and reads its line.
bool phaseProcess(const char* self, int tiles, int seconds, bool xcount, Phase& out) {
    const std::string command = std::string("'") + self + "' --phase " + std::to_string(tiles) +
                                " " + std::to_string(seconds) + (xcount ? " xcount" : "");
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    char buffer[4096];
    bool found = false;
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        if (std::strncmp(buffer, "PHASE ", 6) == 0)
            found = Phase::parse(buffer, out);
    }
    return ::pclose(pipe) == 0 && found;
}

void print(const Phase& p) {
    std::printf("%5d  %6.1f  %7.1f  %6.2f  %5.0f %%  %8.1f  %6llu   ", p.tiles, p.seconds,
                p.total(), p.cpu, 100.0 * p.cpu / p.seconds, p.peakKiB / 1024.0,
                static_cast<unsigned long long>(p.listFull));
    for (double s : p.shown)
        std::printf(" %.1f", s);
    if (!p.xShown.empty()) {
        std::printf("   X server:");
        for (double s : p.xShown)
            std::printf(" %.1f", s);
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--phase") == 0) {
        QApplication app(argc, argv);
        return runPhase(std::atoi(argv[2]), std::max(1, std::atoi(argv[3])),
                        argc > 4 && std::strcmp(argv[4], "xcount") == 0);
    }
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const bool xcount = argc > 2 && std::strcmp(argv[2], "xcount") == 0;
    if (std::getenv("ZQ_NETNS_NODES") == nullptr)
        return fail("run it inside testbed/netns/netns-run -n 1 -- (see the file's head)");
    Phase one, four;
    if (!phaseProcess(argv[0], 1, seconds, false, one))
        return fail("the phase with one tile could not be made");
    if (!phaseProcess(argv[0], 4, seconds, xcount, four))
        return fail("the phase with four tiles could not be made");
    std::printf("tiles  secs    shown/s  CPU s   CPU    peak MiB  full     shown/s per tile\n");
    print(one);
    print(four);

    const bool wholeWork = one.showedAll() && four.showedAll();
    const double ratio = one.cpu > 0 ? four.cpu / one.cpu : 0;
    const bool shown = four.total() >= 0.95 * 4 * kFps;
    const bool memory = four.peakKiB < 250 * 1024;
    const bool noFull = one.listFull == 0 && four.listFull == 0;
    std::printf("pictures shown, four tiles: %.1f of %d a second (target >= %.0f): %s\n",
                four.total(), 4 * kFps, 0.95 * 4 * kFps, shown ? "met" : "NOT MET");
    if (wholeWork)
        std::printf("CPU ratio four/one: %.2f (target <= 4.4): %s\n", ratio,
                    ratio <= 4.4 ? "met" : "NOT MET");
    else
        std::printf("CPU ratio four/one: %.2f, not judged: a phase dropped pictures\n", ratio);
    std::printf("peak memory (VmHWM): four tiles %.1f MiB (target < 250), one tile %.1f MiB: %s\n",
                four.peakKiB / 1024.0, one.peakKiB / 1024.0, memory ? "met" : "NOT MET");
    std::printf("blocks dropped for a full unread list: %llu (target 0): %s\n",
                static_cast<unsigned long long>(one.listFull + four.listFull),
                noFull ? "met" : "NOT MET");
    if (!four.xShown.empty()) {
        double x = std::accumulate(four.xShown.begin(), four.xShown.end(), 0.0);
        std::printf(
            "X server count, four tiles: %.1f a second; the views' own count %.1f (%+.1f %%)\n", x,
            four.total(), x > 0 ? 100.0 * (four.total() - x) / x : 0.0);
    }
    return wholeWork && shown && ratio <= 4.4 && memory && noFull ? 0 : 2;
}
