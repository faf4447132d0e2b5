// How long nimbrel_desk's main queue is held while a reply is read: a busy camera's day of
// 20,000 alarms as the fake cloud writes it, and replies an attacker could send (objects of
// 5,000 members, objects at the member bound, millions of tiny elements), each through the
// program's own request road (DioManager, Api) against the fake cloud. For each: the longest
// main-queue stall (goal: under 100 ms), the time to the completion and what it brought. The
// fake cloud's certificates must exist: `ctest --test-dir build -R testbed.cloud.certs` first.
//
//     build/desktop/core/nimbrel_reply_stall_bench

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "desktop/core/testing/FakePlugin.h"
#include "desktop/core/tests/CloudTestSupport.h"
#include "platform/http/HttpClient.h"
#include "testbed/cloud/HostileReplies.h"

namespace nimbrel {
namespace {

using namespace std::chrono_literals;
using testsupport::waitFor;

constexpr auto kGoal = 100ms;

class ReplyStallBench : public testsupport::CloudFixture {
  protected:
    void SetUp() override {
        CloudFixture::SetUp();
        testing::FakePlugin::install();
        signIn();
        loadDevices();
    }
    void TearDown() override {
        testing::FakePlugin::uninstall();
        CloudFixture::TearDown();
    }

    void report(const char* reply, std::size_t bytes, std::chrono::milliseconds stall,
                std::chrono::milliseconds total, const std::string& outcome) {
        std::printf("BENCH %-44s %8s KiB  longest stall %5lld ms  completion %6lld ms  %s\n", reply,
                    bytes > 0 ? std::to_string(bytes / 1024).c_str() : "-",
                    static_cast<long long>(stall.count()), static_cast<long long>(total.count()),
                    outcome.c_str());
        RecordProperty("longest_stall_ms", std::to_string(stall.count()));
        EXPECT_LT(stall, kGoal) << reply;
    }

    // The device list over a scripted fetch-infos reply.
    void deviceList(const char* name, const std::string& body) {
        cloud->script("/nimbrel/gw/v1/fetch-infos",
                      {{"body", body}, {"headers", {{"Content-Type", "application/json"}}}});
        bool complete = false;
        std::string outcome = "devices";
        const auto start = std::chrono::steady_clock::now();
        testbed::MainQueueStallMeter meter;
        Api::getDeviceList([&] { complete = true; },
                           [&](const std::optional<std::string>& e) {
                               outcome = "failed: " + e.value_or("(none)");
                           },
                           [&](const Api::DeviceInfoList& list) {
                               outcome = std::to_string(list.size()) + " devices";
                           });
        ASSERT_TRUE(waitFor([&] { return complete; }, 300s));
        report(name, body.size(), meter.longest(),
               std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start),
               outcome);
    }
};

TEST_F(ReplyStallBench, ABusyDayOf20000Alarms) {
    cloud->control("nimbrel-busy-day", {{"deviceId", "CAM-A"},
                                        {"cdate", "20240301"},
                                        {"count", 20000},
                                        {"base", cloud->url() + "/nimbrel"}});
    bool complete = false;
    std::string outcome;
    const auto start = std::chrono::steady_clock::now();
    testbed::MainQueueStallMeter meter;
    Api::getAlarmList(
        "CAM-A", "20240301", [&] { complete = true; },
        [&](const std::optional<std::string>& e) { outcome = "failed: " + e.value_or("(none)"); },
        [&](const std::optional<std::vector<Alarms>>& list) {
            outcome = std::to_string(list ? list->size() : 0) + " alarms";
        });
    ASSERT_TRUE(waitFor([&] { return complete; }, 300s));
    report("a day of 20,000 alarms", 0, meter.longest(),
           std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start),
           outcome);
}

TEST_F(ReplyStallBench, ObjectsOf5000Members) {
    deviceList("objects of 5,000 members",
               testbed::listOfWideObjects("infos", 5000, platform::defaultMaxReplyBytes() / 2));
}

TEST_F(ReplyStallBench, ObjectsAtTheMemberBound) {
    deviceList("objects of 256 members",
               testbed::listOfWideObjects("infos", 256, platform::defaultMaxReplyBytes() - 1024));
}

TEST_F(ReplyStallBench, MillionsOfEmptyObjects) {
    deviceList("millions of empty objects",
               testbed::listOfEmptyObjects("infos", platform::defaultMaxReplyBytes() - 1024));
}

}  // namespace
}  // namespace nimbrel
