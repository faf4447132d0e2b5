#pragma once
// The home window in the demo world, as the world's tests and benchmark run it: a fresh home
// (AppTest), sound to openal-soft's wave-file backend, libVLC without OpenGL or a sound device,
// the program's layers in process (WorldSession) and the real home window with the real live
// player. Run only as the command of testbed/world/world.py (elsewhere the set-up skips).

#include <gtest/gtest.h>

#include <QColor>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "macos/app/WindowClasses.h"
#include "macos/app/tests/AppTestEnv.h"
#include "macos/home/HomePlayer.h"
#include "macos/home/ZQHomeVC.h"
#include "macos/live/ui/LivePlayerCore.h"
#include "macos/live/ui/VideoPlayerVC.h"
#include "macos/support/AppVariable.h"
#include "testbed/Patience.h"
#include "testbed/world/WorldSession.h"

class HomeWorldFixture : public AppTest {
  protected:
    void SetUp() override {
        if (!world::World::present()) {
            GTEST_SKIP() << "runs only as the command of testbed/world/world.py";
        }
        AppTest::SetUp();
        // Sound goes to openal-soft's wave-file backend, chosen before the library first starts.
        wave_ = home_ / "sound.wav";
        std::ofstream(home_ / "alsoft.conf")
            << "[general]\ndrivers=wave\nfrequency=8000\nchannels=mono\n[wave]\nfile="
            << wave_.string() << "\n";
        ::setenv("ALSOFT_CONF", (home_ / "alsoft.conf").c_str(), 1);
        ::setenv("ALSOFT_DRIVERS", "wave", 1);
        // libVLC on Xvfb: no OpenGL output, no sound device.
        VideoPlayerVC::setExtraInstanceOptions({"--gl=none", "--gles2=none", "--no-audio"});
        session_ = std::make_unique<world::WorldSession>(true);
        ZQHomeVC::setPlayerFactory({});
    }

    void TearDown() override {
        if (!session_) {
            return;
        }
        window_.reset();
        settle();
        AppVariable::sharedInstance().setCurrentCameraId(std::nullopt);
        session_.reset();
        AppTest::TearDown();
    }

    ZQHomeVC& open() {
        window_ = std::make_unique<BaseWindow>(400, 200);
        vc_ = new ZQHomeVC();
        window_->setContentViewController(vc_);
        vc_->viewDidLoad();
        window_->setWindowTitle("Home");
        window_->move(0, 0);
        window_->show();
        return *vc_;
    }

    int rowOf(const std::string& id) const {
        const auto& rows = vc_->cameraModelList();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].cameraID == id) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    unsigned statusOf(const std::string& id) const {
        const int row = rowOf(id);
        return row < 0 ? 99u : vc_->cameraModelList()[static_cast<size_t>(row)].status;
    }

    bool playing() const { return vc_->player() && vc_->player()->isPlaying(); }

    // The single view's live player, once one plays.
    LivePlayerCore* live() const {
        auto* player =
            vc_->player() ? dynamic_cast<VideoPlayerVC*>(vc_->player()->view()) : nullptr;
        return player ? player->liveCore() : nullptr;
    }
    // Pictures the player handed to its view so far.
    uint64_t pictures() const { return live() ? live()->framesOffered.load() : 0; }
    // Waits until the view got `more` pictures more than it had: a stretch of the camera's
    // stream, however slowly the machine runs it.
    bool waitForPictures(uint64_t more, std::chrono::milliseconds bound) {
        const uint64_t goal = pictures() + more;
        return waitFor([&] { return pictures() >= goal; }, testbed::patience(bound));
    }

    // SMPTE bars: the upper two thirds hold seven bars.
    static constexpr int kBars = 7;

    // ffmpeg's own colours of the world's bar clip, at the middle of each bar, a third down.
    std::vector<QColor> expectedBars() const {
        const auto clip =
            std::filesystem::path(session_->world().facts().value("clips", std::string())) /
            "bars.h264";
        const std::string rgb =
            world::runTool(std::string(ZQ_FFMPEG) + " -v error -nostdin -f h264 -i '" +
                           clip.string() + "' -frames:v 1 -pix_fmt rgb24 -f rawvideo -");
        std::vector<QColor> bars;
        if (rgb.size() != 640u * 360u * 3u) {
            return bars;
        }
        for (int bar = 0; bar < kBars; ++bar) {
            const size_t at = (static_cast<size_t>(360 / 3) * 640 + barX(bar, 640)) * 3;
            bars.emplace_back(static_cast<unsigned char>(rgb[at]),
                              static_cast<unsigned char>(rgb[at + 1]),
                              static_cast<unsigned char>(rgb[at + 2]));
        }
        return bars;
    }

    static int barX(int bar, int width) { return (2 * bar + 1) * width / (2 * kBars); }

    static bool near(QColor a, QColor b, int tolerance) {
        return std::abs(a.red() - b.red()) <= tolerance &&
               std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    }

    std::unique_ptr<world::WorldSession> session_;
    std::filesystem::path wave_;
    std::unique_ptr<BaseWindow> window_;
    ZQHomeVC* vc_ = nullptr;
};
