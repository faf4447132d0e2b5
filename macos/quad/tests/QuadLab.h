#pragma once
// Four simulated cameras for the quad page, end to end: the test rendezvous servers of
// testbed/p2p, one testbed/camera/sim_camera.py per camera streaming a clip (a solid colour or a
// moving lavfi source), the real device SDK and connection manager, and tiles on the real
// quad-mode player whose camera facts come from a table. Runs only inside a private network
// (testbed/netns/netns-run).

#include <QColor>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LiveTestSupport.h"
#include "TestSupport.h"
#include "macos/live/ZQConnectionManager.h"
#include "macos/quad/QuadTileLinks.h"

class SmallScreenPlayer;

struct LabCamera {
    std::string did;
    QColor colour;
    // An ffmpeg lavfi source streamed instead of the solid colour (e.g. "testsrc2", moving
    // content that costs what a real camera's pictures cost to decode); size and rate are added.
    std::string source;
};

class QuadLab {
  public:
    // Makes the clips (`size` e.g. "320x240", `fps`), starts the servers, the cameras and the
    // connection manager, and waits until every camera is connected. `error` says what failed.
    QuadLab(std::vector<LabCamera> cameras, const std::string& size, int fps);
    ~QuadLab();
    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    const std::vector<LabCamera>& cameras() const { return cameras_; }
    const std::shared_ptr<ZQConnectionManager>& manager() const { return manager_; }
    // The camera facts of the tiles: the lab's table, connections through the lab's manager.
    std::shared_ptr<QuadTileCameras> tileCameras();
    // The messages camera `index` printed so far that start with `prefix`.
    std::vector<std::string> cameraLines(std::size_t index, const std::string& prefix);
    const std::filesystem::path& dir() const { return dir_; }

  private:
    struct Logged;

    std::vector<LabCamera> cameras_;
    std::filesystem::path dir_;
    std::string error_;
    std::shared_ptr<livetest::FakeFacade> facade_;
    std::shared_ptr<ZQConnectionManager> manager_;
    std::unique_ptr<Logged> servers_;
    std::vector<std::unique_ptr<Logged>> sims_;
};

// Runs the main queue inside the Qt event loop until `done` or `timeout`.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
