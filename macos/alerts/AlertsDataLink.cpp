/*
 * Keeps the one link through which the alert screens reach camera data, and supplies a default
 * that fails requests until a real one is installed. Getting and installing share a mutex, so they
 * may run on different threads. The default's failures are posted to the main queue, which keeps
 * the rule that no completion runs inside the call.
 */
#include "macos/alerts/AlertsDataLink.h"

#include <mutex>

#include "platform/dispatch/Dispatch.h"

namespace {

std::mutex linkMutex;
std::shared_ptr<AlertsDataLink> installed;

// A template because the three completions differ in their result type, yet each accepts an empty
// optional and an error text.
template <class Done>
void refuse(Done complete) {
    platform::dispatch::mainQueue().async(
        [complete = std::move(complete)] { complete(std::nullopt, "camera info error"); });
}

// Nothing installed: no camera is known, every request fails as for a camera without its
// service addresses.
class UnwiredAlertsData : public AlertsDataLink {
  public:
    std::string getCameraName(const std::string&) override { return ""; }
    std::string getCameraTzvalue(const std::string&) override { return "480"; }
    std::string cameraType(const std::string&) override { return "1"; }
    bool CameraPlanIsVaild(const std::string&) override { return false; }
    void getAlarmsCalendar(const std::string&, CalendarDone complete) override {
        refuse(std::move(complete));
    }
    void getAlarmList(const std::string&, const std::string&, std::int64_t, std::int64_t,
                      std::int64_t, std::int64_t, AlarmListDone complete) override {
        refuse(std::move(complete));
    }
    void loadAlerts(AlertsDone complete) override { refuse(std::move(complete)); }
    void fetchOrderList_ex(bool, const std::string&, std::int64_t, std::vector<std::string>,
                           OrdersDone complete) override {
        // This completion takes a pointer and an ErrorModel, so `refuse` does not fit.
        platform::dispatch::mainQueue().async([complete = std::move(complete)] {
            complete(nullptr, ErrorModel(-1, std::string("camera info error")));
        });
    }
};

}  // namespace

// The caller gets shared ownership, so a link in use outlives its replacement by a later install.
std::shared_ptr<AlertsDataLink> alertsDataLink() {
    std::lock_guard lock(linkMutex);
    if (!installed) {
        installed = std::make_shared<UnwiredAlertsData>();
    }
    return installed;
}

void installAlertsDataLink(std::shared_ptr<AlertsDataLink> link) {
    std::lock_guard lock(linkMutex);
    // A null link leaves the slot empty, and the next `alertsDataLink` call fills it with a new
    // default.
    installed = std::move(link);
}
