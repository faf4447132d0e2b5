/*
 * Ties the shared QApplication to a gtest global environment, so qtApp() may be called only
 * between that environment's SetUp and TearDown.
 */
#include "QtApp.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// QApplication keeps references to argc and argv, so both must outlive it.
int argc = 1;
char name[] = "platform_ui_test";
char* argv[] = {name, nullptr};
std::unique_ptr<QApplication> app;

class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { app = std::make_unique<QApplication>(argc, argv); }
    void TearDown() override { app.reset(); }
};

// gtest owns the environment.
[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

QApplication& qtApp() {
    return *app;
}
