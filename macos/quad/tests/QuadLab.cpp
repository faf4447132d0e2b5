/*
 * Builds a working set of simulated cameras, step by step in the constructor: one ffmpeg clip per
 * camera, the rendezvous server process, a facade with the servers and camera records, one
 * simulator process per camera, and last a connection manager that connects to them. A reader
 * thread per child process collects its output lines under a lock, and the steps wait for marker
 * lines such as READY and PORT. A failing step stores its text in error_ and ends the constructor
 * early, so the destructor must cope with parts that were not made. Waits go through pumpUntil,
 * which keeps Qt events and main-queue work running on the calling thread.
 */
#include "QuadLab.h"

#include <signal.h>
#include <QApplication>
#include <QElapsedTimer>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "ToolSupport.h"
#include "macos/quad/SmallScreenPlayer.h"
#include "platform/dispatch/Dispatch.h"

using namespace std::chrono_literals;

namespace {

const char* kServers = "127.0.0.1,127.0.0.2,127.0.0.3";

// Camera facts from the lab's table; the connection requests go to the lab's manager.
class LabTileCameras final : public QuadTileCameras {
  public:
    explicit LabTileCameras(std::shared_ptr<ZQConnectionManager> manager)
        : manager_(std::move(manager)) {}
    std::string displayName(const std::string& did) override { return did; }
    bool shareWithdrawn(const std::string&) override { return false; }
    std::int64_t cameraStatusIsOK(const std::string&) override { return 1; }
    std::int64_t CameraIsOnline(const std::string&) override { return 2; }
    std::int64_t cameraIsOnline(const std::string&) override { return 2; }
    std::optional<std::string> getDefaultCameraReslutionNum(const std::string&) override {
        return std::string("1");
    }
    std::optional<std::string> cameraIsSupportPtz(const std::string&) override {
        return std::string("1");
    }
    bool isBatteryCamera(const std::string&) override { return false; }
    std::optional<std::string> readResolutionWithDid(const std::string&) override {
        return std::string("1");
    }
    // The choice is dropped: readResolutionWithDid goes on answering "1", the one quality each
    // simulator has a clip for.
    void updateResolution(const std::string&, const std::string&) override {}
    std::optional<CameraConnectionModel> modelFoeCameraID(const std::string& did) override {
        return manager_->modelFoeCameraID(did);
    }
    void disConnect(const std::string& did) override { manager_->disConnectRecord(did); }
    void connect(const std::string& did) override { manager_->connectWithCameraID(did); }
    void wakeAndConnect(const std::string& did) override {
        manager_->batterySingleBeginConnect(did);
    }
    void changeResolution(const std::string& did, const std::string& q) override {
        manager_->changeResolution(did, q);
    }
    void showHud(QWidget*, const std::string&) override {}

  private:
    std::shared_ptr<ZQConnectionManager> manager_;
};

}  // namespace

// A child whose output lines are kept (the child's reader drains its pipe all the time).
struct QuadLab::Logged {
    explicit Logged(const std::vector<std::string>& argv) : child(argv) {
        // Started in the body and not in the initialiser list, because the thread uses stop, m and
        // lines, which are declared after it and so are constructed later.
        reader = std::thread([this] {
            while (!stop) {
                std::string line = child.readLine(100);
                // An empty result only goes round again, which is how the loop gets to see stop
                // while the child is silent.
                if (line.empty())
                    continue;
                std::lock_guard g(m);
                lines.push_back(line);
            }
        });
    }
    ~Logged() {
        ::kill(child.pid(), SIGKILL);
        stop = true;
        // The thread uses child, m and lines, so it must have ended before they are destroyed;
        // destroying a joinable std::thread would also end the program.
        reader.join();
    }
    std::vector<std::string> with(const std::string& prefix) {
        // The matching lines are copied under the lock, so the caller can go through them while
        // the reader adds more.
        std::lock_guard g(m);
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }
    p2ptest::Child child;
    std::thread reader;
    std::atomic<bool> stop{false};
    std::mutex m;
    std::vector<std::string> lines;
};

// The condition is tested before the clock, so one that already holds succeeds even with a zero
// timeout. It runs once per round on the calling thread and may act as well as test, as the
// connecting loop in the constructor does. A condition that is always false turns the call into a
// plain wait.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout.count())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        platform::dispatch::drainMainQueue();
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

QuadLab::QuadLab(std::vector<LabCamera> cameras, const std::string& size, int fps)
    : cameras_(std::move(cameras)) {
    dir_ = livetest::makeTempDir("quad-lab");
    const std::string ff = std::string(ZQ_FFMPEG) + " -v error -y -nostdin ";
    for (const LabCamera& cam : cameras_) {
        int status = 0;
        const std::string source =
            cam.source.empty() ? "color=c=" + cam.colour.name().toStdString() : cam.source;
        // A lavfi source takes its first option after "=" and further ones after ":". So
        // "testsrc2" becomes "testsrc2=size=320x240:rate=15", while "color=c=#dc1e1e" becomes
        // "color=c=#dc1e1e:size=320x240:rate=15".
        const char* joint = source.find('=') == std::string::npos ? "=" : ":";
        // The group length equals the frame rate, so key pictures are at most one second apart: at
        // 15 fps the 60 pictures of a clip have one at least every 15.
        livetest::runTool(
            ff + "-f lavfi -i " + source + joint + "size=" + size + ":rate=" + std::to_string(fps) +
                " -t 4 -pix_fmt yuv420p -c:v libx264 -g " + std::to_string(fps) +
                " -x264-params aud=1 -f h264 '" + (dir_ / (cam.did + ".h264")).string() + "'",
            &status);
        if (status != 0) {
            error_ = "ffmpeg could not make the clip of " + cam.did;
            return;
        }
    }
    servers_ = std::make_unique<Logged>(std::vector<std::string>{
        ZQ_PYTHON3, std::string(ZQ_SOURCE_DIR) + "/testbed/p2p/rendezvous.py", "--config", "{}",
        "--record", (dir_ / "record.jsonl").string()});
    // The simulators log in to these servers, so none is launched before READY is seen.
    if (!pumpUntil([&] { return !servers_->with("READY").empty(); }, 10s)) {
        error_ = "the rendezvous servers did not start";
        return;
    }
    facade_ = std::make_shared<livetest::FakeFacade>();
    facade_->setServers(kServers);
    std::vector<std::string> ids;
    for (const LabCamera& cam : cameras_) {
        livetest::Cam record;
        // The same text is given to the simulator as --key below; change both together.
        record.key = std::string("quad-key");
        record.qualities = std::vector<QualityModel>{{"SD", "1"}};
        facade_->set(cam.did, record);
        ids.push_back(cam.did);
        // Added in the order of cameras_, so sims_[i] belongs to cameras_[i]; cameraLines and the
        // error text below rely on it.
        sims_.push_back(std::make_unique<Logged>(std::vector<std::string>{
            ZQ_PYTHON3, std::string(ZQ_SOURCE_DIR) + "/testbed/camera/sim_camera.py", "--did",
            cam.did, "--key", "quad-key", "--idle", "60", "--sessions", "100", "--fps",
            std::to_string(fps), "--clip", "1=" + (dir_ / (cam.did + ".h264")).string()}));
    }
    facade_->setDevices(ids);
    installCameraFacade(facade_);
    // All simulators are launched before the first wait, so they start side by side and not one
    // after another.
    for (std::size_t i = 0; i < sims_.size(); ++i) {
        if (!pumpUntil([&] { return !sims_[i]->with("PORT").empty(); }, 10s)) {
            error_ = "camera " + cameras_[i].did + " did not start";
            return;
        }
    }
    manager_ = ZQConnectionManager::make(makeDeviceSdk());
    ZQConnectionManager::setShareInstance(manager_);
    manager_->loadCameras();
    // The cameras log in to the servers a moment after they start: connect until they answer.
    const bool connected = pumpUntil(
        [&] {
            bool all = true;
            for (const LabCamera& cam : cameras_) {
                // Status 2 counts as connected and 1 as an attempt under way, which is left alone;
                // for any other status each round asks for the connection again.
                const int status = manager_->statusForCamera(cam.did);
                if (status == 2)
                    continue;
                all = false;
                if (status != 1)
                    manager_->connectWithCameraID(cam.did);
            }
            return all;
        },
        40s);
    if (!connected)
        error_ = "the cameras did not connect";
}

QuadLab::~QuadLab() {
    // The manager is still null when the constructor stopped early. Otherwise it is shut down
    // first, while the cameras and servers still run; the facade goes after them, and the
    // directory last because the simulators stream clips from it.
    if (manager_) {
        manager_->Clean();
        APP_uninit();
        ZQConnectionManager::setShareInstance(nullptr);
        manager_.reset();
    }
    sims_.clear();
    servers_.reset();
    installCameraFacade(nullptr);
    std::error_code ec;
    // The overload with an error code reports a failure there instead of throwing out of the
    // destructor.
    std::filesystem::remove_all(dir_, ec);
}

std::shared_ptr<QuadTileCameras> QuadLab::tileCameras() {
    // Call it only on a lab that is ready: after an early failure manager_ is null, and the table
    // calls through it unchecked.
    return std::make_shared<LabTileCameras>(manager_);
}

std::vector<std::string> QuadLab::cameraLines(std::size_t index, const std::string& prefix) {
    return index < sims_.size() ? sims_[index]->with(prefix) : std::vector<std::string>{};
}
