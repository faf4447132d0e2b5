/*
 * Answers questions about a camera by looking its id up in the device registry on each call and
 * reading one field of the record found. Nothing is cached here, so an answer follows the registry
 * as it stands at that moment. Missing records or parts turn into a fixed fallback: an empty
 * string or list, false, nullopt or a default number. The requests that take a completion answer
 * through the main queue with a fixed result and do not consult the registry.
 */
#include "macos/live/RegistryCameraFacade.h"

#include <algorithm>

#include "macos/registry/CameraInfomation.h"
#include "macos/registry/DevicesManager.h"
#include "platform/dispatch/Dispatch.h"

const char* const RegistryCameraFacade::kDefaultServers = ZQ_P2P_SERVERS;

RegistryCameraFacade::RegistryCameraFacade(std::shared_ptr<DevicesManager> registry,
                                           std::string servers)
    : registry_(std::move(registry)), servers_(std::move(servers)) {}

// Resolved on every call: the registry given at construction wins, and the shared instance serves
// when that was null.
std::shared_ptr<DevicesManager> RegistryCameraFacade::registry() const {
    return registry_ ? registry_ : DevicesManager::sharedInstance();
}

// The type comes back as decimal text. The connection record is asked first, then the general
// record, and "1" is the answer when neither holds a type.
std::string RegistryCameraFacade::cameraType(const std::string& did) {
    auto conDevice = registry()->conDeviceInfo(did);
    if (conDevice && conDevice->deviceType) {
        return std::to_string(static_cast<int>(*conDevice->deviceType));
    }
    auto general = registry()->devGeneralInfo(did);
    if (general && general->deviceType) {
        return std::to_string(static_cast<int>(*general->deviceType));
    }
    return "1";
}

int RegistryCameraFacade::cameraIsOnline(const std::string& did) {
    auto camera = registry()->cameraInfo(did);
    // An unknown camera, or one without base data, answers 1, which a caller cannot tell apart
    // from a status whose raw value is 1.
    if (!camera || !camera->base) {
        return 1;
    }
    return rawValue(camera->base->status());
}

bool RegistryCameraFacade::cameraIsSupportPrivLiveStream(const std::string& did) {
    auto camera = registry()->cameraInfo(did);
    // Only the exact text "1" counts as support; any other value reads as false.
    return camera && camera->capability && camera->capability->privLiveStream == "1";
}

std::string RegistryCameraFacade::cameraIsSupportPtz(const std::string& did) {
    auto camera = registry()->cameraInfo(did);
    // Each level is tested before the next is read, so an unknown camera and one without a ptz
    // value both give an empty string.
    if (!camera || !camera->capability || !camera->capability->ptz) {
        return {};
    }
    return *camera->capability->ptz;
}

bool RegistryCameraFacade::cameraIsSupportdualLens(const std::string& did) {
    auto camera = registry()->cameraInfo(did);
    return camera && camera->capability && camera->capability->dualLens;
}

bool RegistryCameraFacade::cameraIsSupportMicrophone(const std::string& did) {
    auto camera = registry()->cameraInfo(did);
    return camera && camera->capability && camera->capability->mic;
}

std::string RegistryCameraFacade::cameraIsSupportUPNP(const std::string& did) {
    auto camera = registry()->cameraInfo(did);
    if (!camera || !camera->livePolicy || !camera->livePolicy->upnp) {
        return {};
    }
    return *camera->livePolicy->upnp;
}

std::optional<std::string> RegistryCameraFacade::DuoLensCamZoomVerge(const std::string& did) {
    auto camera = registry()->cameraInfo(did);
    if (!camera || !camera->capability) {
        return std::nullopt;
    }
    // Passed on as stored, so nullopt can mean an unknown camera or a known one without this
    // value.
    return camera->capability->dualLensZoomVerge;
}

std::optional<std::string> RegistryCameraFacade::getCameraAccessKey(const std::string& did) {
    auto camera = registry()->cameraInfo(did);
    if (!camera || !camera->base) {
        // nullopt here says that there is no base record to read a key from; otherwise the stored
        // key is returned unchanged.
        return std::nullopt;
    }
    return camera->base->accessKey;
}

std::optional<std::string> RegistryCameraFacade::getCameraLocalNetwork(const std::string& did) {
    auto camera = registry()->cameraInfo(did);
    if (!camera || !camera->networkConfig) {
        return std::nullopt;
    }
    return camera->networkConfig->localIp;
}

std::optional<std::string> RegistryCameraFacade::getCameraLocalDirectProbeUrl(
    const std::string& did) {
    auto camera = registry()->cameraInfo(did);
    if (!camera || !camera->networkConfig) {
        return std::nullopt;
    }
    return camera->networkConfig->localDirectProbeUrl;
}

// The camera id is ignored: every camera gets the same server text. An empty text becomes nullopt,
// so a caller that sees a value has a non-empty one.
std::optional<std::string> RegistryCameraFacade::getP2PServerUrl(const std::string&) {
    if (servers_.empty()) {
        return std::nullopt;
    }
    return servers_;
}

std::string RegistryCameraFacade::getBatteryParentDId(const std::string& did) {
    auto conDevice = registry()->conDeviceInfo(did);
    // A shared device takes its parent from the general record's master and stops there: without a
    // master the answer is empty, and the battery lookup below is not tried.
    if (conDevice && conDevice->isShareDevice()) {
        auto general = registry()->devGeneralInfo(did);
        return general && general->master ? *general->master : std::string();
    }
    return registry()->batteryGetParrentDId(did).value_or("");
}

std::vector<std::string> RegistryCameraFacade::GateWaySubDevices(const std::string& did) {
    auto general = registry()->devGeneralInfo(did);
    // No general record and a record without a slaves list look the same to the caller: an empty
    // list.
    if (!general || !general->slaves) {
        return {};
    }
    return *general->slaves;
}

std::optional<std::vector<QualityModel>> RegistryCameraFacade::getCameraReslutionArray(
    const std::string& did) {
    auto camera = registry()->cameraInfo(did);
    if (!camera || !camera->capability) {
        // nullopt means the camera's capabilities are unknown, which differs from a known camera
        // whose list is empty.
        return std::nullopt;
    }
    return camera->capability->qualitiesArr();
}

std::string RegistryCameraFacade::getCameraWanIP(const std::string& did) {
    auto camera = registry()->cameraInfo(did);
    if (!camera || !camera->networkConfig || !camera->networkConfig->wanIp) {
        return {};
    }
    return *camera->networkConfig->wanIp;
}

std::string RegistryCameraFacade::getAppWanIP() {
    return {};
}

std::string RegistryCameraFacade::latestWanIp() {
    return {};
}

void RegistryCameraFacade::getP2PserverStart(const std::string&, const std::string&,
                                             TokenComplete complete) {
    // Queued instead of called in place, so a caller on the main thread has returned from this
    // method before the answer arrives. The completion is moved into the block because it must
    // outlive this call.
    platform::dispatch::mainQueue().async([complete = std::move(complete)] {
        complete(std::nullopt, std::nullopt, std::string("no token service"));
    });
}

void RegistryCameraFacade::getLocalPlayUrl(const std::string&, const std::string&,
                                           UrlComplete complete) {
    platform::dispatch::mainQueue().async([complete = std::move(complete)] {
        complete(std::nullopt, std::string("no token service"));
    });
}

void RegistryCameraFacade::getUPNPPlayUrl(const std::string& did, const std::string& quality,
                                          UrlComplete complete) {
    // Shares the local request's path, so its answer has the same form and also arrives on the
    // main queue.
    getLocalPlayUrl(did, quality, std::move(complete));
}

void RegistryCameraFacade::batterySingleWakeUp(const std::string&,
                                               std::function<void(std::string)> complete) {
    // The completion is called unchecked, so it must hold a callable; an empty std::function would
    // throw on the main queue.
    platform::dispatch::mainQueue().async(
        [complete = std::move(complete)] { complete("no"); });
}

std::vector<std::string> RegistryCameraFacade::devicesArray() {
    return registry()->devicesArray();
}

bool RegistryCameraFacade::isShareDevice(const std::string& did) {
    auto info = registry()->cameraInfomation(did);
    // The information record and its connection record may each be null; either case reads as not
    // shared.
    auto conDevice = info ? info->conDevice() : nullptr;
    return conDevice && conDevice->isShareDevice();
}

bool RegistryCameraFacade::isShareVaild(const std::string& did) {
    auto info = registry()->cameraInfomation(did);
    auto conDevice = info ? info->conDevice() : nullptr;
    // False also covers a camera the registry does not know, so it does not by itself mean that a
    // share exists and has lapsed.
    return conDevice && conDevice->isShareVaild();
}
