// The camera questions' answerer in use: the installed one, else the facade's own. Kept apart
// from the interface so that the interface does not include its implementation.
#include <memory>
#include <mutex>

#include "macos/live/CameraFacadeLink.h"
#include "macos/live/FacadeCameraLink.h"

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
