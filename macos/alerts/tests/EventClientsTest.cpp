// The event-service and event-portal clients against the fake cloud (routes/events.py): the
// path of every operation for each device kind, the body's members and their JSON kinds (the
// cloud's verifier judges them too), the decoded replies, and the refusal of a camera without
// a usable address, which sends nothing.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "macos/alerts/EMCNetManager.h"
#include "macos/alerts/EmcPortalNetManager.h"
#include "macos/net/tests/RoadFixture.h"
#include "macos/registry/DevicesManager.h"

namespace {

using nlohmann::json;

// Gives each test a signed-in client, a fake cloud and a fresh registry with six cameras in
// different states. A test usually calls mark, then run, and then looks at the recorded traffic
// through only or fresh.
class EventClientsTest : public RoadFixture {
  protected:
    void SetUp() override {
        RoadFixture::SetUp();
        NetClientSettings s = settings();
        // Names under .test don't exist in public DNS, so the client is told where to find them.
        // The second portal name is there for the test that changes the portal address between two
        // requests.
        for (const auto& entry : cloud_->resolveEntries(
                 {"emc.zqcloud.test", "emc-portal.zqcloud.test", "emc-portal2.zqcloud.test"})) {
            s.resolve.push_back(entry);
        }
        install(s);
        startUpLoaded();
        signIn(now() + 3600);
        NetAPI::shared().setEmcPortalUrl(url("emc-portal"));

        registry_ = DevicesManager::make();
        // The clients fetch the registry through sharedInstance for each call, so replacing the
        // shared one is enough to make them see these cameras.
        DevicesManager::setSharedInstance(registry_);
        // c1 kind 1, c5 kind 5, c6 kind 6, b4 with an address but no link (no kind), h1 with a
        // plain-http address, n1 with a link but no service-address record.
        for (const auto& [id, kind] : std::vector<std::pair<std::string, int>>{
                 {"c1", 1}, {"c5", 5}, {"c6", 6}, {"h1", 1}, {"n1", 1}}) {
            auto link = std::make_shared<ConDeviceModel>();
            link->deviceId = id;
            link->deviceType = static_cast<DeviceModeType>(kind);
            // Asking for an id creates its aggregate, which is why the link can be set without
            // adding the camera first.
            registry_->cameraInfomation(id)->setConDevice(link);
        }
        // This list differs from the one above on purpose: b4 appears only here and n1 only there,
        // which gives one camera without a kind and one without an address.
        for (const char* id : {"c1", "c5", "c6", "b4", "h1"}) {
            auto summary = std::make_shared<CameraSummaryModel>();
            summary->deviceId = id;
            // The h1 address differs from a usable one in its scheme, so a refusal of that camera
            // points to the https test.
            summary->emcUrl = std::string(id) == "h1"
                                  ? "http://emc." + std::string(kDomain) + "/api"
                                  : url("emc");
            registry_->cameraInfomation(id)->setSummary(summary);
        }
    }

    void TearDown() override {
        // Undone in the reverse order of SetUp, so the test's registry is no longer shared when
        // the base fixture shuts down.
        DevicesManager::setSharedInstance(nullptr);
        RoadFixture::TearDown();
    }

    // Runs one operation and waits for its completion; the error's code (0 without one).
    std::int64_t run(
        const std::function<void(std::function<void(std::optional<ErrorModel>)>)>& op) {
        bool done = false;
        std::int64_t code = 0;
        // The callback refers to locals of this function, which works because pump below waits for
        // the completion before the function returns.
        op([&](std::optional<ErrorModel> error) {
            done = true;
            code = error ? error->eCode.value_or(0) : 0;
        });
        // Checked before pump handles anything: a client that completed inside the call would
        // already have set done.
        EXPECT_FALSE(done) << "completed inside the call";
        EXPECT_TRUE(pump([&] { return done; }));
        return code;
    }

    // Starts a new count of recorded requests (the cloud keeps its sign-in state).
    void mark() { mark_ = cloud_->requests().size(); }
    // Requests recorded since the mark.
    json fresh() const {
        // The cloud's list covers the whole test, including the requests of SetUp, so the part
        // before the mark is skipped.
        json all = cloud_->requests();
        json out = json::array();
        for (size_t i = mark_; i < all.size(); ++i) {
            out.push_back(all[i]);
        }
        return out;
    }
    // The one request recorded since the mark, or null.
    json only() const {
        json all = fresh();
        // EXPECT is needed here, because ASSERT can't be used in a function that returns a value.
        // The dump shows which requests were sent when the count is off.
        EXPECT_EQ(all.size(), 1u) << all.dump();
        return all.empty() ? json() : all[0];
    }
    // The first label of a recorded request's Host header.
    static std::string hostOf(const json& request) {
        for (const auto& header : request["headers"]) {
            std::string name = header[0];
            // Headers are recorded as name and value pairs, and either spelling of the name is
            // accepted. From "emc-portal.zqcloud.test" the text up to the first dot, "emc-portal",
            // is returned.
            if (name == "Host" || name == "host") {
                const std::string value = header[1];
                return value.substr(0, value.find('.'));
            }
        }
        return "";
    }

    size_t mark_ = 0;

    std::shared_ptr<DevicesManager> registry_;
};

// Adapts a test's done callback to a typed completion and stores the record on the way. The record
// is stored before done runs, so it is ready when run returns. Since out is held by reference, it
// must outlive the completion.
template <class R>
NetManager::Completion<R> keep(std::optional<R>& out,
                               std::function<void(std::optional<ErrorModel>)> done) {
    return [&out, done](std::optional<R> record, std::optional<ErrorModel> error) {
        out = std::move(record);
        done(std::move(error));
    };
}

// One row of the table that drives the tests over all camera operations. The call is wrapped in a
// plain function type, so operations with different record types fit in one vector.
struct Operation {
    const char* path;  // without the kind
    std::function<void(const std::string& id, std::function<void(std::optional<ErrorModel>)>)> call;
    json data;  // what "data" must be, for device "ID"
};

std::vector<Operation> operations() {
    EMCNetManager& emc = EMCNetManager::shared();
    // A generic lambda that fits each record type; it drops the record and passes on only the
    // error. The table's lambdas copy it because they are used after this function has returned,
    // while emc can be a reference to the static instance.
    auto ignore = [](auto done) {
        return [done](auto, std::optional<ErrorModel> error) { done(std::move(error)); };
    };
    return {
        {"v1/alarms-calendar",
         [=, &emc](const std::string& id, auto done) {
             emc.fetchAlarmsCalendar(id, "-300", "key-" + id, ignore(done));
         },
         {{"tzValue", "-300"}, {"deviceId", "ID"}, {"accessKey", "key-ID"}}},
        {"v1/feedlogs-list",
         [=, &emc](const std::string& id, auto done) {
             emc.fetchFeedLogs(id, "20230303000000", ignore(done));
         },
         {{"ctime", "20230303000000"}, {"deviceId", "ID"}}},
        {"v1/alarms-list",
         [=, &emc](const std::string& id, auto done) {
             // A limit of -1 must arrive as a negative number, and the integer arguments must stay
             // JSON numbers; the expected data below checks both.
             emc.fetchAlarmList(id, "key-" + id, "480", 1, 1, 20230304000000, "20230303", -1,
                                ignore(done));
         },
         {{"deviceId", "ID"},
          {"accessKey", "key-ID"},
          {"tzValue", "480"},
          {"cdate", "20230303"},
          {"limit", -1},
          {"today", 1},
          {"todayFirst", 1},
          {"ctime", 20230304000000}}},
        {"v1/remove-share-rel",
         [=, &emc](const std::string& id, auto done) {
             emc.removeShareRel(id, "u2", ignore(done));
         },
         {{"deviceId", "ID"}, {"slaveUid", "u2"}}},
        {"v1/alarms-remove",
         [=, &emc](const std::string& id, auto done) {
             // No ctss are given, to check that the member is still sent as an empty array.
             emc.deleteAlarmsMessage(id, "key-" + id, "20230303", {}, "Asia/Tokyo", ignore(done));
         },
         {{"deviceId", "ID"},
          {"accessKey", "key-ID"},
          {"cdate", "20230303"},
          {"ctss", json::array()},
          {"devTzName", "Asia/Tokyo"}}},
        {"v1/alarms-survey",
         [=, &emc](const std::string& id, auto done) {
             // The id is written into the params as well, since fetchAlarmsSurvey uses its own id
             // argument only for the address and the path.
             emc.fetchAlarmsSurvey(
                 id,
                 {{"devEmcUrls", json::array()}, {"aclids", {{{"deviceId", id}, {"aclid", ""}}}}},
                 ignore(done));
         },
         {{"devEmcUrls", json::array()}, {"aclids", {{{"deviceId", "ID"}, {"aclid", ""}}}}}},
    };
}

// Replaces "ID" in every text of a JSON value.
json withId(json value, const std::string& id) {
    if (value.is_string()) {
        std::string text = value;
        // The first occurrence in a text is replaced, which is enough here: "key-ID" becomes
        // "key-c1". Object keys are not touched, as the loop below visits values only.
        if (auto at = text.find("ID"); at != std::string::npos) {
            text.replace(at, 2, id);
        }
        return text;
    }
    // Containers are walked recursively, so the id nested inside "aclids" is replaced too. Numbers
    // and other values come back unchanged.
    if (value.is_array() || value.is_object()) {
        for (auto& item : value) {
            item = withId(item, id);
        }
    }
    return value;
}

TEST_F(EventClientsTest, EveryOperationByDeviceKind) {
    struct Kind {
        const char* id;
        const char* insert;  // what goes after "v1/"
    };
    // Four cameras times six operations, 24 requests in all. The camera without a link, b4, must
    // get the same unadapted paths as c1.
    for (const Kind& kind : {Kind{"c1", ""}, Kind{"c5", "5/"}, Kind{"c6", "6/"}, Kind{"b4", ""}}) {
        for (const Operation& op : operations()) {
            mark();
            const std::string id = kind.id;
            std::string path = op.path;
            // Position 3 is just behind "v1/", so "v1/alarms-list" turns into "v1/5/alarms-list"
            // for c5. The share removal is exempt because its method passes false for adapt.
            if (path != "v1/remove-share-rel") {
                path.insert(3, kind.insert);
            }
            EXPECT_EQ(run([&](auto done) { op.call(id, done); }), 0) << id << " " << op.path;
            const json request = only();
            EXPECT_EQ(request.value("path", ""), "/api/" + path) << id;
            EXPECT_EQ(request["json"]["data"], withId(op.data, id)) << id << " " << op.path;
            EXPECT_TRUE(request["json"]["meta"].is_object());
            for (const auto& verdict : request["verification"]) {
                EXPECT_TRUE(verdict.value("ok", false)) << id << " " << op.path << verdict.dump();
            }
        }
    }
}

TEST_F(EventClientsTest, CameraWithoutUsableAddressSendsNothing) {
    // Unknown to the registry, no service-address record, a plain-http address.
    for (const char* id : {"zz", "n1", "h1"}) {
        for (const Operation& op : operations()) {
            mark();
            bool done = false;
            std::optional<ErrorModel> error;
            // Written out instead of using run, because the message has to be checked as well as
            // the code.
            op.call(id, [&](std::optional<ErrorModel> e) {
                done = true;
                error = std::move(e);
            });
            EXPECT_FALSE(done) << "completed inside the call";
            ASSERT_TRUE(pump([&] { return done; }));
            ASSERT_TRUE(error) << id;
            EXPECT_EQ(error->eCode, -1);
            EXPECT_EQ(error->eMessage, "camera info error");
            // Comes before the count, so that a request sent late would still be noticed.
            settle();
            EXPECT_EQ(fresh().size(), 0u) << id << " " << op.path;
        }
    }
    // Asking left an empty aggregate behind for the unknown id.
    EXPECT_TRUE(registry_->cameraInfomationDic().count("zz"));
}

TEST_F(EventClientsTest, RepliesDecodeIntoTheirRecords) {
    // Fixes the cloud's day, which keeps the dates expected below independent of the day the test
    // runs.
    cloud_->control("events", {{"today", "20230303"}});
    std::optional<AlarmsCalendarModel> calendar;
    EXPECT_EQ(run([&](auto done) {
                  EMCNetManager::shared().fetchAlarmsCalendar("c1", "480", "k",
                                                              keep(calendar, done));
              }),
              0);
    ASSERT_TRUE(calendar && calendar->cdates);
    // The newest day comes first. The list request below asks for that day, 20230302, with the
    // following midnight as its ctime.
    EXPECT_EQ(*calendar->cdates, (std::vector<std::string>{"20230302", "20230226", "20230222"}));

    std::optional<AlarmListModel> list;
    EXPECT_EQ(run([&](auto done) {
                  EMCNetManager::shared().fetchAlarmList("c1", "k", "480", 0, 0, 20230303000000,
                                                         "20230302", -1, keep(list, done));
              }),
              0);
    ASSERT_TRUE(list && list->alarms);
    // front() below needs at least one alarm, so an empty list ends the test here.
    ASSERT_FALSE(list->alarms->empty());
    const AlarmModel& newest = list->alarms->front();
    EXPECT_EQ(newest.did, "c1");
    EXPECT_EQ(newest.cdate, "20230302");
    EXPECT_TRUE(newest.videoUrl());
    EXPECT_NE(coverImageUrl(newest.images), "");
    // AlarmTypeOf finds c1 in the registry that SetUp filled, and its kind 1 gives the default
    // answer 1.
    EXPECT_EQ(AlarmTypeOf(newest), 1);

    // A doorbell's visitor call is told apart.
    std::optional<AlarmsModel> survey;
    EXPECT_EQ(
        run([&](auto done) {
            EMCNetManager::shared().fetchAlarmsSurvey(
                "c5",
                {{"devEmcUrls", json::array()}, {"aclids", {{{"deviceId", "c5"}, {"aclid", ""}}}}},
                keep(survey, done));
        }),
        0);
    ASSERT_TRUE(survey && survey->alarms && survey->alarms->size() == 1u);
    // The 2 depends on the registry knowing c5 as kind 5; with no kind the answer would be 1.
    EXPECT_EQ(AlarmTypeOf(survey->alarms->front()), 2);

    // A removal answered with ok 1: neither record nor error.
    std::optional<SuccessResultModel> removed;
    EXPECT_EQ(run([&](auto done) {
                  // Uses the cts of an alarm from the list above, so the removal names an entry
                  // the cloud itself has handed out.
                  EMCNetManager::shared().deleteAlarmsMessage(
                      "c1", "k", "20230302", {newest.cts.value_or("")}, "", keep(removed, done));
              }),
              0);
    EXPECT_FALSE(removed);
}

TEST_F(EventClientsTest, PortalOperations) {
    struct Case {
        const char* path;
        std::function<void(std::function<void(std::optional<ErrorModel>)>)> call;
        json data;
    };
    EmcPortalNetManager& portal = EmcPortalNetManager::shared();
    std::optional<SystemMsgStatusModel> status;
    std::optional<SystemMsgListModel> messages;
    std::optional<AlarmsModel> summary, survey;
    std::optional<SysMsgGoModel> one;
    // Each lambda writes into one of the optionals above, so the replies can be examined after the
    // loop has checked the requests.
    const Case cases[] = {
        {"v1/sysmsg-status",
         [&](auto done) { portal.fetchSystemMessageStatus(keep(status, done)); },
         {{"appVendorCode", "OVN"}}},
        {"v1/sysmsg-list",
         [&](auto done) { portal.fetchSystemMessageList(keep(messages, done)); },
         {{"appVendorCode", "OVN"}}},
        {"v1/alarms-summary", [&](auto done) { portal.fetchAlarmsSummary(keep(summary, done)); },
         json::object()},
        {"v1/alarms-survey",
         [&](auto done) {
             portal.fetchAlarmsSurvey({{"devEmcUrls", {"https://a.test/api"}}}, keep(survey, done));
         },
         {{"devEmcUrls", {"https://a.test/api"}}}},
        {"v1/sysmsg-gotone",
         [&](auto done) { portal.systemMessageGotone("m1", keep(one, done)); },
         {{"msgid", "m1"}}},
    };
    for (const Case& c : cases) {
        mark();
        // The code is 0 when there is no error. The recorded path must equal the table's path
        // exactly, since the portal client does not adapt it to a device kind.
        EXPECT_EQ(run(c.call), 0) << c.path;
        const json request = only();
        EXPECT_EQ(request.value("path", ""), std::string("/api/") + c.path);
        EXPECT_EQ(request["json"]["data"], c.data) << c.path;
        EXPECT_EQ(hostOf(request), "emc-portal") << c.path;
    }
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->haveNewMessage());
    ASSERT_TRUE(messages && messages->messages);
    EXPECT_EQ(messages->messages->size(), 2u);
    ASSERT_TRUE(summary && summary->alarms);
    EXPECT_FALSE(summary->alarms->empty());
    ASSERT_TRUE(one && one->message);
    EXPECT_EQ(one->message->actionUrl(), MessagePushAction::MallHome);

    // An empty id still sends the member; the cloud knows no such message.
    mark();
    // keep overwrites one here, so the checks on its message have to come before this call.
    EXPECT_EQ(run([&](auto done) { portal.systemMessageGotone("", keep(one, done)); }), 40404);
    EXPECT_EQ(only()["json"]["data"], json({{"msgid", ""}}));

    // The address in force when the request is sent.
    mark();
    NetAPI::shared().setEmcPortalUrl(url("emc-portal2"));
    // The same client object was used above with the first address. Had it kept that address, the
    // request would show "emc-portal" as its host and not "emc-portal2".
    EXPECT_EQ(run([&](auto done) { portal.fetchAlarmsSummary(keep(summary, done)); }), 0);
    EXPECT_EQ(hostOf(only()), "emc-portal2");
}

}  // namespace
