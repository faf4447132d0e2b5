#include "macos/facade/ServiceLinks.h"

#include <mutex>
#include <utility>

#include "platform/dispatch/Dispatch.h"

void from_json(const platform::Json& j, AlarmSummaryModel& r) {
    platform::read(j, "tags", r.tags);
    platform::read(j, "url", r.url);
}

void from_json(const platform::Json& j, AlarmModel& r) {
    platform::read(j, "did", r.did);
    platform::read(j, "cts", r.cts);
    platform::read(j, "ctime", r.ctime);
    platform::read(j, "cdate", r.cdate);
    platform::read(j, "images", r.images);
}

void from_json(const platform::Json& j, AlarmsModel& r) {
    platform::read(j, "alarms", r.alarms);
}

void from_json(const platform::Json& j, AlarmsCalendarModel& r) {
    platform::read(j, "cdates", r.cdates);
}

void from_json(const platform::Json& j, AlarmListModel& r) {
    platform::read(j, "alarms", r.alarms);
    platform::read(j, "cts", r.cts);
    platform::read(j, "ctime", r.ctime);
}

void to_json(platform::Json& j, const timingsModel& r) {
    j = platform::Json::object();
    platform::write(j, "no", r.no);
    platform::write(j, "enable", r.enable);
    platform::write(j, "type", r.type);
    platform::write(j, "startTime", r.startTime);
    platform::write(j, "repeatWeeks", r.repeatWeeks);
    platform::write(j, "onceTimestamp", r.onceTimestamp);
    platform::write(j, "feedQuantity", r.feedQuantity);
    platform::write(j, "feedUnit", r.feedUnit);
}

namespace {

ErrorModel noService() {
    return ErrorModel(-1, std::string("camera info error"));
}

template <class R>
void fail(ServiceDone<R> complete) {
    platform::dispatch::mainQueue().async(
        [complete = std::move(complete)] { complete(std::nullopt, noService()); });
}

void fail(ServiceErrorDone complete) {
    platform::dispatch::mainQueue().async(
        [complete = std::move(complete)] { complete(noService()); });
}

// Nothing is installed: every request fails as for a device without a service address.
class DeviceServiceStandIn : public DeviceServiceLink {
  public:
    void getSecToken(const std::string&, const std::string&, const std::string&,
                     ServiceDone<LiveSecToken> c) override {
        fail(std::move(c));
    }
    void BatterySingleWakeUp(const std::string&, const std::string&, const std::string&,
                             ServiceDone<SuccessResultModel> c) override {
        fail(std::move(c));
    }
    void privateRegionConfig(const std::string&, const std::string&,
                             const std::optional<std::vector<std::string>>&,
                             ServiceDone<SuccessResultModel> c) override {
        fail(std::move(c));
    }
    void ptzControl(const std::string&, const std::string&, ServiceErrorDone c) override {
        fail(std::move(c));
    }
    void viewAngleConfig(const std::string&, const std::string&, const std::string&,
                         ServiceErrorDone c) override {
        fail(std::move(c));
    }
    void viewAngleRemove(const std::string&, const std::vector<std::string>&,
                         ServiceErrorDone c) override {
        fail(std::move(c));
    }
    void viewAngleTurn(const std::string&, const std::string&, ServiceErrorDone c) override {
        fail(std::move(c));
    }
    void whiteLightConfig(const std::string&, std::int64_t,
                          ServiceDone<SuccessResultModel> c) override {
        fail(std::move(c));
    }
    void sirenControl(const std::string&, bool, ServiceDone<SuccessResultModel> c) override {
        fail(std::move(c));
    }
    void sirenAutoControl(const std::string&, const std::string&,
                          ServiceDone<SuccessResultModel> c) override {
        fail(std::move(c));
    }
    void FeedTimingConfig(const std::string&, const std::vector<timingsModel>&,
                          ServiceDone<SuccessResultModel> c) override {
        fail(std::move(c));
    }
    void FeedManuallyCtrl(const std::string&, const std::string&,
                          ServiceDone<SuccessResultModel> c) override {
        fail(std::move(c));
    }
    void floodlightControl(const std::string&, bool, const std::string&,
                           ServiceDone<SuccessResultModel> c) override {
        fail(std::move(c));
    }
    void autoHibernateConfig(const std::string&, const std::string&,
                             const std::optional<std::vector<Policy>>&,
                             ServiceDone<SuccessResultModel> c) override {
        fail(std::move(c));
    }
};

class EventServiceStandIn : public EventServiceLink {
  public:
    void fetchAlarmsSurvey(const std::string&, const platform::Json&,
                           ServiceDone<AlarmsModel> c) override {
        fail(std::move(c));
    }
    void fetchPortalAlarmsSurvey(const platform::Json&, ServiceDone<AlarmsModel> c) override {
        fail(std::move(c));
    }
    void fetchAlarmsCalendar(const std::string&, const std::string&, const std::string&,
                             ServiceDone<AlarmsCalendarModel> c) override {
        fail(std::move(c));
    }
    void fetchAlarmList(const std::string&, const std::string&, const std::string&, std::int64_t,
                        std::int64_t, std::int64_t, const std::string&, std::int64_t,
                        ServiceDone<AlarmListModel> c) override {
        fail(std::move(c));
    }
    void deleteAlarmsMessage(const std::string&, const std::string&, const std::string&,
                             const std::vector<std::string>&, const std::string&,
                             ServiceDone<SuccessResultModel> c) override {
        fail(std::move(c));
    }
};

std::mutex g_mutex;
std::shared_ptr<DeviceServiceLink> g_device;
std::shared_ptr<EventServiceLink> g_event;

}  // namespace

std::shared_ptr<DeviceServiceLink> deviceServiceLink() {
    std::lock_guard guard(g_mutex);
    if (!g_device) {
        g_device = std::make_shared<DeviceServiceStandIn>();
    }
    return g_device;
}

void installDeviceServiceLink(std::shared_ptr<DeviceServiceLink> link) {
    std::lock_guard guard(g_mutex);
    g_device = std::move(link);
}

std::shared_ptr<EventServiceLink> eventServiceLink() {
    std::lock_guard guard(g_mutex);
    if (!g_event) {
        g_event = std::make_shared<EventServiceStandIn>();
    }
    return g_event;
}

void installEventServiceLink(std::shared_ptr<EventServiceLink> link) {
    std::lock_guard guard(g_mutex);
    g_event = std::move(link);
}
