#pragma once
// The session layer's camera questions answered by the camera data facade: every answer is the
// facade's own (its records, its rendezvous servers, its gateway tokens and wake-up); the
// account's device list and share states come from the registry the facade reads.

#include <functional>
#include <memory>
#include <string>

#include "macos/facade/PlayViewDataManager.h"
#include "macos/live/CameraFacadeLink.h"

class FacadeCameraLink : public CameraFacadeLink {
  public:
    // `facade`: nullptr reads the process's facade at every call. `latestWanIp`: the public
    // address of this machine from the last start-up reply (the program's shell keeps it);
    // none answers "".
    explicit FacadeCameraLink(std::shared_ptr<PlayViewDataManager> facade = nullptr,
                              std::function<std::string()> latestWanIp = nullptr);

    std::string cameraType(const std::string& did) override;
    int cameraIsOnline(const std::string& did) override;
    bool cameraIsSupportPrivLiveStream(const std::string& did) override;
    std::string cameraIsSupportPtz(const std::string& did) override;
    bool cameraIsSupportdualLens(const std::string& did) override;
    bool cameraIsSupportMicrophone(const std::string& did) override;
    std::string cameraIsSupportUPNP(const std::string& did) override;
    std::optional<std::string> DuoLensCamZoomVerge(const std::string& did) override;
    std::optional<std::string> getCameraAccessKey(const std::string& did) override;
    std::optional<std::string> getCameraLocalNetwork(const std::string& did) override;
    std::optional<std::string> getCameraLocalDirectProbeUrl(const std::string& did) override;
    std::optional<std::string> getP2PServerUrl(const std::string& did) override;
    std::string getBatteryParentDId(const std::string& did) override;
    std::vector<std::string> GateWaySubDevices(const std::string& did) override;
    std::optional<std::vector<QualityModel>> getCameraReslutionArray(
        const std::string& did) override;
    std::string getCameraWanIP(const std::string& did) override;
    std::string getAppWanIP() override;
    std::string latestWanIp() override;
    void getP2PserverStart(const std::string& did, const std::string& quality,
                           TokenComplete complete) override;
    void getLocalPlayUrl(const std::string& did, const std::string& quality,
                         UrlComplete complete) override;
    void getUPNPPlayUrl(const std::string& did, const std::string& quality,
                        UrlComplete complete) override;
    void batterySingleWakeUp(const std::string& did,
                             std::function<void(std::string)> complete) override;
    std::vector<std::string> devicesArray() override;
    bool isShareDevice(const std::string& did) override;
    bool isShareVaild(const std::string& did) override;

  private:
    std::shared_ptr<PlayViewDataManager> facade() const;

    std::shared_ptr<PlayViewDataManager> facade_;
    std::function<std::string()> latestWanIp_;
};
