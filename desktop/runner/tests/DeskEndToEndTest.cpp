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
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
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
#include "desktop/runner/tests/LabHost.h"
#include "desktop/runner/tests/LabPeer.h"
#include "desktop/ui/nimbrel_desk.h"
#include "testbed/HangWatch.h"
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
// Those of pal75bars (the alert clips of "Gate"): white, then the colours at three quarters.
const QRgb kBars75[] = {0xFFFFFF, 0xBFBF00, 0x00BFBF, 0x00BF00,
                        0xBF00BF, 0xBF0000, 0x0000BF, 0x000000};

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
std::string barsMismatch(const QImage& shot, const QRect& box, const QRgb (&bars)[8] = kBars) {
    std::ostringstream out;
    for (int bar = 0; bar < 8; ++bar) {
        const QPoint at(box.left() + box.width() * (2 * bar + 1) / 16, box.center().y());
        const QRgb seen = shot.pixel(at);
        if (!near(seen, bars[bar])) {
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
        ::unsetenv("ZQ_MEDIA_CA_DIR");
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

    // A simulated camera for each of `dids`, with the access key the fake cloud hands out;
    // `more` options replace those given here (a clip, the pace).
    void startCameras(const std::vector<std::string>& dids,
                      const std::vector<std::string>& more = {}) {
        const fs::path cams = dir_ / "cameras";
        for (const std::string& did : dids) {
            std::vector<std::string> argv{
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
                "--audio-rate", "8000"};
            argv.insert(argv.end(), more.begin(), more.end());
            cameras_[did] = std::make_unique<LabPeer>(argv);
            ASSERT_TRUE(cameras_[did]->waitLine("PORT", 10s)) << did << " did not start";
        }
        // Logged in to the rendezvous servers before the client asks for them: all three
        // recorded each camera's login.
        for (const std::string& did : dids) {
            ASSERT_TRUE(pumpUntil(
                [&] { return loginsRecorded((dir_ / "rendezvous.jsonl").string(), did) >= 3; },
                30s))
                << did << " did not log in";
        }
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
        std::string mismatch;
        const bool shown = barsShow(
            "textureView", 200, [](const QRect& box) { return box; }, kBars, 60s, did, mismatch);
        ASSERT_TRUE(shown) << did << ": " << mismatch;
    }

    // Waits until `bars` show in the widget named `video` (once it is at least `least` pixels
    // wide), in the part of its box `picture` gives, on screenshots of the whole window. False
    // after `limit`, with what does not show in `mismatch` and the last screenshot saved beside
    // the test's folder as nimbrel-e2e-<shot>.png.
    bool barsShow(const char* video, int least, const std::function<QRect(const QRect&)>& picture,
                  const QRgb (&bars)[8], std::chrono::seconds limit, const std::string& shot,
                  std::string& mismatch) {
        mismatch = "no video";
        const bool shown = pumpUntil(
            [&] {
                auto* widget = find<QWidget>(video);
                if (widget == nullptr || !widget->isVisible() || widget->width() < least)
                    return false;
                mismatch = barsMismatch(screenshot(), picture(boxOf(widget)), bars);
                return mismatch.empty();
            },
            limit);
        if (!shown)
            screenshot().save((dir_.parent_path() / ("nimbrel-e2e-" + shot + ".png")).c_str());
        return shown;
    }

    // Steps of testbed/x11/xdrive.py through the X server, as a user's pointer and keys
    // ("click X Y", "dclick X Y", "key NAME", "focus-id ID"); the events reach the window
    // when the event loop runs again.
    void xdrive(const std::string& steps) {
        const std::string command =
            std::string(ZQ_PYTHON3) + " " + ZQ_SOURCE_DIR + "/testbed/x11/xdrive.py " + steps;
        ASSERT_EQ(shell(command), 0) << command;
        pumpFor(300ms);
    }
    // The screen point of `widget`'s centre (the window lies at the screen's origin).
    std::string at(QWidget* widget) {
        const QPoint p = widget->mapToGlobal(widget->rect().center());
        return std::to_string(p.x()) + " " + std::to_string(p.y());
    }
    // A click through the X server on `widget`.
    void userClick(QWidget* widget, bool twice = false) {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
        xdrive((twice ? "dclick " : "click ") + at(widget));
    }
    // Opens the menu of `button` with a click through the X server and clicks its entry named
    // `entry` the same way. The menu runs an event loop of its own while it is open: the entry
    // is clicked from a timer inside it.
    void userChooseFromMenu(QWidget* button, const char* entry) {
        ASSERT_NE(button, nullptr);
        bool chosen = false;
        std::string problem = "no menu opened";
        auto timer = std::make_shared<QTimer>();
        timer->setInterval(200);
        int tries = 0;
        QObject::connect(timer.get(), &QTimer::timeout, [&, raw = timer.get()] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (popup == nullptr || !popup->isVisible()) {
                if (++tries > 50)
                    raw->stop();
                return;
            }
            raw->stop();
            QAction* action = popup->findChild<QAction*>(entry);
            if (action == nullptr) {
                problem = std::string("no entry ") + entry;
                popup->close();
                return;
            }
            const QPoint p = popup->mapToGlobal(popup->actionGeometry(action).center());
            chosen = shell(std::string(ZQ_PYTHON3) + " " + ZQ_SOURCE_DIR +
                           "/testbed/x11/xdrive.py click " + std::to_string(p.x()) + " " +
                           std::to_string(p.y())) == 0;
            problem = chosen ? "" : "xdrive failed";
        });
        timer->start();
        userClick(button);
        ASSERT_TRUE(pumpUntil([&] { return problem.empty() || !timer->isActive(); }, 15s));
        ASSERT_TRUE(chosen) << problem;
        pumpFor(300ms);
    }
    // The focus widget lies in `page` (or is it).
    static bool keyboardIn(QWidget* page) {
        QWidget* focus = QApplication::focusWidget();
        return focus != nullptr && (focus == page || page->isAncestorOf(focus));
    }
    // Files below the test's folder whose names end in `suffix`, with their sizes.
    std::map<std::string, uintmax_t> filesEndingIn(const std::string& suffix) {
        std::map<std::string, uintmax_t> found;
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                found[entry.path().string()] = entry.file_size();
            }
        }
        return found;
    }
    // Whether `box` of `shot` holds drawn text or marks: enough pixels that differ plainly
    // from the box's ground (its top left pixel).
    static bool holdsMarks(const QImage& shot, const QRect& whole, int least = 15) {
        const QRect box = whole & shot.rect();  // a box partly off the picture: its part on it
        if (box.isEmpty())
            return false;
        const int ground = qGray(shot.pixel(box.topLeft()));
        int marks = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                marks += std::abs(qGray(shot.pixel(x, y)) - ground) > 90 ? 1 : 0;
            }
        }
        return marks >= least;
    }
    // Scrolls the camera list so that `row` shows whole.
    static void showRow(QWidget* row) {
        if (QScrollArea* scroll = scrollAreaOf(row)) {
            scroll->ensureWidgetVisible(row, 0, 0);
            QApplication::processEvents();
        }
    }
    // The scroll area `widget` lies in, if any.
    static QScrollArea* scrollAreaOf(QWidget* widget) {
        for (QWidget* up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(up))
                return scroll;
        }
        return nullptr;
    }
    // The label among `parent`'s children showing `text`, if any.
    static QLabel* labelShowing(QWidget* parent, const QString& text) {
        for (QLabel* label : parent->findChildren<QLabel*>()) {
            if (label->text() == text && label->isVisible())
                return label;
        }
        return nullptr;
    }
    // The kind of colour a camera row's state badge shows on `shot`.
    std::string badgeColour(const QImage& shot, const std::string& did) {
        auto* row = find<QWidget>(QString::fromStdString("cameraRow-" + did));
        auto* preview = row ? row->findChild<QWidget*>("cameraPreview") : nullptr;
        if (preview == nullptr)
            return "no row";
        const double u = window_->width() / 960.0, v = window_->height() / 540.0;
        const QRect area(preview->mapTo(window_.get(), QPoint(0, 0)), preview->size());
        // Inside the badge's top left corner, clear of its text.
        const QPoint p(area.right() - static_cast<int>(52 * u) + 3,
                       area.bottom() - static_cast<int>(24 * v) + 3);
        const QRgb c = shot.pixel(p);
        const int r = qRed(c), g = qGreen(c), b = qBlue(c);
        if (g > r + 60 && g > b + 30)
            return "green";
        if (r > 180 && g > 120 && b < 130 && r > b + 80)
            return "orange";
        if (std::abs(r - g) < 30 && std::abs(g - b) < 30 && r > 90)
            return "grey";
        std::ostringstream out;
        out << "#" << std::hex << (c & 0xFFFFFF);
        return out.str();
    }

    // The desk demo's alerts (several days with clips made by ffmpeg) in the cloud, the client
    // signed in, and its alerts tab opened by the user.
    void openAlertsTabWithTheDemosAlerts() {
        const std::string make = std::string(ZQ_PYTHON3) + " " + ZQ_SOURCE_DIR +
                                 "/testbed/cloud/desk_alerts.py --control http://127.0.0.1:" +
                                 std::to_string(cloud_->controlPort()) + " --base " +
                                 cloud_->url() + "/nimbrel --clips '" + (dir_ / "clips").string() +
                                 "' --ffmpeg " + ZQ_FFMPEG + " >/dev/null";
        ASSERT_EQ(shell(make), 0) << make;
        startClient();
        signInAs(window_.get(), kUser, kPassword, false);
        ASSERT_FALSE(HasFatalFailure());
        // The survey names the device list's event services: the list comes first.
        ASSERT_TRUE(pumpUntil([&] { return find<QWidget>("cameraRow-BELL-5") != nullptr; }, 20s));
        QToolButton* tab = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (tab = find<QToolButton>("tab2")) != nullptr; }, 10s));
        userClick(tab);
    }

    // The camera named `name` picked in the alerts tab's survey, its pane shown.
    void openInSurvey(const QString& name) {
        QWidget* row = nullptr;
        ASSERT_TRUE(pumpUntil(
            [&] {
                for (QLabel* label : window_->findChildren<QLabel*>("alertSurveyName")) {
                    if (label->text() == name && label->isVisible())
                        row = label->parentWidget();
                }
                return row != nullptr;
            },
            30s))
            << name.toStdString() << " is not in the survey";
        showRow(row);
        userClick(row);
        ASSERT_TRUE(pumpUntil(
            [&] {
                auto* shown = find<QLabel>("alertDeviceName");
                return shown != nullptr && shown->text() == name;
            },
            20s))
            << name.toStdString() << "'s pane did not open";
    }

    // The demo's alerts, and the first alert of "Gate" (whose clips are pal75bars) opened by
    // the user. The clips come over https from the test cloud: as the demo does, the client
    // is given a folder holding the test CA for libVLC (the system's trust stays).
    void openGatesFirstClip() {
        const fs::path trust = dir_ / "media-ca";
        fs::create_directories(trust);
        fs::copy_file(cloud_->caFile(), trust / "ca.pem");
        ::setenv("ZQ_MEDIA_CA_DIR", trust.c_str(), 1);
        openAlertsTabWithTheDemosAlerts();
        ASSERT_FALSE(HasFatalFailure());

        // "Gate", whose clips are pal75bars, picked in the survey; then its first alert.
        openInSurvey("Gate");
        ASSERT_FALSE(HasFatalFailure());
        QWidget* item = nullptr;
        ASSERT_TRUE(pumpUntil(
            [&] {
                const auto items = window_->findChildren<QWidget*>("alertStripItem");
                item = items.isEmpty() ? nullptr : items.front();
                return item != nullptr && item->isVisible();
            },
            20s))
            << "Gate's alerts did not show";
        pumpFor(300ms);
        userClick(item);
    }

    // Says where the case stands should it hang, before the runner's time-out (240 s) kills it.
    // First, so it watches until the last member is gone.
    testbed::HangWatch hangWatch_{std::chrono::seconds(200)};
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
    auto* up = find<QToolButton>("ptzUp");
    auto* left = find<QToolButton>("ptzLeft");
    ASSERT_TRUE(up && left);
    ASSERT_TRUE(pumpUntil([&] { return up->isVisible(); }, 10s))
        << "the pad did not show over the video";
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
        devices.push_back(alwaysOnCamera(dids[i], "Camera " + std::to_string(i + 1)));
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

namespace {

const QString kNoAnswer = "The camera does not answer. Try again later.";

TEST_F(DeskEndToEnd, ListNamesAndBadgesGateWakesAndPlaysAndAnUnreachableCameraEndsItsWait) {
    // "Gate" (a battery camera) has its camera; the doorbell's and the garden's do not answer.
    startCameras({"CAM-A", "BAT-4"});
    startClient();
    signInAs(window_.get(), kUser, kPassword, false);
    ASSERT_FALSE(HasFatalFailure());
    struct Row {
        std::string did;
        QString name;
        std::string badge;
    };
    const std::vector<Row> rows = {{"CAM-A", "Front door", "green"},
                                   {"CAM-B", "Garden", "orange"},
                                   {"BAT-4", "Gate", "green"},
                                   {"OFF-1", "Cellar", "grey"},
                                   {"BELL-5", "Doorbell", "green"}};
    // The list as the screen shows it, row by row (scrolled to it): the name drawn, the
    // badge's colour.
    std::string seen;
    auto listShown = [&] {
        seen.clear();
        for (const Row& row : rows) {
            auto* widget = find<QWidget>(QString::fromStdString("cameraRow-" + row.did));
            showRow(widget);
            const QImage shot = screenshot();
            QLabel* name = widget ? labelShowing(widget, row.name) : nullptr;
            if (name == nullptr || !holdsMarks(shot, boxOf(name))) {
                seen += row.did + ": name not drawn; ";
                continue;
            }
            const std::string badge = badgeColour(shot, row.did);
            if (badge != row.badge)
                seen += row.did + ": badge " + badge + "; ";
        }
        return seen.empty();
    };
    const bool shown = pumpUntil(listShown, 30s);
    if (!shown)
        screenshot().save((dir_.parent_path() / "nimbrel-e2e-list.png").c_str());
    ASSERT_TRUE(shown) << seen;

    // Gate is woken through the cloud and plays; the title bar names the camera it shows.
    playInCameraTab("BAT-4");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(cloud_->control("nimbrel-state")["wakeups"].empty()) << "Gate was not woken";
    auto* title = find<QLabel>("liveTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text().toStdString(), "BAT-4");
    EXPECT_TRUE(holdsMarks(screenshot(), boxOf(title)));

    // The doorbell cannot be reached: the wait ends with a message, within its bound.
    showRow(find<QWidget>("cameraRow-BELL-5"));
    userClick(find<QWidget>("cameraRow-BELL-5"));
    ASSERT_TRUE(pumpUntil([&] { return find<QWidget>("busyMark")->isVisible(); }, 10s));
    QLabel* note = nullptr;
    ASSERT_TRUE(pumpUntil(
        [&] {
            note = find<QLabel>("noAnswerNote");
            return note != nullptr && note->isVisible() && note->text() == kNoAnswer;
        },
        50s))
        << "the wait for the doorbell did not end";
    EXPECT_FALSE(find<QWidget>("busyMark")->isVisible());
    EXPECT_TRUE(pumpUntil([&] { return holdsMarks(screenshot(), boxOf(note)); }, 10s))
        << "the message is not on the screen";

    // Signed out and in again, "Front door" is shown connected again, not "Connecting...".
    auto* menu = window_->findChild<QMenu*>("accountMenu");
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction*>("menuSignout")->trigger();
    pumpFor(300ms);
    click(find<QPushButton>("confirmButton"));
    ASSERT_TRUE(pumpUntil([&] { return find<QWidget>("LoginView") != nullptr; }, 20s));
    pumpFor(300ms);
    signInAs(window_.get(), kUser, kPassword, false);
    ASSERT_FALSE(HasFatalFailure());
    std::string badge;
    const bool again =
        pumpUntil([&] { return (badge = badgeColour(screenshot(), "CAM-A")) == "green"; }, 40s);
    if (!again)
        screenshot().save((dir_.parent_path() / "nimbrel-e2e-again.png").c_str());
    EXPECT_TRUE(again) << "Front door's badge is " << badge << " after signing in again";
}

TEST_F(DeskEndToEnd, DialogPagesShowTheirWayOutCloseByItOrByEscAndKeepTheKeyboard) {
    startClient();
    signInAs(window_.get(), kUser, kPassword, false);
    ASSERT_FALSE(HasFatalFailure());
    xdrive("focus-id " + std::to_string(window_->winId()));
    auto* account = find<QWidget>("accountButton");
    ASSERT_NE(account, nullptr);

    struct Case {
        const char* name;
        std::function<void()> open;
        const char* page;
        const char* leave;  // "Escape", or the object name of the control clicked
    };
    const std::vector<Case> cases = {
        {"About by its close mark", [&] { userChooseFromMenu(account, "menuAbout"); },
         "AboutNimbrelDialog", "closeButton"},
        {"About by Esc", [&] { userChooseFromMenu(account, "menuAbout"); }, "AboutNimbrelDialog",
         "Escape"},
        {"Settings by its close mark", [&] { userClick(find<QWidget>("settingsButton")); },
         "SettingDialog", "closeButton"},
        {"Settings by Esc", [&] { userClick(find<QWidget>("settingsButton")); }, "SettingDialog",
         "Escape"},
        {"sign-out confirmation by Esc", [&] { userChooseFromMenu(account, "menuSignout"); },
         "confirmDialog", "Escape"},
        {"sign-out confirmation by its cancel button",
         [&] { userChooseFromMenu(account, "menuSignout"); }, "confirmDialog", "cancelButton"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fprintf(stderr, "dialog page: %s\n", c.name);
        c.open();
        ASSERT_FALSE(HasFatalFailure());
        QWidget* page = nullptr;
        ASSERT_TRUE(pumpUntil(
            [&] {
                page = find<QWidget>(c.page);
                return page != nullptr && page->isVisible();
            },
            10s))
            << "the page did not open";
        pumpFor(300ms);
        // The way out is drawn on the panel: its pixels differ from the panel's ground.
        if (std::string(c.leave) != "Escape") {
            QWidget* way = page->findChild<QWidget*>(c.leave);
            ASSERT_NE(way, nullptr);
            ASSERT_TRUE(way->isVisible()) << c.leave << " is not shown";
            EXPECT_TRUE(holdsMarks(screenshot(), boxOf(way), 8)) << c.leave << " is not drawn";
        }
        // Tab, as a user would try to reach what lies behind: the keyboard stays in the page.
        for (int i = 0; i < 8; ++i) {
            xdrive("key Tab");
            EXPECT_TRUE(keyboardIn(page)) << "Tab left the page";
        }
        ASSERT_TRUE(pumpUntil([&] { return find<QWidget>(c.page) != nullptr; }, 1s));
        page = find<QWidget>(c.page);
        if (std::string(c.leave) == "Escape") {
            xdrive("key Escape");
        } else {
            userClick(page->findChild<QWidget*>(c.leave));
        }
        EXPECT_TRUE(pumpUntil([&] { return find<QWidget>(c.page) == nullptr; }, 10s))
            << "the page did not close";
        EXPECT_NE(find<QWidget>("HomeView"), nullptr) << "the page took the home frame with it";
    }
}

TEST_F(DeskEndToEnd, AnUnansweredCameraKeepsItsMessageIsTriedAgainAndEachSelectionWaitsItsOwn) {
    // Nobody answers for "Front door", "Garden" or "Gate" at first.
    constexpr int kWait = 20;
    ::setenv("NIMBREL_FIRST_PICTURE_WAIT", std::to_string(kWait).c_str(), 1);
    startClient();
    signInAs(window_.get(), kUser, kPassword, false);
    ASSERT_FALSE(HasFatalFailure());
    auto row = [&](const char* did) {
        QWidget* widget = find<QWidget>(QString("cameraRow-") + did);
        showRow(widget);
        return widget;
    };
    ASSERT_TRUE(pumpUntil([&] { return row("CAM-A") && row("CAM-B") && row("BAT-4"); }, 20s));
    pumpFor(300ms);
    QWidget* busy = find<QWidget>("busyMark");
    ASSERT_NE(busy, nullptr);
    auto noAnswerShown = [&] {
        auto* note = find<QLabel>("noAnswerNote");
        return note != nullptr && note->isVisible() &&
               note->text() == "The camera does not answer. Try again later.";
    };

    // A camera still connecting is selected and waited for; a second selection half way
    // through gets a whole wait of its own.
    using Clock = std::chrono::steady_clock;
    userClick(row("CAM-A"));
    const auto first = Clock::now();
    ASSERT_TRUE(pumpUntil([&] { return busy->isVisible(); }, 10s)) << "the click was refused";
    pumpUntil([] { return false; }, std::chrono::seconds(kWait / 2));
    userClick(row("CAM-B"));
    const auto second = Clock::now();
    ASSERT_TRUE(pumpUntil([&] { return find<QLabel>("liveTitle")->text() == "CAM-B"; }, 10s));
    // Past the first camera's deadline, well before the second's.
    pumpUntil([&] { return Clock::now() > first + std::chrono::seconds(kWait + 3); }, 60s);
    const auto checked = Clock::now();
    if (checked < second + std::chrono::seconds(kWait - 1)) {
        EXPECT_TRUE(busy->isVisible() && !noAnswerShown())
            << "the second camera was given up on the first one's clock";
    } else {
        ADD_FAILURE() << "the machine was too slow to tell the two deadlines apart";
    }
    const bool ended = pumpUntil(noAnswerShown, 60s);
    const auto end = Clock::now();
    ASSERT_TRUE(ended) << "the wait for the second camera did not end";
    EXPECT_GE(end - second, std::chrono::seconds(kWait - 1));
    EXPECT_FALSE(busy->isVisible());

    // "Gate" has no camera: its wait ends with the message in the pane, which stays there (with
    // the button to try again) and the row says why.
    userClick(row("BAT-4"));
    ASSERT_TRUE(pumpUntil([&] { return busy->isVisible(); }, 10s));
    ASSERT_TRUE(pumpUntil([&] { return !busy->isVisible(); }, 60s));
    ASSERT_TRUE(noAnswerShown());
    pumpFor(6s);  // longer than a toast stays
    {
        const QImage shot = screenshot();
        ASSERT_TRUE(noAnswerShown()) << "the message did not stay";
        EXPECT_TRUE(holdsMarks(shot, boxOf(find<QWidget>("noAnswerNote")))) << "not drawn";
        EXPECT_TRUE(holdsMarks(shot, boxOf(find<QWidget>("tryAgainButton")).adjusted(2, 2, -2, -2)))
            << "the button to try again is not drawn";
        EXPECT_EQ(badgeColour(shot, "BAT-4"), "grey");
        EXPECT_EQ(badgeColour(shot, "CAM-B"), "grey");
    }
    // Its camera back, a second click on the row tries again, and it plays.
    startCameras({"BAT-4"});
    userClick(row("BAT-4"));
    ASSERT_TRUE(pumpUntil([&] { return busy->isVisible(); }, 10s)) << "the click did nothing";
    EXPECT_FALSE(noAnswerShown());
    std::string mismatch;
    const bool shown = barsShow(
        "textureView", 200, [](const QRect& box) { return box; }, kBars, 60s, "again", mismatch);
    EXPECT_TRUE(shown) << "the camera tried again did not play: " << mismatch;
    ::unsetenv("NIMBREL_FIRST_PICTURE_WAIT");
}

// An 8K camera: every picture of it (about 1.1 MiB, as ffmpeg makes them) is larger than the
// channel's receive buffer, which lets each go while the session goes on. The pane's wait for
// the first picture ends with its note and the button to try again, which asks the camera again.
TEST_F(DeskEndToEnd, AnEightKCameraWhosePicturesNeverArriveEndsItsWaitWithTheNote) {
    const fs::path clip = dir_ / "cameras" / "8k.h264";
    ASSERT_EQ(shell(std::string(ZQ_FFMPEG) +
                    " -v error -y -nostdin -f lavfi -i testsrc2=size=7680x4320:rate=25 -t 1 "
                    "-pix_fmt yuv420p -c:v libx264 -preset ultrafast -threads 4 -g 25 "
                    "-x264-params aud=1 -f h264 '" +
                    clip.string() + "'"),
              0);
    // What the case stands on: ffmpeg counts 25 pictures, each past the 512 KiB buffer.
    ASSERT_EQ(shell(std::string(ZQ_FFMPEG) + " -v error -nostdin -i '" + clip.string() +
                    "' -c copy -f framemd5 - | awk -F', *' '!/^#/ { n++; if ($5 <= 524288) "
                    "small++ } END { exit !(n == 25 && small == 0) }'"),
              0)
        << "pictures small enough to arrive";
    constexpr int kWait = 10;
    ::setenv("NIMBREL_FIRST_PICTURE_WAIT", std::to_string(kWait).c_str(), 1);
    // Two pictures a second: within what the simulated camera sends on a loaded machine.
    startCameras({"CAM-A"},
                 {"--clip", "1=" + clip.string(), "--clip", "2=" + clip.string(), "--fps", "2"});
    startClient();
    signInAs(window_.get(), kUser, kPassword, false);
    ASSERT_FALSE(HasFatalFailure());
    QWidget* row = nullptr;
    ASSERT_TRUE(pumpUntil(
        [&] {
            row = find<QWidget>("cameraRow-CAM-A");
            showRow(row);
            return row != nullptr && row->isVisible();
        },
        20s));
    pumpFor(300ms);
    auto noAnswerShown = [&] {
        auto* note = find<QLabel>("noAnswerNote");
        auto* again = find<QWidget>("tryAgainButton");
        return note != nullptr && note->isVisible() && note->text() == kNoAnswer &&
               again != nullptr && again->isVisible();
    };
    for (const char* round : {"selected", "tried again"}) {
        SCOPED_TRACE(round);
        const size_t asked = cameras_["CAM-A"]->lines("MSG 256").size();
        if (std::string(round) == "selected")
            userClick(row);
        else
            userClick(find<QWidget>("tryAgainButton"));
        ASSERT_TRUE(
            pumpUntil([&] { return cameras_["CAM-A"]->lines("MSG 256").size() > asked; }, 60s))
            << "the camera was not asked for its video";
        ASSERT_TRUE(pumpUntil(noAnswerShown, 90s)) << "the pane was left waiting";
        const QImage shot = screenshot();
        EXPECT_TRUE(holdsMarks(shot, boxOf(find<QWidget>("noAnswerNote")))) << "not drawn";
        EXPECT_TRUE(holdsMarks(shot, boxOf(find<QWidget>("tryAgainButton")).adjusted(2, 2, -2, -2)))
            << "the button to try again is not drawn";
    }
    ::unsetenv("NIMBREL_FIRST_PICTURE_WAIT");
}

TEST_F(DeskEndToEnd, SnapshotThenRecordMakesFilesAndEscOrADoubleClickLeavesFullScreen) {
    startCameras({"CAM-A"});
    startClient();
    signInAs(window_.get(), kUser, kPassword, false);
    ASSERT_FALSE(HasFatalFailure());
    playInCameraTab("CAM-A");
    ASSERT_FALSE(HasFatalFailure());
    xdrive("focus-id " + std::to_string(window_->winId()));

    // A snapshot: a picture file, and a message the user sees.
    userClick(find<QWidget>("snapshotButton"));
    ASSERT_TRUE(pumpUntil([&] { return !filesEndingIn(".jpg").empty(); }, 15s)) << "no picture";
    EXPECT_GT(filesEndingIn(".jpg").begin()->second, 1000u);
    QLabel* toast = nullptr;
    ASSERT_TRUE(pumpUntil(
        [&] { return (toast = find<QLabel>("toast")) != nullptr && toast->text() == "Success!"; },
        10s));
    // Once it has slid in, over the bottom bar.
    EXPECT_TRUE(pumpUntil([&] { return holdsMarks(screenshot(), boxOf(toast)); }, 10s))
        << "the snapshot's message is not seen";

    // The first Record click after it records: the indicator, the red icon, then a file.
    QWidget* record = find<QWidget>("recordButton");
    userClick(record);
    ASSERT_TRUE(pumpUntil([&] { return find<QWidget>("recordIndicator")->isVisible(); }, 10s))
        << "the first Record click after a snapshot was lost";
    // The icon, once the message has slid away from the bar.
    ASSERT_TRUE(pumpUntil([&] { return find<QLabel>("toast") == nullptr; }, 15s));
    {
        const QImage shot = screenshot();
        const QRect box = boxOf(record);
        int red = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const QRgb c = shot.pixel(x, y);
                red += qRed(c) > 180 && qGreen(c) < 100 && qBlue(c) < 100 ? 1 : 0;
            }
        EXPECT_GT(red, 10) << "the record icon is not red";
    }
    // Until the recording holds pictures: 15 frames a second with a key frame a second, where
    // it starts, so 15 + 20 frames hold 20 pictures.
    const int64_t frames = plugin_->stats("CAM-A").videoFrames;
    ASSERT_TRUE(
        pumpUntil([&] { return plugin_->stats("CAM-A").videoFrames >= frames + 15 + 20; }, 60s))
        << "the camera sent too few frames in a minute";
    userClick(record);
    ASSERT_TRUE(pumpUntil([&] { return !filesEndingIn(".mp4").empty(); }, 15s)) << "no recording";
    EXPECT_GT(filesEndingIn(".mp4").begin()->second, 1000u);
    EXPECT_FALSE(find<QWidget>("recordIndicator")->isVisible());

    // Full screen, left by Esc and then by a double-click on the picture.
    QWidget* list = find<QWidget>("cameraListPane");
    for (const char* way : {"Esc", "double-click"}) {
        userClick(find<QWidget>("fullScreenButton"));
        ASSERT_TRUE(pumpUntil([&] { return !list->isVisible(); }, 5s)) << way;
        if (std::string(way) == "Esc") {
            xdrive("key Escape");
        } else {
            userClick(find<QWidget>("textureView"), true);
        }
        const bool left = pumpUntil(
            [&] {
                return list->isVisible() && find<QWidget>("liveBottomBar")->isVisible() &&
                       holdsMarks(screenshot(), boxOf(find<QWidget>("cameraCount")));
            },
            5s);
        EXPECT_TRUE(left) << way << " did not leave full screen";
    }
}

TEST_F(DeskEndToEnd, AlertsTabShowsDaysOfAlertsItsMenuAndEditMode) {
    openAlertsTabWithTheDemosAlerts();
    ASSERT_FALSE(HasFatalFailure());

    // The survey: one row per camera, each named on the screen; the first camera's cards.
    std::string seen;
    const bool surveyed = pumpUntil(
        [&] {
            seen.clear();
            const QImage shot = screenshot();
            int named = 0;
            for (QLabel* name : window_->findChildren<QLabel*>("alertSurveyName")) {
                named += name->isVisible() && holdsMarks(shot, boxOf(name)) ? 1 : 0;
            }
            int cards = 0;
            for (QWidget* item : window_->findChildren<QWidget*>("alertStripItem")) {
                auto* time = item->findChild<QLabel*>("alertTime");
                cards += item->isVisible() && time && holdsMarks(shot, boxOf(time)) ? 1 : 0;
            }
            seen = std::to_string(named) + " rows named, " + std::to_string(cards) + " cards";
            return named == 4 && cards >= 3;
        },
        30s);
    if (!surveyed)
        screenshot().save((dir_.parent_path() / "nimbrel-e2e-alerts.png").c_str());
    ASSERT_TRUE(surveyed) << seen;

    // A card's chevron opens its menu with both entries drawn.
    QWidget* item = window_->findChildren<QWidget*>("alertStripItem").front();
    // Looked at from the menu's own event loop, until it is drawn (or 20 s have passed).
    QStringList entries;
    bool drawn = false;
    QTimer look;
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    QObject::connect(&look, &QTimer::timeout, [&] {
        const bool late = std::chrono::steady_clock::now() > giveUp;
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (popup == nullptr) {
            if (late)
                look.stop();
            return;
        }
        entries.clear();
        for (QAction* action : popup->actions())
            entries << action->text();
        const QRect box(popup->pos(), popup->size());
        const QImage all = window_->screen()->grabWindow(0).toImage();
        drawn = holdsMarks(all, box.adjusted(4, 4, -4, -4), 40);
        if (drawn || late) {
            look.stop();
            popup->close();
        }
    });
    look.start(100);
    userClick(item->findChild<QWidget*>("alertItemMenu"));
    ASSERT_TRUE(pumpUntil([&] { return !look.isActive(); }, 30s));
    EXPECT_EQ(entries, (QStringList{"Download", "Delete"}));
    EXPECT_TRUE(drawn) << "the menu shows no readable entries";

    // Edit mode: the grid wraps into the pane, and with alerts selected its buttons show.
    userClick(find<QWidget>("alertEditSwitch"));
    QList<QWidget*> cells;
    ASSERT_TRUE(pumpUntil(
        [&] {
            cells = window_->findChildren<QWidget*>("alertEditItem");
            return cells.size() >= 4 && cells[0]->isVisible();
        },
        10s));
    pumpFor(300ms);
    QScrollArea* grid = scrollAreaOf(cells[0]);
    ASSERT_NE(grid, nullptr);
    userClick(cells[0]);
    userClick(cells[1]);
    const QImage shot = screenshot();
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    for (QWidget* cell : cells) {
        const QRect box(cell->mapTo(grid->viewport(), QPoint(0, 0)), cell->size());
        EXPECT_LE(box.right(), grid->viewport()->width()) << "a card is cut at the right";
    }
    for (const char* name : {"alertDownload", "alertDelete"}) {
        auto* button = find<QWidget>(name);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isEnabled());
        EXPECT_TRUE(holdsMarks(shot, boxOf(button).adjusted(2, 2, -2, -2), 20))
            << name << " does not show";
    }

    // The doorbell's pane offers the kind filter. Its menu: each entry's text is drawn in a
    // colour of its own on the menu's ground, and the button shows one arrow.
    userClick(find<QWidget>("alertEditSwitch"));  // edit mode left
    openInSurvey("Doorbell");
    ASSERT_FALSE(HasFatalFailure());
    QToolButton* filter = nullptr;
    ASSERT_TRUE(pumpUntil(
        [&] { return (filter = find<QToolButton>("sortPopMenu")) && filter->isVisible(); }, 20s))
        << "no kind filter in the doorbell's pane";
    pumpFor(300ms);
    EXPECT_EQ(filter->text().count(QChar(0x25BE)), 1) << filter->text().toStdString();
    std::vector<std::string> unreadable;
    int filterEntries = 0;
    QTimer::singleShot(800, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (popup == nullptr)
            return;
        const QImage all = window_->screen()->grabWindow(0).toImage();
        for (QAction* action : popup->actions()) {
            ++filterEntries;
            const QRect entry(popup->mapToGlobal(popup->actionGeometry(action).topLeft()),
                              popup->actionGeometry(action).size());
            if (!holdsMarks(all, entry.adjusted(2, 2, -2, -2), 15))
                unreadable.push_back(action->text().toStdString());
        }
        popup->close();
    });
    userClick(filter);
    pumpFor(1200ms);
    EXPECT_GE(filterEntries, 2) << "the filter's menu did not open";
    EXPECT_TRUE(unreadable.empty()) << unreadable.size() << " entries cannot be read, the first "
                                    << (unreadable.empty() ? "" : unreadable.front());
}

TEST_F(DeskEndToEnd, AlertClipFromTheCloudPlaysInTheAlertsTab) {
    openGatesFirstClip();
    ASSERT_FALSE(HasFatalFailure());

    // The clip's bars in the video box (640 x 360, fitted with its shape kept), read back from
    // a screenshot of the whole window.
    std::string mismatch;
    const bool shown = barsShow(
        "alertVideo", 160,
        [](const QRect& box) {
            const QSize fitted = QSize(640, 360).scaled(box.size(), Qt::KeepAspectRatio);
            return QRect(box.left() + (box.width() - fitted.width()) / 2,
                         box.top() + (box.height() - fitted.height()) / 2, fitted.width(),
                         fitted.height());
        },
        kBars75, 40s, "alert-clip", mismatch);
    EXPECT_TRUE(shown) << "the clip's bars do not show: " << mismatch;
}

}  // namespace

namespace {

TEST_F(DeskEndToEnd, TheClipBarShowsTheArrivedPartAheadOfThePlayedOneWhileASlowClipLoads) {
    // About 10 kB a second: the clip (four seconds, tens of kB) takes several seconds to come.
    cloud_->control("nimbrel-clip-pace", {{"chunkSize", 1024}, {"chunkDelay", 0.1}});
    openGatesFirstClip();
    ASSERT_FALSE(HasFatalFailure());
    // Along the bar's middle row on the whole window's screenshot: green (played), then the
    // arrived part's colour, then the bare ground where nothing has come yet.
    std::string seen = "no bar";
    const bool drawn = pumpUntil(
        [&] {
            auto* bar = find<QWidget>("alertProgress");
            if (bar == nullptr || !bar->isVisible() || bar->width() < 100)
                return false;
            const QImage shot = screenshot();
            const QRect box = boxOf(bar);
            int lastGreen = -1, firstArrived = -1, lastArrived = -1, bare = 0;
            for (int x = box.left(); x <= box.right(); ++x) {
                const QRgb c = shot.pixel(x, box.center().y());
                if (near(c, 0x00AA4F, 30)) {
                    lastGreen = x;
                } else if (near(c, 0xB0BEC5, 30)) {
                    firstArrived = firstArrived < 0 ? x : firstArrived;
                    lastArrived = x;
                } else if (x > lastArrived) {
                    ++bare;
                }
            }
            seen = "green to " + std::to_string(lastGreen) + ", arrived " +
                   std::to_string(firstArrived) + " to " + std::to_string(lastArrived) + ", " +
                   std::to_string(bare) + " bare pixels after";
            return lastArrived - firstArrived >= 4 && firstArrived > lastGreen && bare >= 4 &&
                   lastArrived < box.right();
        },
        40s);
    if (!drawn)
        screenshot().save((dir_.parent_path() / "nimbrel-e2e-buffered.png").c_str());
    EXPECT_TRUE(drawn) << "the part that has arrived is not drawn ahead of the played part: "
                       << seen;
    cloud_->control("nimbrel-clip-pace", nlohmann::json::object());
}

}  // namespace
