// The world of the desk's benchmarks, in one process inside a private network: simulated
// cameras streaming 1080p25 moving content (ffmpeg's testsrc2, a key frame a second, as
// zq_quad_bench's cameras), the test rendezvous servers, the fake cloud's desktop profile with
// those cameras and a stored quad group of them, and libnimbrel_desk.so loaded as its host loads
// it, signed in, in a shown window. Its files live in a folder of its own, removed at the end.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop/runner/SdkPlugin.h"
#include "desktop/runner/tests/LabHost.h"
#include "desktop/runner/tests/LabPeer.h"
#include "desktop/ui/nimbrel_desk.h"
#include "testbed/cloud/CloudServer.h"

namespace nimbrel::runner::bench {

using namespace std::chrono_literals;

// Turns the Qt event loop until `done` holds, which the client needs since its widgets live on
// this thread. `done` is asked before the clock, so a condition that already holds succeeds even
// with a zero timeout; it runs once per turn and should be cheap.
inline bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

// The condition never holds, so this spends the whole time turning the event loop; a plain sleep
// would leave the client's timers and paints waiting.
inline void pumpFor(std::chrono::milliseconds time) {
    pumpUntil([] { return false; }, time);
}

inline void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Nothing here throws on a failed step: the constructor stops at the first one, sets error() and
// leaves the later members null, and start() then refuses. Callers check error() after
// construction, before they use plugin() or camera(), and call start() before window() or find().
class DeskLab {
  public:
    static constexpr int kFps = 25;

    // `cameras` simulated cameras "BNCH-000001"... and a stored group of all of them; `encoder`
    // adds to x264's defaults (for example "-bf 0": no B-frames, as most cameras send).
    explicit DeskLab(int cameras, const std::string& encoder = "") {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/nimbrel-desk-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            error_ = "no temporary folder";
            return;
        }
        dir_ = pattern;
        // Each variable points to a folder named after itself, which the preferences path below
        // relies on. They are set before the client library is loaded, so the user's own settings
        // stay out of the run.
        for (const char* name :
             {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            ::setenv(name, (dir_ / name).c_str(), 1);
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        std::filesystem::create_directories(dir_ / "work");
        // The working directory changes for the whole process; relative paths used after this land
        // in the lab's folder.
        std::filesystem::current_path(dir_ / "work");
        for (int i = 0; i < cameras; ++i)
            dids_.push_back("BNCH-00000" + std::to_string(i + 1));
        const std::string ff = std::string(ZQ_FFMPEG) + " -v error -y -nostdin ";
        for (const std::string& did : dids_) {
            const std::string clip = (dir_ / (did + ".h264")).string();
            // Four seconds at 25 a second make 100 frames, with a key frame every 25. `encoder`
            // comes after the defaults and before the output, so it applies to this clip.
            if (shell(ff + "-f lavfi -i testsrc2=size=1920x1080:rate=" + std::to_string(kFps) +
                      " -t 4 -pix_fmt yuv420p -c:v libx264 -g " + std::to_string(kFps) + " " +
                      encoder + " -x264-params aud=1 -f h264 '" + clip + "'") != 0) {
                error_ = "ffmpeg could not make the clip of " + did;
                return;
            }
        }
        servers_ = std::make_unique<testing::LabPeer>(std::vector<std::string>{
            ZQ_PYTHON3, std::string(ZQ_SOURCE_DIR) + "/testbed/p2p/rendezvous.py", "--config", "{}",
            "--record", (dir_ / "rendezvous.jsonl").string()});
        // The cameras log in to these servers, so they are started only once the servers say they
        // are ready.
        if (!servers_->waitLine("READY", 10s)) {
            error_ = "the rendezvous servers did not start";
            return;
        }
        cloud_ = std::make_unique<testbed::CloudServer>();
        nlohmann::json devices = nlohmann::json::array(), members = nlohmann::json::array();
        for (size_t i = 0; i < dids_.size(); ++i) {
            devices.push_back(testing::alwaysOnCamera(dids_[i], "Camera " + std::to_string(i + 1)));
            // `no` counts from 0 while the shown names count from 1: the first camera is "Camera
            // 1" with no 0.
            members.push_back({{"deviceId", dids_[i]}, {"no", i}});
            const std::string clip = (dir_ / (dids_[i] + ".h264")).string();
            // The peer is stored before it is waited for, so the destructor also ends one that did
            // not come up. The same clip serves as both stream 1 and stream 2.
            cameras_.push_back(std::make_unique<testing::LabPeer>(std::vector<std::string>{
                ZQ_PYTHON3, std::string(ZQ_SOURCE_DIR) + "/testbed/camera/sim_camera.py", "--did",
                dids_[i], "--key", "ak-" + dids_[i], "--sessions", "100", "--idle", "600", "--wait",
                "600", "--fps", std::to_string(kFps), "--clip", "1=" + clip, "--clip",
                "2=" + clip}));
            if (!cameras_.back()->waitLine("PORT", 10s)) {
                error_ = dids_[i] + " did not start";
                return;
            }
        }
        cloud_->control("nimbrel-devices", {{"devices", devices}});
        const auto prefs = dir_ / "XDG_CONFIG_HOME" / "nimbrel_desk" / "preferences.json";
        std::filesystem::create_directories(prefs.parent_path());
        const nlohmann::json groups = {{"quadInfos", {{{"name", "Bench"}, {"devices", members}}}}};
        // The groups are stored as a string holding JSON, hence the inner dump(). The key ends in
        // the name start() signs in with, so the two must stay the same. The temporary stream
        // closes at the end of this statement, so the file is complete before the client starts.
        std::ofstream(prefs) << nlohmann::json{
            {"KEY_QUAD_LIST_Ostrevanlive_" + kUser,
             groups.dump()}}.dump();
        plugin_ = std::make_unique<SdkPlugin>();
        // The cameras log in to the servers a moment after they start.
        std::this_thread::sleep_for(1500ms);
    }

    // The client stops first, while the window and plugin it was given still exist; the cameras go
    // before the servers they talk to, and the folder goes last. The error code keeps a failed
    // removal from throwing out of the destructor.
    ~DeskLab() {
        if (api_ != nullptr)
            api_->stop();
        window_.reset();
        plugin_.reset();
        cameras_.clear();
        cloud_.reset();
        servers_.reset();
        std::error_code ignored;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ignored);
    }

    const std::string& error() const { return error_; }
    const std::vector<std::string>& dids() const { return dids_; }
    // The SDK plugin (there once the lab is made).
    SdkPlugin& plugin() { return *plugin_; }
    QWidget* window() const { return window_.get(); }
    // Searches the whole widget tree by object name and gives null when there is no such widget,
    // which the waits use as "not there yet".
    QWidget* find(const QString& name) const { return window_->findChild<QWidget*>(name); }
    testing::LabPeer& camera(size_t i) { return *cameras_.at(i); }

    // Starts the client in a window at `box` with the SDK plugin (or `plugin`, a table in front
    // of it) and signs in; false with error() when it does not get to the home frame.
    bool start(const QRect& box, const NimbrelDeskPlugin* plugin = nullptr) {
        if (!error_.empty())
            return false;
        // The handle is never closed, so the table kept in api_ stays valid until the destructor
        // calls stop(). A missing library, a missing symbol and a refused ABI version all end as a
        // null `api` below.
        void* library = dlopen(NIMBREL_DESK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        auto entry = library ? reinterpret_cast<const NimbrelDeskApi* (*)(uint32_t)>(
                                   dlsym(library, "nimbrel_desk_entry"))
                             : nullptr;
        const NimbrelDeskApi* api = entry ? entry(NIMBREL_DESK_ABI_VERSION) : nullptr;
        if (api == nullptr)
            return failed("the client library has no entry table");
        window_ = std::make_unique<QWidget>();
        // The start struct takes bare pointers, so these strings are named locals that outlive the
        // start call; temporaries would be gone before it.
        const std::string uac = cloud_->url() + "/nimbrel/uac";
        const std::string sdc = cloud_->url() + "/nimbrel/sdc";
        const std::string ca = cloud_->caFile();
        // The null entry marks the end of the list.
        const char* caFiles[] = {ca.c_str(), nullptr};
        NimbrelDeskStart start{};
        start.abi_version = NIMBREL_DESK_ABI_VERSION;
        start.window = window_.get();
        start.plugin = plugin != nullptr ? plugin : plugin_->table();
        start.uac_portal = uac.c_str();
        start.sdc_portal = sdc.c_str();
        start.extra_ca_files = caFiles;
        if (api->start(&start) != 0)
            return failed("the client did not start");
        // Set only after a successful start, so the destructor never stops a client that did not
        // start.
        api_ = api;
        window_->setGeometry(box);
        window_->show();
        if (!QTest::qWaitForWindowExposed(window_.get()))
            return failed("the window is not shown");
        if (!pumpUntil([&] { return find("LoginView") != nullptr; }, 10s))
            return failed("no login screen");
        pumpFor(200ms);
        auto* user = window_->findChild<QLineEdit*>("userNameField");
        auto* password = window_->findChild<QLineEdit*>("passwordField");
        auto* signIn = window_->findChild<QPushButton*>("signInButton");
        if (!user || !password || !signIn)
            return failed("the login screen has no fields");
        QTest::keyClicks(user, QString::fromStdString(kUser));
        password->setFocus();
        // Inserted as a whole rather than typed key by key: the password has a letter outside
        // ASCII, stored as UTF-8 bytes and decoded here.
        password->insert(QString::fromUtf8(kPassword.c_str()));
        click(signIn);
        QWidget* tab = nullptr;
        // The tab has to be visible as well as present, since a widget can exist before it is
        // shown; sign-in passes through the fake cloud and gets 30 s.
        if (!pumpUntil([&] { return (tab = find("tab1")) != nullptr && tab->isVisible(); }, 30s))
            return failed("the home frame did not open");
        return true;
    }

  private:
    static inline const std::string kUser = "ann@example.com";
    static inline const std::string kPassword = "correct horse \xC3\xBC";

    // std::system gives a wait status, not an exit code: on Linux a command that exits with 1
    // returns 256, unpacked here to 1. A command ended by a signal gives -1, so callers need only
    // compare with 0.
    static int shell(const std::string& command) {
        const int rc = std::system(command.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    // Returns false so that a step of start() can record its reason and leave in one statement.
    bool failed(const std::string& why) {
        error_ = why;
        return false;
    }

    std::filesystem::path dir_;
    std::string error_;
    std::vector<std::string> dids_;
    std::unique_ptr<testing::LabPeer> servers_;
    std::unique_ptr<testbed::CloudServer> cloud_;
    std::vector<std::unique_ptr<testing::LabPeer>> cameras_;
    std::unique_ptr<SdkPlugin> plugin_;
    std::unique_ptr<QWidget> window_;
    // Null until start() succeeds; it points into the loaded library and is not owned.
    const NimbrelDeskApi* api_ = nullptr;
};

}  // namespace nimbrel::runner::bench
