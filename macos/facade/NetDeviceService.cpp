/*
 * Carries the facade's device commands over to the shared settings client. A call enters through
 * the service link, fetches the client, passes the arguments on in the same order and moves the
 * callback into it, so the client's answer reaches the facade's callback directly. Nothing is
 * stored, checked or converted on the way: defaults, text forms of switches and error texts are
 * settled by the facade before the call or in its callback.
 */
#include "macos/facade/NetDeviceService.h"

#include <utility>

#include "macos/settings/DeviceNetManager.h"

namespace {
// Looked up on each call, so the adapter holds no pointer to the client. The const reference
// limits the methods here to the client's const operations.
const DeviceNetManager& client() {
    return DeviceNetManager::sharedInstance();
}
}  // namespace

// id, reqType and quality share one type, so a swapped pair would still compile; keep the order
// equal to the client's.
void NetDeviceService::getSecToken(const std::string& id, const std::string& reqType,
                                   const std::string& quality, ServiceDone<LiveSecToken> c) {
    client().getSecToken(id, reqType, quality, std::move(c));
}

void NetDeviceService::BatterySingleWakeUp(const std::string& id, const std::string& mode,
                                           const std::string& vendor,
                                           ServiceDone<SuccessResultModel> c) {
    client().BatterySingleWakeUp(id, mode, vendor, std::move(c));
}

// enable is text, "1" or "0" as the facade sends it, and areas is optional, so a caller can leave
// the areas out altogether.
void NetDeviceService::privateRegionConfig(const std::string& id, const std::string& enable,
                                           const std::optional<std::vector<std::string>>& areas,
                                           ServiceDone<SuccessResultModel> c) {
    client().privateRegionConfig(id, enable, areas, std::move(c));
}

// This command and the three view angle ones report an error or nothing; there is no reply model
// to read.
void NetDeviceService::ptzControl(const std::string& id, const std::string& action,
                                  ServiceErrorDone c) {
    client().ptzControl(id, action, std::move(c));
}

void NetDeviceService::viewAngleConfig(const std::string& id, const std::string& viewAngle,
                                       const std::string& name, ServiceErrorDone c) {
    client().viewAngleConfig(id, viewAngle, name, std::move(c));
}

void NetDeviceService::viewAngleRemove(const std::string& id,
                                       const std::vector<std::string>& viewAngles,
                                       ServiceErrorDone c) {
    client().viewAngleRemove(id, viewAngles, std::move(c));
}

void NetDeviceService::viewAngleTurn(const std::string& id, const std::string& viewAngle,
                                     ServiceErrorDone c) {
    client().viewAngleTurn(id, viewAngle, std::move(c));
}

void NetDeviceService::whiteLightConfig(const std::string& id, std::int64_t lightMode,
                                        ServiceDone<SuccessResultModel> c) {
    client().whiteLightConfig(id, lightMode, std::move(c));
}

void NetDeviceService::sirenControl(const std::string& id, bool isOn,
                                    ServiceDone<SuccessResultModel> c) {
    client().sirenControl(id, isOn, std::move(c));
}

// Takes the switch as text where sirenControl takes a bool, and passes it on without conversion.
void NetDeviceService::sirenAutoControl(const std::string& id, const std::string& isOn,
                                        ServiceDone<SuccessResultModel> c) {
    client().sirenAutoControl(id, isOn, std::move(c));
}

void NetDeviceService::FeedTimingConfig(const std::string& id,
                                        const std::vector<timingsModel>& timings,
                                        ServiceDone<SuccessResultModel> c) {
    client().FeedTimingConfig(id, timings, std::move(c));
}

void NetDeviceService::FeedManuallyCtrl(const std::string& id, const std::string& quantity,
                                        ServiceDone<SuccessResultModel> c) {
    client().FeedManuallyCtrl(id, quantity, std::move(c));
}

void NetDeviceService::floodlightControl(const std::string& id, bool isOn,
                                         const std::string& brightness,
                                         ServiceDone<SuccessResultModel> c) {
    client().floodlightControl(id, isOn, brightness, std::move(c));
}

// Policies are passed on as given. The facade's quick hibernate sends three of them with enable
// "1" and updates its camera record in the callback moved along here.
void NetDeviceService::autoHibernateConfig(const std::string& id, const std::string& enable,
                                           const std::optional<std::vector<Policy>>& policies,
                                           ServiceDone<SuccessResultModel> c) {
    client().autoHibernateConfig(id, enable, policies, std::move(c));
}
