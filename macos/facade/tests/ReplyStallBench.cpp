// How long ZQCameraDemo's main queue is held while a reply is read: a busy camera's day of
// 20,000 alarms as the fake cloud writes it, and replies an attacker could send in its place
// (objects of 5,000 members, objects at the member bound, millions of tiny elements), each
// through the program's request road (NetManager, the alerts client) against the fake cloud. For
// each: the longest main-queue stall (goal: under 100 ms), the time to the completion and what
// it brought. The fake cloud's certificates must exist: `ctest --test-dir build -R
// testbed.cloud.certs` first.
//
//     build/macos/facade/tests/zq_reply_stall_bench

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "macos/alerts/EMCNetManager.h"
#include "macos/net/tests/RoadFixture.h"
#include "macos/registry/DevicesManager.h"
#include "platform/http/HttpClient.h"
#include "testbed/cloud/HostileReplies.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kGoal = 100ms;

class ReplyStallBench : public RoadFixture {
  protected:
    void SetUp() override {
        RoadFixture::SetUp();
        signedInReaching({"emc.zqcloud.test"});
        registry_ = DevicesManager::make();
        DevicesManager::setSharedInstance(registry_);
        auto link = std::make_shared<ConDeviceModel>();
        link->deviceId = "c1";
        link->deviceType = DeviceModeType::ipc;
        auto summary = std::make_shared<CameraSummaryModel>();
        summary->deviceId = "c1";
        summary->emcUrl = url("emc");
        auto aggregate = registry_->cameraInfomation("c1");
        aggregate->setConDevice(link);
        aggregate->setSummary(summary);
    }
    void TearDown() override {
        DevicesManager::setSharedInstance(nullptr);
        RoadFixture::TearDown();
    }

    // The alerts client's day list for c1 on 2 March 2023, whatever the cloud answers.
    void dayList(const char* name, std::size_t bytes) {
        int calls = 0;
        std::string outcome;
        const auto start = std::chrono::steady_clock::now();
        testbed::MainQueueStallMeter meter;
        EMCNetManager::shared().fetchAlarmList(
            "c1", "k", "480", 0, 0, 20230303000000, "20230302", -1,
            [&](std::optional<AlarmListModel> record, std::optional<ErrorModel> error) {
                ++calls;
                if (error) {
                    outcome = "failed: " + std::to_string(error->eCode.value_or(0));
                } else {
                    outcome =
                        std::to_string(record && record->alarms ? record->alarms->size() : 0) +
                        " alarms";
                }
            });
        ASSERT_TRUE(pump([&] { return calls > 0; }, 300s));
        const auto stall = meter.longest();
        const auto total = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        std::printf("BENCH %-44s %8s KiB  longest stall %5lld ms  completion %6lld ms  %s\n", name,
                    bytes > 0 ? std::to_string(bytes / 1024).c_str() : "-",
                    static_cast<long long>(stall.count()), static_cast<long long>(total.count()),
                    outcome.c_str());
        RecordProperty("longest_stall_ms", std::to_string(stall.count()));
        EXPECT_LT(stall, kGoal) << name;
    }

    void scripted(const char* name, const std::string& body) {
        cloud_->script("/api/v1/alarms-list",
                       {{"body", body}, {"headers", {{"Content-Type", "application/json"}}}});
        dayList(name, body.size());
    }

    std::shared_ptr<DevicesManager> registry_;
};

TEST_F(ReplyStallBench, ABusyDayOf20000Alarms) {
    cloud_->control("events", {{"today", "20230303"}, {"perDay", 20000}});
    dayList("a day of 20,000 alarms", 0);
}

TEST_F(ReplyStallBench, ObjectsOf5000Members) {
    scripted("objects of 5,000 members",
             testbed::listOfWideObjects("alarms", 5000, platform::defaultMaxReplyBytes() / 2));
}

TEST_F(ReplyStallBench, ObjectsAtTheMemberBound) {
    scripted("objects of 256 members",
             testbed::listOfWideObjects("alarms", 256, platform::defaultMaxReplyBytes() - 1024));
}

TEST_F(ReplyStallBench, MillionsOfEmptyObjects) {
    scripted("millions of empty objects",
             testbed::listOfEmptyObjects("alarms", platform::defaultMaxReplyBytes() - 1024));
}

}  // namespace
