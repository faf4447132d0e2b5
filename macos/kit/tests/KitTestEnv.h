#pragma once
// What every test of the kit shares: a pinned time zone and locale, one virtual clock for the
// whole program (main-queue timers follow it), and a temporary home with its own user defaults
// and keychain per test.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dispatch/Clock.h"

platform::ManualClock& kitClock();

// Moves the virtual clock forward by `total` in steps of `step`, running what falls due after
// each step (and what that posts) on the main queue.
void advance(std::chrono::milliseconds total,
             std::chrono::milliseconds step = std::chrono::milliseconds(10));
// Runs what is ready on the main queue until nothing is left.
void drainAll();

// A fresh HOME (documents under it), XDG folders, user defaults and in-memory keychain.
class TempHomeTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Sets the first preferred language.
    void setLanguage(const std::string& language);

    std::filesystem::path home_;

  private:
    std::vector<std::pair<std::string, std::string>> savedEnv_;
};

// Reads a whole file.
std::string readFile(const std::filesystem::path& path);
// Runs a command line through the shell; its exit status.
int run(const std::string& command);
