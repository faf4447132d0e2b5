/*
 * Gives each test a store of its own, on a defaults file in a fresh temporary directory that is
 * deleted afterwards, and a way to see which notices are posted meanwhile. The recorder observes
 * the default notification center from construction to destruction, so it must exist before the
 * action under test.
 */
#pragma once
// A quad group store on a private defaults file, and a recorder of the store's change notices.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <any>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "macos/quad/QuadGroupStore.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

// Records the objects of every notification of one name while it lives.
class NoticeRecorder {
  public:
    explicit NoticeRecorder(std::string name) {
        token_ = platform::NotificationCenter::defaultCenter().addObserver(
            std::move(name), [this](const platform::Notification& n) {
                // The pointer form of any_cast gives null for another type instead of throwing, so
                // an unexpected object ends up in the list as a placeholder.
                const auto* text = std::any_cast<std::string>(&n.object);
                objects.push_back(text ? *text : std::string("<not a text>"));
            });
    }
    ~NoticeRecorder() { platform::NotificationCenter::defaultCenter().removeObserver(token_); }
    // The observer holds this object's address and the token is removed once, so a copy would be
    // wrong on both counts.
    NoticeRecorder(const NoticeRecorder&) = delete;
    NoticeRecorder& operator=(const NoticeRecorder&) = delete;
    std::vector<std::string> objects;

  private:
    platform::ObserverToken token_;
};

class QuadStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "zq-quad-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, so dir_ is set only afterwards, and
        // file() is good only from then on.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        defaults_ = std::make_shared<platform::UserDefaults>(file());
    }
    void TearDown() override {
        defaults_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::filesystem::path file() const { return dir_ / "defaults.json"; }
    const std::filesystem::path& dir() const { return dir_; }
    platform::UserDefaults& defaults() { return *defaults_; }
    // A store of `user` whose clock reads `seconds` since 1970.
    QuadGroupStore store(const std::string& user = "ann", double seconds = 1700000000.0) {
        // The seconds are captured by value because the clock is used after this call has
        // returned.
        return QuadGroupStore(*defaults_, user, [seconds] {
            return std::chrono::system_clock::time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(
                    std::chrono::duration<double>(seconds)));
        });
    }

  private:
    std::filesystem::path dir_;
    std::shared_ptr<platform::UserDefaults> defaults_;
};
