// Memory and main-thread stalls of nimbrel_desk's long lists, scrolled end to end against the
// fake cloud: the camera list with 5,000 cameras, the alert survey with 5,000 entries and a
// day strip of 4,999 alerts, every row with a picture of its own address (the fake cloud's
// preview of colour bars). A program run by hand, not a test:
//
//   build/desktop/ui/bench/nimbrel_list_bench [rows (5000)] [--gtest_filter=*Cameras*]
//
// Each case prints one line: the case, rows, resident MiB at its start, the true peak above it
// (VmHWM, reset at the start of the case through /proc/self/clear_refs), the resident memory
// above the start once the pictures have arrived and after malloc_trim, the longest stall of
// the main thread (the largest lateness of a 5 ms heartbeat timer) with the part of it the main
// thread spent working (its processor time; the rest it waited for a processor on a loaded
// machine), the rows alive at the end
// (widgets of the list), the pictures still on their way, and the seconds the scroll took.
// The goal for the camera list: under +150 MiB and under 100 ms per stall. A last line gives
// the widgets of the day's edit grid outside edit mode, the time from switching edit mode on to
// the event loop answering again, and the grid's widgets then.

// First: the plugin stand-in names a method "emit", which Qt's headers make a macro.
#include "desktop/ui/tests/AlertTestSupport.h"
#include "desktop/ui/tests/LiveTestSupport.h"

#include <malloc.h>
#include <time.h>

#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <cstdio>
#include <fstream>

#include "desktop/ui/AlertController.h"
#include "desktop/ui/AlertLiveController.h"
#include "desktop/ui/AlertView.h"
#include "desktop/ui/CameraController.h"
#include "desktop/ui/CameraItem.h"
#include "desktop/ui/CameraView.h"
#include "platform/json/Json.h"

namespace nimbrel::testsupport {
namespace {

int gRows = 5000;

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stol(line.substr(key.size()));
        }
    }
    return -1;
}

void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Processor time the calling thread has used, in milliseconds.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// The largest lateness of a 5 ms timer on the main thread while it runs, and the largest share
// of a lateness the main thread spent working (the rest, on a loaded machine, it waited for a
// processor).
class StallMeter {
  public:
    StallMeter() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            const double cpu = threadCpuMs();
            const qint64 late = now - last_ - 5;
            worst_ = std::max(worst_, late);
            worstBusy_ = std::max(worstBusy_, std::min<double>(late, cpu - lastCpu_));
            last_ = now;
            lastCpu_ = cpu;
        });
        clock_.start();
        lastCpu_ = threadCpuMs();
        timer_.start();
    }
    qint64 worstMs() const { return worst_; }
    qint64 worstBusyMs() const { return static_cast<qint64>(worstBusy_); }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 worst_ = 0;
    double lastCpu_ = 0;
    double worstBusy_ = 0;
};

struct Figures {
    const char* name;
    long startKiB = 0;
    long peakKiB = 0;
    long afterKiB = 0;
    qint64 stallMs = 0;
    qint64 busyMs = 0;
    size_t alive = 0;
    size_t pending = 0;
    double seconds = 0;
};

void print(const Figures& f) {
    std::printf(
        "%-8s rows %5d | start %6.1f MiB | peak +%7.1f MiB | after +%7.1f MiB | "
        "longest stall %5lld ms (working %4lld ms) | rows alive %5zu | pictures pending %5zu | "
        "%5.1f s\n",
        f.name, gRows, f.startKiB / 1024.0, (f.peakKiB - f.startKiB) / 1024.0,
        (f.afterKiB - f.startKiB) / 1024.0, static_cast<long long>(f.stallMs),
        static_cast<long long>(f.busyMs), f.alive, f.pending, f.seconds);
    std::fflush(stdout);
}

// Drags `bar` from its start to its end a half page per frame (16 ms), as a user's drag does,
// until it rests at an end that no longer moves; then waits for the pictures asked for.
template <class Alive>
void scrollEndToEnd(QScrollBar* bar, Figures& figures, Alive alive,
                    const std::function<size_t()>& pending) {
    StallMeter meter;
    QElapsedTimer took;
    took.start();
    bar->setValue(0);
    int restingTurns = 0;
    while (restingTurns < 30 && took.elapsed() < 600000) {
        const int before = bar->maximum();
        bar->setValue(bar->value() + std::max(1, bar->pageStep() / 2));
        settle(std::chrono::milliseconds(16));
        restingTurns =
            (bar->value() >= bar->maximum() && bar->maximum() == before) ? restingTurns + 1 : 0;
    }
    figures.seconds = took.elapsed() / 1000.0;
    pumpUntil([&] { return pending() == 0; }, std::chrono::seconds(120));
    settle(std::chrono::milliseconds(200));
    figures.stallMs = meter.worstMs();
    figures.busyMs = meter.worstBusyMs();
    figures.alive = alive();
    figures.pending = pending();
    malloc_trim(0);
    figures.afterKiB = statusKiB("VmRSS");
    figures.peakKiB = statusKiB("VmHWM");
}

std::string pictureUrl(const testbed::CloudServer& cloud, int i) {
    return cloud.url() + "/nimbrel/pics/CAM-A-" + std::to_string(i + 1) + ".jpg";
}

class CameraListBench : public LiveFixture {};

TEST_F(CameraListBench, Cameras) {
    openHome();
    platform::Clock::setCurrent(nullptr);  // the downloads run on real time
    window_->show();
    auto* view = window_->findChild<CameraView*>();
    ASSERT_NE(view, nullptr);
    auto* camera = Controllers::find<CameraController>();
    ASSERT_NE(camera, nullptr);
    const auto first = camera->cameraList.get().front();
    std::vector<std::shared_ptr<DeviceInfo>> many;
    for (int i = 0; i < gRows; ++i) {
        auto info = std::make_shared<DeviceInfo>(*first);
        info->deviceId = "BENCH-" + std::to_string(i);
        info->info->base->snapshotUrl = pictureUrl(*cloud, i);
        info->info->base->afterRead();
        many.push_back(std::move(info));
    }
    settle(std::chrono::milliseconds(200));
    malloc_trim(0);
    Figures figures{"cameras"};
    resetPeak();
    figures.startKiB = statusKiB("VmRSS");
    camera->cameraList.set(many);
    QScrollArea* list = nullptr;
    for (QScrollArea* area : view->findChildren<QScrollArea*>()) {
        if (area->objectName() != "" || area->widget() == nullptr) {
            continue;
        }
        if (!area->widget()->findChildren<CameraItem*>().empty()) {
            list = area;
        }
    }
    ASSERT_NE(list, nullptr);
    scrollEndToEnd(
        list->verticalScrollBar(), figures, [&] { return view->rows().size(); },
        [] { return PreviewImages::pending(); });
    print(figures);
}

class AlertListBench : public AlertFixture {
  protected:
    void TearDown() override {
        view_.reset();
        AlertFixture::TearDown();
    }
    std::unique_ptr<AlertView> view_;
};

// The survey (one entry per device) and the strip of one device's day, each row with a picture.
TEST_F(AlertListBench, SurveyAndStrip) {
    signInWithDevices();
    nlohmann::json byDevice = nlohmann::json::object();
    nlohmann::json day = nlohmann::json::array();
    for (int i = 0; i < gRows - 1; ++i) {
        char cts[16];
        std::snprintf(cts, sizeof cts, "%08d", gRows - i);
        auto a = alarm("CAM-A", cts, "20240301", "5010");
        a["images"][0]["url"] = pictureUrl(*cloud, i);
        day.push_back(a);
    }
    byDevice["CAM-A"] = day;
    for (int i = 1; i < gRows; ++i) {
        char did[16];
        std::snprintf(did, sizeof did, "Z-%05d", i);
        auto a = alarm(did, "1", "20240301", "5010");
        a["images"][0]["url"] = pictureUrl(*cloud, 10000 + i);
        byDevice[did] = {a};
    }
    setAlarms(byDevice);
    settle(std::chrono::milliseconds(200));
    malloc_trim(0);

    Figures survey{"survey"};
    resetPeak();
    survey.startKiB = statusKiB("VmRSS");
    view_ = std::make_unique<AlertView>();
    view_->resize(960, 540);
    view_->show();
    AlertLiveController* live = nullptr;
    ASSERT_TRUE(pumpUntil(
        [&] {
            live = Controllers::find<AlertLiveController>();
            return !view_->controller()->loading.get() && live && !live->loading.get() &&
                   static_cast<int>(live->showList.size()) == gRows - 1;
        },
        std::chrono::seconds(120)));
    auto scrollOf = [&](const char* content) -> QScrollArea* {
        for (QScrollArea* area : view_->findChildren<QScrollArea*>()) {
            if (area->widget() && area->widget()->objectName() == content) {
                return area;
            }
        }
        return nullptr;
    };
    auto pictures = [&] { return view_->findChildren<QWidget*>("alertPicture").size(); };
    (void)pictures;
    auto pending = [] { return PreviewImages::pending(); };
    QScrollArea* surveyList = scrollOf("alertSurveyList");
    ASSERT_NE(surveyList, nullptr);
    scrollEndToEnd(
        surveyList->verticalScrollBar(), survey,
        [&] { return view_->findChildren<QWidget*>("alertSurveyItem").size(); }, pending);
    print(survey);

    Figures strip{"strip"};
    resetPeak();
    strip.startKiB = statusKiB("VmRSS");
    QScrollArea* stripList = scrollOf("alertStrip");
    ASSERT_NE(stripList, nullptr);
    scrollEndToEnd(
        stripList->horizontalScrollBar(), strip,
        [&] { return view_->findChildren<QWidget*>("alertStripItem").size(); }, pending);
    print(strip);

    // Edit mode over the day: the grid's widgets before it, and the time from the switch to the
    // event loop answering again with the grid on screen.
    QWidget* edit = view_->findChild<QWidget*>("alertEditView");
    ASSERT_NE(edit, nullptr);
    const auto outside = static_cast<size_t>(edit->findChildren<QWidget*>().size());
    QElapsedTimer entering;
    entering.start();
    live->toggleEdit();
    bool answered = false;
    QTimer::singleShot(0, edit, [&] { answered = true; });
    ASSERT_TRUE(pumpUntil([&] { return answered; }, std::chrono::seconds(120)));
    const qint64 enterMs = entering.elapsed();
    ASSERT_TRUE(pumpUntil([&] { return !edit->findChildren<QWidget*>("alertEditItem").empty(); }));
    std::printf(
        "edit     rows %5d | widgets of the grid outside edit mode %6zu | entering edit "
        "mode %5lld ms | widgets in edit mode %6zu\n",
        gRows, outside, static_cast<long long>(enterMs),
        static_cast<size_t>(edit->findChildren<QWidget*>().size()));
    std::fflush(stdout);
}

}  // namespace
}  // namespace nimbrel::testsupport

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1) {
        nimbrel::testsupport::gRows = std::max(2, std::atoi(argv[1]));
    }
    return RUN_ALL_TESTS();
}
