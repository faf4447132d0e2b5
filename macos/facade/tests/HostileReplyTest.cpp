// The service clients against replies an attacker or a broken server could send, through the
// program's request road and the fake cloud: a reply under the size cap made of millions of
// tiny list elements, of wide objects or of deeply nested lists, a "result" of the wrong kind, a
// list member that is text, a service message of 100,000 characters; and a busy camera's day of
// 20,000 alarms as the fake cloud writes it, which is read whole. Each completion carries a record
// or an error, and the memory a reply costs stays within a few times its size (peak resident size
// of this process: each case runs in a process of its own under CTest).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "macos/alerts/EMCNetManager.h"
#include "macos/alerts/EmcPortalNetManager.h"
#include "macos/facade/PlayViewDataManager.h"
#include "macos/net/tests/RoadFixture.h"
#include "macos/settings/DeviceNetManager.h"
#include "macos/store/CloudStorageManager.h"
#include "macos/support/AppVariable.h"
#include "platform/http/HttpClient.h"
#include "testbed/cloud/HostileReplies.h"

namespace {

using nlohmann::json;

// What a completion brought.
struct Outcome {
    int calls = 0;
    bool record = false;
    std::optional<int64_t> code;
    std::string message;
};

template <class R>
std::function<void(std::optional<R>, std::optional<ErrorModel>)> into(Outcome& out) {
    return [&out](std::optional<R> record, std::optional<ErrorModel> error) {
        ++out.calls;
        out.record = record.has_value();
        if (error) {
            out.code = error->eCode;
            out.message = error->eMessage.value_or("");
        }
    };
}

// The facade's list form: (list or none, failure text or none).
std::function<void(std::optional<std::vector<CloudStorageModel>>, std::optional<std::string>)>
listInto(Outcome& out) {
    return [&out](std::optional<std::vector<CloudStorageModel>> list,
                  std::optional<std::string> error) {
        ++out.calls;
        out.record = list.has_value();
        if (error) {
            out.code = 0;
            out.message = *error;
        }
    };
}

// One client operation: the path it posts to, the member of "result" that holds its list, and
// the call.
struct Operation {
    const char* name;
    const char* path;
    const char* listMember;
    std::function<void(Outcome&)> call;
};

std::vector<Operation> operations(
    const std::function<std::shared_ptr<PlayViewDataManager>()>& facade) {
    return {
        {"store fetchOrderList_ex", "/api/v4/order-list-ex", "orders",
         [](Outcome& o) {
             CloudStorageManager::sharedInstance().fetchOrderList_ex(std::nullopt, 3, {"1"},
                                                                     into<OrdersModel>(o));
         }},
        {"store fetchCloudPlanList", "/api/v4/plan-list-ext", "plans",
         [](Outcome& o) {
             CloudStorageManager::sharedInstance().fetchCloudPlanList(3, 1,
                                                                      into<CloudPlansModel>(o));
         }},
        {"facade getCloudVideoList", "/api/v1/group-list", "groups",
         [facade](Outcome& o) { facade()->getCloudVideoList("c1", 100, 200, listInto(o)); }},
        {"settings fetchCamerasInfos", "/api/v1/fetch-infos", "infos",
         [](Outcome& o) {
             DeviceNetManager::sharedInstance().fetchCamerasInfos({"c1"}, {}, {},
                                                                  into<CamerasModel>(o));
         }},
        {"alerts fetchAlarmList", "/api/v1/alarms-list", "alarms",
         [](Outcome& o) {
             EMCNetManager::shared().fetchAlarmList("c1", "k", "480", 0, 0, 20230303000000,
                                                    "20230302", -1, into<AlarmListModel>(o));
         }},
        {"alerts fetchAlarmsSummary", "/api/v1/alarms-summary", "alarms",
         [](Outcome& o) {
             EmcPortalNetManager::shared().fetchAlarmsSummary(into<AlarmsModel>(o));
         }},
    };
}

class HostileReplyTest : public RoadFixture, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        RoadFixture::SetUp();
        signedInReaching({"store.zqcloud.test", "cs1.zqcloud.test", "gw1.zqcloud.test",
                          "emc.zqcloud.test", "emc-portal.zqcloud.test"});
        NetAPI::shared().setStorePortalUrl(url("store"));
        NetAPI::shared().setEmcPortalUrl(url("emc-portal"));
        registry_ = DevicesManager::make();
        DevicesManager::setSharedInstance(registry_);
        facade_ = std::make_shared<PlayViewDataManager>(registry_);
        AppVariable::sharedInstance().setCloudPlansModel(nullptr);
        AppVariable::sharedInstance().setCloudOrdersModel(nullptr);

        // c1: a camera of kind 1 with every service address the operations use.
        auto link = std::make_shared<ConDeviceModel>();
        link->deviceId = "c1";
        link->deviceType = DeviceModeType::ipc;
        auto summary = std::make_shared<CameraSummaryModel>();
        summary->deviceId = "c1";
        summary->gatewayUrl = url("gw1");
        summary->emcUrl = url("emc");
        summary->cloudStorUrl = url("cs1");
        auto aggregate = registry_->cameraInfomation("c1");
        aggregate->setConDevice(link);
        aggregate->setSummary(summary);
    }
    void TearDown() override {
        AppVariable::sharedInstance().setCloudPlansModel(nullptr);
        AppVariable::sharedInstance().setCloudOrdersModel(nullptr);
        facade_.reset();
        DevicesManager::setSharedInstance(nullptr);
        RoadFixture::TearDown();
    }

    Operation operation() {
        return operations([this] { return facade_; }).at(static_cast<std::size_t>(GetParam()));
    }

    Outcome run(const Operation& op) {
        Outcome out;
        op.call(out);
        EXPECT_TRUE(pump([&] { return out.calls > 0; }));
        settle();
        EXPECT_EQ(out.calls, 1) << op.name;
        return out;
    }

    std::shared_ptr<DevicesManager> registry_;
    std::shared_ptr<PlayViewDataManager> facade_;
};

TEST_P(HostileReplyTest, MillionsOfTinyListElementsFailWithTheirCodeAndCostAFewTimesTheReply) {
    const Operation op = operation();
    SCOPED_TRACE(op.name);
    const std::string body =
        testbed::listOfEmptyObjects(op.listMember, platform::defaultMaxReplyBytes() - 1024);
    cloud_->script(op.path, {{"body", body}, {"headers", {{"Content-Type", "application/json"}}}});
    const long before = testbed::peakResidentKiB();
    const Outcome out = run(op);
    const long grownKiB = testbed::peakResidentKiB() - before;
    EXPECT_FALSE(out.record);
    if (out.code == 0) {  // the facade hands on the failure's text
        EXPECT_NE(out.message.find("more items"), std::string::npos) << out.message;
    } else {
        EXPECT_EQ(out.code, platform::HttpErrorCode::TooManyListItems) << out.message;
    }
    // The reply's bytes pass through the transfer buffer and the reply body; records for
    // millions of elements would take gigabytes.
    const long replyKiB = static_cast<long>(body.size() / 1024);
    EXPECT_LT(grownKiB, 6 * replyKiB) << "peak resident size grew by " << grownKiB
                                      << " KiB for a reply of " << replyKiB << " KiB";
    RecordProperty("peak_growth_kib", std::to_string(grownKiB));
}

TEST_P(HostileReplyTest, AResultOfTheWrongKindCompletesWithAnError) {
    const Operation op = operation();
    SCOPED_TRACE(op.name);
    for (const json& result : {json::array({json::object()}), json(42), json("text")}) {
        SCOPED_TRACE(result.dump());
        cloud_->reset();
        cloud_->script(op.path, {{"json", {{"status", "ok"}, {"result", result}}}});
        const Outcome out = run(op);
        EXPECT_FALSE(out.record);
        EXPECT_TRUE(out.code.has_value()) << "neither record nor error";
    }
}

TEST_P(HostileReplyTest, AHugeServiceMessageIsCutInTheErrorText) {
    const Operation op = operation();
    SCOPED_TRACE(op.name);
    // Multi-byte characters, so a cut in the middle of one would show.
    std::string message;
    while (message.size() < 100000) {
        message += "\xC3\xA9";
    }
    cloud_->script(op.path, {{"json", {{"code", 2001}, {"message", message}}}});
    const Outcome out = run(op);
    EXPECT_FALSE(out.record);
    ASSERT_TRUE(out.code.has_value());
    EXPECT_LT(out.message.size(), 1000u);
    EXPECT_GT(out.message.size(), 100u);
    // Whole UTF-8 characters only: the text stays valid.
    EXPECT_EQ(platform::dump(json(out.message)).find("\xEF\xBF\xBD"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Clients, HostileReplyTest, ::testing::Range(0, 6));

class HostileListMemberTest : public HostileReplyTest {};

TEST_F(HostileListMemberTest, CloudVideoListWithGroupsAsTextCompletesWithAnError) {
    // Absent "groups" is a day without recordings: neither list nor failure, as before.
    const struct {
        json result;
        bool failure;
    } cases[] = {
        {{{"groups", "g-1"}}, true},
        {{{"groups", 7}}, true},
        {{{"groups", {{"groupId", "g-1"}}}}, true},
        {json::object(), false},
        {{{"groups", json::array()}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result.dump());
        cloud_->reset();
        cloud_->script("/api/v1/group-list", {{"json", {{"status", "ok"}, {"result", c.result}}}});
        Outcome out;
        facade_->getCloudVideoList("c1", 100, 200, listInto(out));
        ASSERT_TRUE(pump([&] { return out.calls > 0; }));
        EXPECT_EQ(out.code.has_value(), c.failure);
        if (c.failure) {
            EXPECT_FALSE(out.record);
            EXPECT_FALSE(out.message.empty());
        }
    }
}

class WideReplyTest : public HostileReplyTest {};

TEST_F(WideReplyTest, WideAndDeepAlarmListsFailWithTheirCodeAndCostAFewTimesTheReply) {
    const std::size_t cap = platform::defaultMaxReplyBytes();
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"objects of 5,000 members", testbed::listOfWideObjects("alarms", 5000, cap / 2)},
        {"objects of 257 members", testbed::listOfWideObjects("alarms", 257, cap - 1024)},
        {"lists nested 500 deep", testbed::listOfDeepLists("alarms", 500, cap - 1024)},
    };
    const Operation op = operations([this] { return facade_; }).at(4);  // fetchAlarmList
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cloud_->reset();
        cloud_->script(op.path,
                       {{"body", c.body}, {"headers", {{"Content-Type", "application/json"}}}});
        const long before = testbed::peakResidentKiB();
        const Outcome out = run(op);
        const long grownKiB = testbed::peakResidentKiB() - before;
        EXPECT_FALSE(out.record);
        EXPECT_EQ(out.code, platform::HttpErrorCode::TooManyListItems) << out.message;
        const long replyKiB = static_cast<long>(c.body.size() / 1024);
        EXPECT_LT(grownKiB, 6 * replyKiB) << "peak resident size grew by " << grownKiB
                                          << " KiB for a reply of " << replyKiB << " KiB";
    }
}

TEST_F(WideReplyTest, ABusyCamerasDayOf20000AlarmsIsReadWhole) {
    constexpr int kAlarms = 20000;
    cloud_->control("events", {{"today", "20230303"}, {"perDay", kAlarms}});
    const long before = testbed::peakResidentKiB();
    int calls = 0;
    std::optional<AlarmListModel> list;
    std::optional<ErrorModel> failure;
    EMCNetManager::shared().fetchAlarmList(
        "c1", "k", "480", 0, 0, 20230303000000, "20230302", -1,
        [&](std::optional<AlarmListModel> record, std::optional<ErrorModel> error) {
            ++calls;
            list = std::move(record);
            failure = std::move(error);
        });
    ASSERT_TRUE(pump([&] { return calls > 0; }, std::chrono::seconds(120)));
    const long grownKiB = testbed::peakResidentKiB() - before;
    settle();
    EXPECT_EQ(calls, 1);
    ASSERT_FALSE(failure) << failure->eMessage.value_or("");
    ASSERT_TRUE(list && list->alarms);
    ASSERT_EQ(list->alarms->size(), static_cast<std::size_t>(kAlarms));
    // Newest first, each with its two pictures and its clip.
    const AlarmModel& newest = list->alarms->front();
    const AlarmModel& oldest = list->alarms->back();
    EXPECT_EQ(newest.ctime, "20230302235955");
    EXPECT_EQ(oldest.ctime, "20230302000000");
    for (const AlarmModel* alarm : {&newest, &oldest}) {
        ASSERT_TRUE(alarm->images && alarm->avs);
        EXPECT_EQ(alarm->images->size(), 2u);
        EXPECT_EQ(alarm->avs->size(), 1u);
        EXPECT_NE(alarm->coverImage().value_or("").find("/covers/c1-" + *alarm->ctime),
                  std::string::npos);
    }
    RecordProperty("peak_growth_kib", std::to_string(grownKiB));
}

}  // namespace
