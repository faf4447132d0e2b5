// A fake cloud with this client's profile, the client pointed at it, and helpers to wait for
// completions on the main queue.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "desktop/core/Api.h"
#include "desktop/core/AppSession.h"
#include "desktop/core/DioManager.h"
#include "desktop/core/EnvConfig.h"
#include "desktop/core/Log.h"
#include "desktop/core/device_utils.h"
#include "platform/dispatch/Dispatch.h"
#include "testbed/cloud/CloudServer.h"

namespace nimbrel::testsupport {

// The envelope a recorded request carried, with its members in the order they were sent.
inline Json sentBody(const nlohmann::json& request) {
    return Json::parse(request["body"].get<std::string>(), nullptr, false);
}

inline bool waitFor(std::function<bool()> done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return platform::dispatch::runUntil(std::move(done), timeout);
}

// Runs the main queue for a while of real time (lets late completions arrive).
inline void settle(std::chrono::milliseconds time = std::chrono::milliseconds(100)) {
    platform::dispatch::runUntil([] { return false; }, time);
}

// The debug log's lines while it lives (failures the client made itself are described there).
// Lines may come from any thread; the sink keeps the text alive for a line still on its way.
class CapturedLog {
  public:
    CapturedLog() {
        setDebugLogSink([lines = lines_](const std::string& line) {
            std::lock_guard<std::mutex> lock(lines->mutex);
            lines->text += line + "\n";
        });
    }
    ~CapturedLog() { setDebugLogSink({}); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;
    std::string text() const {
        std::lock_guard<std::mutex> lock(lines_->mutex);
        return lines_->text;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(lines_->mutex);
        lines_->text.clear();
    }

  private:
    struct Lines {
        std::mutex mutex;
        std::string text;
    };
    std::shared_ptr<Lines> lines_ = std::make_shared<Lines>();
};

class CloudFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // As the client's entry point does: the device-list chain starts the connections.
        device_utils::install();
        cloud = std::make_unique<testbed::CloudServer>();
        platform::HttpConfig config;
        config.extraCaFiles.push_back(cloud->caFile());
        DioManager::configure(config);
        EnvConfig::setPortals(cloud->url() + "/nimbrel/uac", cloud->url() + "/nimbrel/sdc");
        AppSession::resetAll();
        AppSession::agentName =
            "K\xC3\xBC"
            "che-PC";
        AppSession::agentToken = "7d0b5a0e-3f5c-4c1e-9a51-0c2f8e7a1b42";
    }

    void TearDown() override {
        settle(std::chrono::milliseconds(50));
        AppSession::resetAll();
        EnvConfig::resetPortals();
        // As the client's stop does: no request is left on the network thread when the program
        // ends, where the exit handlers would free the TLS library's state under it.
        DioManager::getInstance().shutdown();
        cloud.reset();
    }

    // Signs in the fixture account; fails the test otherwise.
    void signIn(const std::string& user = "ann@example.com",
                const std::string& password = "correct horse \xC3\xBC") {
        bool done = false;
        std::optional<std::string> error;
        Api::signIn(
            user, password, "DE", "EU",
            [&](const std::optional<std::string>& e) {
                error = e.value_or("(no message)");
                done = true;
            },
            [&](const SignInBean&) { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
        ASSERT_FALSE(error) << *error;
    }

    void loadDevices() {
        bool complete = false;
        std::optional<std::string> error;
        Api::getDeviceList(
            [&] { complete = true; },
            [&](const std::optional<std::string>& e) { error = e.value_or("(no message)"); }, {});
        ASSERT_TRUE(waitFor([&] { return complete; }));
        ASSERT_FALSE(error) << *error;
    }

    nlohmann::json state() { return cloud->control("nimbrel-state"); }

    // Every request of this client's profile passed the signature verifier.
    void expectAllVerified() {
        for (const auto& request : cloud->requests()) {
            if (!request.contains("verification")) {
                continue;
            }
            for (const auto& verdict : request["verification"]) {
                EXPECT_TRUE(verdict["ok"].get<bool>())
                    << request["path"] << " refused by " << verdict["verifier"];
            }
        }
    }

    std::unique_ptr<testbed::CloudServer> cloud;
};

}  // namespace nimbrel::testsupport
