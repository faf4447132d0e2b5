#pragma once
// What the session layer asks of the camera data facade and the device registry about one
// camera: kind, cloud state, capabilities, credentials, local addresses, gateway relations,
// qualities, and the gateway's live-stream token and the cloud wake-up. `FacadeCameraLink`
// answers it from the camera data facade; tests install doubles of their own.
//
// Every completion runs on the main queue, never inside the call.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "macos/device/CapabilityModel.h"

class CameraFacadeLink {
  public:
    using TokenComplete =
        std::function<void(std::optional<std::string> relayServer,
                           std::optional<std::string> localUrl, std::optional<std::string> error)>;
    using UrlComplete =
        std::function<void(std::optional<std::string> url, std::optional<std::string> error)>;

    virtual ~CameraFacadeLink() = default;

    // "1", "2", "3", "4", "5", "6" or "8"; "1" for a camera nobody knows.
    virtual std::string cameraType(const std::string& did) = 0;
    // 2 online, 8 hibernating, anything else not online; 1 for an unknown camera.
    virtual int cameraIsOnline(const std::string& did) = 0;
    virtual bool cameraIsSupportPrivLiveStream(const std::string& did) = 0;
    virtual std::string cameraIsSupportPtz(const std::string& did) = 0;
    virtual bool cameraIsSupportdualLens(const std::string& did) = 0;
    virtual bool cameraIsSupportMicrophone(const std::string& did) = 0;
    virtual std::string cameraIsSupportUPNP(const std::string& did) = 0;
    virtual std::optional<std::string> DuoLensCamZoomVerge(const std::string& did) = 0;
    virtual std::optional<std::string> getCameraAccessKey(const std::string& did) = 0;
    virtual std::optional<std::string> getCameraLocalNetwork(const std::string& did) = 0;
    virtual std::optional<std::string> getCameraLocalDirectProbeUrl(const std::string& did) = 0;
    virtual std::optional<std::string> getP2PServerUrl(const std::string& did) = 0;
    // The gateway of a battery camera; "" when it has none.
    virtual std::string getBatteryParentDId(const std::string& did) = 0;
    virtual std::vector<std::string> GateWaySubDevices(const std::string& did) = 0;
    virtual std::optional<std::vector<QualityModel>> getCameraReslutionArray(
        const std::string& did) = 0;
    virtual std::string getCameraWanIP(const std::string& did) = 0;
    virtual std::string getAppWanIP() = 0;
    // The public address the last start-up reply named; "" when none.
    virtual std::string latestWanIp() = 0;

    // Live-stream tokens from the camera's gateway: kind "3" (relay), "1" (local), "2" (public).
    virtual void getP2PserverStart(const std::string& did, const std::string& quality,
                                   TokenComplete complete) = 0;
    virtual void getLocalPlayUrl(const std::string& did, const std::string& quality,
                                 UrlComplete complete) = 0;
    virtual void getUPNPPlayUrl(const std::string& did, const std::string& quality,
                                UrlComplete complete) = 0;
    // The cloud wake-up of a battery camera: "yes" when the service confirmed it, else "no".
    virtual void batterySingleWakeUp(const std::string& did,
                                     std::function<void(std::string)> complete) = 0;

    // Of the registry: the account's device ids in list order, and the share state of one.
    virtual std::vector<std::string> devicesArray() = 0;
    virtual bool isShareDevice(const std::string& did) = 0;
    virtual bool isShareVaild(const std::string& did) = 0;

    // The number of the last entry of a list of two or more, of the only entry of one; none for
    // an empty or absent list.
    std::optional<std::string> getDefaultCameraReslutionNum(const std::string& did);
};

// The installed answer (a `FacadeCameraLink` over the process's facade until something else is
// installed).
std::shared_ptr<CameraFacadeLink> cameraFacade();
// nullptr goes back to one over the process's facade.
void installCameraFacade(std::shared_ptr<CameraFacadeLink> facade);
