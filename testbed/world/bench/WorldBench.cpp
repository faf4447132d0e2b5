// The demo's timings, one run, with the real home window and the real live player on Xvfb, as
// the command of testbed/world/world.py under xvfb-run (see world-bench.sh):
//
//   sign-in to list      from the sign-in's start to the home window's rows for the world's
//                        cameras on screen
//   select to picture    from selecting a connected camera in the window to the live view's
//                        first paint of a picture of its stream put on screen (its first frame
//                        swapped); the window may be playing another camera then, as it plays
//                        its first row by itself
//   ffmpeg connect to    ffmpeg connecting to the test bed's RTSP server and reading the first
//   first frame          decoded frame of the same clip, its stream probing cut to the least
//                        (left to itself it probes until the 4 s clip ends, which measures the
//                        clip's length). Its time is mostly the RTSP session's set-up, which the
//                        selection of an already connected camera does not do: the two are not
//                        the same work, and no ratio of them is printed.
//
// Prints one line "BENCH <json>" with the times in milliseconds (the program layers log around
// it); exits 1 when a step fails.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPointer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include "macos/app/AppDelegate.h"
#include "macos/home/HomeListView.h"
#include "macos/live/ui/LiveVideoView.h"
#include "macos/live/ui/ZQIndicatorView.h"
#include "testbed/world/tests/HomeWorldFixture.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The RTSP server of the test bed streaming `clip`; its port, or 0.
struct RtspServer {
    pid_t pid = -1;
    int port = 0;
    FILE* out = nullptr;
    RtspServer(const std::string& python, const std::string& script, const std::string& clip) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            execl(python.c_str(), python.c_str(), script.c_str(), "--port", "0", "--clip",
                  clip.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        out = fdopen(fds[0], "r");
        char line[256];
        if (out != nullptr && std::fgets(line, sizeof line, out) != nullptr) {
            std::sscanf(line, "PORT %d", &port);
        }
    }
    ~RtspServer() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (out != nullptr)
            std::fclose(out);
    }
};

// Notes when the live view first puts a picture of the newly selected stream on screen: each live
// view met is watched for its frames swapped, from its first event on (before its first paint).
// Once armed, a swap counts when it shows a frame other than those shown before, and the player
// has said its new stream's first picture came (its loading animation gone): a picture of the
// camera played before, or one painted while the new stream still loads, does not count.
class FirstPicture : public QObject {
  public:
    std::optional<Clock::time_point> at;

    void arm(const std::shared_ptr<const NV12Frame>& before, ZQIndicatorView* status) {
        before_ = before;
        status_ = status;
        at.reset();
        armed_ = true;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* view = qobject_cast<LiveVideoView*>(watched);
        if (view != nullptr && watched_.insert(view).second) {
            QPointer<LiveVideoView> guarded(view);
            connect(view, &LiveVideoView::pictureShown, this, [this, guarded] {
                if (!armed_ || at || !guarded) {
                    return;
                }
                const auto shown = guarded->shownFrame();
                if (status_ && status_->hasAnimation()) {
                    before_ = shown;
                } else if (shown && shown->valid() && shown != before_) {
                    at = Clock::now();
                }
            });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::set<QObject*> watched_;
    std::shared_ptr<const NV12Frame> before_;
    QPointer<ZQIndicatorView> status_;
    bool armed_ = false;
};

class HomeWorldBench : public HomeWorldFixture {};

TEST_F(HomeWorldBench, SignInToListAndSelectToPicture) {
    const char* did = "c2";
    AppDelegate delegate([] { return new ZQHomeVC(); });

    // Sign-in to the list shown: the window's rows for the world's cameras, visible.
    const auto signInStart = Clock::now();
    ASSERT_TRUE(session_->signIn()) << session_->lastError();
    ZQHomeVC& home = open();
    ASSERT_TRUE(waitFor(
        [&] {
            return !home.loadingView() && home.tableView()->isVisible() &&
                   home.tableView()->numberOfRows() >= 4 && rowOf("c1") >= 0 && rowOf("c2") >= 0 &&
                   rowOf("c3") >= 0 && rowOf("b4") >= 0;
        },
        60s));
    const auto listed = Clock::now();

    // Select a connected camera: from the selection to the first picture of its stream on
    // screen. The window plays its first row by itself once that camera connects; the camera
    // measured is the one streaming the ffmpeg reference's clip, selected from another.
    FirstPicture first;
    qApp->installEventFilter(&first);
    ASSERT_TRUE(waitFor([&] { return statusOf(did) == 1 && statusOf("c1") == 1; }, 60s))
        << "c1 " << statusOf("c1") << ", " << did << " " << statusOf(did);
    settle(2s);
    if (home.currentSelIndex() == rowOf(did)) {
        home.tableView()->selectRowIndexes(rowOf("c1"));
        ASSERT_TRUE(waitFor([&] { return playing(); }, 30s));
        settle(1s);
    }
    auto* player = qobject_cast<VideoPlayerVC*>(home.player()->view());
    ASSERT_NE(player, nullptr);
    const bool wasPlaying = playing();
    first.arm(player->liveView() ? player->liveView()->shownFrame() : nullptr,
              home.player()->StatusView());
    const auto selected = Clock::now();
    home.tableView()->selectRowIndexes(rowOf(did));
    ASSERT_EQ(home.currentSelIndex(), rowOf(did));
    const bool loading =
        home.player()->StatusView() != nullptr && home.player()->StatusView()->hasAnimation();
    const bool pictured = waitFor([&] { return first.at.has_value(); }, 30s);
    qApp->removeEventFilter(&first);
    ASSERT_TRUE(pictured) << "no picture from " << did << " on screen";
    const double toPicture = ms(*first.at - selected);

    // ffmpeg: the first decoded frame of the same clip from the RTSP server, as soon as it can
    // decode one (no probing of the stream beyond its first packet).
    const std::string clip = session_->world().facts().value("clips", std::string()) + "/bars.h264";
    RtspServer rtsp(ZQ_PYTHON3, std::string(ZQ_SOURCE_DIR) + "/testbed/rtsp/rtsp_server.py", clip);
    ASSERT_NE(rtsp.port, 0) << "the RTSP server did not start";
    const std::string command =
        std::string(ZQ_FFMPEG) +
        " -v error -nostdin -rtsp_transport tcp -probesize 32 -analyzeduration 0"
        " -i rtsp://127.0.0.1:" +
        std::to_string(rtsp.port) + "/cam -frames:v 1 -f null - 2>/dev/null";
    const auto ffStart = Clock::now();
    const int status = std::system(command.c_str());
    const auto ffEnd = Clock::now();
    ASSERT_EQ(status, 0) << "ffmpeg read no frame";

    const double reference = ms(ffEnd - ffStart);
    std::printf(
        "BENCH {\"signInToListMs\": %.1f, \"selectToPictureMs\": %.1f, "
        "\"ffmpegConnectToFirstFrameMs\": %.1f, "
        "\"switchedFromPlaying\": %s, \"loadingShownOnSelect\": %s}\n",
        ms(listed - signInStart), toPicture, reference, wasPlaying ? "true" : "false",
        loading ? "true" : "false");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    // Outside the world the set-up skips: the world's "not here" code.
    if (!world::World::present()) {
        std::fprintf(stderr, "run it with testbed/world/bench/world-bench.sh\n");
        return 77;
    }
    return failed == 0 ? 0 : 1;
}
