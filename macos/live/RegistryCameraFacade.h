#pragma once
// The camera facts the session layer needs, read from the device registry's records. It serves
// until the camera data facade installs itself: it has no cloud client of its own, so the
// gateway's live-stream tokens and the cloud wake-up fail ("no token service", "no").

#include <memory>
#include <string>

#include "macos/live/CameraFacadeLink.h"

class DevicesManager;

class RegistryCameraFacade : public CameraFacadeLink {
  public:
    // `servers`: the rendezvous server list handed to the SDK for every camera (the device
    // records carry none); empty gives none. By default the build's setting.
    explicit RegistryCameraFacade(std::shared_ptr<DevicesManager> registry = nullptr,
                                  std::string servers = kDefaultServers);

    static const char* const kDefaultServers;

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
    std::shared_ptr<DevicesManager> registry() const;

    std::shared_ptr<DevicesManager> registry_;
    std::string servers_;
};
