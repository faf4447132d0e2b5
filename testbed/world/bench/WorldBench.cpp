// The demo's timings, one run, as the command of testbed/world/world.py (see world-bench.sh):
//
//   sign-in to list      from the sign-in's start to the registry's camera list with every
//                        device record (the home window's list shown, once it draws it)
//   select to picture    from asking a connected camera for its live stream to its first
//                        picture decoded by the SDK's own video decoder (the picture on screen,
//                        once the home window shows it)
//   ffmpeg reference     ffmpeg reading the first decoded frame of the same clip from the test
//                        bed's RTSP server
//   ratio                select-to-picture / ffmpeg reference (the goal is 0.3 or less)
//
// Prints one line "BENCH <json>" with the times in milliseconds (the program layers log around
// it); exits 1 when a step fails.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "JX_VideoCodec.h"
#include "macos/device/BaseSetting.h"
#include "macos/live/ZQConnectionManager.h"
#include "macos/registry/DevicesManager.h"
#include "testbed/world/WorldSession.h"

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

}  // namespace

int main() {
    if (!world::World::present()) {
        std::fprintf(stderr, "run it as the command of testbed/world/world.py\n");
        return 77;
    }
    const char* did = "c2";
    world::WorldSession session;

    const auto signInStart = Clock::now();
    if (!session.signIn() || !session.fetchCameraList()) {
        std::fprintf(stderr, "%s\n", session.lastError().c_str());
        return 1;
    }
    const auto listed = Clock::now();

    auto manager = session.manager();
    manager->loadCameras();
    manager->connectWithCameraID(did);
    if (!session.pump([&] { return manager->statusForCamera(did) == 2; }, 40s)) {
        std::fprintf(stderr, "camera %s did not connect\n", did);
        return 1;
    }

    // The first picture: every frame goes to the decoder as it arrives, on the SDK's thread.
    VideoManagerTool* decoder = nullptr;
    JXVideo_Create(1, &decoder);
    std::mutex m;
    std::atomic<bool> pictured{false};
    Clock::time_point firstPicture;
    std::vector<uint8_t> yuv(4096 * 2160 * 3 / 2);
    auto observer = std::make_shared<int>(0);
    manager->addAVObserver(observer, [&](const char*, const char* data, uint32_t n) {
        uint16_t codec;
        if (n <= 48 || pictured)
            return;
        std::memcpy(&codec, data + 6, 2);
        if (codec != 2)
            return;
        std::lock_guard g(m);
        int size = static_cast<int>(yuv.size()), width = 0, height = 0;
        if (JXVideo_Decode2YUV(decoder, reinterpret_cast<const uint8_t*>(data + 48), 0,
                               static_cast<int>(n - 48), yuv.data(), 0, &size, &width,
                               &height) >= 1) {
            firstPicture = Clock::now();
            pictured = true;
        }
    });
    const auto selected = Clock::now();
    manager->playPrivateStreamWithCameraID(did, "1");
    const bool ok = session.pump([&] { return pictured.load(); }, 20s);
    manager->removeAVObserver(observer);
    manager->stopPlayPrivateStreamWithCameraID(did);
    {
        std::lock_guard g(m);
        JXVideo_Destroy(&decoder);
    }
    if (!ok) {
        std::fprintf(stderr, "no picture from %s\n", did);
        return 1;
    }

    // ffmpeg: the first decoded frame of the same clip from the RTSP server.
    const std::string clip = std::string(std::getenv("ZQ_WORLD_CLIPS")) + "/bars.h264";
    RtspServer rtsp(ZQ_PYTHON3, std::string(ZQ_SOURCE_DIR) + "/testbed/rtsp/rtsp_server.py", clip);
    if (rtsp.port == 0) {
        std::fprintf(stderr, "the RTSP server did not start\n");
        return 1;
    }
    const std::string command =
        std::string(ZQ_FFMPEG) +
        " -v error -nostdin -rtsp_transport tcp -i rtsp://127.0.0.1:" + std::to_string(rtsp.port) +
        "/cam -frames:v 1 -f null - 2>/dev/null";
    const auto ffStart = Clock::now();
    const int status = std::system(command.c_str());
    const auto ffEnd = Clock::now();
    if (status != 0) {
        std::fprintf(stderr, "ffmpeg read no frame (status %d)\n", status);
        return 1;
    }

    const double toPicture = ms(firstPicture - selected);
    const double reference = ms(ffEnd - ffStart);
    std::printf(
        "BENCH {\"signInToListMs\": %.1f, \"selectToPictureMs\": %.1f, \"ffmpegFirstFrameMs\": "
        "%.1f, "
        "\"ratio\": %.3f, \"goal\": 0.3}\n",
        ms(listed - signInStart), toPicture, reference, toPicture / reference);
    return 0;
}
