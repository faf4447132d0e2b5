// The one QApplication of a widget test program, made before the first test and destroyed
// after the last, inside main().
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace {

int argc = 1;
char name[] = "zq_kit_widget_tests";
char* argv[] = {name, nullptr};
std::unique_ptr<QApplication> app;

class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { app = std::make_unique<QApplication>(argc, argv); }
    void TearDown() override { app.reset(); }
};

[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
