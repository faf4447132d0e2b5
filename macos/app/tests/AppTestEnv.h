#pragma once
// What the window tests share: one QApplication with a main-queue pump, the program's own
// resources and strings, a region pinned to the United States, and per test a fresh home
// (documents, configuration) with its own user defaults and an in-memory keychain. Browsers
// and file viewers are never started: their openers record what they were given.

#include <gtest/gtest.h>

#include <QUrl>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "macos/app/AppDelegate.h"

namespace platform {
class UserDefaults;
class MemoryKeychain;
}  // namespace platform

class AppTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs Qt events and the main queue until `done` or the time-out; true when done.
    static bool waitFor(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Lets pending events and main-queue work run for a moment.
    static void settle(std::chrono::milliseconds time = std::chrono::milliseconds(50));

    std::filesystem::path home_;
    std::shared_ptr<platform::UserDefaults> defaults_;
    std::shared_ptr<platform::MemoryKeychain> keychain_;
    std::vector<QUrl> opened_;
};

// What the shell's tests hand the delegate for its main window, where the program hands it the
// home window's: the shell's own side-bar content (ShellHomeVC).
AppDelegate::MainContentFactory shellHomeFactory();
