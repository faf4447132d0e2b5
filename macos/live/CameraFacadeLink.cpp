/*
 * Takes the default quality from the end of the camera's list, without reordering it.
 */
#include "macos/live/CameraFacadeLink.h"

std::optional<std::string> CameraFacadeLink::getDefaultCameraReslutionNum(const std::string& did) {
    auto list = getCameraReslutionArray(did);
    if (!list || list->empty()) {
        return std::nullopt;
    }
    return list->back().number;
}
