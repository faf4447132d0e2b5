// The quad widget tests' program: one offscreen application, the program's resources and a
// manual clock for everything that runs on the main queue.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <filesystem>
#include <memory>

#include "QuadTileFakes.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Resources.h"

namespace {

// Registers a global test environment before main runs, so googletest builds the application and
// clock ahead of the first test and removes them after the last. The helpers below share that
// clock through quadClock(), which may be called only between SetUp and TearDown. Tests move time
// with advance(), which drains the main queue at each step.
std::unique_ptr<platform::ManualClock> g_clock;
int g_argc = 1;
char g_arg0[] = "zq_quad_tests";
char* g_argv[] = {g_arg0, nullptr};

class QuadEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        platform::ui::Resources::setRoot(std::filesystem::path(ZQ_SOURCE_DIR) / "macos" /
                                         "resources");
        app_ = std::make_unique<QApplication>(g_argc, g_argv);
        g_clock = std::make_unique<platform::ManualClock>();
        platform::Clock::setCurrent(g_clock.get());
    }
    void TearDown() override {
        // Queued work runs while the clock and application still exist; the clock is unset before
        // it is destroyed.
        drainAll();
        platform::Clock::setCurrent(nullptr);
        g_clock.reset();
        app_.reset();
    }

  private:
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new QuadEnvironment);

}  // namespace

platform::ManualClock& quadClock() {
    return *g_clock;
}

void drainAll() {
    // The bound ends the loop even if work keeps queuing more work.
    for (int round = 0; round < 1000; ++round) {
        QApplication::processEvents();
        if (platform::dispatch::drainMainQueue() == 0)
            return;
    }
}

void advance(std::chrono::milliseconds total, std::chrono::milliseconds step) {
    drainAll();
    // The last step is cut to fit: 250 ms in steps of 100 moves 100, 100, then 50. `step` must be
    // positive or the loop never ends.
    for (auto done = std::chrono::milliseconds::zero(); done < total; done += step) {
        quadClock().advance(std::min(step, total - done));
        drainAll();
    }
}

void clickButton(QWidget* button) {
    const QPointF inside(5, 5);
    QEnterEvent enter(inside, inside, button->mapToGlobal(inside));
    QApplication::sendEvent(button, &enter);
    QTest::mousePress(button, Qt::LeftButton, {}, inside.toPoint());
    QTest::mouseRelease(button, Qt::LeftButton, {}, inside.toPoint());
    drainAll();
}
