/*
 * Answers the session layer's camera questions by passing each one to a PlayViewDataManager,
 * picked anew on every call. Most answers pass through untouched; some absent texts become "" and
 * the online state becomes a plain int, as the interface wants. Share states take one more step,
 * through the device registry that the facade hands out. Nothing is cached here, so repeated
 * questions can get different answers.
 */
#include "macos/live/FacadeCameraLink.h"

#include "macos/registry/CameraInfomation.h"

FacadeCameraLink::FacadeCameraLink(std::shared_ptr<PlayViewDataManager> facade,
                                   std::function<std::string()> latestWanIp)
    : facade_(std::move(facade)), latestWanIp_(std::move(latestWanIp)) {}

// With no facade given at construction, the shared one is looked up on each call and not stored,
// so this object never holds on to an older instance.
std::shared_ptr<PlayViewDataManager> FacadeCameraLink::facade() const {
    return facade_ ? facade_ : PlayViewDataManager::sharedInstance();
}

std::string FacadeCameraLink::cameraType(const std::string& did) {
    return facade()->cameraType(did);
}

int FacadeCameraLink::cameraIsOnline(const std::string& did) {
    // The cast maps nothing: the interface's 2 for online and 8 for hibernating have to be the
    // facade's own numbers.
    return static_cast<int>(facade()->cameraIsOnline(did));
}

bool FacadeCameraLink::cameraIsSupportPrivLiveStream(const std::string& did) {
    return facade()->cameraIsSupportPrivLiveStream(did);
}

std::string FacadeCameraLink::cameraIsSupportPtz(const std::string& did) {
    // Absent and empty look the same to the caller from here on.
    return facade()->cameraIsSupportPtz(did).value_or("");
}

bool FacadeCameraLink::cameraIsSupportdualLens(const std::string& did) {
    return facade()->cameraIsSupportdualLens(did);
}

bool FacadeCameraLink::cameraIsSupportMicrophone(const std::string& did) {
    return facade()->cameraIsSupportMicrophone(did);
}

std::string FacadeCameraLink::cameraIsSupportUPNP(const std::string& did) {
    return facade()->cameraIsSupportUPNP(did).value_or("");
}

std::optional<std::string> FacadeCameraLink::DuoLensCamZoomVerge(const std::string& did) {
    return facade()->DuoLensCamZoomVerge(did);
}

std::optional<std::string> FacadeCameraLink::getCameraAccessKey(const std::string& did) {
    return facade()->getCameraAccessKey(did);
}

std::optional<std::string> FacadeCameraLink::getCameraLocalNetwork(const std::string& did) {
    return facade()->getCameraLocalNetwork(did);
}

std::optional<std::string> FacadeCameraLink::getCameraLocalDirectProbeUrl(const std::string& did) {
    return facade()->getCameraLocalDirectProbeUrl(did);
}

std::optional<std::string> FacadeCameraLink::getP2PServerUrl(const std::string& did) {
    return facade()->getP2PServerUrl(did);
}

std::string FacadeCameraLink::getBatteryParentDId(const std::string& did) {
    return facade()->getBatteryParentDId(did);
}

std::vector<std::string> FacadeCameraLink::GateWaySubDevices(const std::string& did) {
    return facade()->GateWaySubDevices(did);
}

std::optional<std::vector<QualityModel>> FacadeCameraLink::getCameraReslutionArray(
    const std::string& did) {
    // None and an empty list stay distinct here; getDefaultCameraReslutionNum treats both as
    // having no default.
    return facade()->getCameraReslutionArray(did);
}

std::string FacadeCameraLink::getCameraWanIP(const std::string& did) {
    return facade()->getCameraWanIP(did).value_or("");
}

std::string FacadeCameraLink::getAppWanIP() {
    return facade()->getAppWanIP();
}

std::string FacadeCameraLink::latestWanIp() {
    // Tested first because calling an empty std::function throws. The link that cameraFacade()
    // creates by itself has no such function and so answers "".
    return latestWanIp_ ? latestWanIp_() : std::string();
}

void FacadeCameraLink::getP2PserverStart(const std::string& did, const std::string& quality,
                                         TokenComplete complete) {
    // The completion is handed on as it is, without a hop to another queue, so the interface's
    // promise of the main queue rests on the facade. The same holds for the three calls below.
    facade()->getP2PserverStart(did, quality, std::move(complete));
}

void FacadeCameraLink::getLocalPlayUrl(const std::string& did, const std::string& quality,
                                       UrlComplete complete) {
    facade()->getLocalPlayUrl(did, quality, std::move(complete));
}

void FacadeCameraLink::getUPNPPlayUrl(const std::string& did, const std::string& quality,
                                      UrlComplete complete) {
    facade()->getUPNPPlayUrl(did, quality, std::move(complete));
}

void FacadeCameraLink::batterySingleWakeUp(const std::string& did,
                                           std::function<void(std::string)> complete) {
    facade()->batterySingleWakeUp(did, std::move(complete));
}

std::vector<std::string> FacadeCameraLink::devicesArray() {
    return facade()->devicesManager()->devicesArray();
}

bool FacadeCameraLink::isShareDevice(const std::string& did) {
    auto conDevice = facade()->devicesManager()->conDeviceInfo(did);
    // An id the registry has no entry for counts as not shared.
    return conDevice && conDevice->isShareDevice();
}

bool FacadeCameraLink::isShareVaild(const std::string& did) {
    auto conDevice = facade()->devicesManager()->conDeviceInfo(did);
    // False also covers an unknown id, so it does not by itself mean that a share has lapsed.
    return conDevice && conDevice->isShareVaild();
}
