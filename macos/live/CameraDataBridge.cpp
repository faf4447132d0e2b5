/*
 * Answers questions about a camera by passing its id to the camera facade and turning the replies
 * into plain values. It keeps no state of its own: the current camera comes from AppVariable, and
 * remembered qualities live in CameraStatusManager. The calls for the current camera look up its
 * id first and then ask as for any other. Missing replies mostly become an empty string, an empty
 * list or zero, while the two asynchronous calls report failure through their callback as nullopt.
 */
#include "macos/live/CameraDataBridge.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "macos/live/CameraFacadeLink.h"
#include "macos/live/CameraStatusManager.h"
#include "macos/live/ZQGetPlayUrlManager.h"
#include "macos/support/AppVariable.h"
#include "macos/support/CameraUtils.h"

namespace {

int intValue(const std::string& text) {
    // Text that does not start with a number, the empty string included, gives 0.
    return std::atoi(text.c_str());
}

}  // namespace

bool CameraDataBridge::isSupportPrivateStream(const std::string& did) {
    return cameraFacade()->cameraIsSupportPrivLiveStream(did);
}

void CameraDataBridge::cameraIsInLan(const std::string& did,
                                     std::function<void(std::optional<std::string>)> done) {
    auto manager = ZQGetPlayUrlManager::make();
    // Both callbacks hold copies of what they need, so they do not depend on this call still
    // running. The first asks for the local network value only once the camera is found in the
    // LAN; the second reports nullopt.
    manager->cameraIsInLanWitHCameraID(
        did, [did, done] { done(cameraFacade()->getCameraLocalNetwork(did)); },
        [done] { done(std::nullopt); });
}

std::string CameraDataBridge::accessKeyWithCameraId(const std::string& did) {
    return cameraFacade()->getCameraAccessKey(did).value_or("");
}

void CameraDataBridge::sendP2PCommandToIPC(
    const std::string& did,
    std::function<void(std::optional<std::string>, std::optional<std::string>)> done) {
    auto& store = CameraStatusManager::shareInstance();
    auto quality = store.readResolutionWithDid(did);
    // A remembered quality wins. Otherwise the camera's default is used and stored, so the next
    // call finds it. With neither, nothing is stored and the command goes out with an empty
    // quality.
    if (!quality) {
        quality = cameraFacade()->getDefaultCameraReslutionNum(did);
        if (quality) {
            store.updateResolution(*quality, did);
        }
    }
    cameraFacade()->getP2PserverStart(
        did, quality.value_or(""),
        [done = std::move(done)](std::optional<std::string> relay, std::optional<std::string> local,
                                 std::optional<std::string>) {
            // The relay decides success: without one, a local value that did arrive is dropped
            // too, so the caller gets either a usable relay or two nullopts.
            if (relay && !relay->empty()) {
                done(relay, local);
            } else {
                done(std::nullopt, std::nullopt);
            }
        });
}

int CameraDataBridge::currentCameraType() {
    return CameraType(currentCameraID());
}

bool CameraDataBridge::isBatteryCam(const std::string& did) {
    const int type = CameraType(did);
    return type == 3 || type == 6;
}

std::string CameraDataBridge::batteryParentID(const std::string& did) {
    return cameraFacade()->getBatteryParentDId(did);
}

std::optional<std::string> CameraDataBridge::currentCameraResolution() {
    return CameraStatusManager::shareInstance().readResolutionWithDid(currentCameraID());
}

std::optional<std::string> CameraDataBridge::currentCameraDefaultResolution() {
    return cameraFacade()->getDefaultCameraReslutionNum(currentCameraID());
}

std::string CameraDataBridge::currentCameraID() {
    // With no camera selected the id is an empty string, and the calls for the current camera pass
    // that on to the facade.
    return AppVariable::sharedInstance().currentCameraId().value_or("");
}

std::string CameraDataBridge::currentCameraIsSupportPtz() {
    return cameraFacade()->cameraIsSupportPtz(currentCameraID());
}

std::vector<QualityModel> CameraDataBridge::CurrentResolutionArray() {
    return ResolutionArrayWithDid(currentCameraID());
}

int CameraDataBridge::CameraType(const std::string& did) {
    return intValue(cameraFacade()->cameraType(did));
}

std::vector<QualityModel> CameraDataBridge::ResolutionArrayWithDid(const std::string& did) {
    return cameraFacade()->getCameraReslutionArray(did).value_or(std::vector<QualityModel>{});
}

// Numbers 6 and 7 share one name. Any other unlisted number, such as 3, gives an empty string
// without a lookup.
std::string CameraDataBridge::resolutionDisplayNameWithQualityNum(const std::string& number) {
    const char* key = nullptr;
    if (number == "1") {
        key = "play_quality_sd";
    } else if (number == "2") {
        key = "play_quality_hd";
    } else if (number == "5") {
        key = "play_quality_fhd";
    } else if (number == "6" || number == "7") {
        key = "play_quality_2k";
    }
    return key != nullptr ? CameraLocalizedString(key) : std::string();
}

// The stored number is treated as a square: its root is rounded to one decimal and squared again.
// For 20 the root 4.472 becomes 4.5 and the result is 20.25. A missing, zero or negative value
// gives 0, which also keeps the root from a negative argument.
float CameraDataBridge::DuoLensCamZoomVerge(const std::string& did) {
    const int v = intValue(cameraFacade()->DuoLensCamZoomVerge(did).value_or("0"));
    if (v <= 0) {
        return 0.0f;
    }
    char text[32];
    // Rounding goes through text, and the largest int has a root of about 46341.0, which fits the
    // buffer easily.
    std::snprintf(text, sizeof text, "%.1f", std::sqrt(static_cast<double>(v)));
    const float r = std::strtof(text, nullptr);
    return r * r;
}
