// Every operation of the device settings service against the fake cloud
// (testbed/cloud/routes/gateway.py and devices.py) through the program's request road: the path,
// the service host the request reached, the body form and every data member with its kind, the
// reply record, the service's failures, and the operations that must send nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "macos/net/tests/RoadFixture.h"
#include "macos/registry/DevicesManager.h"
#include "macos/session/StartUpModel.h"
#include "macos/settings/DevConfigNetManager.h"
#include "macos/settings/DeviceNetManager.h"
#include "macos/settings/OrdersGatewayLink.h"
#include "macos/settings/TimezoneCatalogue.h"

namespace {

using nlohmann::json;
using Json = platform::Json;

// How one call ended.
struct Outcome {
    // A count and not a flag, so that a completion called twice shows up as 2.
    int calls = 0;
    bool record = false;
    // Set by run() when the completion had already run by the time the call returned. The tests
    // expect false, even for failures that need no network.
    bool calledInside = false;
    std::optional<ErrorModel> error;
    // Stays null when no record came or when its type has no to_json.
    json reply;  // the record as JSON, when it carries one
};

// Makes a completion that files its arguments in `out`. The outcome is captured by reference, so
// it must outlive the completion; run() sees to that by waiting for the call before the test moves
// on.
template <class R>
DeviceNetManager::Completion<R> into(Outcome& out) {
    return [&out](std::optional<R> record, std::optional<ErrorModel> error) {
        ++out.calls;
        out.record = record.has_value();
        // Decided at compile time: a record type without a to_json still compiles here, and then
        // just `record` tells that it arrived.
        if constexpr (requires(Json & j, const R& r) { to_json(j, r); }) {
            if (record) {
                Json j = Json::object();
                to_json(j, *record);
                // to_json fills a platform::Json while `reply` is an nlohmann::json, so the value
                // crosses over as text.
                out.reply = json::parse(platform::dump(j));
            }
        }
        out.error = std::move(error);
    };
}

// The counterpart for operations that answer with an error or nothing. It leaves `record` false,
// which is what the table's `withRecord` expects of such operations.
DeviceNetManager::ErrorCompletion errorInto(Outcome& out) {
    return [&out](std::optional<ErrorModel> error) {
        ++out.calls;
        out.error = std::move(error);
    };
}

// A registry whose cloud link is never used: the tests fill its aggregates by hand.
class NoCloud : public DeviceCloudLink {
  public:
    // ADD_FAILURE marks the running test as failed without stopping it. The completion is not
    // called, so a registry fetch would show up here and bring no data.
    void fetchDeviceList(ListDone) override { ADD_FAILURE() << "registry fetch"; }
    void fetchDevConfig(const std::string&, Json, SummaryDone) override {
        ADD_FAILURE() << "registry fetch";
    }
    void fetchCamerasInfos(const std::string&, Json, InfosDone) override {
        ADD_FAILURE() << "registry fetch";
    }
};

class DeviceOperationsCloudTest : public RoadFixture {
  protected:
    void SetUp() override {
        RoadFixture::SetUp();
        NetClientSettings s = settings();
        // The host names this suite adds must be in the settings before install() puts the client
        // in place, since the requests below go out to these names.
        for (const auto& entry : cloud_->resolveEntries(
                 {"gw1.zqcloud.test", "gw-bad.zqcloud.test", "keep.zqcloud.test",
                  "sdc-r1.zqcloud.test", "cap.zqcloud.test", "gw-orders.zqcloud.test"})) {
            s.resolve.push_back(entry);
        }
        install(s);
        startUpLoaded();
        signIn(now() + 3600);
        NetAPI::shared().setSdcUrl(url("sdc-r1"));
        NetAPI::shared().setCapUrl(url("cap"));

        // The registry is made the shared one so that the managers under test look up addresses,
        // types and share state in the devices added below.
        registry_ = DevicesManager::make(std::make_shared<NoCloud>());
        DevicesManager::setSharedInstance(registry_);
        orders_ = std::make_shared<OrdersGatewayStandIn>();
        installOrdersGatewayLink(orders_);

        // "cam" is the ordinary device. "shared" has connection type "1", which makes it a shared
        // one in the fetch body. "bad" sits behind the gateway that answers with a failure.
        // "nokeep" lacks just the keep-alive address, "plainhttp" has addresses without TLS,
        // "empty" has empty texts, and "orders-only" has a type but no address, so its gateway can
        // come from the orders alone.
        device("cam", url("gw1"), url("keep"), DeviceModeType::ipc, "0");
        device("shared", url("gw1"), url("keep"), DeviceModeType::battery, "1");
        device("bad", url("gw-bad"), url("keep"), DeviceModeType::ipc, "0");
        device("nokeep", url("gw1"), std::nullopt, DeviceModeType::battery, "0");
        device("plainhttp", "http://gw1.zqcloud.test/api", "http://keep.zqcloud.test/api",
               DeviceModeType::ipc, "0");
        device("empty", "", "", DeviceModeType::ipc, "0");
        device("orders-only", std::nullopt, std::nullopt, DeviceModeType::ipc, "0");
    }

    void TearDown() override {
        // The orders link goes before the base fixture is torn down and the registry after it, so
        // the registry is still in place while the base does its work.
        installOrdersGatewayLink(nullptr);
        RoadFixture::TearDown();
        DevicesManager::setSharedInstance(nullptr);
    }

    // Fills the two records that addresses, type and share state are read from. No camera record
    // is set here, so a test that needs a held siren configuration has to give the device one. An
    // absent address and an empty one are kept apart: std::nullopt and "".
    void device(const std::string& id, std::optional<std::string> gateway,
                std::optional<std::string> keepAlive, DeviceModeType type,
                const std::string& conType) {
        auto summary = std::make_shared<CameraSummaryModel>();
        summary->deviceId = id;
        summary->gatewayUrl = std::move(gateway);
        summary->appKeepAliveUrl = std::move(keepAlive);
        auto link = std::make_shared<ConDeviceModel>();
        link->deviceId = id;
        link->deviceType = type;
        link->conType = conType;
        auto aggregate = registry_->cameraInfomation(id);
        aggregate->setSummary(summary);
        aggregate->setConDevice(link);
    }

    // Runs `call` and the main queue until its completion came, then a while longer.
    static void run(Outcome& out, const std::function<void()>& call) {
        // Whatever ran before this call returns ran inside it, so the count is taken right
        // afterwards, before the queue is pumped.
        call();
        out.calledInside = out.calls > 0;
        // A fatal assertion leaves just this helper, not the test that called it. The caller's own
        // check on `calls` then reports the missing answer.
        ASSERT_TRUE(pump([&] { return out.calls > 0; }));
        // Pumping on after the first answer gives a second, unwanted one the time to arrive and be
        // counted.
        settle();
    }

    // Expects exactly one request on this path since the last reset. It returns a value, so it
    // cannot use a fatal assertion: with no request it gives null, with several it gives the
    // latest, and the test goes on with the failure recorded.
    json onlyRequest(const std::string& path) const {
        const json requests = cloud_->requests("/api/" + path);
        EXPECT_EQ(requests.size(), 1u) << path;
        return requests.empty() ? json() : requests.back();
    }

    // Counts what the cloud recorded on every path, so zero means that nothing went out at all.
    size_t sentCount() const { return cloud_->requests().size(); }

    // Forgets what the cloud recorded; it still knows the signed-in account's tokens.
    void resetCloud() {
        // Tests that loop over cases call this on each turn, because onlyRequest() would otherwise
        // count the requests of earlier turns. The account is given back right after the reset,
        // with the same tokens each time.
        cloud_->reset();
        cloud_->control("account", {{"accessToken", "access-0"},
                                    {"refreshToken", "refresh-0"},
                                    {"signToken", "sign-0"},
                                    {"uacNodeUrl", url("uac")}});
    }

    std::shared_ptr<DevicesManager> registry_;
    std::shared_ptr<OrdersGatewayStandIn> orders_;
};

DeviceNetManager& manager() {
    return DeviceNetManager::sharedInstance();
}

// plainWithId: the plain form whose data names the device itself.
enum class Form { device, plain, plainWithId, bare };

struct OperationCase {
    const char* path;
    const char* host;  // first label of the service host that must answer
    // Picks the checks on the body: `device` expects `deviceId` inside `meta`, both plain forms
    // expect `meta` without it, and `bare` expects neither `meta` nor `data` around the content.
    Form form;
    json data;        // the exact data object (or whole body, for the bare form)
    // Compared with Outcome::record. It is false for the rows whose completion is made by
    // errorInto().
    bool withRecord;  // the completion hands over a record
    std::function<void(Outcome&)> call;
};

// One row per call, with the exact body it must produce. The arguments are chosen to differ from
// one another where they share a type, so that two swapped arguments change the body. A new
// operation gets its row here and is then checked by the loop in
// EveryOperationSendsItsPathHostAndBody.
std::vector<OperationCase> operationCases() {
    const std::vector<std::string> days{"1", "7"};
    AutoPolicy policy;
    // `lightingDur` is left alone on purpose of the check: the expected body has "60", which is
    // the value the policy starts with.
    policy.enable = "1";
    policy.triggersOn = {"timing", "night-mode"};
    // A carried member must stay out of the body. The comparison is on the whole object, so
    // "extra" turning up would fail the row.
    policy.carried["extra"] = "not sent";
    // Just the days are replaced. The other expected members come from createDefault("2"): number
    // "2", disabled, 180000 to 235959, toggle "on".
    TimePolicy window = TimePolicy::createDefault("2");
    window.weekDays = {"6"};
    const json autoBody = {
        {"enable", "1"}, {"lightingDur", "60"}, {"triggersOn", {"timing", "night-mode"}}};
    const json windowBody = {{"no", "2"},           {"enable", "0"},  {"startTime", "180000"},
                             {"endTime", "235959"}, {"toggle", "on"}, {"weekDays", {"6"}}};
    // Builds an expected local-storage window. The caller passes no respond mode, so the "0" here
    // is a value the operation adds by itself.
    auto localEntry = [](const char* no, const char* enable, const char* start, const char* end,
                         json weekDays, const char* format) {
        return json{{"no", no},           {"enable", enable}, {"respondMode", "0"},
                    {"startTime", start}, {"endTime", end},   {"weekDays", weekDays},
                    {"format", format}};
    };
    // Cloud-storage windows carry neither a respond mode nor a format. Because bodies are compared
    // whole, sharing one builder among the three kinds would make rows fail.
    auto cloudEntry = [](const char* no, const char* enable, const char* start, const char* end,
                         json weekDays) {
        return json{{"no", no},
                    {"enable", enable},
                    {"startTime", start},
                    {"endTime", end},
                    {"weekDays", weekDays}};
    };
    // Movement windows have the respond mode but no format. Callers write json::array() for a
    // window without days, since an empty pair of braces would make null and the service is to get
    // an empty list.
    auto sched = [](const char* no, const char* enable, const char* start, const char* end,
                    json weekDays) {
        return json{{"no", no},           {"enable", enable}, {"respondMode", "0"},
                    {"startTime", start}, {"endTime", end},   {"weekDays", weekDays}};
    };
    // In the first row "cam" and "shared" get their type from the registry (ipc is sent as "1",
    // battery as "4") and "given" gets it from the map argument (gateway as "8"). `isShare` is
    // true just for "shared", the device with connection type "1".
    return {
        {"v1/fetch-infos",
         "gw1",
         Form::plain,
         {{"devices",
           {{{"did", "cam"}, {"dtype", "1"}, {"scopes", json::array()}, {"isShare", false}},
            {{"did", "shared"}, {"dtype", "4"}, {"scopes", json::array()}, {"isShare", true}},
            {{"did", "given"}, {"dtype", "8"}, {"scopes", json::array()}, {"isShare", false}}}}},
         true,
         [](Outcome& o) {
             // "unknown" has no type anywhere and is left out.
             manager().fetchCamerasInfos({"cam", "shared", "unknown", "given"},
                                         {{"given", DeviceModeType::gateway}}, {},
                                         into<CamerasModel>(o));
         }},
        {"v1/fetch-infos",
         "gw1",
         Form::bare,
         {{"devices", json::array()}, {"free", 1}},
         true,
         [](Outcome& o) {
             // The object goes out as it was handed in, without `meta` and `data` around it. The
             // id "cam" does not appear in the body; it leads to the gateway the request is sent
             // to.
             manager().fetchDevicesInfos({"cam"}, {{"devices", Json::array()}, {"free", 1}},
                                         into<CamerasModel>(o));
         }},
        {"v1/live-sec-token",
         "gw1",
         Form::device,
         {{"reqType", "7"}, {"quality", "2"}},
         true,
         [](Outcome& o) { manager().getSecToken("cam", "7", "2", into<LiveSecToken>(o)); }},
        {"v1/wakeup",
         "keep",
         Form::device,
         {{"deviceId", "cam"}, {"deviceMode", ""}, {"vendorCode", "zq"}},
         true,
         [](Outcome& o) {
             // An empty device mode is sent as "" and not dropped. Both wake-up rows go to the
             // keep-alive host; the shorter overload sends the device id alone.
             manager().BatterySingleWakeUp("cam", "", "zq", into<SuccessResultModel>(o));
         }},
        {"v1/wakeup",
         "keep",
         Form::device,
         {{"deviceId", "cam"}},
         true,
         [](Outcome& o) { manager().BatterySingleWakeUp("cam", into<SuccessResultModel>(o)); }},
        {"v1/upload-token",
         "gw1",
         Form::device,
         {{"resourceType", "snapshot"}},
         true,
         [](Outcome& o) {
             manager().getUploadToken("cam", "snapshot", into<RscUploadTokenModel>(o));
         }},
        {"v1/upload-notify",
         "gw1",
         Form::device,
         {{"resourceType", "rt"},
          {"resourceId", "ri"},
          {"storageMode", "sm"},
          {"fileName", "f.jpg"},
          {"viewAngle", "va"},
          {"context", "cx"}},
         false,
         [](Outcome& o) {
             // The storage mode comes last in the call but third in the expected object. Six of
             // the arguments are plain texts that the compiler cannot tell apart, so the row gives
             // each its own value.
             manager().uploadNotify("cam", "rt", "ri", "f.jpg", "va", "cx", "sm", errorInto(o));
         }},
        {"v1/download-token",
         "gw1",
         Form::device,
         {{"deviceId", "cam"}, {"storageMode", "obs"}},
         true,
         [](Outcome& o) { manager().getDownloadToken("cam", "obs", into<OBSUploadToken>(o)); }},
        {"v1/move-monitor-config",
         "gw1",
         Form::device,
         {{"enable", "1"},
          {"genAlarmThumb", 1},
          {"susceptiveness", "3"},
          {"policies",
           {sched("1", "1", "000000", "235959", {"1", "7"}),
            sched("2", "0", "090000", "170000", json::array()), sched("3", "", "", "", {"2"})}}},
         false,
         [days](Outcome& o) {
             // After the device come the switch, the sensitivity and the thumbnail flag, then
             // three windows of switch, start, end and days. The text "1" for the flag is sent as
             // the number 1, and `days` becomes the weekdays of window 1. The lambda copies
             // `days`, as it runs after operationCases() has returned.
             manager().setMoveMonitorSetting("cam", "1", "3", "1", "1", "000000", "235959", days,
                                             "0", "090000", "170000", {}, "", "", "", {"2"},
                                             errorInto(o));
         }},
        {"v1/move-monitor-config",
         "gw1",
         Form::device,
         {{"enable", "0"},
          {"genAlarmThumb", 0},
          {"susceptiveness", ""},
          {"policies",
           {sched("1", "", "", "", json::array()), sched("2", "", "", "", json::array()),
            sched("3", "", "", "", json::array())}}},
         false,
         [](Outcome& o) {
             // The flag "yes" is sent as 0, so it is not read as a general truth value. Windows
             // with nothing in them are still sent, numbered "1" to "3", with empty texts and
             // empty day lists.
             manager().setMoveMonitorSetting("cam", "0", "", "yes", "", "", "", {}, "", "", "", {},
                                             "", "", "", {}, errorInto(o));
         }},
        {"v1/action-detect-config",
         "gw1",
         Form::device,
         {{"enable", true}, {"clipLength", 20}, {"policies", json::array()}},
         true,
         [](Outcome& o) {
             // The configuration object passes through with its kinds intact: a boolean, a number
             // and an empty list, none of them turned into text.
             manager().actionDetectConfig(
                 "cam", {{"enable", true}, {"clipLength", 20}, {"policies", Json::array()}},
                 into<ActionDetectModel>(o));
         }},
        {"v1/pir-config",
         "gw1",
         Form::device,
         {{"lingerDuration", 5}, {"detectionRange", 2}, {"level", "Normal"}},
         true,
         [](Outcome& o) {
             // The level comes first in the call, then the linger time and the range: 5 and 2
             // arrive as `lingerDuration` 5 and `detectionRange` 2, both as numbers.
             manager().pirConfig("cam", "Normal", 5, 2, into<SuccessResultModel>(o));
         }},
        {"v1/detections-config",
         "gw1",
         Form::device,
         {{"susceptiveness", 4}, {"fullViewport", "0"}, {"areas", {"10,20,300,400"}}},
         true,
         [](Outcome& o) {
             // The sensitivity is a number here, while the movement settings above send it as
             // text. Areas that are given go out as a list of texts.
             manager().detectionsConfig("cam", 4, "0", std::vector<std::string>{"10,20,300,400"},
                                        into<SuccessResultModel>(o));
         }},
        {"v1/detections-config",
         "gw1",
         Form::device,
         {{"susceptiveness", 1}, {"fullViewport", "1"}},
         true,
         [](Outcome& o) {
             // Without areas the key is missing from the body altogether, not null and not an
             // empty list.
             manager().detectionsConfig("cam", 1, "1", std::nullopt, into<SuccessResultModel>(o));
         }},
        {"v1/white-light-config",
         "gw1",
         Form::device,
         {{"lightMode", 2}},
         true,
         [](Outcome& o) { manager().whiteLightConfig("cam", 2, into<SuccessResultModel>(o)); }},
        {"v1/floodlight-control",
         "gw1",
         Form::device,
         {{"toggle", "off"}, {"brightness", ""}},
         true,
         [](Outcome& o) {
             // The boolean becomes the text "off". An empty brightness is still sent as "".
             manager().floodlightControl("cam", false, "", into<SuccessResultModel>(o));
         }},
        {"v1/floodlight-config",
         "gw1",
         Form::device,
         {{"toggle", "on"},
          {"brightness", "70"},
          {"autoPolicy", autoBody},
          {"timePolicies", {windowBody}}},
         true,
         [policy, window](Outcome& o) {
             // `policy` and `window` are captured by value because the row outlives the locals
             // they come from. The single window goes out as a list of one.
             manager().floodlightConfig("cam", "on", "70", policy, std::vector<TimePolicy>{window},
                                        into<SuccessResultModel>(o));
         }},
        {"v1/floodlight-config",
         "gw1",
         Form::device,
         {{"toggle", "off"}, {"brightness", "50"}},
         true,
         [](Outcome& o) {
             // Two absent arguments mean two absent keys, so a plain on/off change does not
             // mention the policies at all.
             manager().floodlightConfig("cam", "off", "50", std::nullopt, std::nullopt,
                                        into<SuccessResultModel>(o));
         }},
        {"v1/siren-control",
         "gw1",
         Form::device,
         {{"toggle", "on"}},
         true,
         [](Outcome& o) { manager().sirenControl("cam", true, into<SuccessResultModel>(o)); }},
        {"v1/siren-config",
         "gw1",
         Form::device,
         {{"toggle", "off"}},
         true,
         [](Outcome& o) { manager().sirenAutoControl("cam", "1", into<SuccessResultModel>(o)); }},
        {"v1/night-vision-config",
         "gw1",
         Form::device,
         {{"nightMode", ""}},
         false,
         [](Outcome& o) { manager().nightVisionSetting("cam", "", errorInto(o)); }},
        {"v1/lighting-freq-config",
         "gw1",
         Form::device,
         {{"freqValue", 1}},
         true,
         [](Outcome& o) { manager().lightingFreqConfig("cam", 1, into<LightingFreqModel>(o)); }},
        {"v1/indicator-light-config",
         "gw1",
         Form::device,
         {{"enable", "1"}},
         true,
         [](Outcome& o) {
             // The switch stays the text "1" here, unlike `enable` in the action-detection row,
             // which is a boolean.
             manager().indicatorLightConfig("cam", "1", into<SuccessResultModel>(o));
         }},
        {"v1/onvif-config",
         "gw1",
         Form::device,
         {{"enable", "1"}, {"port", "8000"}, {"verify", "0"}},
         false,
         [](Outcome& o) { manager().onvifConfig("cam", "1", "8000", "0", errorInto(o)); }},
        {"v1/local-account-config",
         "gw1",
         Form::device,
         {{"deviceId", "cam"}, {"username", "admin"}, {"password", ""}, {"_encode", "base64"}},
         false,
         [](Outcome& o) { manager().localAccountConfig("cam", "admin", "", errorInto(o)); }},
        {"v1/wlan-online-set",
         "gw1",
         Form::device,
         {{"ssid", "Home"}, {"password", ""}},
         true,
         [](Outcome& o) {
             // The empty password is sent as "", so a network without a password still gets the
             // key.
             manager().wlanOlineSet("cam", "Home", "", into<SuccessResultModel>(o));
         }},
        {"v1/wlan-online-result",
         "gw1",
         Form::device,
         {{"ssid", "Home"}},
         true,
         [](Outcome& o) {
             // The network name is part of the question: the result asked for is that of the move
             // to "Home".
             manager().wlanOnlineResult("cam", "Home", into<WlanOnlineResultModel>(o));
         }},
        {"v1/pelco-config",
         "gw1",
         Form::device,
         {{"protocol", "pelco-d"}, {"baudRate", "9600"}},
         true,
         [](Outcome& o) {
             manager().pelcoConfig("cam", "pelco-d", "9600", into<SuccessResultModel>(o));
         }},
        {"v1/rtsp-config",
         "gw1",
         Form::device,
         {{"enable", "1"}, {"port", "554"}, {"verify", "1"}},
         true,
         [](Outcome& o) {
             // The port travels as text. This operation answers with a record, whereas the ONVIF
             // one takes the same three settings and reports just an error or success.
             manager().rtspConfig("cam", "1", "554", "1", into<SuccessResultModel>(o));
         }},
        {"v1/local-stor-config",
         "gw1",
         Form::device,
         {{"enable", "1"},
          {"nasPath", "/nas"},
          {"playUrlRoot", ""},
          {"quality", "2"},
          {"storageType", "tf"},
          {"triggerMode", "alarm"},
          {"writeMode", "1"},
          {"policies",
           {localEntry("1", "0", "000000", "235959", json::array(), "mp4"),
            localEntry("2", "0", "", "", {"3"}, ""),
            localEntry("3", "0", "1", "2", {"4", "5"}, "f")}}},
         false,
         [](Outcome& o) {
             // Seven general settings come first, then three windows of five arguments each:
             // switch, start, end, days and format. The third window "0", "1", "2", {"4", "5"},
             // "f" thus becomes entry "3" with start "1", end "2" and format "f".
             manager().localStorageSetting("cam", "1", "/nas", "", "2", "tf", "alarm", "1", "0",
                                           "000000", "235959", {}, "mp4", "0", "", "", {"3"}, "",
                                           "0", "1", "2", {"4", "5"}, "f", errorInto(o));
         }},
        {"v1/cloud-stor-config",
         "gw1",
         Form::device,
         {{"enable", "1"},
          {"expireAt", "1800000000"},
          {"policies",
           {cloudEntry("1", "1", "000000", "235959", {"1"}),
            cloudEntry("2", "0", "a", "b", json::array()), cloudEntry("3", "", "", "", {"7"})}}},
         false,
         [](Outcome& o) {
             // The windows have four arguments each here, without a format, and the expiry comes
             // last in the call although it stands outside `policies` in the body.
             manager().cloudStorageSetting("cam", "1", "1", "000000", "235959", {"1"}, "0", "a",
                                           "b", {}, "", "", "", {"7"}, "1800000000", errorInto(o));
         }},
        {"v1/snapshot",
         "gw1",
         Form::device,
         {{"deviceId", "cam"}},
         false,
         [](Outcome& o) { manager().setCameraSnapshot("cam", errorInto(o)); }},
        {"v1/cloud-stor-plan", "gw1", Form::device, json::object(), false,
         [](Outcome& o) { manager().syncCloudStorPlan("cam", Json::object(), errorInto(o)); }},
        {"v1/cloud-stor-plan",
         "gw1",
         Form::device,
         {{"sku", "c30"}, {"days", 30}},
         false,
         [](Outcome& o) {
             // The plan is passed through as given, with `days` still a number. The row before it
             // shows that an empty plan is sent as an empty object.
             manager().syncCloudStorPlan("cam", {{"sku", "c30"}, {"days", 30}}, errorInto(o));
         }},
        {"v1/tfcard-format", "gw1", Form::device, json::object(), false,
         [](Outcome& o) { manager().formatTfCard("cam", errorInto(o)); }},
        {"v1/tfcard-unmount",
         "gw1",
         Form::device,
         {{"label", "CARD"}},
         false,
         [](Outcome& o) { manager().unmountTfCard("cam", "CARD", errorInto(o)); }},
        {"v1/resource-reauth",
         "gw1",
         Form::device,
         {{"did", "cam"},
          {"url", "https://snap/1"},
          {"resourceType", "snapshot"},
          {"storageMode", "obs"}},
         true,
         [](Outcome& o) {
             // The device id is named `did` in this body, not `deviceId`, and it is repeated there
             // although `meta` names the device too.
             manager().snapshotResourceReauth("cam", "https://snap/1", "snapshot", "obs",
                                              into<SnapshotUrlReauthModel>(o));
         }},
        {"v1/alias-name",
         "gw1",
         Form::plainWithId,
         {{"aliasName", "Hall"}, {"deviceId", "cam"}},
         false,
         [](Outcome& o) { manager().setAliasName("cam", "Hall", errorInto(o)); }},
        {"v1/label-config",
         "gw1",
         Form::plainWithId,
         {{"alias", ""}, {"deviceId", "cam"}},
         false,
         [](Outcome& o) { manager().setLabelConfigName("cam", "", errorInto(o)); }},
        {"v1/remove", "gw1", Form::device, json::object(), false,
         [](Outcome& o) { manager().removeCamera("cam", errorInto(o)); }},
        {"v1/restart", "gw1", Form::device, json::object(), false,
         [](Outcome& o) { manager().restartCamera("cam", errorInto(o)); }},
        {"v1/reset", "gw1", Form::device, json::object(), false,
         [](Outcome& o) { manager().resetCamera("cam", errorInto(o)); }},
        {"v1/upgrade-confirm",
         "gw1",
         Form::device,
         {{"version", "1.2.4"}},
         true,
         [](Outcome& o) {
             // The version to confirm is the whole of `data`; the device is named in `meta`.
             manager().firmwareUpgrade("cam", "1.2.4", into<FwVersionUpgradeModel>(o));
         }},
        {"v1/sub-pairing-mode", "gw1", Form::device, json::object(), false,
         [](Outcome& o) { manager().subsetPairingMode("cam", errorInto(o)); }},
        {"v1/orientation-config",
         "gw1",
         Form::device,
         {{"orientationValue", "2"}},
         false,
         [](Outcome& o) { manager().orientationSetting("cam", "2", errorInto(o)); }},
        {"v1/audio-config",
         "gw1",
         Form::device,
         {{"micEnable", "1"}, {"speakerVolume", "80"}},
         false,
         [](Outcome& o) { manager().microphoneSetting("cam", "1", "80", errorInto(o)); }},
        {"v1/ptz-control",
         "gw1",
         Form::device,
         {{"action", "left"}},
         false,
         [](Outcome& o) { manager().ptzControl("cam", "left", errorInto(o)); }},
        {"v1/view-angle-config",
         "gw1",
         Form::device,
         {{"viewAngle", "va1"}, {"name", "Door"}},
         false,
         [](Outcome& o) { manager().viewAngleConfig("cam", "va1", "Door", errorInto(o)); }},
        {"v1/view-angle-removal",
         "gw1",
         Form::device,
         {{"viewAngles", json::array()}},
         false,
         [](Outcome& o) { manager().viewAngleRemove("cam", {}, errorInto(o)); }},
        {"v1/view-angle-turn",
         "gw1",
         Form::device,
         {{"viewAngle", "va2"}},
         false,
         [](Outcome& o) { manager().viewAngleTurn("cam", "va2", errorInto(o)); }},
        {"v1/private-region-config",
         "gw1",
         Form::device,
         {{"enable", "1"}},
         true,
         [](Outcome& o) {
             // No area list leaves the `areas` key out of the body; the next row passes an empty
             // list instead.
             manager().privateRegionConfig("cam", "1", std::nullopt, into<SuccessResultModel>(o));
         }},
        {"v1/private-region-config",
         "gw1",
         Form::device,
         {{"enable", "0"}, {"areas", json::array()}},
         true,
         [](Outcome& o) {
             // An empty list is sent as [], so the service can tell "no areas" from areas that
             // were not mentioned. Treating both alike would change one of these two rows.
             manager().privateRegionConfig("cam", "0", std::vector<std::string>{},
                                           into<SuccessResultModel>(o));
         }},
        {"v1/hibernate-config",
         "gw1",
         Form::device,
         {{"enable", "0"}},
         true,
         [](Outcome& o) { manager().hibernateConfig("cam", "0", into<SuccessResultModel>(o)); }},
        {"v1/auto-hibernate-config",
         "gw1",
         Form::device,
         {{"enable", "1"},
          {"timePolicies",
           {{{"no", "1"},
             {"enable", "0"},
             {"startTime", "000000"},
             {"endTime", "235959"},
             {"weekDays", {"1", "2", "3", "4", "5", "6", "7"}}},
            {{"no", "2"},
             {"enable", "0"},
             {"startTime", "090000"},
             {"endTime", "170000"},
             {"weekDays", {"1"}}},
            {{"no", "3"},
             {"enable", "0"},
             {"startTime", "090000"},
             {"endTime", "170000"},
             {"weekDays", {"1"}}}}}},
         true,
         [](Outcome& o) {
             // With no list at all the three default windows go out: the whole day on seven days,
             // then twice 090000 to 170000 on day "1", all disabled.
             // HibernationScheduleAlwaysSendsThreeWindowsByPosition covers the cases where entries
             // are given.
             manager().autoHibernateConfig("cam", "1", std::nullopt, into<SuccessResultModel>(o));
         }},
        {"v1/feed-timing-config",
         "gw1",
         Form::device,
         {{"timings",
           {{{"no", "1"},
             {"enable", "1"},
             {"type", "t"},
             {"startTime", "0800"},
             {"repeatWeeks", "1,2"},
             {"onceTimestamp", ""},
             {"feedQuantity", "2"},
             {"feedUnit", "g"}},
            {{"no", "2"}}}}},
         true,
         [](Outcome& o) {
             // `full` sets every member the body can show and `sparse` just the number. The second
             // expected entry is therefore {"no": "2"}: unset members are left out, while the
             // empty `onceTimestamp` of the first is sent as "".
             timingsModel full;
             full.no = "1";
             full.enable = "1";
             full.type = "t";
             full.startTime = "0800";
             full.repeatWeeks = "1,2";
             full.onceTimestamp = "";
             full.feedQuantity = "2";
             full.feedUnit = "g";
             timingsModel sparse;
             sparse.no = "2";
             manager().FeedTimingConfig("cam", {full, sparse}, into<SuccessResultModel>(o));
         }},
        {"v1/feed-timing-config",
         "gw1",
         Form::device,
         {{"timings", json::array()}},
         true,
         [](Outcome& o) { manager().FeedTimingConfig("cam", {}, into<SuccessResultModel>(o)); }},
        {"v1/feed-manual-ctrl",
         "gw1",
         Form::device,
         {{"feedQuantity", ""}},
         true,
         [](Outcome& o) { manager().FeedManuallyCtrl("cam", "", into<SuccessResultModel>(o)); }},
        {"v1/time-config",
         "gw1",
         Form::device,
         {{"tzName", "America/New_York"}, {"tzValue", "-300"}, {"autoAdjust", "1"}},
         true,
         [](Outcome& o) {
             // With no district given, the `tzDistrict` key is absent. The offset is text in
             // minutes, so -300 is five hours west of UTC.
             manager().setTimezone("cam", "America/New_York", "-300", "1", std::nullopt,
                                   into<TimeConfigModel>(o));
         }},
        {"v1/time-config",
         "gw1",
         Form::device,
         {{"tzName", ""}, {"tzValue", "480"}, {"autoAdjust", "0"}, {"tzDistrict", ""}},
         true,
         [](Outcome& o) {
             // An empty district, unlike an absent one, does reach the service. The empty zone
             // name is sent as well.
             manager().setTimezone("cam", "", "480", "0", "", into<TimeConfigModel>(o));
         }},
        {"v1/dev-config",
         "sdc-portal",
         Form::plain,
         {{"devices", {{{"deviceId", "cam"}, {"deviceType", "4"}}}}},
         true,
         [](Outcome& o) {
             // "untyped" is in neither the type map nor the registry, so it is left out and one
             // device remains, with battery sent as "4". The request goes to the portal host.
             DevConfigNetManager::sharedInstance().fetchDevConfig(
                 {"cam", "untyped"}, {{"cam", DeviceModeType::battery}},
                 into<CamerasSummaryModel>(o));
         }},
        {"v1/wipe-data",
         "sdc-r1",
         Form::plain,
         {{"dids", {"a", "b"}}},
         false,
         [](Outcome& o) {
             // Both ids travel in one request, which goes to the regional service whose address
             // SetUp() gave to NetAPI.
             DevConfigNetManager::sharedInstance().wipeData(std::vector<std::string>{"a", "b"},
                                                            errorInto(o));
         }},
        {"v1/capability", "cap", Form::plain, json::object(), true,
         [](Outcome& o) {
             // With neither a device nor a mode the data is an empty object, not null, and the
             // request is still sent.
             CapNetManager::shared().getCapability(std::nullopt, std::nullopt,
                                                   into<CapabilityModel>(o));
         }},
        {"v1/capability",
         "cap",
         Form::plain,
         {{"deviceId", "cam"}, {"deviceMode", "Q1"}},
         true,
         [](Outcome& o) {
             // With both given they appear under `deviceId` and `deviceMode` inside `data`. `meta`
             // does not name the device, so the row has the plain form.
             CapNetManager::shared().getCapability("cam", "Q1", into<CapabilityModel>(o));
         }},
    };
}

TEST_F(DeviceOperationsCloudTest, EveryOperationSendsItsPathHostAndBody) {
    // The names that `meta` must have in every wrapped body. The check below is exact in both
    // directions: a missing name fails it and so does an additional one.
    const json metaKeys = {"locale",  "localtz", "appVendorCode", "appCountryCode",
                           "appName", "osName",  "appVersion",    "agentName"};
    for (const OperationCase& c : operationCases()) {
        // The data is part of the trace because several rows share a path, such as the two for
        // "v1/floodlight-config".
        SCOPED_TRACE(std::string(c.path) + " " + c.data.dump());
        resetCloud();
        Outcome out;
        run(out, [&] { c.call(out); });
        EXPECT_EQ(out.calls, 1);
        EXPECT_FALSE(out.calledInside);
        // The fake checks the body as well, so its complaint, printed here, often says which
        // member was wrong before the comparison below does.
        EXPECT_FALSE(out.error) << (out.error ? out.error->eMessage.value_or("") : "");
        EXPECT_EQ(out.record, c.withRecord);

        const json request = onlyRequest(c.path);
        EXPECT_EQ(request.value("method", ""), "POST");
        EXPECT_EQ(hostName(request), c.host);
        const json body = request["json"];
        if (c.form == Form::bare) {
            // A bare body has no `meta` to look at, so the checks that follow do not apply to it.
            EXPECT_EQ(body, c.data);
            continue;
        }
        ASSERT_TRUE(body.is_object());
        EXPECT_EQ(body.size(), 2u);
        // Equality covers names, values and kinds at once: the text "1" is not equal to the number
        // 1, nor an absent member to null.
        EXPECT_EQ(body["data"], c.data);
        json expectedMeta = metaKeys;
        if (c.form == Form::device) {
            // `expectedMeta` is a fresh copy on each turn, so the added name does not leak into
            // the next row, which may have a plain form.
            expectedMeta.push_back("deviceId");
            EXPECT_EQ(body["meta"]["deviceId"], "cam");
        }
        json keys = json::array();
        for (const auto& [key, value] : body["meta"].items()) {
            keys.push_back(key);
        }
        // The additional "deviceId" was put at the end and the list above is not in alphabetical
        // order, so both sides are sorted before they are compared.
        std::sort(keys.begin(), keys.end());
        std::sort(expectedMeta.begin(), expectedMeta.end());
        EXPECT_EQ(keys, expectedMeta);
        EXPECT_TRUE(body["meta"]["localtz"].is_number_integer());
    }
}

// The checks above lean on the fake's body verifier: it must refuse what does not match.
TEST_F(DeviceOperationsCloudTest, TheFakeGatewayRefusesABodyOfTheWrongShape) {
    // Three faults in one body: no device id is passed, so `meta` lacks it; the linger time is
    // text and not a number; and "extra" is a member this operation does not have. The range and
    // the level are as they should be.
    Json body = BaseNetManager().basicParams(
        Json{{"lingerDuration", "5"}, {"detectionRange", 2}, {"level", "Low"}, {"extra", 1}});
    Outcome out;
    run(out, [&] {
        NetManager::shared().send(
            DeviceNetRequest<SuccessResultModel>(url("gw1"), "v1/pir-config", std::move(body)),
            into<SuccessResultModel>(out));
    });
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->eCode, 1100);
    const std::string message = out.error->eMessage.value_or("");
    // The problems are looked for one by one within the message, so their order and the text
    // between them do not matter.
    for (const char* problem : {"meta.deviceId: missing", "data.lingerDuration: not number",
                                "data.extra: not expected"}) {
        EXPECT_NE(message.find(problem), std::string::npos) << message;
    }
}

TEST_F(DeviceOperationsCloudTest, RepliesDecodeIntoTheirRecords) {
    Outcome token;
    run(token, [&] { manager().getSecToken("cam", "3", "1", into<LiveSecToken>(token)); });
    ASSERT_TRUE(token.record);
    EXPECT_EQ(token.reply["reqServer"], "p2p.zqcloud.test");
    EXPECT_EQ(token.reply["stream"]["localUrl"], "rtsp://cam.local/cam");
    EXPECT_EQ(token.reply["stream"]["wanUrl"], "rtsp://wan.zqcloud.test/cam");

    Outcome result;
    run(result, [&] {
        // A completion of its own, because the typed enum is to be checked and not the JSON form.
        // `record` here means that all the checks held: a success result, the network "Home" and
        // the notification time.
        manager().wlanOnlineResult(
            "cam", "Home",
            [&](std::optional<WlanOnlineResultModel> r, std::optional<ErrorModel> e) {
                ++result.calls;
                result.record = r && r->onlineSetResult() == OnlineSetResult::Success &&
                                r->ssid == "Home" && r->notifyTs == "1700000005";
                result.error = e;
            });
    });
    EXPECT_TRUE(result.record);

    // Tells the fake to answer the wake-up of "cam" with `value` false.
    cloud_->control("gateway-wakeup", {{"deviceId", "cam"}, {"value", false}});
    Outcome woken;
    run(woken, [&] {
        manager().BatterySingleWakeUp(
            "cam", [&](std::optional<SuccessResultModel> r, std::optional<ErrorModel> e) {
                ++woken.calls;
                woken.record = r.has_value();
                woken.reply = r ? json(r->value) : json();
                woken.error = e;
            });
    });
    // A reply that says no is still a reply: it comes as a record whose value is false, not as an
    // error or as a missing record.
    EXPECT_TRUE(woken.record);
    EXPECT_EQ(woken.reply, false);

    Outcome upload;
    run(upload,
        [&] { manager().getUploadToken("cam", "snapshot", into<RscUploadTokenModel>(upload)); });
    // The lifetime is compared with a number, so it must have been decoded as an integer.
    EXPECT_EQ(upload.reply["uploadTokenExpire"], 3600);
    EXPECT_EQ(upload.reply["uploadUrl"], "https://upload.zqcloud.test/put/rsc-1");
}

TEST_F(DeviceOperationsCloudTest, ServiceFailuresReachTheCompletionWithCodeAndMessage) {
    struct Case {
        const char* name;
        std::function<void(Outcome&)> call;
        const char* message;
    } cases[] = {
        {"gateway operation with a record",
         [](Outcome& o) { manager().pirConfig("bad", "Low", 10, 1, into<SuccessResultModel>(o)); },
         "gateway unavailable (2001)"},
        {"gateway operation without a record",
         [](Outcome& o) { manager().nightVisionSetting("bad", "auto", errorInto(o)); },
         "gateway unavailable (2001)"},
        {"device-record fetch carries its marker",
         [](Outcome& o) { manager().fetchCamerasInfos({"bad"}, {}, {}, into<CamerasModel>(o)); },
         "gateway unavailable (62001)"},
    };
    // The first two cases differ in the kind of completion, with and without a record; the third
    // goes through the fetch for several devices. A failure must reach the completion once in
    // each.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome out;
        run(out, [&] { c.call(out); });
        EXPECT_EQ(out.calls, 1);
        EXPECT_FALSE(out.record);
        ASSERT_TRUE(out.error);
        // The code is the service's own in the three cases. Just the message differs: the
        // device-record fetch puts a 6 in front, so 2001 shows as 62001 in the text while `eCode`
        // stays 2001.
        EXPECT_EQ(out.error->eCode, 2001);
        EXPECT_EQ(out.error->eMessage, c.message);
    }
}

TEST_F(DeviceOperationsCloudTest, NoUsableAddressFailsOnTheMainQueueWithoutSending) {
    struct Case {
        const char* name;
        std::function<void(Outcome&)> call;
    } cases[] = {
        {"wake-up of a device with a gateway but no keep-alive service",
         [](Outcome& o) {
             manager().BatterySingleWakeUp("nokeep", "B4", "zq", into<SuccessResultModel>(o));
         }},
        {"short wake-up of the same device",
         [](Outcome& o) { manager().BatterySingleWakeUp("nokeep", into<SuccessResultModel>(o)); }},
        {"token of a device the registry has no addresses for",
         [](Outcome& o) { manager().getSecToken("stranger", "3", "1", into<LiveSecToken>(o)); }},
        {"plain-http gateway",
         [](Outcome& o) {
             manager().sirenControl("plainhttp", true, into<SuccessResultModel>(o));
         }},
        {"plain-http keep-alive service",
         [](Outcome& o) {
             manager().BatterySingleWakeUp("plainhttp", into<SuccessResultModel>(o));
         }},
        {"empty gateway address",
         [](Outcome& o) { manager().onvifConfig("empty", "1", "80", "1", errorInto(o)); }},
        {"fetch whose first id has no gateway, though a later one has",
         [](Outcome& o) {
             // The first id alone decides on the gateway. "orders-only" has none, so the fetch
             // fails although "cam" could have supplied gw1.
             manager().fetchCamerasInfos({"orders-only", "cam"}, {}, {}, into<CamerasModel>(o));
         }},
        {"download token without a gateway and no orders loaded",
         [](Outcome& o) {
             manager().getDownloadToken("orders-only", "obs", into<OBSUploadToken>(o));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome out;
        run(out, [&] { c.call(out); });
        // The failure is known at once but must still come after the call has returned, so a
        // caller may finish its own set-up before its completion runs.
        EXPECT_FALSE(out.calledInside);
        EXPECT_EQ(out.calls, 1);
        EXPECT_FALSE(out.record);
        ASSERT_TRUE(out.error);
        // -1 comes from the program itself and not from a service, and the text is the same
        // whichever address was the unusable one.
        EXPECT_EQ(out.error->eCode, -1);
        EXPECT_EQ(out.error->eMessage, "camera info error");
    }
    // Checked once after the loop: the cloud is not reset between the cases, so a request from any
    // of them would still be counted.
    EXPECT_EQ(sentCount(), 0u) << cloud_->requests().dump();
}

TEST_F(DeviceOperationsCloudTest, EmptyIdListsCompleteWithNothingAndSendNothing) {
    Outcome infos, devices, config;
    run(infos, [&] { manager().fetchCamerasInfos({}, {}, {}, into<CamerasModel>(infos)); });
    // The ids are what counts: an empty id list sends nothing, even though a body was handed over.
    run(devices,
        [&] { manager().fetchDevicesInfos({}, Json::object(), into<CamerasModel>(devices)); });
    run(config, [&] {
        DevConfigNetManager::sharedInstance().fetchDevConfig({}, {},
                                                             into<CamerasSummaryModel>(config));
    });
    for (const Outcome* out : {&infos, &devices, &config}) {
        EXPECT_EQ(out->calls, 1);
        EXPECT_FALSE(out->calledInside);
        // Neither a record nor an error is the answer to a question about no devices. The
        // completion is still called once, so a caller that waits for it goes on.
        EXPECT_FALSE(out->record);
        EXPECT_FALSE(out->error);
    }
    EXPECT_EQ(sentCount(), 0u);
}

TEST_F(DeviceOperationsCloudTest, DownloadTokenFallsBackToTheFirstNonEmptyOrderGateway) {
    // Walked in order for "orders-only": "other" is a different device, the next entry has an
    // empty address, and the third gives gw-orders. The fourth is not reached; had it won, the
    // request would have gone to gw-bad.
    orders_->setEntries(
        std::vector<std::pair<std::string, std::string>>{{"other", url("gw-bad")},
                                                         {"orders-only", ""},
                                                         {"orders-only", url("gw-orders")},
                                                         {"orders-only", url("gw-bad")}});
    Outcome viaOrders;
    run(viaOrders,
        [&] { manager().getDownloadToken("orders-only", "obs", into<OBSUploadToken>(viaOrders)); });
    EXPECT_FALSE(viaOrders.error);
    EXPECT_EQ(hostName(onlyRequest("v1/download-token")), "gw-orders");

    // A device with its own gateway never consults the orders.
    orders_->setEntries(std::vector<std::pair<std::string, std::string>>{{"cam", url("gw-bad")}});
    // The first download request is still recorded and would make onlyRequest() count two.
    resetCloud();
    Outcome own;
    run(own, [&] { manager().getDownloadToken("cam", "obs", into<OBSUploadToken>(own)); });
    EXPECT_FALSE(own.error);
    EXPECT_EQ(hostName(onlyRequest("v1/download-token")), "gw1");

    // Only an empty entry: no address.
    orders_->setEntries(std::vector<std::pair<std::string, std::string>>{{"orders-only", ""}});
    Outcome none;
    run(none,
        [&] { manager().getDownloadToken("orders-only", "obs", into<OBSUploadToken>(none)); });
    ASSERT_TRUE(none.error);
    // The same local error as for any device without a usable address.
    EXPECT_EQ(none.error->eCode, -1);
}

TEST_F(DeviceOperationsCloudTest, LocalAccountPasswordIsSentBase64EncodedAndNoSecretIsLogged) {
    // The password has a letter outside ASCII and a colon, so the encoding must work on the UTF-8
    // bytes and leave them unchanged after decoding.
    const std::string password = "pä55-w0rd:local";
    const std::string wifi = "wifi-Secret-93f1";
    ::testing::internal::CaptureStdout();
    Outcome account, wlan, token, download, upload;
    // These five calls either send a credential (the account and Wi-Fi passwords) or receive some
    // (the live, download and upload tokens), so both directions pass through the log while it is
    // captured.
    run(account,
        [&] { manager().localAccountConfig("cam", "admin", password, errorInto(account)); });
    run(wlan, [&] { manager().wlanOlineSet("cam", "Home", wifi, into<SuccessResultModel>(wlan)); });
    run(token, [&] { manager().getSecToken("cam", "3", "1", into<LiveSecToken>(token)); });
    run(download,
        [&] { manager().getDownloadToken("cam", "obs", into<OBSUploadToken>(download)); });
    run(upload,
        [&] { manager().getUploadToken("cam", "snapshot", into<RscUploadTokenModel>(upload)); });
    // This ends the capture, so that messages of the checks below go to the real output again.
    const std::string log = ::testing::internal::GetCapturedStdout();

    for (const Outcome* out : {&account, &wlan, &token, &download, &upload}) {
        EXPECT_FALSE(out->error);
    }
    // The fake decodes the password with Python's own Base64.
    const json accounts = cloud_->control("local-accounts");
    // One account was stored, so the entry read next is the one this test sent.
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0]["password"], password);
    EXPECT_EQ(accounts[0]["username"], "admin");
    // The form on the wire must differ from the plain text. It is also searched for in the log
    // below, since Base64 can be turned back by anyone who reads it.
    const std::string sent = onlyRequest("v1/local-account-config")["json"]["data"]["password"];
    EXPECT_NE(sent, password);

    // What the program sent, in both forms, and then the values the fake puts into its replies.
    // They are matched as substrings, so one inside a longer log line is found too.
    for (const std::string& secret :
         {password, sent, wifi, std::string("live-secret-cam"), std::string("session-secret-cam"),
          std::string("AKID-secret-51d0"), std::string("AKS-secret-9e2b"),
          std::string("sts-secret-44aa"), std::string("upload-secret-7c1e")}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
    // The records did carry them to the caller.
    EXPECT_EQ(token.reply["sessionKey"], "session-secret-cam");
    // The values did reach the program, so their absence from the log is not due to replies that
    // lacked them.
    EXPECT_EQ(download.reply["stsToken"], "sts-secret-44aa");
}

TEST_F(DeviceOperationsCloudTest, AutomaticSirenChangesTheHeldRecordOnlyAfterConfirmation) {
    // Reads the switch from the record the registry holds now. It gives "none" when the camera,
    // its siren configuration or the policy is absent.
    auto held = [&](const std::string& id) {
        auto camera = registry_->cameraInfomation(id)->camera();
        return camera && camera->sirenConfig && camera->sirenConfig->autoPolicy
                   ? camera->sirenConfig->autoPolicy->enable
                   : std::string("none");
    };
    // Puts a new camera record in place for each case, so a change made by an earlier case is not
    // carried over. The siren's own toggle is "on", which is the value expected in the request.
    auto give = [&](const std::string& id, std::optional<AutoPolicy> policy) {
        auto siren = std::make_shared<SirenConfig>();
        siren->toggle = "on";
        siren->autoPolicy = std::move(policy);
        auto camera = std::make_shared<CameraModel>();
        camera->sirenConfig = siren;
        registry_->cameraInfomation(id)->setCamera(camera);
    };
    AutoPolicy policy;
    policy.enable = "0";
    policy.lightingDur = "60";
    policy.triggersOn = {"action-detect"};

    struct Case {
        const char* name;
        const char* device;
        bool withPolicy;
        // What the request must carry; null means that the body is not checked, as in the refused
        // case.
        json data;
        const char* before;
        const char* after;
    } cases[] = {
        {"confirmed",
         "cam",
         true,
         {{"toggle", "on"},
          {"autoPolicy",
           {{"enable", "1"}, {"lightingDur", "60"}, {"triggersOn", {"action-detect"}}}}},
         "0",
         "1"},
        {"refused by the service", "bad", true, json(), "0", "0"},
        {"no policy held", "shared", false, {{"toggle", "on"}}, "none", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCloud();
        give(c.device, c.withPolicy ? std::optional(policy) : std::nullopt);
        Outcome out;
        // Called directly and not through run(), because the held record has to be looked at
        // between the call and its answer. The request turns the policy's switch from "0" to "1"
        // and takes the toggle from the held record. In the operation table "cam" holds no siren
        // configuration, and there the toggle goes out as "off".
        manager().sirenAutoControl(c.device, "1", into<SuccessResultModel>(out));
        // Nothing changes while the request is on its way.
        EXPECT_EQ(held(c.device), c.before);
        ASSERT_TRUE(pump([&] { return out.calls > 0; }));
        settle();
        EXPECT_EQ(out.calls, 1);
        // After the answer "cam" has moved from "0" to "1", "bad" keeps "0" because the service
        // refused, and "shared" gets no policy made up for it.
        EXPECT_EQ(held(c.device), c.after);
        if (!c.data.is_null()) {
            EXPECT_EQ(onlyRequest("v1/siren-config")["json"]["data"], c.data);
        }
    }
}

TEST_F(DeviceOperationsCloudTest, HibernationScheduleAlwaysSendsThreeWindowsByPosition) {
    // Makes an entry as a caller would hand it over. Start, days and number can be absent; the end
    // is the same for all so that it marks a window as coming from an entry and not from the
    // defaults.
    auto entry = [](std::optional<std::string> no, bool enable, std::optional<std::string> start,
                    std::optional<std::vector<std::string>> days) {
        Policy policy;
        policy.no = std::move(no);
        policy.enable = enable;
        policy.startTime = std::move(start);
        policy.endTime = "120000";
        policy.weekDays = std::move(days);
        // The format belongs to other schedules and must not appear in this body; the whole-object
        // comparison would show it.
        policy.format = "not sent";
        return policy;
    };
    // The default of the first position: the whole day, seven days, disabled.
    const json whole = {{"no", "1"},
                        {"enable", "0"},
                        {"startTime", "000000"},
                        {"endTime", "235959"},
                        {"weekDays", {"1", "2", "3", "4", "5", "6", "7"}}};
    // The default of the second and the third position; just the number differs.
    auto day = [](const char* no) {
        return json{{"no", no},
                    {"enable", "0"},
                    {"startTime", "090000"},
                    {"endTime", "170000"},
                    {"weekDays", {"1"}}};
    };
    // An entry as it must be sent: with a number that comes from its position and the switch as
    // text instead of a boolean.
    auto sent = [](const char* no, const char* enable, const char* start, json days) {
        return json{{"no", no},
                    {"enable", enable},
                    {"startTime", start},
                    {"endTime", "120000"},
                    {"weekDays", days}};
    };
    struct Case {
        const char* name;
        std::optional<std::vector<Policy>> entries;
        json windows;
    } cases[] = {
        {"no list", std::nullopt, {whole, day("2"), day("3")}},
        {"empty list", std::vector<Policy>{}, {whole, day("2"), day("3")}},
        {"one enabled entry numbered 3 goes first",
         std::vector<Policy>{entry("3", true, "080000", std::vector<std::string>{"6"})},
         {sent("1", "1", "080000", {"6"}), day("2"), day("3")}},
        {"empty days stay empty, missing days and start take the defaults",
         std::vector<Policy>{entry("1", false, std::nullopt, std::vector<std::string>{}),
                             entry(std::nullopt, true, "", std::nullopt),
                             entry("3", true, "100000", std::vector<std::string>{"2"}),
                             entry("4", true, "230000", std::vector<std::string>{"5"})},
         {sent("1", "0", "000000", json::array()), sent("2", "1", "", {"1"}),
          sent("3", "1", "100000", {"2"})}},
    };
    // In the third case the entry numbered "3" is sent as "1", and the defaults fill the two
    // places left. In the last case four entries give three windows, the fourth being dropped.
    // There, an absent start takes the default of its position (000000 for the first) while an
    // empty one stays "", and absent days become {"1"} in the second place while an empty list
    // stays empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCloud();
        Outcome out;
        run(out, [&] {
            manager().autoHibernateConfig("cam", "1", c.entries, into<SuccessResultModel>(out));
        });
        EXPECT_FALSE(out.error);
        const json data = onlyRequest("v1/auto-hibernate-config")["json"]["data"];
        // Compared as a whole list, so the number of windows and their order are checked along
        // with their content.
        EXPECT_EQ(data, (json{{"enable", "1"}, {"timePolicies", c.windows}}));
    }
}

TEST_F(DeviceOperationsCloudTest, ConfigurationServiceOfADeviceFollowsItsGeneralRecord) {
    // The start-up data lists a single regional service, "r1". Names are looked up in this list,
    // so it has to be in place before the addresses are asked for.
    auto startUp = std::make_shared<StartUpModel>();
    startUp->multiSdc.emplace();
    MultiSdcModel region;
    region.name = std::string("r1");
    region.appUrl = url("sdc-r1");
    startUp->multiSdc->push_back(region);
    AppVariable::sharedInstance().setStartUpModel(startUp);
    NetAPI::shared().setSdcPortalUrl(url("sdc-portal"));

    auto general = [&](const std::string& id, const std::string& name) {
        auto record = std::make_shared<DevGeneralModel>();
        record->deviceId = id;
        // `context` is JSON held as text, with the service name two levels down under `config`.
        record->context = R"({"config":{"sdcName":")" + name + R"("}})";
        registry_->cameraInfomation(id)->setDevGeneral(record);
    };
    general("cam", "r1");
    general("shared", "r9");  // a service the start-up data does not list
    EXPECT_EQ(DevConfigNetManager::sharedInstance().devSdcUrl("cam"), url("sdc-r1"));
    EXPECT_EQ(DevConfigNetManager::sharedInstance().devSdcUrl("shared"), url("sdc-portal"));
    // "nokeep" has no general record at all and falls back to the portal, just as "shared" does
    // with its unlisted name.
    EXPECT_EQ(DevConfigNetManager::sharedInstance().devSdcUrl("nokeep"), url("sdc-portal"));

    Outcome wiped;
    // This overload takes one device and still sends a list: `dids` with the single id.
    run(wiped, [&] { DevConfigNetManager::sharedInstance().wipeData("cam", errorInto(wiped)); });
    EXPECT_FALSE(wiped.error);
    const json request = onlyRequest("v1/wipe-data");
    EXPECT_EQ(hostName(request), "sdc-r1");
    EXPECT_EQ(request["json"]["data"], (json{{"dids", {"cam"}}}));
}

TEST_F(DeviceOperationsCloudTest, TimezoneCatalogueArrivesThroughTheStartUpPortal) {
    std::ifstream in(std::string(ZQ_SOURCE_DIR) + "/macos/settings/tests/fixtures/timezones.json");
    const json reply = json::parse(
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    // The fake answers this path with the fixture file, so the counts below are those of the
    // fixture.
    cloud_->script("/api/v1/timezones", {{"json", reply}});
    std::optional<TimezoneCatalogue> catalogue;
    Outcome out;
    run(out, [&] {
        SDCPortalNetManager::sharedInstance().fetchTimezones(
            "6", [&](std::optional<TimezoneListModel> record, std::optional<ErrorModel> error) {
                ++out.calls;
                out.error = std::move(error);
                if (record) {
                    // The typed catalogue is made inside the completion and kept outside it, as
                    // Outcome has no place for it.
                    catalogue = TimezoneCatalogue::from(*record);
                }
            });
    });
    EXPECT_FALSE(out.error);
    // Fatal, because the lines below read through all three optionals.
    ASSERT_TRUE(catalogue && catalogue->timeZones && catalogue->tzDistricts);
    EXPECT_EQ(catalogue->timeZones->size(), 13u);
    // Offsets that are not whole hours must come through: 345 minutes are 5 hours 45 minutes east
    // of UTC.
    EXPECT_EQ(catalogue->timeZones->at(3).tzValue, "345");
    EXPECT_EQ(catalogue->tzDistricts->size(), 2u);
    // The version handed to the fetch is sent as it is, and it is the only member of the data.
    EXPECT_EQ(onlyRequest("v1/timezones")["json"]["data"], (json{{"version", "6"}}));
}

// The device session asks for tokens from its own queue; every answer still comes on the main
// thread, the immediate failure too.
TEST_F(DeviceOperationsCloudTest, CallsFromOtherThreadsAnswerOnTheMainThread) {
    // Atomic because an answer on a wrong thread is the very thing looked for, and the counts must
    // hold even then.
    std::atomic<int> calls{0};
    std::atomic<int> offMain{0};
    std::atomic<int> failures{0};
    auto check = [&](bool failed) {
        offMain += platform::dispatch::isMainThread() ? 0 : 1;
        failures += failed ? 1 : 0;
        // Counted last: the pump below stops at 8 calls, and by then the other two counters
        // already include the eighth.
        ++calls;
    };
    for (int i = 0; i < 4; ++i) {
        // `i` is copied because the block may run after the loop has moved on; the counters are
        // shared by reference.
        platform::dispatch::globalQueue().async([&, i] {
            // Turns 0 and 2 use "cam", turns 1 and 3 "nokeep". Each turn makes two calls, which
            // gives the 8 answers waited for.
            const std::string id = i % 2 == 0 ? "cam" : "nokeep";
            manager().getSecToken(id, "3", "1",
                                  [&](std::optional<LiveSecToken>, std::optional<ErrorModel> e) {
                                      check(e.has_value());
                                  });
            manager().BatterySingleWakeUp(
                id, [&](std::optional<SuccessResultModel>, std::optional<ErrorModel> e) {
                    check(e.has_value());
                });
        });
    }
    ASSERT_TRUE(pump([&] { return calls == 8; }));
    // Leaves time for a ninth answer, which the exact count below would then show.
    settle();
    EXPECT_EQ(calls, 8);
    EXPECT_EQ(offMain, 0);
    // Turns 1 and 3 each fail once. Their token requests succeed, because "nokeep" does have a
    // gateway.
    EXPECT_EQ(failures, 2);  // the wake-ups of the device without a keep-alive service
}

}  // namespace
