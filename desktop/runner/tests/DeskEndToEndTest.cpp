// The whole desktop client end to end, as a person meets it: libnimbrel_desk.so loaded through
// its entry point into this process with the plugin built on the device SDK (as nimbrel_runner
// installs them), a private fake cloud's desktop profile, the test rendezvous servers and
// simulated cameras streaming colour bars made by ffmpeg, all inside one private network
// (testbed/netns/netns-run; elsewhere the case skips) and a real X display (xvfb-run). What the
// screen shows is read back from the display; what the camera received, from its own log.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop/runner/SdkPlugin.h"
#include "desktop/runner/tests/DeskClient.h"
#include "desktop/runner/tests/LabPeer.h"
#include "desktop/ui/nimbrel_desk.h"
#include "testbed/cloud/CloudServer.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace nimbrel::runner::testing;

namespace {

// An account of the fake cloud's desktop profile.
const std::string kUser = "ann@example.com";
const std::string kPassword = "correct horse \xC3\xBC";

// The eight bars of ffmpeg's pal100bars, left to right.
const QRgb kBars[] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00,
                      0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};

void pumpFor(std::chrono::milliseconds time) {
    pumpUntil([] { return false; }, time);
}

int shell(const std::string& command) {
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

bool near(QRgb actual, QRgb expected, int tolerance = 40) {
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

// The bars that do not show in `box` of `shot` (sampled in the middle of each bar), as text.
std::string barsMismatch(const QImage& shot, const QRect& box) {
    std::ostringstream out;
    for (int bar = 0; bar < 8; ++bar) {
        const QPoint at(box.left() + box.width() * (2 * bar + 1) / 16, box.center().y());
        const QRgb seen = shot.pixel(at);
        if (!near(seen, kBars[bar])) {
            out << "bar " << bar << " at " << at.x() << "," << at.y() << " is " << std::hex
                << (seen & 0xFFFFFF) << std::dec << "; ";
        }
    }
    return out.str();
}

class DeskEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("ZQ_NETNS_NODES") == nullptr) {
            GTEST_SKIP() << "runs only inside testbed/netns/netns-run";
        }
        application();
        std::string pattern = (fs::temp_directory_path() / "nimbrel-e2e-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ / "work");
        fs::create_directories(dir_ / "cameras");
        // The client's preferences, crash files, recordings and downloads stay in this folder.
        for (const char* name :
             {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
            ::setenv(name, (dir_ / name).c_str(), 1);
        }
        oldDir_ = fs::current_path();
        fs::current_path(dir_ / "work");

        // Colour bars at two qualities, 16:9 like the video box, and a tone.
        const fs::path cams = dir_ / "cameras";
        const std::string ff = std::string(ZQ_FFMPEG) + " -v error -y -nostdin ";
        const std::vector<std::string> media = {
            "-f lavfi -i pal100bars=size=640x360:rate=15 -t 3 -pix_fmt yuv420p -c:v libx264 "
            "-crf 18 -g 15 -x264-params aud=1 -f h264 '" +
                (cams / "q1.h264").string() + "'",
            "-f lavfi -i pal100bars=size=320x180:rate=15 -t 3 -pix_fmt yuv420p -c:v libx264 "
            "-crf 18 -g 15 -x264-params aud=1 -f h264 '" +
                (cams / "q2.h264").string() + "'",
            "-f lavfi -i sine=frequency=300:sample_rate=8000 -t 3 -ac 1 -c:a pcm_alaw -f alaw '" +
                (cams / "sound.alaw").string() + "'"};
        for (const auto& args : media) {
            ASSERT_EQ(shell(ff + args), 0) << args;
        }
        servers_ = std::make_unique<LabPeer>(std::vector<std::string>{
            ZQ_PYTHON3, std::string(ZQ_SOURCE_DIR) + "/testbed/p2p/rendezvous.py", "--config", "{}",
            "--record", (dir_ / "rendezvous.jsonl").string()});
        ASSERT_TRUE(servers_->waitLine("READY", 10s)) << "the test servers did not start";
        // Sound goes to openal-soft's silent output: no speaker is needed.
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        cloud_ = std::make_unique<testbed::CloudServer>();

        loadDesk(NIMBREL_DESK_LIBRARY, library_, api_);
    }

    void TearDown() override {
        if (started_)
            api_->stop();
        plugin_.reset();
        window_.reset();
        cloud_.reset();
        cameras_.clear();
        servers_.reset();
        if (!oldDir_.empty())
            fs::current_path(oldDir_);
        if (!dir_.empty())
            fs::remove_all(dir_);
    }

    // A simulated camera for each of `dids`, with the access key the fake cloud hands out.
    void startCameras(const std::vector<std::string>& dids) {
        const fs::path cams = dir_ / "cameras";
        for (const std::string& did : dids) {
            cameras_[did] = std::make_unique<LabPeer>(std::vector<std::string>{
                ZQ_PYTHON3,     std::string(ZQ_SOURCE_DIR) + "/testbed/camera/sim_camera.py",
                "--did",        did,
                "--key",        "ak-" + did,
                "--sessions",   "100",
                "--idle",       "600",
                "--wait",       "600",
                "--fps",        "15",
                "--clip",       "1=" + (cams / "q1.h264").string(),
                "--clip",       "2=" + (cams / "q2.h264").string(),
                "--audio",      (cams / "sound.alaw").string(),
                "--audio-rate", "8000"});
            ASSERT_TRUE(cameras_[did]->waitLine("PORT", 10s)) << did << " did not start";
        }
        // Logged in to the rendezvous servers before the client asks for them.
        std::this_thread::sleep_for(1500ms);
    }

    // The client in a shown window, with the plugin built on the SDK, at the login screen.
    void startClient() {
        plugin_ = std::make_unique<nimbrel::runner::SdkPlugin>();
        window_ = std::make_unique<QWidget>();
        startDesk(api_, window_.get(), plugin_->table(), *cloud_, started_);
        ASSERT_TRUE(started_);
        window_->resize(1280, 720);
        window_->move(0, 0);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    template <class T>
    T* find(const QString& name) const {
        return window_ ? window_->findChild<T*>(name) : nullptr;
    }

    // What the display shows of the window.
    QImage screenshot() {
        QApplication::processEvents();
        return window_->screen()->grabWindow(window_->winId()).toImage();
    }

    // The box `widget` covers, in window coordinates.
    QRect boxOf(QWidget* widget) const {
        return QRect(widget->mapTo(window_.get(), QPoint(0, 0)), widget->size());
    }

    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // Selects `did` in the camera tab and waits until the video box shows the bars.
    void playInCameraTab(const std::string& did) {
        QWidget* row = nullptr;
        ASSERT_TRUE(pumpUntil(
            [&] {
                row = find<QWidget>(QString::fromStdString("cameraRow-" + did));
                return row != nullptr && row->isVisible();
            },
            15s))
            << "no row for " << did;
        pumpFor(300ms);
        click(row);
        std::string mismatch = "no video";
        const bool shown = pumpUntil(
            [&] {
                auto* video = find<QWidget>("textureView");
                if (video == nullptr || !video->isVisible() || video->width() < 200)
                    return false;
                mismatch = barsMismatch(screenshot(), boxOf(video));
                return mismatch.empty();
            },
            60s);
        if (!shown)
            screenshot().save((dir_.parent_path() / ("nimbrel-e2e-" + did + ".png")).c_str());
        ASSERT_TRUE(shown) << did << ": " << mismatch;
    }

    fs::path dir_, oldDir_;
    std::unique_ptr<LabPeer> servers_;
    std::map<std::string, std::unique_ptr<LabPeer>> cameras_;
    std::unique_ptr<testbed::CloudServer> cloud_;
    void* library_ = nullptr;
    const NimbrelDeskApi* api_ = nullptr;
    std::unique_ptr<nimbrel::runner::SdkPlugin> plugin_;
    std::unique_ptr<QWidget> window_;
    bool started_ = false;
};

TEST_F(DeskEndToEnd, CameraTabShowsTheCamerasBarsAndItsPanTiltReachesTheCamera) {
    // The always-on cameras of the profile's fixture.
    startCameras({"CAM-A", "CAM-B"});
    startClient();
    signInAs(window_.get(), kUser, kPassword, false);
    ASSERT_FALSE(HasFatalFailure());
    // The camera tab lists the cameras of the account, named as the cloud names them.
    ASSERT_TRUE(pumpUntil(
        [&] { return find<QWidget>("cameraRow-CAM-A") && find<QWidget>("cameraRow-CAM-B"); }, 15s));
    auto* count = find<QLabel>("cameraCount");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text().toStdString(), "5 devices");
    for (const auto& [did, name] :
         {std::pair<QString, QString>{"CAM-A", "Front door"}, {"CAM-B", "Garden"}}) {
        bool named = false;
        for (QLabel* label : find<QWidget>("cameraRow-" + did)->findChildren<QLabel*>()) {
            named = named || label->text() == name;
        }
        EXPECT_TRUE(named) << did.toStdString() << " is not shown as " << name.toStdString();
    }

    // The pan-tilt camera: its live picture in the video box, read back from the display.
    playInCameraTab("CAM-B");
    auto& camera = *cameras_["CAM-B"];
    ASSERT_TRUE(camera.waitLine("MSG 256", 5s)) << "no play command at the camera";

    // Hovering the video shows the pad. A press and release moves and stops; a press slid off
    // the button before its release is cancelled, which stops the camera too.
    QWidget* area = find<QWidget>("videoArea");
    ASSERT_NE(area, nullptr);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(area, &enter);
    pumpFor(100ms);
    auto* up = find<QToolButton>("ptzUp");
    auto* left = find<QToolButton>("ptzLeft");
    ASSERT_TRUE(up && left);
    ASSERT_TRUE(up->isVisible()) << "the pad did not show over the video";
    QTest::mousePress(up, Qt::LeftButton, {}, up->rect().center());
    pumpFor(200ms);
    QTest::mouseRelease(up, Qt::LeftButton, {}, up->rect().center());
    pumpFor(200ms);
    QTest::mousePress(left, Qt::LeftButton, {}, left->rect().center());
    pumpFor(200ms);
    QMouseEvent move(QEvent::MouseMove, QPointF(500, 500), left->mapToGlobal(QPointF(500, 500)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(left, &move);
    QTest::mouseRelease(left, Qt::LeftButton, {}, QPoint(500, 500));
    ASSERT_TRUE(pumpUntil([&] { return camera.lines("MSG 272").size() >= 4; }, 10s))
        << "the camera received " << camera.lines("MSG 272").size() << " pan-tilt commands";
    pumpFor(300ms);
    // Command, then one step off; the rest of the payload is zero.
    const std::string zeros(28, '0');
    const std::vector<std::string> expected = {"MSG 272 - 0101" + zeros, "MSG 272 - 0001" + zeros,
                                               "MSG 272 - 0301" + zeros, "MSG 272 - 0001" + zeros};
    EXPECT_EQ(camera.lines("MSG 272"), expected);
    EXPECT_EQ(camera.lines("PTZ ").back(), "PTZ 0 1") << "the camera was left moving";
}

TEST_F(DeskEndToEnd, QuadOfFourCamerasPlaysAndItsSoundIsExclusive) {
    // Four always-on cameras, and a group of them stored for the account before it signs in.
    const std::vector<std::string> dids = {"CAM-A", "CAM-B", "CAM-C", "CAM-D"};
    nlohmann::json devices = nlohmann::json::array();
    nlohmann::json members = nlohmann::json::array();
    for (size_t i = 0; i < dids.size(); ++i) {
        devices.push_back({{"deviceId", dids[i]},
                           {"aliasName", "Camera " + std::to_string(i + 1)},
                           {"deviceType", 1},
                           {"sdcName", "eu"},
                           {"onlineStatus", "2"},
                           {"deviceMode", "ZQ-C1"}});
        members.push_back({{"deviceId", dids[i]}, {"no", i}});
    }
    cloud_->control("nimbrel-devices", {{"devices", devices}});
    const fs::path prefs = dir_ / "XDG_CONFIG_HOME" / "nimbrel_desk" / "preferences.json";
    fs::create_directories(prefs.parent_path());
    {
        const nlohmann::json groups = {{"quadInfos", {{{"name", "Four"}, {"devices", members}}}}};
        std::ofstream out(prefs);
        out << nlohmann::json{{"KEY_QUAD_LIST_Ostrevanlive_" + kUser, groups.dump()}}.dump();
    }
    startCameras(dids);
    startClient();
    signInAs(window_.get(), kUser, kPassword, false);
    ASSERT_FALSE(HasFatalFailure());

    QToolButton* quadTab = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (quadTab = find<QToolButton>("tab1")) != nullptr; }, 10s));
    click(quadTab);
    QWidget* card = nullptr;
    ASSERT_TRUE(pumpUntil(
        [&] {
            card = find<QWidget>("quadGroup-0");
            return card != nullptr && card->isVisible();
        },
        15s))
        << "the stored group is not listed";
    pumpFor(300ms);
    click(card);

    // Each tile shows the bars in its own video box, read back from the display.
    std::string mismatch = "no tiles";
    const bool shown = pumpUntil(
        [&] {
            const QImage shot = screenshot();
            mismatch.clear();
            for (int slot = 0; slot < 4; ++slot) {
                QWidget* tile = find<QWidget>(QString("quadTile-%1").arg(slot));
                QWidget* video = tile ? tile->findChild<QWidget*>("textureView") : nullptr;
                if (video == nullptr || !video->isVisible() || video->width() < 100) {
                    mismatch += "tile " + std::to_string(slot) + " shows no video; ";
                    continue;
                }
                const std::string bars = barsMismatch(shot, boxOf(video));
                if (!bars.empty())
                    mismatch += "tile " + std::to_string(slot) + ": " + bars;
            }
            return mismatch.empty();
        },
        60s);
    if (!shown)
        screenshot().save((dir_.parent_path() / "nimbrel-e2e-quad.png").c_str());
    ASSERT_TRUE(shown) << mismatch;
    for (const auto& did : dids) {
        EXPECT_FALSE(cameras_[did]->lines("MSG 256").empty()) << did << " was never asked to play";
    }

    // Sound: on for the first tile, then the second tile's sound takes it over.
    auto sound = [&](int slot) {
        return find<QWidget>(QString("quadTile-%1").arg(slot))
            ->findChild<QToolButton*>("tileSound");
    };
    click(sound(0));
    ASSERT_TRUE(pumpUntil([&] { return !cameras_["CAM-A"]->lines("MSG 260").empty(); }, 10s))
        << "the first tile's camera was not asked for sound";
    click(sound(1));
    ASSERT_TRUE(pumpUntil([&] { return !cameras_["CAM-B"]->lines("MSG 260").empty(); }, 10s))
        << "the second tile's camera was not asked for sound";
    ASSERT_TRUE(pumpUntil([&] { return !cameras_["CAM-A"]->lines("MSG 262").empty(); }, 10s))
        << "the first tile's sound was left on";
    pumpFor(500ms);
    EXPECT_EQ(cameras_["CAM-A"]->lines("MSG 260").size(), 1u);
    EXPECT_TRUE(cameras_["CAM-B"]->lines("MSG 262").empty()) << "the second tile's sound went off";
    for (const char* did : {"CAM-C", "CAM-D"}) {
        EXPECT_TRUE(cameras_[did]->lines("MSG 260").empty()) << did << " was asked for sound";
    }
}

}  // namespace
