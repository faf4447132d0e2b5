// From a click on a connected camera's row in nimbrel_desk's camera tab to its first picture on
// screen, step by step: the client asking for a player ("preparePlay") and for the stream
// ("startVideo"), the camera's first frame reaching the plugin, the first picture decoded and
// converted, and the first paint of the live view. The world is the desk benchmarks' (DeskLab.h:
// the client library with the SDK plugin, the fake cloud, simulated 1080p25 cameras, already
// connected when the row is clicked); the clicks go to two cameras in turn, so every click
// starts a player of a camera that is not playing. Run by hand inside a private network under
// an X display:
//
//   testbed/netns/netns-run -n 1 -- xvfb-run -a -s "-screen 0 1920x1080x24"
//       env QT_QPA_PLATFORM=xcb build/desktop/runner/bench/nimbrel_first_picture_bench [runs (6)]
//       [no-b-frames]
//
// (one command line). Prints each run's times in milliseconds after the click, then their
// medians. Exit status: 0 every run showed its picture, 1 not.
//
// What the steps are: the first two seconds are the camera tab's own selection wait and player
// delay; the camera's are its answer to the stream request (the first frame) and the shape of
// its stream: these clips are x264's defaults, with B-frames (a reorder depth of 2), so the
// decoder gives the first picture out only once two more frames came, 80 ms at 25 a second.
// "no-b-frames" makes the clips without them, as most cameras send: the first picture then
// comes out of the first frame.
#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "desktop/runner/bench/DeskLab.h"

using namespace nimbrel::runner::bench;
using Clock = std::chrono::steady_clock;

namespace {

// The plugin table the client gets: the SDK plugin's, with the time of each call noted.
struct Timed {
    static inline nimbrel::runner::SdkPlugin* plugin = nullptr;
    static inline std::mutex mutex;
    static inline std::vector<std::pair<std::string, Clock::time_point>> calls;

    static const NimbrelDeskPlugin* real() { return plugin->table(); }
    static void attach(void*, const NimbrelDeskChannelHost* host) {
        real()->attach(real()->self, host);
    }
    static void detach(void*) { real()->detach(real()->self); }
    static void invoke(void*, const char* channel, const char* method, const char* args,
                       uint64_t token) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            calls.emplace_back(method != nullptr ? method : "", Clock::now());
        }
        real()->invoke(real()->self, channel, method, args, token);
    }
    static void listen(void*, const char* channel) { real()->listen(real()->self, channel); }
    static void cancel(void*, const char* channel) { real()->cancel(real()->self, channel); }
    static int copyTexture(void*, int64_t id, uint8_t* rgba, int64_t capacity, int32_t* w,
                           int32_t* h) {
        return real()->copy_texture(real()->self, id, rgba, capacity, w, h);
    }
    static void showSize(void*, int64_t id, int32_t w, int32_t h) {
        real()->show_texture_size(real()->self, id, w, h);
    }
    // The first call of `method` after `since`.
    static Clock::time_point first(const std::string& method, Clock::time_point since) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& [name, at] : calls)
            if (name == method && at >= since)
                return at;
        return {};
    }
    static NimbrelDeskPlugin table() {
        NimbrelDeskPlugin t{};
        t.attach = &attach;
        t.detach = &detach;
        t.invoke = &invoke;
        t.listen = &listen;
        t.cancel = &cancel;
        t.copy_texture = &copyTexture;
        t.show_texture_size = &showSize;
        return t;
    }
};

struct Run {
    double prepare = -1, start = -1, frame = -1, picture = -1, paint = -1;
};

double msAfter(Clock::time_point from, Clock::time_point to) {
    return to == Clock::time_point{} ? -1
                                     : std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
    const bool noBFrames = argc > 2 && std::strcmp(argv[2], "no-b-frames") == 0;
    if (std::getenv("ZQ_NETNS_NODES") == nullptr) {
        std::fprintf(stderr,
                     "run it inside testbed/netns/netns-run -n 1 -- (see the file's head)\n");
        return 1;
    }
    QApplication app(argc, argv);
    DeskLab lab(2, noBFrames ? "-bf 0" : "");
    if (!lab.error().empty()) {
        std::fprintf(stderr, "nimbrel_first_picture_bench: %s\n", lab.error().c_str());
        return 1;
    }
    Timed::plugin = &lab.plugin();
    const NimbrelDeskPlugin timed = Timed::table();
    if (!lab.start(QRect(0, 0, 1600, 960), &timed)) {
        std::fprintf(stderr, "nimbrel_first_picture_bench: %s\n", lab.error().c_str());
        return 1;
    }
    // Both cameras connected (the client connects every always-on camera after sign-in).
    std::vector<QWidget*> rows;
    const bool listed = pumpUntil(
        [&] {
            rows.clear();
            for (const auto& did : lab.dids()) {
                QWidget* row = lab.find(QString::fromStdString("cameraRow-" + did));
                if (row == nullptr || !row->isVisible())
                    return false;
                rows.push_back(row);
            }
            return true;
        },
        30s);
    if (!listed) {
        std::fprintf(stderr, "nimbrel_first_picture_bench: the cameras are not listed\n");
        return 1;
    }
    pumpFor(5s);  // connected, and their preview requests answered

    std::printf(
        "run  preparePlay  startVideo  first frame  first picture  first paint  (ms after "
        "the click)\n");
    std::vector<Run> results;
    bool allShown = true;
    for (int i = 0; i < runs; ++i) {
        const std::string did = lab.dids()[i % 2];
        QWidget* row = rows[i % 2];
        const Clock::time_point clicked = Clock::now();
        click(row);
        Clock::time_point painted{};
        QWidget* view = nullptr;
        // Each turn of the event loop is short here, so the paint is seen within a millisecond.
        const auto end = clicked + 30s;
        while (Clock::now() < end) {
            QApplication::processEvents(QEventLoop::AllEvents, 1);
            if (view == nullptr)
                view = lab.find("textureView");
            const auto stats = lab.plugin().stats(did);
            if (view != nullptr && stats.firstPicture > clicked &&
                view->property("picturesPainted").toULongLong() > 0 && view->isVisible()) {
                // The view counts every picture it paints; this camera's first came after its
                // first picture was handed on.
                painted = Clock::now();
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        const auto stats = lab.plugin().stats(did);
        Run r;
        r.prepare = msAfter(clicked, Timed::first("preparePlay", clicked));
        r.start = msAfter(clicked, Timed::first("startVideo", clicked));
        r.frame =
            msAfter(clicked, stats.firstFrame > clicked ? stats.firstFrame : Clock::time_point{});
        r.picture = msAfter(
            clicked, stats.firstPicture > clicked ? stats.firstPicture : Clock::time_point{});
        r.paint = msAfter(clicked, painted);
        allShown = allShown && r.paint >= 0;
        std::printf("%3d  %11.1f  %10.1f  %11.1f  %13.1f  %11.1f   %s\n", i + 1, r.prepare, r.start,
                    r.frame, r.picture, r.paint, did.c_str());
        std::fflush(stdout);
        results.push_back(r);
        pumpFor(2s);  // some pictures, then the next click
    }
    auto column = [&](double Run::*field) {
        std::vector<double> v;
        for (const Run& r : results)
            if (r.*field >= 0)
                v.push_back(r.*field);
        return median(v);
    };
    std::printf("med  %11.1f  %10.1f  %11.1f  %13.1f  %11.1f\n", column(&Run::prepare),
                column(&Run::start), column(&Run::frame), column(&Run::picture),
                column(&Run::paint));
    std::printf(
        "steps (medians): selection wait and player delay %.1f ms, player to stream "
        "request %.1f ms, stream request to first frame %.1f ms, frame to picture %.1f "
        "ms, picture to paint %.1f ms\n",
        column(&Run::prepare), column(&Run::start) - column(&Run::prepare),
        column(&Run::frame) - column(&Run::start), column(&Run::picture) - column(&Run::frame),
        column(&Run::paint) - column(&Run::picture));
    return allShown ? 0 : 1;
}
