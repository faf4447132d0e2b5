#include "macos/app/CameraDataWiring.h"

#include <memory>
#include <string>

#include "macos/app/StartupManager.h"
#include "macos/facade/FacadeLinks.h"
#include "macos/facade/NetDeviceService.h"
#include "macos/facade/NetEventService.h"
#include "macos/facade/PlayViewDataManager.h"
#include "macos/kit/CameraDataLink.h"
#include "macos/live/FacadeCameraLink.h"

namespace {

// The kit's questions about a camera, answered by the facade.
class FacadeCameraData : public CameraDataLink {
  public:
    std::string getCameraTzvalue(const std::string& deviceId) override {
        return PlayViewDataManager::sharedInstance()->getCameraTzvalue(deviceId);
    }
    std::string getCameraResolutionNameValue(const std::string& deviceId,
                                             const std::string& resolution) override {
        return PlayViewDataManager::sharedInstance()->getCameraResolutionNameValue(deviceId,
                                                                                   resolution);
    }
};

}  // namespace

void installCameraDataFacade() {
    installDeviceServiceLink(std::make_shared<NetDeviceService>());
    installEventServiceLink(std::make_shared<NetEventService>());
    PlayViewDataManager::sharedInstance()->installAsLinks();
    installCameraDataLink(std::make_shared<FacadeCameraData>());
    // The session layer's play-address code compares the camera's public address with the one
    // the last start-up reply named for this machine.
    installCameraFacade(std::make_shared<FacadeCameraLink>(
        nullptr, [] { return StartupManager::shareInstance().latestWanIp().value_or(""); }));
    installAlertsDataLink(std::make_shared<FacadeAlertsData>());
    installOrdersGatewayLink(std::make_shared<FacadeOrdersGateway>());
}
