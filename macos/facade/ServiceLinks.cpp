#include "macos/facade/DeviceServiceLink.h"
#include "macos/facade/EventServiceLink.h"

#include <mutex>
#include <utility>

#include "platform/dispatch/Dispatch.h"

namespace {

ErrorModel noService() {
    return ErrorModel(-1, std::string("camera info error"));
}

// For requests that expect a result: the completion gets no result plus the error. R is deduced
// from the std::function type, so a ServiceDone<LiveSecToken> selects LiveSecToken without being
// told, while a bare lambda would not match.
template <class R>
void fail(std::function<void(std::optional<R>, std::optional<ErrorModel>)> complete) {
    // The task owns the completion, so whatever the completion captured stays alive until the task
    // has run. The completion must not be empty, since calling an empty std::function throws, and
    // here that would happen inside the queued task.
    platform::dispatch::mainQueue().async(
        [complete = std::move(complete)] { complete(std::nullopt, noService()); });
}

// For commands that report only an error. A one-argument completion cannot match the two-argument
// template above, so the two overloads never compete.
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

// Since the result is unset and not an empty model, a caller can tell this failure from a survey
// or list that found no alarms.
class EventServiceStandIn : public EventServiceLink {
  public:
    void fetchAlarmsSurvey(const std::string&, const platform::Json&,
                           EventDone<AlarmsModel> c) override {
        fail(std::move(c));
    }
    void fetchPortalAlarmsSurvey(const platform::Json&, EventDone<AlarmsModel> c) override {
        fail(std::move(c));
    }
    void fetchAlarmsCalendar(const std::string&, const std::string&, const std::string&,
                             EventDone<AlarmsCalendarModel> c) override {
        fail(std::move(c));
    }
    void fetchAlarmList(const std::string&, const std::string&, const std::string&, std::int64_t,
                        std::int64_t, std::int64_t, const std::string&, std::int64_t,
                        EventDone<AlarmListModel> c) override {
        fail(std::move(c));
    }
    void deleteAlarmsMessage(const std::string&, const std::string&, const std::string&,
                             const std::vector<std::string>&, const std::string&,
                             EventDone<SuccessResultModel> c) override {
        fail(std::move(c));
    }
};

// Not recursive: code that runs while it is held must not call the getters or installers below.
std::mutex g_mutex;
std::shared_ptr<DeviceServiceLink> g_device;
std::shared_ptr<EventServiceLink> g_event;

}  // namespace

// Returns a copy of the pointer, so the link stays alive for the caller even if another thread
// installs a different one before the request is made.
std::shared_ptr<DeviceServiceLink> deviceServiceLink() {
    std::lock_guard guard(g_mutex);
    if (!g_device) {
        g_device = std::make_shared<DeviceServiceStandIn>();
    }
    return g_device;
}

// The previous link loses this reference while the mutex is held. If it was the last one, the
// link's destructor runs under the lock and must not call back into these functions.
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
