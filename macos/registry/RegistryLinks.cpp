#include "macos/registry/RegistryLinks.h"

namespace {
std::mutex g_mutex;
std::shared_ptr<CameraListLink> g_cameraList;
std::shared_ptr<QuadGroupsLink> g_quadGroups;
}  // namespace

std::shared_ptr<CameraListLink> cameraListLink() {
    std::lock_guard guard(g_mutex);
    if (!g_cameraList) {
        g_cameraList = std::make_shared<CameraListStandIn>();
    }
    return g_cameraList;
}

void installCameraListLink(std::shared_ptr<CameraListLink> link) {
    std::lock_guard guard(g_mutex);
    // If this slot held the last reference, the old link is destroyed with g_mutex held, so a
    // link's destructor must not call back into these functions: the mutex is not recursive.
    g_cameraList = std::move(link);
}

std::shared_ptr<QuadGroupsLink> quadGroupsLink() {
    std::lock_guard guard(g_mutex);
    if (!g_quadGroups) {
        g_quadGroups = std::make_shared<QuadGroupsStandIn>();
    }
    return g_quadGroups;
}

void installQuadGroupsLink(std::shared_ptr<QuadGroupsLink> link) {
    std::lock_guard guard(g_mutex);
    g_quadGroups = std::move(link);
}

void CameraListStandIn::loadCameras() {
    std::lock_guard guard(mutex_);
    ++loads_;
}

int CameraListStandIn::loadCount() const {
    std::lock_guard guard(mutex_);
    return loads_;
}

void QuadGroupsStandIn::setQuadGroups(std::optional<std::vector<GroupsModel>> groups) {
    std::lock_guard guard(mutex_);
    groups_ = std::move(groups);
}

std::optional<std::vector<GroupsModel>> QuadGroupsStandIn::quadGroups() const {
    std::lock_guard guard(mutex_);
    return groups_;
}
