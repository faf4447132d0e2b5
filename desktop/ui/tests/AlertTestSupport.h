// The alerts tab's test world: the fake cloud with alarms, a signed-in account with its device
// lists, the plugin stand-in, and alarms and clips made to order.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "desktop/core/Api.h"
#include "desktop/core/NimbrelP2p.h"
#include "desktop/core/testing/FakePlugin.h"
#include "desktop/ui/tests/UiTestSupport.h"
#include "platform/crypto/Crypto.h"

namespace nimbrel::testsupport {

// The output of a shell command (its standard output, whole).
inline std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, got);
    }
    ::pclose(pipe);
    return out;
}

// The envelope a recorded request carried.
inline nlohmann::json sentBodyOf(const nlohmann::json& request) {
    return nlohmann::json::parse(request["body"].get<std::string>(), nullptr, false);
}

// An alarm record as the service sends it.
inline nlohmann::json alarm(const std::string& did, const std::string& cts,
                            const std::string& cdate, const std::string& type,
                            const std::string& clip = "", bool human = false) {
    nlohmann::json a = {{"did", did},     {"cts", cts},
                        {"cdate", cdate}, {"ctime", cdate + "140700"},
                        {"type", type},   {"images", {{{"tags", "original"}, {"url", ""}}}}};
    if (!clip.empty()) {
        a["avs"] = {{{"tags", "video"}, {"url", clip}}};
    }
    if (human) {
        a["cognitives"] = {{{"type", "humanoid"}, {"value", "1"}, {"confidence", "90"}}};
    }
    return a;
}

class AlertFixture : public CloudUiFixture {
  protected:
    void SetUp() override {
        CloudUiFixture::SetUp();
        plugin = testing::FakePlugin::install();
    }
    void TearDown() override {
        CloudUiFixture::TearDown();
        testing::FakePlugin::uninstall();
    }

    // Signs in and loads the device lists (the fixture's devices, or these).
    void signInWithDevices(const nlohmann::json& devices = nullptr) {
        if (!devices.is_null()) {
            cloud->control("nimbrel-devices", {{"devices", devices}});
        }
        AppSession::agentName = "test-pc";
        AppSession::agentToken = "7d0b5a0e-3f5c-4c1e-9a51-0c2f8e7a1b42";
        bool done = false;
        std::optional<std::string> error;
        Api::signIn(
            "ann@example.com", "correct horse \xC3\xBC", "DE", "EU",
            [&](const std::optional<std::string>& e) {
                error = e.value_or("?");
                done = true;
            },
            [&](const SignInBean&) { done = true; });
        ASSERT_TRUE(pumpUntil([&] { return done; }));
        ASSERT_FALSE(error) << *error;
        AppSession::userName = "ann@example.com";
        bool complete = false;
        Api::getDeviceList([&] { complete = true; }, {}, {});
        ASSERT_TRUE(pumpUntil([&] { return complete; }));
        ASSERT_TRUE(AppSession::deviceInfos);
    }

    void setAlarms(const nlohmann::json& byDevice) {
        cloud->control("nimbrel-alarms", {{"alarms", byDevice}});
    }

    // Toasts shown so far or waiting, in order.
    static std::vector<std::string> toasts() {
        std::vector<std::string> all;
        if (!NmbToast::shown().empty()) {
            all.push_back(NmbToast::shown());
        }
        for (const auto& waiting : NmbToast::waiting()) {
            all.push_back(waiting);
        }
        return all;
    }
    static bool toasted(const std::string& text) {
        for (const auto& t : toasts()) {
            if (t.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::shared_ptr<testing::FakePlugin> plugin;
};

// A clip of colour bars as an MPEG transport stream, made by ffmpeg.
inline std::string makeTsClip(const std::filesystem::path& file, int seconds = 1) {
    const std::string command = std::string(ZQ_FFMPEG) +
                                " -nostdin -loglevel error -y -f lavfi -i smptebars=size=320x240:"
                                "rate=25 -t " +
                                std::to_string(seconds) +
                                " -c:v libx264 -pix_fmt yuv420p -g 25 -f mpegts '" + file.string() +
                                "' </dev/null >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        return "";
    }
    return readFile(file);
}

}  // namespace nimbrel::testsupport
