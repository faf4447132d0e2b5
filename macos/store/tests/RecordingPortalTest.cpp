// The cloud-recording client through the program's request road against the fake cloud
// (testbed/cloud/routes/store.py checks every body's members and kinds): the host each
// operation chooses (registry, kept orders), the device-kind paths, the time-zone fallbacks, the
// bodies, and the "camera info error" of a device without a usable host.

#include <gtest/gtest.h>

#include <thread>

#include "macos/net/tests/RoadFixture.h"
#include "macos/store/CloudStorPortalNetManager.h"
#include "macos/store/OrderRecords.h"
#include "macos/store/tests/RecordingTestSupport.h"

namespace {

using nlohmann::json;
using storetest::addDevice;
using storetest::DeviceSetup;

// Each test fills a device registry of its own and, where the rules need one, a kept order list,
// then calls the recording client and reads back what the fake cloud recorded. Both stores are
// process-wide, so SetUp and TearDown install and drop them around every test. Completions are
// delivered only after the call has returned, which is why the tests start an operation, check
// that nothing has run yet, and then pump. The final test stands apart from the fixture and feeds
// addresses straight to isLocalDeviceUrl.
class RecordingPortalTest : public RoadFixture {
  protected:
    void SetUp() override {
        RoadFixture::SetUp();
        // Two cloud hosts can be reached, so the host a request lands on tells where its address
        // came from: the tests put cs1 in the registry and cs2 in the kept orders.
        signedInReaching({"cs1.zqcloud.test", "cs2.zqcloud.test"});
        registry = DevicesManager::make();
        DevicesManager::setSharedInstance(registry);
    }

    // Orders left behind by one test would supply hosts and time zones to the next, so both shared
    // pointers are dropped here.
    void TearDown() override {
        AppVariable::sharedInstance().setCloudOrdersModel(nullptr);
        DevicesManager::setSharedInstance(nullptr);
        RoadFixture::TearDown();
    }

    // Keeps an order list that knows cam ids with these addresses and time-zone values.
    void keepOrders(const json& devices) {
        OrdersModel orders;
        from_json(json{{"orders", {{{"_id", "o"}, {"devices", devices}}}}}, orders);
        AppVariable::sharedInstance().setCloudOrdersModel(
            std::make_shared<const OrdersModel>(orders));
    }

    // Asks for a device's cloud calendar; the host it went to ("" for none) and the error.
    struct Sent {
        std::string host;
        std::optional<ErrorModel> error;
        // The "data" member of the request body; it stays null, and the path empty, when nothing
        // was sent.
        json data;
        std::string path;
    };
    Sent calendarOf(const std::string& deviceId) {
        // The recorded list grows over a whole test, so a request counts as this call's own only
        // if the list is longer afterwards, and then it is the last entry. This holds only while
        // no other operation is in flight.
        const size_t before = cloud_->requests().size();
        bool done = false;
        Sent sent;
        client.getGroupVideoCalendar(deviceId, std::string("ak-1"),
                                     [&](std::optional<GroupCalendarModel>, auto error) {
                                         sent.error = std::move(error);
                                         done = true;
                                     });
        // The completion must not run inside the call, even for a device refused without any
        // request.
        EXPECT_FALSE(done);
        EXPECT_TRUE(pump([&] { return done; }));
        const json all = cloud_->requests();
        if (all.size() > before) {
            const json& r = all.back();
            // Headers arrive as a list of name and value pairs, and the name may come in either
            // spelling.
            for (const auto& h : r["headers"]) {
                if (h[0] == "Host" || h[0] == "host") {
                    // Three characters are enough to tell the hosts apart: "cs1.zqcloud.test"
                    // becomes "cs1", and a port after the name drops out with the rest.
                    sent.host = h[1].get<std::string>().substr(0, 3);
                }
            }
            sent.data = r["json"]["data"];
            sent.path = r["path"];
        }
        return sent;
    }

    std::string cs(int n) { return url("cs" + std::to_string(n)); }

    std::shared_ptr<DevicesManager> registry;
    // This shared client is bound before SetUp installs the test's registry, so it has to look the
    // registry up during each call instead of holding on to one.
    CloudStorPortalNetManager& client = CloudStorPortalNetManager::shared();
};

TEST_F(RecordingPortalTest, CloudHostComesFromTheRegistryElseFromTheKeptOrders) {
    addDevice(*registry, {"cam-a", 1, true, cs(1)});
    // A service record without an address is not the same as no record. Here addDevice installs a
    // summary whose cloudStorUrl is absent, while cam-c, cam-d and cam-e get no summary at all;
    // only the second state lets the orders be asked.
    addDevice(*registry, {"cam-b", 1, true, std::nullopt});
    addDevice(*registry, {"cam-c", 1});
    addDevice(*registry, {"cam-d", 1});
    addDevice(*registry, {"cam-e", 1});
    keepOrders({{{"did", "cam-a"}, {"devCloudStorUrl", cs(2)}},
                {{"did", "cam-b"}, {"devCloudStorUrl", cs(2)}},
                {{"did", "cam-c"}, {"devCloudStorUrl", cs(2)}},
                {{"did", "cam-e"}, {"devCloudStorUrl", "http://cs2.zqcloud.test/api"}}});
    struct Case {
        const char* id;
        const char* host;  // "" for none
    } cases[] = {
        {"cam-a", "cs1"},  // the registry's address wins over the orders'
        {"cam-b", ""},     // service addresses without one: the orders are not asked
        {"cam-c", "cs2"},  // no service addresses: the orders' address
        {"cam-d", ""},     // the orders know nothing of it
        {"cam-e", ""},     // a plain-http address from a reply is no request host
        {"cam-unknown", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const Sent sent = calendarOf(c.id);
        EXPECT_EQ(sent.host, c.host);
        // An empty host means the request count did not change, so the error has to come from the
        // client itself, with code -1 and the fixed text.
        if (*c.host == '\0') {
            ASSERT_TRUE(sent.error);
            EXPECT_EQ(sent.error->eCode, -1);
            EXPECT_EQ(sent.error->eMessage, "camera info error");
        } else {
            EXPECT_FALSE(sent.error);
        }
    }
    // cam-c reached cs2 a moment ago through the orders alone. With them gone it has no source
    // left, which shows that the client does not remember an address between calls.
    AppVariable::sharedInstance().setCloudOrdersModel(nullptr);
    EXPECT_EQ(calendarOf("cam-c").host, "");
}

// The first value that is present wins, even if it is empty: the device's tzValue, then devTzValue
// from the orders, then "480". So tz-empty sends "" although the orders say "-300", while
// tz-orders, whose timeConfig lacks the member, does send "-300".
TEST_F(RecordingPortalTest, TimeZoneValueFallsBackToTheOrdersThenTo480) {
    addDevice(*registry, {"tz-own", 1, true, cs(1), {{"timeConfig", {{"tzValue", "60"}}}}});
    addDevice(*registry, {"tz-empty", 1, true, cs(1), {{"timeConfig", {{"tzValue", ""}}}}});
    addDevice(*registry, {"tz-orders", 1, true, cs(1), {{"timeConfig", json::object()}}});
    // This device has no camera record and no entry in the orders. The next one is listed in the
    // orders but without devTzValue, and has to end at the same default.
    addDevice(*registry, {"tz-none", 1, true, cs(1)});
    addDevice(*registry, {"tz-unset-in-orders", 1, true, cs(1)});
    keepOrders({{{"did", "tz-own"}, {"devTzValue", "-300"}},
                {{"did", "tz-empty"}, {"devTzValue", "-300"}},
                {{"did", "tz-orders"}, {"devTzValue", "-300"}},
                {{"did", "tz-unset-in-orders"}}});
    struct Case {
        const char* id;
        const char* tz;
    } cases[] = {{"tz-own", "60"},
                 {"tz-empty", ""},
                 {"tz-orders", "-300"},
                 {"tz-none", "480"},
                 {"tz-unset-in-orders", "480"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const Sent sent = calendarOf(c.id);
        EXPECT_FALSE(sent.error);
        // The whole object is compared, so an extra member fails as surely as a missing one; the
        // zone travels as text, not as a number.
        EXPECT_EQ(sent.data, (json{{"deviceId", c.id}, {"accessKey", "ak-1"}, {"tzValue", c.tz}}));
    }
}

// The device's kind shapes the path: kind 1 uses v1/group-list, while kinds 5 and 6 put their
// number in, as in v1/5/group-list-ex. For the forms with a master, the kind, host and zone come
// from the device, since master-1 is never registered.
TEST_F(RecordingPortalTest, EveryCloudOperationSendsItsPathAndBody) {
    addDevice(*registry, {"cam-1", 1, true, cs(1), {{"timeConfig", {{"tzValue", "120"}}}}});
    addDevice(*registry, {"bell-5", 5, true, cs(1), {{"timeConfig", {{"tzValue", "60"}}}}});
    addDevice(*registry, {"bell-6", 6, true, cs(1), {{"timeConfig", {{"tzValue", "60"}}}}});

    CloudStorageDeleModel start;  // no group: sent as null
    start.tsStart = std::int64_t{1717000000000};
    // One time is whole and the other has a fraction, so the body must carry both kinds of number
    // without rounding: 1717000000500.5 is expected back as it stands.
    start.tsEnd = 1717000000500.5;
    // delIndex is set on both ends of the range, yet the expected body has no such member: it is
    // not sent.
    start.delIndex = std::int64_t{7};
    CloudStorageDeleModel end;
    end.groupId = "g-9";
    end.delIndex = std::int64_t{8};
    // The single day goes out as a list of one under "relDays".
    CloudStorageDeleRealDayModel day;
    day.dayStartTs = std::int64_t{1716933600000};

    int done = 0;
    const auto listDone = [&](std::optional<CloudStorageGroupModel> r, auto e) {
        EXPECT_FALSE(e);
        EXPECT_TRUE(r);
        ++done;
    };
    const auto calendarDone = [&](std::optional<GroupCalendarModel> r, auto e) {
        EXPECT_FALSE(e);
        EXPECT_TRUE(r);
        ++done;
    };
    // A deletion reports an error or nothing, so the absent error is the whole sign of success.
    const auto errorDone = [&](std::optional<ErrorModel> e) {
        EXPECT_FALSE(e);
        ++done;
    };
    client.getVideoList("cam-1", std::nullopt, 1716933600000.0, 1717019999999.0, listDone);
    client.getVideoList_ex("master-1", "bell-5", std::string("ak"), 1.5, 2, listDone);
    client.getGroupVideoCalendar("bell-6", std::string("ak"), calendarDone);
    client.getGroupVideoCalendar_ex("master-1", "cam-1", std::string("ak"), calendarDone);
    client.deleteVideoList("bell-5", std::nullopt, start, end, day, errorDone);
    // All five operations are in flight together and may finish in any order; each uses a path of
    // its own, so the bodies can be told apart afterwards.
    ASSERT_TRUE(pump([&] { return done == 5; }));

    const auto dataOf = [&](const std::string& path) {
        const json all = cloud_->requests("/api/" + path);
        EXPECT_EQ(all.size(), 1u) << path;
        EXPECT_EQ(verdicts("/api/" + path), std::vector<bool>{true}) << path;
        // ASSERT macros cannot be used in a lambda that returns a value, so a missing request
        // yields null here and the caller's comparison fails without indexing an empty array.
        return all.empty() ? json() : all[0]["json"]["data"];
    };
    // The absent access key is sent as an empty string, not as null. The day limits were passed as
    // doubles; json compares whole and floating numbers by value, so 1716933600000.0 equals the
    // integer written here.
    EXPECT_EQ(dataOf("v1/group-list"), (json{{"deviceId", "cam-1"},
                                             {"accessKey", ""},
                                             {"tzValue", "120"},
                                             {"dayStartTs", 1716933600000},
                                             {"dayEndTs", 1717019999999}}));
    EXPECT_EQ(dataOf("v1/5/group-list-ex"), (json{{"masterUid", "master-1"},
                                                  {"deviceId", "bell-5"},
                                                  {"accessKey", "ak"},
                                                  {"tzValue", "60"},
                                                  {"dayStartTs", 1.5},
                                                  {"dayEndTs", 2}}));
    EXPECT_EQ(dataOf("v1/6/group-calendar"),
              (json{{"deviceId", "bell-6"}, {"accessKey", "ak"}, {"tzValue", "60"}}));
    EXPECT_EQ(dataOf("v1/group-calendar-ex"), (json{{"masterUid", "master-1"},
                                                    {"deviceId", "cam-1"},
                                                    {"accessKey", "ak"},
                                                    {"tzValue", "120"}}));
    // Within the range and day records, unset members are sent as null and not left out: the start
    // has no groupId, the end has nothing but one, and the day has no dayEndTs.
    EXPECT_EQ(
        dataOf("v1/5/remove-groups"),
        (json{{"deviceId", "bell-5"},
              {"accessKey", ""},
              {"start",
               {{"groupId", nullptr}, {"tsStart", 1717000000000}, {"tsEnd", 1717000000500.5}}},
              {"end", {{"groupId", "g-9"}, {"tsStart", nullptr}, {"tsEnd", nullptr}}},
              {"tzValue", "60"},
              {"relDays", {{{"dayStartTs", 1716933600000}, {"dayEndTs", nullptr}}}}}));
}

TEST_F(RecordingPortalTest, RepliesAndFailuresReachTheCompletionOnce) {
    addDevice(*registry, {"cam-1", 1, true, cs(1)});
    // The two groups each carry a different single member, so the list must keep partly filled
    // entries: two are expected below.
    cloud_->control("store-result",
                    {{"path", "v1/group-list"},
                     {"result", {{"groups", {{{"groupId", "g-1"}}, {{"m3u8Url", "u"}}}}}}});
    // This reply is a refusal with a code, which has to come back as the error's eCode.
    cloud_->script("/api/v1/remove-groups", {{"json", {{"code", 2001}, {"message", "busy"}}}});
    std::optional<CloudStorageGroupModel> list;
    std::optional<ErrorModel> removal;
    int calls = 0;
    const auto main = std::this_thread::get_id();
    client.getVideoList("cam-1", std::string("ak"), 0, 1, [&](auto record, auto) {
        EXPECT_EQ(std::this_thread::get_id(), main);
        list = std::move(record);
        ++calls;
    });
    client.deleteVideoList("cam-1", std::string("ak"), {}, {}, {}, [&](auto error) {
        EXPECT_EQ(std::this_thread::get_id(), main);
        removal = std::move(error);
        ++calls;
    });
    // The unknown camera fails before any request is made, yet its completion must take the same
    // road as the others: later, and on the main thread.
    client.deleteBatteryCamLocalVideoList("cam-unknown", std::nullopt, std::nullopt,
                                          [&](auto error) {
                                              EXPECT_EQ(std::this_thread::get_id(), main);
                                              EXPECT_EQ(error->eMessage, "camera info error");
                                              ++calls;
                                          });
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(pump([&] { return calls == 3; }));
    // Reaching three does not rule out a repeated completion arriving afterwards, so the count is
    // read again once things have settled.
    settle();
    EXPECT_EQ(calls, 3);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->groups->size(), 2u);
    EXPECT_EQ(list->groups->at(0).groupId, "g-1");
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->eCode, 2001);
}

// Local forms whose host is not the camera's own private or link-local address send nothing.
TEST_F(RecordingPortalTest, LocalFormsRefuseAnyHostButTheCamerasOwnAddress) {
    // Builds a device record from a play address and the camera's own address. A null ip leaves
    // networkConfig out altogether, so the camera then has no address to compare with.
    const auto local = [](const char* root, const char* ip) {
        json record{{"localStorConfig", {{"playUrlRoot", root}}}};
        if (ip) {
            record["networkConfig"] = {{"localIp", ip}};
        }
        return record;
    };
    // Each of the first seven records breaks one condition: a public address, a host other than
    // the camera's, no known address, loopback, a scheme other than http, a user part, and a name
    // in place of a literal address.
    addDevice(*registry, {"public", 1, false, {}, local("http://8.8.8.8/api", "8.8.8.8")});
    addDevice(*registry, {"other-ip", 1, false, {}, local("http://10.0.0.9/api", "10.0.0.5")});
    addDevice(*registry, {"no-ip", 1, false, {}, local("http://10.0.0.9/api", nullptr)});
    addDevice(*registry, {"loopback", 1, false, {}, local("http://127.0.0.1/api", "127.0.0.1")});
    addDevice(*registry, {"https", 1, false, {}, local("https://10.0.0.5/api", "10.0.0.5")});
    addDevice(*registry, {"user", 1, false, {}, local("http://u@10.0.0.5/api", "10.0.0.5")});
    addDevice(*registry, {"name", 1, false, {}, local("http://cam.local/api", "10.0.0.5")});
    addDevice(*registry, {"no-record", 1});
    // An address of its own is not enough for this kind 3 camera, which no station lists and which
    // has no play address.
    addDevice(*registry, {"orphan", 3, false, {}, {{"networkConfig", {{"localIp", "10.0.0.7"}}}}});
    addDevice(*registry, {"station-cam", 3});
    // The station lists the camera but has no localIp itself, so belonging to it supplies no host
    // either.
    storetest::addStation(*registry, "station-1", {"station-cam"}, std::nullopt);

    for (const char* id : {"public", "other-ip", "no-ip", "loopback", "https", "user", "name",
                           "no-record", "orphan", "station-cam"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(client.localHost(id));
        std::optional<ErrorModel> error;
        bool done = false;
        client.getLocalGroupVideoCalendar(id, std::string("ak"), [&](auto, auto e) {
            error = std::move(e);
            done = true;
        });
        EXPECT_FALSE(done);
        ASSERT_TRUE(pump([&] { return done; }));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->eCode, -1);
        EXPECT_EQ(error->eMessage, "camera info error");
    }
    // A refused local form must not turn into a calendar request to the cloud.
    EXPECT_TRUE(cloud_->requests("/api/v1/group-calendar").empty());
}

TEST(LocalDeviceUrlTest, PrivateAndLinkLocalLiteralsOfTheDeviceOnly) {
    struct Case {
        const char* url;
        // One match is enough, and an empty entry before it does no harm. Addresses are compared
        // by value, not by spelling: fd00::5 matches fd00:0::5.
        std::vector<std::string> addresses;
        bool ok;
    } cases[] = {
        {"http://10.1.2.3/api", {"10.1.2.3"}, true},
        {"HTTP://10.1.2.3:8080/api", {"10.1.2.3"}, true},
        {"http://172.16.0.1/api", {"172.16.0.1"}, true},
        {"http://172.31.255.255", {"172.31.255.255"}, true},
        {"http://172.32.0.1/api", {"172.32.0.1"}, false},
        {"http://192.168.1.20/api", {"", "192.168.1.20"}, true},
        {"http://169.254.7.7/api", {"169.254.7.7"}, true},
        {"http://[fe80::1]/api", {"fe80::1"}, true},
        {"http://[fd00::5]:80/api", {"fd00:0::5"}, true},
        {"http://[2001:db8::1]/api", {"2001:db8::1"}, false},
        {"http://11.1.2.3/api", {"11.1.2.3"}, false},
        {"http://10.1.2.3/api", {"10.1.2.4"}, false},
        {"http://10.1.2.3/api", {}, false},
        {"http://10.1.2.3:80x/api", {"10.1.2.3"}, false},
        {"http://a@10.1.2.3/api", {"10.1.2.3"}, false},
        {"https://10.1.2.3/api", {"10.1.2.3"}, false},
        {"ftp://10.1.2.3/api", {"10.1.2.3"}, false},
        {"http://10.1.2.3.nip.io/api", {"10.1.2.3"}, false},
        {"http://", {""}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isLocalDeviceUrl(c.url, c.addresses), c.ok) << c.url;
    }
}

}  // namespace
