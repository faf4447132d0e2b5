// The device-list chain against a fetch-infos reply under the size cap made of millions of
// empty objects: it fails with the list code in the log and a short text for the user, before
// any record is built, so the memory it costs stays within a few times the reply's size (peak
// resident size of this process; each case runs in a process of its own under CTest).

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

TEST_F(HostileReplyTest, DeviceInfosOfMillionsOfTinyElementsFailBeforeAnyRecordIsBuilt) {
    signIn();
    const std::string body =
        testbed::listOfEmptyObjects("infos", platform::defaultMaxReplyBytes() - 1024);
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
}

}  // namespace
}  // namespace nimbrel
