// The device-list chain against fetch-infos replies under the size cap an attacker could send
// (millions of empty objects, wide objects, deep nesting): each fails with the list code in the
// log and a short text for the user before any value is built, so the memory it costs stays
// within a few times the reply's size. And a busy camera's day of 20,000 alarms, as the fake
// cloud writes it, is read whole. Memory is the peak resident size of this process; each case
// runs in a process of its own under CTest.

#include <string>

#include "desktop/core/testing/FakePlugin.h"
#include "desktop/core/tests/CloudTestSupport.h"
#include "platform/http/HttpClient.h"
#include "platform/json/Json.h"
#include "testbed/cloud/HostileReplies.h"

namespace nimbrel {
namespace {

using testsupport::waitFor;

class HostileReplyTest : public testsupport::CloudFixture {
  protected:
    void SetUp() override {
        CloudFixture::SetUp();
        testing::FakePlugin::install();
    }
    void TearDown() override {
        testing::FakePlugin::uninstall();
        CloudFixture::TearDown();
    }
};

struct HostileShape {
    const char* name;
    std::string (*body)();
};

const HostileShape kHostileShapes[] = {
    {"millions of empty objects",
     [] { return testbed::listOfEmptyObjects("infos", platform::defaultMaxReplyBytes() - 1024); }},
    {"objects of 5,000 members",
     [] {
         return testbed::listOfWideObjects("infos", 5000, platform::defaultMaxReplyBytes() / 2);
     }},
    {"objects of 257 members",
     [] {
         return testbed::listOfWideObjects("infos", 257, platform::defaultMaxReplyBytes() - 1024);
     }},
    {"lists nested 500 deep",
     [] {
         return testbed::listOfDeepLists("infos", 500, platform::defaultMaxReplyBytes() - 1024);
     }},
};

class HostileShapeTest : public HostileReplyTest, public ::testing::WithParamInterface<int> {};

TEST_P(HostileShapeTest, DeviceInfosFailBeforeAnyRecordIsBuilt) {
    const HostileShape& shape = kHostileShapes[GetParam()];
    SCOPED_TRACE(shape.name);
    signIn();
    const std::string body = shape.body();
    cloud->script("/nimbrel/gw/v1/fetch-infos",
                  {{"body", body}, {"headers", {{"Content-Type", "application/json"}}}});
    testsupport::CapturedLog log;
    const long before = testbed::peakResidentKiB();
    bool complete = false, succeeded = false;
    std::optional<std::string> error;
    Api::getDeviceList([&] { complete = true; },
                       [&](const std::optional<std::string>& e) { error = e.value_or("(none)"); },
                       [&](const Api::DeviceInfoList&) { succeeded = true; });
    ASSERT_TRUE(waitFor([&] { return complete; }, std::chrono::seconds(120)));
    const long grownKiB = testbed::peakResidentKiB() - before;
    EXPECT_FALSE(succeeded);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, Api::kRequestFailed);  // a text for the user; the details are logged
    EXPECT_NE(log.text().find("-1104"), std::string::npos) << log.text();
    const long replyKiB = static_cast<long>(body.size() / 1024);
    EXPECT_LT(grownKiB, 6 * replyKiB) << "peak resident size grew by " << grownKiB
                                      << " KiB for a reply of " << replyKiB << " KiB";
    RecordProperty("peak_growth_kib", std::to_string(grownKiB));
    RecordProperty("reply_kib", std::to_string(replyKiB));
}

INSTANTIATE_TEST_SUITE_P(Shapes, HostileShapeTest,
                         ::testing::Range(0, static_cast<int>(std::size(kHostileShapes))));

TEST_F(HostileReplyTest, ABusyCamerasDayOf20000AlarmsIsReadWhole) {
    signIn();
    loadDevices();
    constexpr int kAlarms = 20000;
    cloud->control("nimbrel-busy-day", {{"deviceId", "CAM-A"},
                                        {"cdate", "20240301"},
                                        {"count", kAlarms},
                                        {"base", cloud->url() + "/nimbrel"}});
    const long before = testbed::peakResidentKiB();
    bool complete = false;
    std::optional<std::string> error;
    std::optional<std::vector<Alarms>> alarms;
    Api::getAlarmList(
        "CAM-A", "20240301", [&] { complete = true; },
        [&](const std::optional<std::string>& e) { error = e.value_or("(none)"); },
        [&](const std::optional<std::vector<Alarms>>& list) { alarms = list; });
    ASSERT_TRUE(waitFor([&] { return complete; }, std::chrono::seconds(120)));
    const long grownKiB = testbed::peakResidentKiB() - before;
    ASSERT_FALSE(error) << *error;
    ASSERT_TRUE(alarms);
    ASSERT_EQ(alarms->size(), static_cast<std::size_t>(kAlarms));
    // Newest first, each with its picture and clip.
    EXPECT_EQ(alarms->front().ctime, "20240301235955");
    EXPECT_EQ(alarms->back().ctime, "20240301000000");
    for (const Alarms* alarm : {&alarms->front(), &alarms->back()}) {
        ASSERT_TRUE(alarm->images && alarm->avs);
        ASSERT_EQ(alarm->images->size(), 1u);
        EXPECT_EQ(alarm->images->front().url, cloud->url() + "/nimbrel/pics/CAM-A-1.jpg");
        ASSERT_EQ(alarm->avs->size(), 1u);
        EXPECT_EQ(alarm->avs->front().url, cloud->url() + "/nimbrel/clips/CAM-A.ts");
    }
    RecordProperty("peak_growth_kib", std::to_string(grownKiB));
}

}  // namespace
}  // namespace nimbrel
