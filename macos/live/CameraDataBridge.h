#pragma once
// How the session layer reads a camera's cloud data: thin calls into the camera data facade,
// the app-wide state, the resolution store and the LAN probe, with the adaptations the session
// layer needs (integer kinds, battery relations, the default quality stored before a token
// request, the zoom switch point).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "macos/device/CapabilityModel.h"

// One quality choice: display name and number.
struct QualityModelOC {
    std::string quality;
    std::string number;
};

class CameraDataBridge {
  public:
    CameraDataBridge() = delete;

    static bool isSupportPrivateStream(const std::string& did);
    // The camera's LAN address when it answered the probe, else none; on a background queue.
    static void cameraIsInLan(const std::string& did,
                              std::function<void(std::optional<std::string>)> done);
    static std::string accessKeyWithCameraId(const std::string& did);
    // (relay server, local stream address) on success, (none, none) otherwise; main queue.
    static void sendP2PCommandToIPC(
        const std::string& did,
        std::function<void(std::optional<std::string>, std::optional<std::string>)> done);
    static int currentCameraType();
    static bool isBatteryCam(const std::string& did);
    static std::string batteryParentID(const std::string& did);
    static std::optional<std::string> currentCameraResolution();
    static std::optional<std::string> currentCameraDefaultResolution();
    static std::string currentCameraID();
    static std::string currentCameraIsSupportPtz();
    static std::vector<QualityModel> CurrentResolutionArray();
    static int CameraType(const std::string& did);
    static std::vector<QualityModel> ResolutionArrayWithDid(const std::string& did);
    static std::string resolutionDisplayNameWithQualityNum(const std::string& number);
    static float DuoLensCamZoomVerge(const std::string& did);
    static void logRelayPlayTime(const std::string&) {}
    static void logLivePlayTime(const std::string&) {}
};
