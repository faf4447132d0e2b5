/*
 * Lets a test play the services behind the facade, one request at a time. A facade call lands in
 * an override of a scripted service, which turns its typed arguments into JSON and queues a
 * `Call`; the test takes the oldest one, checks its values and runs its `answer`, which posts the
 * completion to the main queue, where `waitFor` lets it run. The scripted cloud differs: it keeps
 * the registry's own completions, and the test calls them directly. Nothing is answered by itself,
 * so a request the test leaves alone stays open.
 */
#pragma once
// A registry filled from the camera fixture (decoded by the real records), a device-cloud link
// the tests answer by hand, and service links that record every request and are answered by
// hand, on the main queue as the real clients answer.

#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "macos/facade/DeviceServiceLink.h"
#include "macos/facade/EventServiceLink.h"
#include "macos/facade/PlayViewDataManager.h"
#include "macos/registry/DevicesManager.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/json/Json.h"

namespace facadetest {

// A file that cannot be opened leaves the text empty, and text that does not parse gives a null
// JSON instead of a failure at this point.
inline platform::Json readFixture(const std::string& name) {
    std::ifstream in(std::string(ZQ_SOURCE_DIR) + "/macos/facade/tests/fixtures/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return platform::parse(text.str()).value_or(platform::Json());
}

// The unqualified `from_json` is picked by the record's type, so fixtures and scripted replies go
// through one decoder per record.
template <class R>
R decode(const platform::Json& json) {
    R out{};
    from_json(json, out);
    return out;
}

// One request of a scripted link: its name, its values as JSON, and how to answer it.
struct Call {
    std::string name;
    std::string deviceId;
    platform::Json values;
    // Answers on the main queue with a reply (decoded by the request's reply record) or an error.
    std::function<void(platform::Json reply, std::optional<ErrorModel> error)> answer;
};

// A first-in, first-out record used by both scripted services. Its size is the number of requests
// not yet taken, and a test that answers several relies on getting them in call order.
struct Recorder {
    std::deque<Call> calls;

    // `R` is the reply record of this one request. It is fixed inside the stored lambda, so
    // requests with different reply types fit into one queue and the test can answer each with
    // plain JSON.
    template <class R>
    void add(std::string name, std::string deviceId, platform::Json values,
             std::function<void(std::optional<R>, std::optional<ErrorModel>)> done) {
        calls.push_back({std::move(name), std::move(deviceId), std::move(values),
                         [done](platform::Json reply, std::optional<ErrorModel> error) {
                             // Captures copies, because the `Call` may be gone when the main queue
                             // gets here; the completion does not run inside `answer`.
                             platform::dispatch::mainQueue().async([done, reply, error] {
                                 // An error wins over a reply given with it. A null reply without
                                 // an error passes two unset values; anything else is decoded
                                 // first, so {"value": true} arrives as a record.
                                 if (error) {
                                     done(std::nullopt, error);
                                 } else if (reply.is_null()) {
                                     done(std::nullopt, std::nullopt);
                                 } else {
                                     done(decode<R>(reply), std::nullopt);
                                 }
                             });
                         }});
    }
    // For requests that report an error and nothing else: the reply passed to `answer` is ignored,
    // and an unset error means success.
    void addError(std::string name, std::string deviceId, platform::Json values,
                  ServiceErrorDone done) {
        calls.push_back({std::move(name), std::move(deviceId), std::move(values),
                         [done](platform::Json, std::optional<ErrorModel> error) {
                             platform::dispatch::mainQueue().async([done, error] { done(error); });
                         }});
    }
    // Needs at least one recorded call, since reading the front of an empty deque is undefined.
    // The call is copied out before the pop destroys it.
    Call take() {
        Call call = calls.front();
        calls.pop_front();
        return call;
    }
};

// The overrides write down what they were given, under the key names the tests compare with.
// Strings stay strings and booleans stay booleans, so a value sent in the wrong type shows.
class ScriptedDeviceService : public DeviceServiceLink, public Recorder {
  public:
    void getSecToken(const std::string& id, const std::string& reqType, const std::string& quality,
                     ServiceDone<LiveSecToken> c) override {
        add("getSecToken", id, {{"reqType", reqType}, {"quality", quality}}, std::move(c));
    }
    void BatterySingleWakeUp(const std::string& id, const std::string& mode,
                             const std::string& vendor,
                             ServiceDone<SuccessResultModel> c) override {
        add("wakeup", id, {{"deviceId", id}, {"deviceMode", mode}, {"vendorCode", vendor}},
            std::move(c));
    }
    void privateRegionConfig(const std::string& id, const std::string& enable,
                             const std::optional<std::vector<std::string>>& areas,
                             ServiceDone<SuccessResultModel> c) override {
        platform::Json v{{"enable", enable}};
        // Areas that were not given leave the key out, so they differ from an empty list.
        if (areas) {
            v["areas"] = *areas;
        }
        add("privateRegionConfig", id, v, std::move(c));
    }
    void ptzControl(const std::string& id, const std::string& action, ServiceErrorDone c) override {
        addError("ptzControl", id, {{"action", action}}, std::move(c));
    }
    void viewAngleConfig(const std::string& id, const std::string& angle, const std::string& name,
                         ServiceErrorDone c) override {
        addError("viewAngleConfig", id, {{"viewAngle", angle}, {"name", name}}, std::move(c));
    }
    void viewAngleRemove(const std::string& id, const std::vector<std::string>& angles,
                         ServiceErrorDone c) override {
        addError("viewAngleRemove", id, {{"viewAngles", angles}}, std::move(c));
    }
    void viewAngleTurn(const std::string& id, const std::string& angle,
                       ServiceErrorDone c) override {
        addError("viewAngleTurn", id, {{"viewAngle", angle}}, std::move(c));
    }
    void whiteLightConfig(const std::string& id, std::int64_t mode,
                          ServiceDone<SuccessResultModel> c) override {
        add("whiteLightConfig", id, {{"lightMode", mode}}, std::move(c));
    }
    void sirenControl(const std::string& id, bool isOn,
                      ServiceDone<SuccessResultModel> c) override {
        add("sirenControl", id, {{"isOn", isOn}}, std::move(c));
    }
    void sirenAutoControl(const std::string& id, const std::string& isOn,
                          ServiceDone<SuccessResultModel> c) override {
        add("sirenAutoControl", id, {{"isOn", isOn}}, std::move(c));
    }
    void FeedTimingConfig(const std::string& id, const std::vector<timingsModel>& timings,
                          ServiceDone<SuccessResultModel> c) override {
        platform::Json list = platform::Json::array();
        for (const auto& t : timings) {
            platform::Json one;
            to_json(one, t);
            list.push_back(one);
        }
        add("FeedTimingConfig", id, {{"timings", list}}, std::move(c));
    }
    void FeedManuallyCtrl(const std::string& id, const std::string& quantity,
                          ServiceDone<SuccessResultModel> c) override {
        add("FeedManuallyCtrl", id, {{"feedQuantity", quantity}}, std::move(c));
    }
    void floodlightControl(const std::string& id, bool isOn, const std::string& brightness,
                           ServiceDone<SuccessResultModel> c) override {
        add("floodlightControl", id, {{"isOn", isOn}, {"brightness", brightness}}, std::move(c));
    }
    void autoHibernateConfig(const std::string& id, const std::string& enable,
                             const std::optional<std::vector<Policy>>& policies,
                             ServiceDone<SuccessResultModel> c) override {
        platform::Json list = platform::Json::array();
        // Missing policies are recorded like an empty list. The temporary that `value_or` returns
        // lives until the loop ends, so iterating over it is valid.
        for (const auto& p : policies.value_or(std::vector<Policy>{})) {
            platform::Json one;
            to_json(one, p);
            list.push_back(one);
        }
        add("autoHibernateConfig", id, {{"enable", enable}, {"timePolicies", list}}, std::move(c));
    }
};

class ScriptedEventService : public EventServiceLink, public Recorder {
  public:
    void fetchAlarmsSurvey(const std::string& id, const platform::Json& body,
                           EventDone<AlarmsModel> c) override {
        add("deviceSurvey", id, body, std::move(c));
    }
    void fetchPortalAlarmsSurvey(const platform::Json& body, EventDone<AlarmsModel> c) override {
        add("portalSurvey", "", body, std::move(c));
    }
    void fetchAlarmsCalendar(const std::string& id, const std::string& tz, const std::string& key,
                             EventDone<AlarmsCalendarModel> c) override {
        add("calendar", id, {{"tzValue", tz}, {"accessKey", key}}, std::move(c));
    }
    void fetchAlarmList(const std::string& id, const std::string& key, const std::string& tz,
                        std::int64_t today, std::int64_t todayFirst, std::int64_t ctime,
                        const std::string& cdate, std::int64_t limit,
                        EventDone<AlarmListModel> c) override {
        add("alarmList", id,
            {{"accessKey", key},
             {"tzValue", tz},
             {"today", today},
             {"todayFirst", todayFirst},
             {"ctime", ctime},
             {"cdate", cdate},
             {"limit", limit}},
            std::move(c));
    }
    void deleteAlarmsMessage(const std::string& id, const std::string& key,
                             const std::string& cdate, const std::vector<std::string>& ctss,
                             const std::string& tzName, EventDone<SuccessResultModel> c) override {
        add("deleteAlarms", id,
            {{"accessKey", key}, {"cdate", cdate}, {"ctss", ctss}, {"devTzName", tzName}},
            std::move(c));
    }
};

// The registry's cloud: list and address requests held until the test answers them.
class ScriptedDeviceCloud : public DeviceCloudLink {
  public:
    void fetchDeviceList(ListDone complete) override { lists.push_back(std::move(complete)); }
    void fetchDevConfig(const std::string& host, platform::Json data,
                        SummaryDone complete) override {
        configs.push_back({host, std::move(data), std::move(complete)});
    }
    // Only counted: the completion is dropped, so no record load finishes through this link, and a
    // test needing a loaded camera sets the record and state itself.
    void fetchCamerasInfos(const std::string&, platform::Json, InfosDone) override { ++infos; }
    struct Config {
        std::string host;
        platform::Json data;
        // The registry's completion as it was handed over. Calling it runs it at once in the
        // caller, not through the main queue like the `answer` of a `Call`.
        SummaryDone done;
    };
    // The device kinds a "v1/dev-config" body names, by id.
    static std::map<std::string, std::string> kinds(const platform::Json& data) {
        std::map<std::string, std::string> out;
        // A body that is no object or has no device list gives an empty map; an id that occurs
        // twice keeps its last kind.
        if (data.is_object() && data.contains("devices")) {
            for (const auto& d : data["devices"]) {
                out[d.value("deviceId", "")] = d.value("deviceType", "");
            }
        }
        return out;
    }
    std::deque<ListDone> lists;
    std::deque<Config> configs;
    int infos = 0;
};

// Fills `registry` from the fixture: the device list, the service addresses, the device records
// (loaded) and the ids whose record load failed.
inline void loadCameras(DevicesManager& registry, const platform::Json& fixture) {
    // The list comes first, then what belongs to its devices. Ids named in neither `records` nor
    // `failed` keep the state they have after this call.
    registry.loadLocalData(decode<DevicesModel>(fixture["list"]));
    for (const auto& s : fixture["summaries"]) {
        auto summary = decode<CameraSummaryModel>(s);
        registry.cameraInfomation(summary.deviceId.value_or(""))
            ->setSummary(std::make_shared<const CameraSummaryModel>(summary));
    }
    for (auto it = fixture["records"].begin(); it != fixture["records"].end(); ++it) {
        auto aggregate = registry.cameraInfomation(it.key());
        aggregate->setCamera(std::make_shared<const CameraModel>(decode<CameraModel>(it.value())));
        aggregate->setState(DeviceState::Loaded);
    }
    for (const auto& id : fixture["failed"]) {
        // Runs last, so an id that is in `records` too ends as failed.
        registry.cameraInfomation(id.get<std::string>())->setState(DeviceState::LoadFailed);
    }
}

// Runs the main queue until `done` holds (5 s at most).
inline bool waitFor(const std::function<bool()>& done) {
    // Callers assert the result, so a completion that never comes fails the test instead of
    // hanging it.
    return platform::dispatch::runUntil(done, std::chrono::seconds(5));
}

}  // namespace facadetest
