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
// the pictures the X server shows: ffmpeg grabs the window 100 times a second and every change
// of a tile's box counts, which checks the view's own count from outside.
//
// Targets: four tiles show at least 95 of their 100 pictures a second with at most 4.4 x the
// CPU of one tile; four tiles under 250 MiB resident at the peak. The CPU ratio is judged only
// when both phases showed their pictures (a phase that drops pictures spends less CPU and would
// flatter the ratio). Beside them, blocks the data channel dropped for a full list of unread
// blocks (goal: none). Exit status: 0 met, 2 not met, 1 the run could not be made.
#include <dlfcn.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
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
#include "desktop/runner/SdkPlugin.h"
#include "desktop/runner/tests/LabHost.h"
#include "desktop/runner/tests/LabPeer.h"
#include "desktop/ui/nimbrel_desk.h"
#include "testbed/bench/ProcessFigures.h"
#include "testbed/cloud/CloudServer.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nimbrel::runner::testing::LabPeer;

namespace {

constexpr int kFps = 25;
const std::string kUser = "ann@example.com";
const std::string kPassword = "correct horse \xC3\xBC";
const QRect kWindow(0, 0, 1600, 960);

int fail(const std::string& what) {
    std::fprintf(stderr, "nimbrel_quad_bench: %s\n", what.c_str());
    return 1;
}

int shell(const std::string& command) {
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

void pumpFor(std::chrono::milliseconds time) {
    pumpUntil([] { return false; }, time);
}

void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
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
        std::to_string(seconds) + " -vf scale=" + std::to_string(w) + ":" + std::to_string(h) +
        ":flags=neighbor,format=gray -f rawvideo pipe:1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::vector<double> out(boxes.size(), 0.0);
    if (pipe == nullptr)
        return {};
    std::vector<uint8_t> previous, frame(static_cast<size_t>(w) * h);
    std::vector<uint64_t> changes(boxes.size(), 0);
    const double sx = double(w) / kWindow.width(), sy = double(h) / kWindow.height();
    ready = true;
    const auto begin = std::chrono::steady_clock::now();
    while (std::fread(frame.data(), 1, frame.size(), pipe) == frame.size()) {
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
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    ::pclose(pipe);
    for (size_t b = 0; b < boxes.size(); ++b)
        out[b] = secs > 0 ? changes[b] / secs : 0;
    return out;
}

// One phase: the client signed in, the stored group of `tiles` cameras played for `seconds`
// once every tile shows pictures.
int runPhase(int tiles, int seconds, bool xcount) {
    char pattern[] = "/tmp/nimbrel-quad-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return fail("no temporary folder");
    const fs::path dir = pattern;
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(dir, ignored);
        }
    } cleanup{dir};
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        ::setenv(name, (dir / name).c_str(), 1);
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    fs::create_directories(dir / "work");
    fs::current_path(dir / "work");

    std::vector<std::string> dids;
    for (int i = 0; i < tiles; ++i)
        dids.push_back("BNCH-00000" + std::to_string(i + 1));
    const std::string ff = std::string(ZQ_FFMPEG) + " -v error -y -nostdin ";
    for (const std::string& did : dids) {
        // As zq_quad_bench's cameras: testsrc2, a key frame a second.
        const std::string clip = (dir / (did + ".h264")).string();
        if (shell(ff + "-f lavfi -i testsrc2=size=1920x1080:rate=" + std::to_string(kFps) +
                  " -t 4 -pix_fmt yuv420p -c:v libx264 -g " + std::to_string(kFps) +
                  " -x264-params aud=1 -f h264 '" + clip + "'") != 0)
            return fail("ffmpeg could not make the clip of " + did);
    }
    LabPeer servers({ZQ_PYTHON3, std::string(ZQ_SOURCE_DIR) + "/testbed/p2p/rendezvous.py",
                     "--config", "{}", "--record", (dir / "rendezvous.jsonl").string()});
    if (!servers.waitLine("READY", 10s))
        return fail("the rendezvous servers did not start");
    testbed::CloudServer cloud;
    nlohmann::json devices = nlohmann::json::array(), members = nlohmann::json::array();
    std::vector<std::unique_ptr<LabPeer>> cameras;
    for (size_t i = 0; i < dids.size(); ++i) {
        devices.push_back(
            nimbrel::runner::testing::alwaysOnCamera(dids[i], "Camera " + std::to_string(i + 1)));
        members.push_back({{"deviceId", dids[i]}, {"no", i}});
        const std::string clip = (dir / (dids[i] + ".h264")).string();
        cameras.push_back(std::make_unique<LabPeer>(std::vector<std::string>{
            ZQ_PYTHON3, std::string(ZQ_SOURCE_DIR) + "/testbed/camera/sim_camera.py", "--did",
            dids[i], "--key", "ak-" + dids[i], "--sessions", "100", "--idle", "600", "--wait",
            "600", "--fps", std::to_string(kFps), "--clip", "1=" + clip, "--clip", "2=" + clip}));
        if (!cameras.back()->waitLine("PORT", 10s))
            return fail(dids[i] + " did not start");
    }
    cloud.control("nimbrel-devices", {{"devices", devices}});
    const fs::path prefs = dir / "XDG_CONFIG_HOME" / "nimbrel_desk" / "preferences.json";
    fs::create_directories(prefs.parent_path());
    {
        const nlohmann::json groups = {{"quadInfos", {{{"name", "Bench"}, {"devices", members}}}}};
        std::ofstream(prefs) << nlohmann::json{
            {"KEY_QUAD_LIST_Ostrevanlive_" + kUser,
             groups.dump()}}.dump();
    }
    // The cameras log in to the servers a moment after they start.
    std::this_thread::sleep_for(1500ms);

    void* library = dlopen(NIMBREL_DESK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return fail(dlerror());
    auto entry =
        reinterpret_cast<const NimbrelDeskApi* (*)(uint32_t)>(dlsym(library, "nimbrel_desk_entry"));
    const NimbrelDeskApi* api = entry ? entry(NIMBREL_DESK_ABI_VERSION) : nullptr;
    if (api == nullptr)
        return fail("the client library has no entry table");
    auto plugin = std::make_unique<nimbrel::runner::SdkPlugin>();
    auto window = std::make_unique<QWidget>();
    const std::string uac = cloud.url() + "/nimbrel/uac", sdc = cloud.url() + "/nimbrel/sdc";
    const std::string ca = cloud.caFile();
    const char* caFiles[] = {ca.c_str(), nullptr};
    NimbrelDeskStart start{};
    start.abi_version = NIMBREL_DESK_ABI_VERSION;
    start.window = window.get();
    start.plugin = plugin->table();
    start.uac_portal = uac.c_str();
    start.sdc_portal = sdc.c_str();
    start.extra_ca_files = caFiles;
    if (api->start(&start) != 0)
        return fail("the client did not start");
    struct Stop {
        const NimbrelDeskApi* api;
        ~Stop() { api->stop(); }
    } stop{api};
    window->setGeometry(kWindow);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return fail("the window is not shown");
    auto find = [&](const QString& name) { return window->findChild<QWidget*>(name); };
    if (!pumpUntil([&] { return find("LoginView") != nullptr; }, 10s))
        return fail("no login screen");
    pumpFor(200ms);
    auto* user = window->findChild<QLineEdit*>("userNameField");
    auto* password = window->findChild<QLineEdit*>("passwordField");
    auto* signIn = window->findChild<QPushButton*>("signInButton");
    if (!user || !password || !signIn)
        return fail("the login screen has no fields");
    QTest::keyClicks(user, QString::fromStdString(kUser));
    password->setFocus();
    password->insert(QString::fromUtf8(kPassword.c_str()));
    click(signIn);
    QWidget* tab = nullptr;
    if (!pumpUntil([&] { return (tab = find("tab1")) != nullptr && tab->isVisible(); }, 30s))
        return fail("the home frame did not open");
    click(tab);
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
        boxes.emplace_back(views[i]->mapTo(window.get(), QPoint(0, 0)), views[i]->size());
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
