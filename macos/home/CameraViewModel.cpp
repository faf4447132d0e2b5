/*
 * Works out the status number of one camera row from the registry, the facade and the connection
 * manager. Construction and updateCameraStatus both refresh cameraInfo before loadCameraStatus,
 * which reads that pointer without fetching it again. The decision itself sits in statusRule,
 * which depends on its inputs alone.
 */
#include "macos/home/CameraViewModel.h"

#include "macos/facade/PlayViewDataManager.h"
#include "macos/live/ZQConnectionManager.h"
#include "macos/registry/DevicesManager.h"

std::optional<unsigned> CameraViewModel::statusRule(const StatusInputs& in) {
    const bool shareGone = in.isShareDevice && !in.isShareVaild;
    // A lapsed share outranks the other states, so it gives 6 with or without a configuration
    // record.
    if (!in.hasConfiguration) {
        return shareGone ? 6u : 5u;
    }
    if (shareGone) {
        return 6u;
    }
    if (in.online == 1) {
        return 2u;
    }
    if (in.online == 4) {
        return 4u;
    }
    // Only here does the connection count: online 2 with connection 1 gives 7, while connection 0
    // falls through to none.
    if (in.online == 2) {
        switch (in.connection) {
            case 2:
                return 1u;
            case 1:
                return 7u;
            case 6:
                return 2u;
            default:
                break;
        }
    }
    return std::nullopt;
}

CameraViewModel::CameraViewModel(std::string cameraId) : cameraID(std::move(cameraId)) {
    initDATA();
}

void CameraViewModel::initDATA() {
    isSelected = false;
    cameraInfo = DevicesManager::sharedInstance()->cameraInfomation(cameraID);
    cameraName = cameraInfo ? cameraInfo->devAliasName() : std::nullopt;
    loadCameraStatus();
}

void CameraViewModel::updateCameraStatus() {
    cameraInfo = DevicesManager::sharedInstance()->cameraInfomation(cameraID);
    loadCameraStatus();
}

void CameraViewModel::loadCameraStatus() {
    StatusInputs in;
    in.hasConfiguration = cameraInfo && cameraInfo->camera() != nullptr;
    if (cameraInfo) {
        if (auto con = cameraInfo->conDevice()) {
            in.isShareDevice = con->isShareDevice();
            in.isShareVaild = con->isShareVaild();
        }
    }
    if (in.hasConfiguration) {
        auto camera = DevicesManager::sharedInstance()->cameraInfo(cameraID);
        // A record without a device mode leaves the earlier cameraModel in place.
        if (camera && camera->base && camera->base->deviceMode) {
            cameraModel = camera->base->deviceMode;
        }
    }
    in.online = PlayViewDataManager::sharedInstance()->cameraIsOnline(cameraID);
    auto connections = ZQConnectionManager::shareInstance();
    in.connection = connections ? connections->statusForCamera(cameraID) : 0;
    // None keeps the previous status: a row at 1 whose camera turns dormant (online 8) stays at 1.
    if (auto next = statusRule(in)) {
        status = *next;
    }
}
