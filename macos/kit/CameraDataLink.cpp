#include "macos/kit/CameraDataLink.h"

namespace {

std::mutex g_mutex;
std::shared_ptr<CameraDataLink> g_installed;

}  // namespace

std::shared_ptr<CameraDataLink> cameraDataLink() {
    std::lock_guard guard(g_mutex);
    if (!g_installed) {
        g_installed = std::make_shared<CameraDataStandIn>();
    }
    return g_installed;
}

void installCameraDataLink(std::shared_ptr<CameraDataLink> facade) {
    std::lock_guard guard(g_mutex);
    g_installed = std::move(facade);
}

std::string CameraDataStandIn::getCameraTzvalue(const std::string& deviceId) {
    std::lock_guard guard(mutex_);
    const auto it = tz_.find(deviceId);
    // A stored empty text counts as no zone.
    return it == tz_.end() || it->second.empty() ? std::string("480") : it->second;
}

std::string CameraDataStandIn::getCameraResolutionNameValue(const std::string& deviceId,
                                                            const std::string& resolution) {
    std::lock_guard guard(mutex_);
    const auto it = names_.find({deviceId, resolution});
    return it == names_.end() ? std::string() : it->second;
}

void CameraDataStandIn::setTzValue(const std::string& deviceId, std::string value) {
    std::lock_guard guard(mutex_);
    tz_[deviceId] = std::move(value);
}

void CameraDataStandIn::setResolutionName(const std::string& deviceId, const std::string& number,
                                          std::string name) {
    std::lock_guard guard(mutex_);
    names_[{deviceId, number}] = std::move(name);
}
