#pragma once
// A private session store for each test: an in-memory keychain, user defaults in a temporary
// file, a manual clock, and stand-ins for the layers above.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

#include "macos/session/TokenHolder.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/UserDefaults.h"

class SessionFixture : public ::testing::Test {
  protected:
    SessionFixture()
        : clock_(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000))),
          scopedClock_(clock_) {}

    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("zq-account-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_);
        defaults_ = std::make_shared<platform::UserDefaults>(dir_ / "defaults.json");
        platform::UserDefaults::setStandard(defaults_);
        keychain_ = std::make_shared<platform::MemoryKeychain>();
        platform::Keychain::setShared(keychain_);
        // What this test's keychain holds (nothing), as at a program start.
        TokenHolder::shared().load();
    }

    void TearDown() override {
        platform::UserDefaults::setStandard(nullptr);
        platform::Keychain::setShared(nullptr);
        std::filesystem::remove_all(dir_);
    }

    std::int64_t now() const {
        return std::chrono::duration_cast<std::chrono::seconds>(clock_.wallNow().time_since_epoch())
            .count();
    }

    platform::ManualClock clock_;
    platform::ScopedClock scopedClock_;
    std::filesystem::path dir_;
    std::shared_ptr<platform::UserDefaults> defaults_;
    std::shared_ptr<platform::MemoryKeychain> keychain_;
};
