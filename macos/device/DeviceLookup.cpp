#include "macos/device/DeviceLookup.h"

namespace {
std::mutex g_mutex;
std::shared_ptr<DeviceLookup> g_installed;
}  // namespace

std::shared_ptr<DeviceLookup> deviceLookup() {
    std::lock_guard guard(g_mutex);
    if (!g_installed) {
        g_installed = std::make_shared<DeviceLookupStandIn>();
    }
    return g_installed;
}

void installDeviceLookup(std::shared_ptr<DeviceLookup> lookup) {
    std::lock_guard guard(g_mutex);
    g_installed = std::move(lookup);
}

std::shared_ptr<const CameraModel> DeviceLookupStandIn::cameraInfo(const std::string& deviceId) {
    std::lock_guard guard(mutex_);
    // The subscript inserts a null entry for an unknown id, so holds() answers true for it
    // afterwards.
    return cameras_[deviceId];
}

void DeviceLookupStandIn::setCamera(const std::string& deviceId,
                                    std::shared_ptr<const CameraModel> camera) {
    std::lock_guard guard(mutex_);
    cameras_[deviceId] = std::move(camera);
}

bool DeviceLookupStandIn::holds(const std::string& deviceId) const {
    std::lock_guard guard(mutex_);
    return cameras_.count(deviceId) > 0;
}
