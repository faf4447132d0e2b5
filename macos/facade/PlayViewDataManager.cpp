// The facade object, its state and its synchronous queries.
#include "macos/facade/PlayViewDataManager.h"

#include <algorithm>
#include <utility>

#include "macos/net/MacUUIDLink.h"
#include "macos/net/NetAPI.h"
#include "macos/support/AppVariable.h"
#include "macos/support/CameraUtils.h"
#include "macos/support/NumberExtensions.h"
#include "platform/dispatch/Dispatch.h"

namespace {

// Guards the g_shared pointer alone; the state inside a facade is under that facade's own mutex_.
std::mutex g_sharedMutex;
std::shared_ptr<PlayViewDataManager> g_shared;

// An absent text equals nothing, not even the empty string.
bool equals(const std::optional<std::string>& text, const char* value) {
    return text && *text == value;
}

}  // namespace

void onMainQueue(std::function<void()> fn) {
    // Queued even when the caller is already on the main queue, so fn never runs inside this call
    // and the caller can finish its own step first.
    platform::dispatch::mainQueue().async(std::move(fn));
}

std::shared_ptr<PlayViewDataManager> PlayViewDataManager::sharedInstance() {
    // Creation happens under the lock, so two threads arriving first together still get the same
    // facade. The returned pointer shares ownership, which keeps a facade usable for its holder
    // after setSharedInstance has replaced it.
    std::lock_guard guard(g_sharedMutex);
    if (!g_shared) {
        g_shared = std::make_shared<PlayViewDataManager>();
    }
    return g_shared;
}

// Passing null clears the slot, and the next sharedInstance call then builds a new facade over the
// process's registry.
void PlayViewDataManager::setSharedInstance(std::shared_ptr<PlayViewDataManager> facade) {
    std::lock_guard guard(g_sharedMutex);
    g_shared = std::move(facade);
}

PlayViewDataManager::PlayViewDataManager(std::shared_ptr<DevicesManager> registry)
    : registry_(std::move(registry)) {}

// The facade must already be owned by a shared_ptr, because shared_from_this throws otherwise. For
// that reason this cannot be called from the constructor.
void PlayViewDataManager::installAsLinks() {
    LocalRecordingLink::install(shared_from_this());
    installQuadGroupsLink(shared_from_this());
}

std::shared_ptr<DevicesManager> PlayViewDataManager::registry() const {
    // With no registry of its own, the facade looks up the process's registry at each call instead
    // of holding on to one from construction.
    return registry_ ? registry_ : DevicesManager::sharedInstance();
}

std::shared_ptr<const CameraModel> PlayViewDataManager::camera(const std::string& id) const {
    // The aggregate is used without a null check, so the registry has to return one for whatever
    // id is asked. The camera record inside it may be null, and callers test for that.
    return registry()->cameraInfomation(id)->camera();
}

// The returned pointer shares ownership of the capability, so it stays valid after the record it
// came from has been replaced.
std::shared_ptr<const WCapability> PlayViewDataManager::capability(const std::string& id) const {
    auto record = camera(id);
    return record ? record->capability : nullptr;
}

std::shared_ptr<const BaseSetting> PlayViewDataManager::base(const std::string& id) const {
    auto record = camera(id);
    return record ? record->base : nullptr;
}

// The copy made here is of the record alone. Its configurations are held by pointer and remain
// shared with snapshots that readers already have, so a `change` that edits a configuration must
// clone it first and then point the record at the clone, as the callers below do. `change` runs
// before this returns, which is why those callers can capture locals by reference.
void PlayViewDataManager::updateCamera(const std::string& deviceId,
                                       const std::function<bool(CameraModel&)>& change) {
    auto aggregate = registry()->cameraInfomation(deviceId);
    auto current = aggregate->camera();
    if (!current) {
        return;
    }
    auto copy = std::make_shared<CameraModel>(*current);
    // On false the copy is dropped and setCamera is not called, so the registry sees no update.
    if (change(*copy)) {
        aggregate->setCamera(std::move(copy));
    }
}

// ---- facade state

bool PlayViewDataManager::isUsingTfLcalURL() {
    std::lock_guard guard(mutex_);
    return isUsingTfLcalURL_;
}

void PlayViewDataManager::setIsUsingTfLcalURL(bool value) {
    std::lock_guard guard(mutex_);
    isUsingTfLcalURL_ = value;
}

std::optional<std::vector<GroupsModel>> PlayViewDataManager::quadGroups() const {
    std::lock_guard guard(mutex_);
    return quadGroups_;
}

void PlayViewDataManager::setQuadGroups(std::optional<std::vector<GroupsModel>> value) {
    std::lock_guard guard(mutex_);
    // Swapping leaves the old list in the parameter, which is destroyed after the guard, so
    // freeing a long list does not happen under the lock.
    std::swap(quadGroups_, value);
}

// ---- record queries

PlayViewDataManager::Text PlayViewDataManager::getCameraName(const std::string& deviceId) {
    return registry()->cameraInfomation(deviceId)->devAliasName();
}

PlayViewDataManager::Text PlayViewDataManager::getCameraAccessKey(const std::string& deviceId) {
    auto b = base(deviceId);
    return b ? b->accessKey : std::nullopt;
}

PlayViewDataManager::Text PlayViewDataManager::getCameraLightMode(const std::string& deviceId) {
    auto b = base(deviceId);
    return b ? Text(b->lightMode) : std::nullopt;
}

PlayViewDataManager::Text PlayViewDataManager::getCameraLocalNetwork(const std::string& deviceId) {
    auto c = camera(deviceId);
    return c && c->networkConfig ? c->networkConfig->localIp : std::nullopt;
}

PlayViewDataManager::Text PlayViewDataManager::getCameraLocalDirectProbeUrl(
    const std::string& deviceId) {
    auto c = camera(deviceId);
    return c && c->networkConfig ? c->networkConfig->localDirectProbeUrl : std::nullopt;
}

PlayViewDataManager::Text PlayViewDataManager::getCameraWanIP(const std::string& deviceId) {
    auto b = base(deviceId);
    return b ? b->remoteAddr : std::nullopt;
}

std::string PlayViewDataManager::getAppWanIP() {
    return NetAPI::shared().wanIP();
}

std::string PlayViewDataManager::getCameraTzvalue(const std::string& deviceId) {
    auto c = camera(deviceId);
    // Each step can be missing: the record, its time configuration, or the value in it. Any gap
    // gives the fixed text "480", so callers always have a value to pass on.
    if (c && c->timeConfig && c->timeConfig->tzValue) {
        return *c->timeConfig->tzValue;
    }
    return "480";
}

std::string PlayViewDataManager::getprivacyUrl() {
    return NetAPI::shared().privacyUrl();
}

std::string PlayViewDataManager::getAgreementUrl() {
    return NetAPI::shared().agreementUrl();
}

std::string PlayViewDataManager::uuidForDevice() {
    return MacUUIDLink::uuidForDevice();
}

// ---- state, type, power and plan

bool PlayViewDataManager::SimCardCameraIsUnauthorized(const std::string& deviceId) {
    auto b = base(deviceId);
    return b && b->isUnauthorizedSim();
}

bool PlayViewDataManager::cameraStatusIsOK(const std::string& deviceId) {
    // Loaded is the sole state that counts as OK; cameraStatusIsBad is its exact opposite and so
    // covers all other states.
    return registry()->cameraInfomation(deviceId)->state() == DeviceState::Loaded;
}

bool PlayViewDataManager::cameraStatusIsBad(const std::string& deviceId) {
    return !cameraStatusIsOK(deviceId);
}

// Not the same as CameraIsOnline, whose name differs in one capital: this converts the result of
// status(), that one returns the stored onlineStatus. Both answer 1 when there is no base record.
std::int64_t PlayViewDataManager::cameraIsOnline(const std::string& deviceId) {
    auto b = base(deviceId);
    return b ? static_cast<std::int64_t>(b->status()) : 1;
}

std::string PlayViewDataManager::cameraType(const std::string& deviceId) {
    const auto kind = registry()->cameraInfomation(deviceId)->deviceType();
    if (!kind) {
        return "1";
    }
    // Lets through just these type numbers and turns the rest into "1": kind 6 gives "6", while
    // kind 7 is not listed and gives "1", the same answer as an unknown type. The numbers are
    // distinct, so their order does not affect the result.
    for (int candidate : {1, 2, 3, 6, 4, 5, 8}) {
        if (static_cast<int>(*kind) == candidate) {
            return std::to_string(candidate);
        }
    }
    return "1";
}

// An unknown device type counts as not battery powered. The card queries and getP2PServerUrl use
// this answer to decide whether to read the parent device's records instead.
bool PlayViewDataManager::DeviceIsBatteryCam(const std::string& deviceId) {
    const auto kind = registry()->cameraInfomation(deviceId)->deviceType();
    return kind &&
           (*kind == DeviceModeType::stationBattery || *kind == DeviceModeType::stationDoorbell);
}

std::int64_t PlayViewDataManager::DeviceWifiSignal(const std::string& deviceId) {
    auto c = camera(deviceId);
    return c && c->networkConfig ? c->networkConfig->wifiSignal.value_or(0) : 0;
}

bool PlayViewDataManager::currentCameraPlanIsVaild() {
    // The current id is read once and then used, so the check and the lookup concern the same
    // camera even if the selection changes meanwhile.
    const auto current = AppVariable::sharedInstance().currentCameraId();
    return current && CameraPlanIsVaild(*current);
}

bool PlayViewDataManager::CameraPlanIsVaild(const std::string& deviceId) {
    auto c = camera(deviceId);
    return c && c->protectionPlan && c->protectionPlan->serviceIsVaild();
}

bool PlayViewDataManager::isInValidAiPlan(const std::string& deviceId) {
    auto c = camera(deviceId);
    return c && c->protectionPlan && c->protectionPlan->serviceIsVaild() &&
           c->protectionPlan->isAiPlan();
}

namespace {
// `below` is exclusive. A charging camera is never low, whatever its level. A missing record or an
// unreported level counts as 0 and is therefore low, so a camera that is not loaded yet reports
// low power.
bool lowPower(const std::shared_ptr<const CameraModel>& c, std::int64_t below) {
    if (c && c->base && c->base->isCharging()) {
        return false;
    }
    const std::int64_t level = c ? c->batteryCapacity().value_or(0) : 0;
    return level < below;
}
}  // namespace

bool PlayViewDataManager::CameraIsLowPower(const std::string& deviceId) {
    // Level 20 is low and 21 is not.
    return lowPower(camera(deviceId), 21);
}

bool PlayViewDataManager::CameraPTZIsLowPower(const std::string& deviceId) {
    // A higher bar than CameraIsLowPower: level 30 is low and 31 is not. At level 25 this answers
    // true while the plain check answers false.
    return lowPower(camera(deviceId), 31);
}

// An order without a device limit has no room by this test, while a missing device list counts as
// no devices used. With a limit of 3, two devices leave 1 and give true; three leave 0 and give
// false.
bool PlayViewDataManager::cloudPlanHaveAvailableDevice(const OrderModel& order) {
    if (!order.limitDevices) {
        return false;
    }
    // The size is cast to a signed type so that more devices than the limit gives a negative
    // difference instead of a huge unsigned one.
    const auto used = order.devices ? static_cast<std::int64_t>(order.devices->size()) : 0;
    return *order.limitDevices - used > 0;
}

std::int64_t PlayViewDataManager::getCloudPlanKeepDays(const std::string& deviceId) {
    auto c = camera(deviceId);
    if (!c || !c->protectionPlan || !c->protectionPlan->keepDays) {
        return 0;
    }
    // keepDays is text. One that toInt cannot read gives 0, which callers cannot tell from having
    // no plan.
    return toInt(*c->protectionPlan->keepDays).value_or(0);
}

std::int64_t PlayViewDataManager::simsCounts(const std::string& deviceId) {
    // Goes through cameraInfo, not the cameraInfomation aggregate that camera() uses, and checks
    // the result for null itself.
    auto c = registry()->cameraInfo(deviceId);
    return c && c->simsConfig ? c->simsConfig->haveSimsCount() : 0;
}

bool PlayViewDataManager::DevicePlanIsValid(const std::string& deviceId) {
    return CameraPlanIsVaild(deviceId);
}

std::vector<std::string> PlayViewDataManager::GateWaySubDevices(const std::string& deviceId) {
    auto general = registry()->devGeneralInfo(deviceId);
    // Returns a copy of the list; a device with no general record or no slaves gives an empty one,
    // so callers can loop without a check.
    return general && general->slaves ? *general->slaves : std::vector<std::string>{};
}

std::int64_t PlayViewDataManager::CameraIsOnline(const std::string& deviceId) {
    auto b = base(deviceId);
    return b ? b->onlineStatus : 1;
}

// ---- stream quality and resolution

std::optional<std::vector<QualityModel>> PlayViewDataManager::getCameraReslutionArray(
    const std::string& deviceId) {
    // Nothing here means that no capability is known, which is distinct from a capability whose
    // list is empty. The resolution queries below build on this method and treat the two cases
    // alike.
    auto cap = capability(deviceId);
    if (!cap) {
        return std::nullopt;
    }
    return cap->qualitiesArr();
}

namespace {
// The result points into `list`, so the caller must keep that list alive in a named variable while
// using it; both callers below do. If a number occurs twice, the earlier entry wins.
const QualityModel* firstWithNumber(const std::optional<std::vector<QualityModel>>& list,
                                    const std::string& number) {
    if (!list) {
        return nullptr;
    }
    const auto it = std::find_if(list->begin(), list->end(),
                                 [&](const QualityModel& q) { return q.number == number; });
    return it == list->end() ? nullptr : &*it;
}
}  // namespace

std::string PlayViewDataManager::getCameraInterpolationValue(const std::string& deviceId,
                                                             const std::string& resolution) {
    const auto list = getCameraReslutionArray(deviceId);
    const auto* entry = firstWithNumber(list, resolution);
    // The text is copied out before `list` goes away. Empty text stands for both an unknown camera
    // and a resolution that matches no entry's number exactly.
    return entry ? entry->interpolation : std::string();
}

std::string PlayViewDataManager::getCameraResolutionNameValue(const std::string& deviceId,
                                                              const std::string& resolution) {
    const auto list = getCameraReslutionArray(deviceId);
    const auto* entry = firstWithNumber(list, resolution);
    return entry ? entry->showName : std::string();
}

std::optional<std::vector<QualityModel>> PlayViewDataManager::getDualLensCameraReslutionArray(
    const std::string& deviceId) {
    auto cap = capability(deviceId);
    if (!cap) {
        return std::nullopt;
    }
    return cap->lvsQualitiesArr();
}

// Replaces the qualities text in the camera's capability and returns the list parsed from the new
// text. The result is nothing when there is no camera record or no capability, and in that case
// nothing is stored.
std::optional<std::vector<QualityModel>> PlayViewDataManager::updateCameraReslutionArray(
    const std::string& deviceId, const std::string& capabilitySTR) {
    std::optional<std::vector<QualityModel>> answer;
    updateCamera(deviceId, [&](CameraModel& record) {
        if (!record.capability) {
            return false;
        }
        // The capability is shared with snapshots already handed out, so the new text goes into a
        // clone.
        auto cap = std::make_shared<WCapability>(*record.capability);
        cap->qualities = capabilitySTR;
        // Parsed before the clone is moved into the record, since `cap` is null after that move.
        answer = cap->qualitiesArr();
        record.capability = std::move(cap);
        return true;
    });
    return answer;
}

std::optional<std::vector<QualityModel>> PlayViewDataManager::CameraLvsQualitiesArr(
    const std::string& deviceId) {
    return getDualLensCameraReslutionArray(deviceId);
}

PlayViewDataManager::Text PlayViewDataManager::getDefaultCameraReslutionNum(
    const std::string& deviceId) {
    const auto list = getCameraReslutionArray(deviceId);
    if (!list || list->empty()) {
        return std::nullopt;
    }
    // The ordinary default is the last entry, whereas the quad screen takes the first. For numbers
    // "1", "2", "3" this gives "3" and getQuadScreenDefaultCameraReslutionNum gives "1", so
    // reordering the list changes both defaults.
    return list->back().number;
}

bool PlayViewDataManager::cameraOnlyHaveOneStream(const std::string& deviceId) {
    const auto list = getCameraReslutionArray(deviceId);
    // An unknown or empty list also counts as a single stream.
    return !list || list->size() < 2;
}

PlayViewDataManager::Text PlayViewDataManager::getQuadScreenDefaultCameraReslutionNum(
    const std::string& deviceId) {
    const auto list = getCameraReslutionArray(deviceId);
    if (!list || list->empty()) {
        return std::nullopt;
    }
    return list->front().number;
}

// ---- live-stream access (the synchronous part)

PlayViewDataManager::Text PlayViewDataManager::getP2PServerUrl(const std::string& deviceId) {
    auto link = registry()->conDeviceInfo(deviceId);
    std::string summaryId = deviceId;
    // A battery camera that is not shared takes its servers from the parent's summary. A shared
    // one, like any other kind of camera, is looked up under its own id. A missing link record
    // counts as not shared.
    if (!(link && link->isShareDevice()) && DeviceIsBatteryCam(deviceId)) {
        summaryId = getBatteryParentDId(deviceId);
    }
    auto summary = registry()->cameraSummary(summaryId);
    return summary ? summary->stunServers : std::nullopt;
}

// Finds the parent in one of two ways. A shared device names its master in its own general record;
// for the account's own device the gateways are searched for one that lists it as a slave. Without
// a link record the answer is empty text at once, with no search.
std::string PlayViewDataManager::getBatteryParentDId(const std::string& deviceId) {
    auto link = registry()->conDeviceInfo(deviceId);
    if (!link) {
        return "";
    }
    if (link->isShareDevice()) {
        auto general = registry()->devGeneralInfo(deviceId);
        return general && general->master ? *general->master : std::string();
    }
    // A linear pass over the account's devices that skips non-gateways and gateways without
    // slaves. The first gateway listing the device wins.
    for (const auto& id : registry()->devicesArray()) {
        auto general = registry()->devGeneralInfo(id);
        if (!general || !general->deviceType || *general->deviceType != DeviceModeType::gateway ||
            !general->slaves) {
            continue;
        }
        const auto& slaves = *general->slaves;
        if (std::find(slaves.begin(), slaves.end(), deviceId) != slaves.end()) {
            return id;
        }
    }
    return "";
}

PlayViewDataManager::Text PlayViewDataManager::currentCameraIsSupportUPNP() {
    const auto current = AppVariable::sharedInstance().currentCameraId();
    // Nothing can mean that no camera is selected, that no record or live policy is loaded, or
    // that the policy carries no value.
    return current ? cameraIsSupportUPNP(*current) : std::nullopt;
}

PlayViewDataManager::Text PlayViewDataManager::cameraIsSupportUPNP(const std::string& deviceId) {
    auto c = camera(deviceId);
    return c && c->livePolicy ? c->livePolicy->upnp : std::nullopt;
}

// ---- capability predicates

#define ZQ_CAP_FLAG(Name, field)                                  \
    bool PlayViewDataManager::Name(const std::string& deviceId) { \
        auto cap = capability(deviceId);                          \
        return cap && cap->field;                                 \
    }
// Unlike the flag form, `test` names a method of the capability, which is called for the answer.
#define ZQ_CAP_TEST(Name, test)                                   \
    bool PlayViewDataManager::Name(const std::string& deviceId) { \
        auto cap = capability(deviceId);                          \
        return cap && cap->test();                                \
    }
// The field is optional text and must be exactly "1"; an absent value or something like "01"
// answers false.
#define ZQ_CAP_ONE(Name, field)                                   \
    bool PlayViewDataManager::Name(const std::string& deviceId) { \
        auto cap = capability(deviceId);                          \
        return cap && equals(cap->field, "1");                    \
    }
// Zero and negative values answer false.
#define ZQ_CAP_POSITIVE(Name, field)                              \
    bool PlayViewDataManager::Name(const std::string& deviceId) { \
        auto cap = capability(deviceId);                          \
        return cap && cap->field > 0;                             \
    }

// Each line defines one whole method, so it needs no semicolon. All of them answer false while the
// camera's capability is unknown, so a false does not prove that the feature is absent.
ZQ_CAP_FLAG(cameraIsSupportdualLens, dualLens)
ZQ_CAP_FLAG(cameraIsSupportdualsoundDetect, soundDetect)
ZQ_CAP_FLAG(cameraIsSupportFeeding, feeding)
ZQ_CAP_FLAG(cameraIsSupportFloodlight, floodlight)
ZQ_CAP_FLAG(cameraIsSupportFloodlightBrightnessChange, floodlightBrightCtrl)
ZQ_CAP_FLAG(cameraIsSupportCustomSirenSoundsCtrl, sirenSoundsCtrl)
ZQ_CAP_FLAG(cameraIsSupportFloodlightTimeControl, floodlightTimeCtrl)
ZQ_CAP_FLAG(cameraIsSupportAlarmWhistle, siren)
ZQ_CAP_FLAG(cameraIsSupportSpeaker, speaker)
ZQ_CAP_FLAG(cameraIsSupportMicrophone, mic)
ZQ_CAP_TEST(cameraIsSupportHardWareAIcapability_Humanoid, haveInsideCognitiveHumanoid)
ZQ_CAP_TEST(cameraIsSupportHardWareAIcapability_Vehicle, haveInsideCognitiveVehicle)
ZQ_CAP_TEST(cameraIsSupportHardWareAIcapability_Pet, haveInsideCognitivePet)
ZQ_CAP_TEST(cameraIsSupportHardWareAIcapability_Package, haveInsideCognitivePackage)
ZQ_CAP_TEST(cameraIsSupportHardWareAIcapability_Fall, haveInsideCognitiveFall)
ZQ_CAP_TEST(cameraIsSupporSDP2PMode, isSupportSDP2PMode)
ZQ_CAP_ONE(cameraIsSupportPrivLiveStream, privLiveStream)
ZQ_CAP_ONE(cameraIsSupportWhiteLightCtrl, whiteLightCtl)
ZQ_CAP_ONE(cameraIsSupportOpticalZoom, opticalZoom)
ZQ_CAP_ONE(cameraIsSupportRemoteTF, localStorRmt)
ZQ_CAP_ONE(cameraIsSupportVariFocus, variFocus)
ZQ_CAP_POSITIVE(cameraIsSupportSimCard, sims)
ZQ_CAP_POSITIVE(cameraIsSupportScreen, dispScreen)
ZQ_CAP_POSITIVE(appDefaultLiveStreamMute, appDefaultLiveStreamMute)
ZQ_CAP_POSITIVE(appDefaultPlaybackMute, appDefaultPlaybackMute)

#undef ZQ_CAP_FLAG
#undef ZQ_CAP_TEST
#undef ZQ_CAP_ONE
#undef ZQ_CAP_POSITIVE

PlayViewDataManager::Text PlayViewDataManager::cameraIsSupportPtz(const std::string& deviceId) {
    auto cap = capability(deviceId);
    // Hands out the stored text instead of a yes or no, so the caller has to interpret it. Nothing
    // covers both an unknown capability and a missing value.
    return cap ? cap->ptz : std::nullopt;
}

bool PlayViewDataManager::cameraIsSupportdualScreen(const std::string& deviceId) {
    auto cap = capability(deviceId);
    // A missing type becomes "000", which matches neither accepted value. "121" and "222" both
    // pass here, but just "222" passes cameraIsSupportdualScreen_realLens, so a true there implies
    // a true here for the same capability.
    const std::string type = cap && cap->lvsType ? *cap->lvsType : "000";
    return type == "121" || type == "222";
}

bool PlayViewDataManager::cameraIsSupportdualScreen_realLens(const std::string& deviceId) {
    auto cap = capability(deviceId);
    const std::string type = cap && cap->lvsType ? *cap->lvsType : "000";
    return type == "222";
}

bool PlayViewDataManager::cameraIsSupportHardWareAIcapability(const std::string& deviceId) {
    // Each probe fetches the capability again and the chain stops at the first true, so a camera
    // with none of the five costs five lookups.
    return cameraIsSupportHardWareAIcapability_Humanoid(deviceId) ||
           cameraIsSupportHardWareAIcapability_Vehicle(deviceId) ||
           cameraIsSupportHardWareAIcapability_Pet(deviceId) ||
           cameraIsSupportHardWareAIcapability_Package(deviceId) ||
           cameraIsSupportHardWareAIcapability_Fall(deviceId);
}

std::string PlayViewDataManager::cameraVenderCode(const std::string& deviceId) {
    auto b = base(deviceId);
    return b && b->vendorCode ? *b->vendorCode : std::string();
}

PlayViewDataManager::Text PlayViewDataManager::cameraCognitiveTypes(const std::string& deviceId) {
    auto cap = capability(deviceId);
    return cap ? cap->cognitiveTypes : std::nullopt;
}

PlayViewDataManager::Text PlayViewDataManager::DuoLensCamZoomVerge(const std::string& deviceId) {
    auto cap = capability(deviceId);
    return cap ? cap->dualLensZoomVerge : std::nullopt;
}

std::string PlayViewDataManager::FeedingTimingLimit(const std::string& deviceId) {
    auto cap = capability(deviceId);
    // The limit is text, and "5" is used when the capability or the value is missing. A stored
    // empty text is returned as it is.
    return cap && cap->feedingTimingLimit ? *cap->feedingTimingLimit : std::string("5");
}

// Returns 0, 1 or 2. Any text other than "1" or "2" gives 0, the same as an absent value.
int PlayViewDataManager::cameraIsSupportDuplexVoice(const std::string& deviceId) {
    auto cap = capability(deviceId);
    if (!cap) {
        return 0;
    }
    if (equals(cap->duplexVoice, "1")) {
        return 1;
    }
    return equals(cap->duplexVoice, "2") ? 2 : 0;
}

bool PlayViewDataManager::cameraIsSupportPrivateBase(const std::string& deviceId) {
    auto cap = capability(deviceId);
    // Either capability is enough on its own.
    return cap && (cap->privateBase || cap->privateTimedHibernate);
}

// ---- configuration state and local updates

bool PlayViewDataManager::cameraAlarmWhistleIsOn(const std::string& deviceId) {
    auto c = camera(deviceId);
    // The siren's toggle is compared with "on", while the automatic policies are compared with
    // "1". Storing one vocabulary in the other field would read back as off.
    return c && c->sirenConfig && c->sirenConfig->toggle == "on";
}

bool PlayViewDataManager::cameraAlarmWhistlePIRIsOn(const std::string& deviceId) {
    auto c = camera(deviceId);
    return c && c->sirenConfig && c->sirenConfig->autoPolicy &&
           c->sirenConfig->autoPolicy->enable == "1";
}

// Changes the registry's record and sends nothing to the camera. isON is stored unchecked and has
// to be "1" for cameraAlarmWhistlePIRIsOn to answer true. Without a siren configuration or its
// automatic policy the call does nothing.
void PlayViewDataManager::cameraAlarmWhistlePIRUpdate(const std::string& deviceId,
                                                      const std::string& isON) {
    updateCamera(deviceId, [&](CameraModel& record) {
        if (!record.sirenConfig || !record.sirenConfig->autoPolicy) {
            return false;
        }
        auto siren = std::make_shared<SirenConfig>(*record.sirenConfig);
        siren->autoPolicy->enable = isON;
        record.sirenConfig = std::move(siren);
        return true;
    });
}

// The counterpart for the siren itself; here isON has to be "on" for cameraAlarmWhistleIsOn to
// answer true.
void PlayViewDataManager::cameraAlarmWhistleupdate(const std::string& deviceId,
                                                   const std::string& isON) {
    updateCamera(deviceId, [&](CameraModel& record) {
        if (!record.sirenConfig) {
            return false;
        }
        // Edits a clone, because readers holding an earlier snapshot still point at the current
        // configuration.
        auto siren = std::make_shared<SirenConfig>(*record.sirenConfig);
        siren->toggle = isON;
        record.sirenConfig = std::move(siren);
        return true;
    });
}

bool PlayViewDataManager::cameraFloodlightIsOn(const std::string& deviceId) {
    auto c = camera(deviceId);
    return c && c->floodlightConfig && c->floodlightConfig->toggle == "on";
}

bool PlayViewDataManager::foodIsEmpty(const std::string& deviceId) {
    auto c = camera(deviceId);
    // Anything other than exactly "100" counts as empty, including "50", a missing value and a
    // camera with no record. A caller that must tell unknown from empty cannot do so with this
    // answer.
    return !(c && c->feedConfig && equals(c->feedConfig->feedRemain, "100"));
}

bool PlayViewDataManager::cameraFloodlightAutoIsOn(const std::string& deviceId) {
    auto c = camera(deviceId);
    return c && c->floodlightConfig && c->floodlightConfig->autoPolicy &&
           c->floodlightConfig->autoPolicy->enable == "1";
}

// True when either of the two timed policies is enabled; the second is looked at just when the
// first is not.
bool PlayViewDataManager::cameraFloodlightTimeIsOn(const std::string& deviceId) {
    auto first = camera(deviceId);
    const auto p1 =
        first && first->floodlightConfig ? first->floodlightConfig->timePolice1() : std::nullopt;
    if (p1 && p1->enable == "1") {
        return true;
    }
    // The record is fetched anew, so this half sees an update that was put back after the first
    // read.
    auto second = camera(deviceId);
    const auto p2 =
        second && second->floodlightConfig ? second->floodlightConfig->timePolice2() : std::nullopt;
    return p2 && p2->enable == "1";
}

std::int64_t PlayViewDataManager::cameraFloodlightBrightness(const std::string& deviceId) {
    auto c = camera(deviceId);
    if (!c || !c->floodlightConfig) {
        return 0;
    }
    // Brightness is stored as text; text that cannot be read as a number gives 0, like a missing
    // configuration.
    return toInt(c->floodlightConfig->brightness).value_or(0);
}

bool PlayViewDataManager::cameraPrivateAeraIsEnable(const std::string& deviceId) {
    auto c = camera(deviceId);
    return c && c->privateRegionConfig && c->privateRegionConfig->enable;
}

// Updates the local record alone, and creates no configuration where none was loaded: in that case
// the call has no effect and cameraPrivateAeraIsEnable stays false.
void PlayViewDataManager::cameraPrivateAeraIsEnableUpdate(const std::string& deviceId, bool isOn) {
    updateCamera(deviceId, [&](CameraModel& record) {
        if (!record.privateRegionConfig) {
            return false;
        }
        auto config = std::make_shared<PrivateRegionConfig>(*record.privateRegionConfig);
        config->enable = isOn;
        record.privateRegionConfig = std::move(config);
        return true;
    });
}

std::optional<std::vector<ViewAngle>> PlayViewDataManager::getCurrentAngleList() {
    const auto current = AppVariable::sharedInstance().currentCameraId();
    // No selected camera gives nothing, as do a missing record and a missing angle configuration,
    // so callers cannot tell these apart.
    if (!current) {
        return std::nullopt;
    }
    auto c = camera(*current);
    return c && c->viewAnglesConfig ? c->viewAnglesConfig->viewAngles : std::nullopt;
}

PlayViewDataManager::Text PlayViewDataManager::currentCameraTFStatus() {
    const auto current = AppVariable::sharedInstance().currentCameraId();
    return current ? CameraTFStatus(*current) : std::nullopt;
}

PlayViewDataManager::Text PlayViewDataManager::CameraTFStatus(const std::string& deviceId) {
    // A battery camera's card status is read from its parent's record. Shared cameras need no
    // exception here, unlike in getP2PServerUrl, because getBatteryParentDId resolves them to
    // their master.
    const std::string id = DeviceIsBatteryCam(deviceId) ? getBatteryParentDId(deviceId) : deviceId;
    auto c = camera(id);
    return c && c->tfcardConfig ? c->tfcardConfig->status : std::nullopt;
}

PlayViewDataManager::Text PlayViewDataManager::TFEnableStatus(const std::string& deviceId) {
    // The same redirection as in CameraTFStatus, so that status and enablement describe the same
    // device. Keep the two in step.
    const std::string id = DeviceIsBatteryCam(deviceId) ? getBatteryParentDId(deviceId) : deviceId;
    auto cap = capability(id);
    return cap ? cap->localStorageTypes : std::nullopt;
}

// Days are the texts "1" to "7", starting with Monday. The names come out in week order whatever
// the input order: {"3", "1"} gives Monday, a space, then Wednesday. Other texts are ignored, and
// an empty list gives empty text.
std::string PlayViewDataManager::getWeekdaysText(const std::vector<std::string>& weekdays) {
    // Decided by the number of entries alone, so the list must not contain repeats.
    if (weekdays.size() == 7) {
        return CameraLocalizedString("set_everyday");
    }
    // The order matters: day 1 reads index 0 and day 7 reads index 6.
    static const char* const kKeys[] = {"set_monday",   "set_tuesday", "set_wednesday",
                                        "set_thursday", "set_friday",  "set_saturday",
                                        "set_sunday"};
    std::string out;
    for (int day = 1; day <= 7; ++day) {
        // Searching the input for each day, instead of walking the input, is what fixes the order
        // and names a repeated day once.
        if (std::find(weekdays.begin(), weekdays.end(), std::to_string(day)) == weekdays.end()) {
            continue;
        }
        if (!out.empty()) {
            out += ' ';
        }
        out += CameraLocalizedString(kKeys[day - 1]);
    }
    return out;
}
