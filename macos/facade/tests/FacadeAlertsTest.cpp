// Alert loading across cameras: where the survey goes (one device event service, or the
// portal), what it names, the address refresh when a camera's event address is missing, and
// the filtering and ordering of the reply.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FacadeTestSupport.h"

namespace {

using facadetest::decode;
using facadetest::waitFor;
using platform::Json;

// One scripted camera. Its fields are spread over three records by load(): the list entry, the
// address summary and the device record.
struct Cam {
    std::string id;
    // Sent as deviceType. It also affects the order of cameras: one of kind 3 is listed ahead of
    // one of kind 1.
    int kind = 1;
    std::optional<std::string> devEmcUrl;
    // The text "null" counts as no address, which the portal test relies on.
    std::optional<std::string> emcUrl;
    // Written to the device record even when empty, and a survey then names the camera with an
    // empty aclid.
    std::string aclid;
    Json extra = Json::object();   // members of the list record (sharing)
    Json record = Json::object();  // members of the device record besides "base"
};

class FacadeAlertsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registry = DevicesManager::make(cloud);
        DevicesManager::setSharedInstance(registry);
        facade = std::make_shared<PlayViewDataManager>(registry);
        installEventServiceLink(events);
    }
    void TearDown() override {
        // The scripted cloud keeps the registry's completions it was handed; they hold the
        // registry, which holds the cloud.
        cloud->lists.clear();
        cloud->configs.clear();
        installEventServiceLink(nullptr);
        DevicesManager::setSharedInstance(nullptr);
        // Runs what is still queued while the fixture's members exist, so no late completion
        // spills over into the next test.
        platform::dispatch::drainMainQueue();
    }

    // Brings the registry to the loaded state without any cloud request. The list has to go in
    // first, because the second loop fetches each camera's aggregate by id and fills it in.
    void load(const std::vector<Cam>& cams) {
        Json list = Json::array();
        for (const auto& c : cams) {
            Json entry{{"deviceId", c.id}, {"deviceType", c.kind}};
            // Adds the sharing members to the entry, or overwrites those with the same name.
            entry.update(c.extra);
            list.push_back(entry);
        }
        registry->loadLocalData(decode<DevicesModel>(Json{{"conDevices", list}}));
        for (const auto& c : cams) {
            auto aggregate = registry->cameraInfomation(c.id);
            // With neither address given, the camera gets no summary at all, which is how a test
            // sets up the address refresh. A device address alone is enough to avoid it.
            if (c.devEmcUrl || c.emcUrl) {
                CameraSummaryModel s;
                s.deviceId = c.id;
                s.devEmcUrl = c.devEmcUrl;
                s.emcUrl = c.emcUrl;
                aggregate->setSummary(std::make_shared<const CameraSummaryModel>(s));
            }
            Json record = c.record;
            // Indexing creates "base" when the record has none and extends it otherwise, so a
            // bizRestricted given by a test is kept.
            record["base"]["deviceId"] = c.id;
            record["base"]["aclid"] = c.aclid;
            aggregate->setCamera(std::make_shared<const CameraModel>(decode<CameraModel>(record)));
            aggregate->setState(DeviceState::Loaded);
        }
    }

    // The call count lets a test wait for the completion and tell "not called yet" from a call
    // that delivered nothing.
    struct Result {
        int calls = 0;
        std::optional<std::vector<AlarmModel>> alerts;
        std::optional<std::string> error;
    };
    // The completion writes through a reference, so the Result must outlive the request.
    PlayViewDataManager::AlertsComplete sink(Result& r) {
        return [&r](std::optional<std::vector<AlarmModel>> alerts, std::optional<std::string> e) {
            ++r.calls, r.alerts = std::move(alerts), r.error = std::move(e);
        };
    }
    // Turns alarms into short text for comparison. A missing did shows as "-" and a missing cts as
    // nothing, giving "-@5" or "own@".
    static std::vector<std::string> keys(const std::vector<AlarmModel>& alerts) {
        std::vector<std::string> out;
        for (const auto& a : alerts) {
            out.push_back(a.did.value_or("-") + "@" + a.cts.value_or(""));
        }
        return out;
    }

    // Created with the fixture, so it already exists when SetUp builds the registry on it.
    std::shared_ptr<facadetest::ScriptedDeviceCloud> cloud =
        std::make_shared<facadetest::ScriptedDeviceCloud>();
    std::shared_ptr<DevicesManager> registry;
    std::shared_ptr<PlayViewDataManager> facade;
    std::shared_ptr<facadetest::ScriptedEventService> events =
        std::make_shared<facadetest::ScriptedEventService>();
};

// Both cameras share one event address, so a single device survey is enough and the portal is not
// used.
TEST_F(FacadeAlertsTest, OneEventServiceIsAskedForTheFirstCameraThatNamedIt) {
    load({{"a", 1, "dev-1", "https://emc.one", "acl-a"},
          {"b", 3, "dev-1", "https://emc.one", "acl-b"}});
    Result r;
    facade->loadAlertsWithComplete(sink(r));
    ASSERT_EQ(events->calls.size(), 1u);
    EXPECT_EQ(events->calls[0].name, "deviceSurvey");
    EXPECT_EQ(events->calls[0].deviceId, "b") << "kind 3 comes first in the camera list";
    // A device survey names only the camera it is sent to, and its list of device addresses stays
    // empty.
    EXPECT_EQ(events->calls[0].values,
              (Json{{"devEmcUrls", Json::array()},
                    {"aclids", {{{"deviceId", "b"}, {"aclid", "acl-b"}}}}}));
    // The survey went to "b", yet an alarm of "a" is kept: the reply is matched against all loaded
    // cameras, not just the one asked.
    events->take().answer({{"alarms", {{{"did", "a"}, {"cts", "1"}}}}}, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return r.calls == 1; }));
    EXPECT_EQ(keys(*r.alerts), std::vector<std::string>{"a@1"});
    EXPECT_FALSE(r.error);
}

// The first row has no usable event address, one being unset and the other "null"; the second row
// has two different ones. In the first row both cameras have "dev-1", which the body lists once.
TEST_F(FacadeAlertsTest, NoneOrTwoEventServicesGoToThePortalNamingEveryCamera) {
    struct Row {
        std::vector<Cam> cams;
        Json body;
    } rows[] = {
        {{{"a", 1, "dev-1", std::nullopt, "x"}, {"c", 4, "dev-1", "null", ""}},
         {{"devEmcUrls", {"dev-1"}},
          {"aclids", {{{"deviceId", "a"}, {"aclid", "x"}}, {{"deviceId", "c"}, {"aclid", ""}}}}}},
        {{{"a", 1, "dev-1", "https://emc.one", "x"}, {"c", 4, "dev-2", "https://emc.two", "y"}},
         {{"devEmcUrls", {"dev-1", "dev-2"}},
          {"aclids", {{{"deviceId", "a"}, {"aclid", "x"}}, {{"deviceId", "c"}, {"aclid", "y"}}}}}},
    };
    // Both rows run on one fixture. Each load() replaces the cameras, and take() removes the
    // recorded call so that the count is one again.
    for (const auto& row : rows) {
        load(row.cams);
        Result r;
        facade->loadAlertsWithComplete(sink(r));
        ASSERT_EQ(events->calls.size(), 1u);
        EXPECT_EQ(events->calls[0].name, "portalSurvey");
        EXPECT_EQ(events->calls[0].values, row.body);
        events->take().answer(nullptr, ErrorModel(3, "portal down"));
        ASSERT_TRUE(waitFor([&] { return r.calls == 1; }));
        EXPECT_FALSE(r.alerts) << "one failed survey: no alerts at all";
        EXPECT_EQ(r.error, "portal down");
    }
}

TEST_F(FacadeAlertsTest, AMissingEventAddressRefreshesTheAddressesOfEveryCameraFirst) {
    load({{"a", 1, "dev-1", "https://emc.one", "x"},
          {"b", 6, std::nullopt, std::nullopt, "y"},
          {"c", 4, "dev-1", "https://emc.one", "z"}});
    Result r;
    facade->loadAlertsWithComplete(sink(r));
    EXPECT_TRUE(events->calls.empty()) << "nothing gathered before the refresh is used";
    ASSERT_EQ(cloud->configs.size(), 1u);
    EXPECT_EQ(facadetest::ScriptedDeviceCloud::kinds(cloud->configs[0].data),
              (std::map<std::string, std::string>{{"a", "1"}, {"b", "6"}, {"c", "4"}}));
    // The reply brings in a second event address, so the survey moves to the portal. Cameras are
    // named in reply order, c, b, a. The last entry has no deviceId: its "dev-3" is still listed,
    // but it adds no aclid.
    cloud->configs[0].done(decode<CamerasSummaryModel>(*platform::parse(R"({"devices":[
            {"deviceId":"c","devEmcUrl":"dev-1","emcUrl":"https://emc.one"},
            {"deviceId":"b","devEmcUrl":"dev-2","emcUrl":"https://emc.two"},
            {"deviceId":"a","devEmcUrl":"dev-1","emcUrl":"https://emc.one"},
            {"devEmcUrl":"dev-3"}]})")),
                           std::nullopt);
    ASSERT_TRUE(waitFor([&] { return events->calls.size() == 1; }));
    EXPECT_EQ(events->calls[0].name, "portalSurvey");
    EXPECT_EQ(events->calls[0].values, (Json{{"devEmcUrls", {"dev-1", "dev-2", "dev-3"}},
                                             {"aclids",
                                              {{{"deviceId", "c"}, {"aclid", "z"}},
                                               {{"deviceId", "b"}, {"aclid", "y"}},
                                               {{"deviceId", "a"}, {"aclid", "x"}}}}}));
    events->take().answer({{"alarms", Json::array()}}, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return r.calls == 1; }));
    EXPECT_TRUE(r.alerts && r.alerts->empty());
    EXPECT_TRUE(cloud->configs.size() == 1u) << "no second refresh";
}

// With no cameras loaded, the facade reloads the list before surveying. An empty reply leaves it
// without cameras, so the second call reloads again and can be made to fail.
TEST_F(FacadeAlertsTest, NoCamerasAfterAReloadIsAnEmptyListAndAFailedReloadItsText) {
    Result empty, failed;
    facade->loadAlertsWithComplete(sink(empty));
    ASSERT_EQ(cloud->lists.size(), 1u);
    cloud->lists[0](decode<DevicesModel>(Json{{"conDevices", Json::array()}}), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return empty.calls == 1; }));
    EXPECT_TRUE(empty.alerts && empty.alerts->empty());
    EXPECT_FALSE(empty.error);

    facade->loadAlertsWithComplete(sink(failed));
    ASSERT_EQ(cloud->lists.size(), 2u);
    cloud->lists[1](std::nullopt, ErrorModel(5, "offline"));
    ASSERT_TRUE(waitFor([&] { return failed.calls == 1; }));
    EXPECT_FALSE(failed.alerts);
    EXPECT_EQ(failed.error, "offline");
    EXPECT_TRUE(events->calls.empty());
}

// Three alarms are dropped: the one from a camera not in the list, the one from "sim-bad", and the
// one from "shared-gone", whose conStatus is "0". "no-sim" has the same restriction as "sim-bad"
// but no sims capability, so its alarm stays.
TEST_F(FacadeAlertsTest, AlertsAreFilteredByCameraAndOrderedByKeyAsText) {
    load({{"own", 1, "dev-1", "https://emc.one", ""},
          {"sim-bad",
           1,
           "dev-1",
           "https://emc.one",
           "",
           Json::object(),
           {{"capability", {{"sims", 1}}}, {"base", {{"bizRestricted", "unauthorized_iccid"}}}}},
          {"no-sim",
           1,
           "dev-1",
           "https://emc.one",
           "",
           Json::object(),
           {{"base", {{"bizRestricted", "unauthorized_iccid"}}}}},
          {"shared-ok", 1, "dev-1", "https://emc.one", "", {{"conType", "1"}, {"conStatus", "1"}}},
          {"shared-gone",
           1,
           "dev-1",
           "https://emc.one",
           "",
           {{"conType", "1"}, {"conStatus", "0"}}}});
    Result r;
    facade->loadAlertsWithComplete(sink(r));
    ASSERT_EQ(events->calls.size(), 1u);
    events->take().answer(*platform::parse(R"({"alarms":[
        {"did":"own","cts":"10"},
        {"cts":"5"},
        {"did":"left-the-account","cts":"99"},
        {"did":"sim-bad","cts":"8"},
        {"did":"no-sim","cts":"9"},
        {"did":"shared-ok","cts":"9"},
        {"did":"shared-gone","cts":"7"},
        {"did":"own"}]})"),
                          std::nullopt);
    ASSERT_TRUE(waitFor([&] { return r.calls == 1; }));
    // Descending text order: "9", "9", "5", "10", then the alarm without a key, which counts as
    // empty text. The two equal keys appear in reply order.
    EXPECT_EQ(keys(*r.alerts),
              (std::vector<std::string>{"no-sim@9", "shared-ok@9", "-@5", "own@10", "own@"}));
}

// Starts with nothing loaded and scripts each stage in turn: the list reload, the address refresh,
// then the survey.
TEST_F(FacadeAlertsTest, TheSummaryListVariantReloadsAndAsksThePortalWithDeviceAddressesOnly) {
    std::vector<AlarmModel> got;
    std::optional<ErrorModel> error;
    int calls = 0;
    facade->getAlarmSummaryList("ignored",
                                [&](std::vector<AlarmModel> a, std::optional<ErrorModel> e) {
                                    got = std::move(a), error = std::move(e), ++calls;
                                });
    ASSERT_EQ(cloud->lists.size(), 1u);
    // "s" is a shared camera with conStatus "0". Its device address still goes into the survey,
    // but its alarm is left out of the result.
    cloud->lists[0](decode<DevicesModel>(*platform::parse(R"({"conDevices":[
        {"deviceId":"a","deviceType":1},
        {"deviceId":"s","deviceType":1,"conType":"1","conStatus":"0"}]})")),
                    std::nullopt);
    ASSERT_TRUE(waitFor([&] { return cloud->configs.size() == 1; }));
    cloud->configs[0].done(decode<CamerasSummaryModel>(*platform::parse(R"({"devices":[
        {"deviceId":"a","devEmcUrl":"","emcUrl":"https://emc.one"},
        {"deviceId":"s","devEmcUrl":"dev-2"},
        {"deviceId":"x","devEmcUrl":""}]})")),
                           std::nullopt);
    ASSERT_TRUE(waitFor([&] { return events->calls.size() == 1; }));
    EXPECT_EQ(events->calls[0].name, "portalSurvey");
    // "a" and "x" both have an empty device address, which is kept and listed once. There is no
    // aclids member, and the single event address of "a" does not turn this into a device survey.
    EXPECT_EQ(events->calls[0].values, (Json{{"devEmcUrls", {"", "dev-2"}}}));
    events->take().answer(*platform::parse(R"({"alarms":[
        {"did":"s","cts":"1"},{"did":"a","cts":"1"},{"cts":"3"},{"did":"a","cts":"2"}]})"),
                          std::nullopt);
    ASSERT_TRUE(waitFor([&] { return calls == 1; }));
    // Sorting by key would have put "-@3" first and "a@2" ahead of "a@1".
    EXPECT_EQ(keys(got), (std::vector<std::string>{"a@1", "-@3", "a@2"})) << "reply order";
    EXPECT_FALSE(error);
}

}  // namespace
