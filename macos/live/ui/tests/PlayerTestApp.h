#pragma once
// Test support for players on a real X server: the program's one QApplication with the main
// queue pumped inside its event loop, libVLC set up for Xvfb without a sound device (see
// VideoPlayerVC::setExtraInstanceOptions), and waits that keep both running.

#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <functional>
#include <memory>

#include "macos/live/ui/VideoPlayerVC.h"
#include "platform/ui/MainQueuePump.h"

namespace playertest {

inline bool waitFor(const std::function<bool()>& done, int ms = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline void idle(int ms) {
    waitFor([] { return false; }, ms);
}

class AppEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        app_ = std::make_unique<QApplication>(argc_, argv_);
        pump_ = std::make_unique<platform::ui::MainQueuePump>();
        VideoPlayerVC::setExtraInstanceOptions({"--gl=none", "--gles2=none", "--no-audio"});
    }
    void TearDown() override {
        pump_.reset();
        app_.reset();
    }

  private:
    int argc_ = 1;
    char name_[16] = "player-test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<platform::ui::MainQueuePump> pump_;
};

}  // namespace playertest
