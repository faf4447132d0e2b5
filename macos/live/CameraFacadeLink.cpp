#include "macos/live/CameraFacadeLink.h"

#include <mutex>

#include "macos/live/FacadeCameraLink.h"

std::optional<std::string> CameraFacadeLink::getDefaultCameraReslutionNum(const std::string& did) {
    auto list = getCameraReslutionArray(did);
    if (!list || list->empty()) {
        return std::nullopt;
    }
    return list->back().number;
}

namespace {
std::mutex g_mutex;
std::shared_ptr<CameraFacadeLink> g_facade;
}  // namespace

std::shared_ptr<CameraFacadeLink> cameraFacade() {
    std::lock_guard guard(g_mutex);
    if (!g_facade) {
        g_facade = std::make_shared<FacadeCameraLink>();
    }
    return g_facade;
}

void installCameraFacade(std::shared_ptr<CameraFacadeLink> facade) {
    std::lock_guard guard(g_mutex);
    g_facade = std::move(facade);
}
