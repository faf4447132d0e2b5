#pragma once
// The LAN probe: before a camera is connected, asks it over plain HTTP at its local probe
// address whether it is on this network. The access key goes only to a private-range or
// link-local IPv4 address that is the camera's own LAN address; no redirect is followed; the
// answer's body is never logged. Besides the probe, the play-address resolvers (local, UPnP,
// relay on a local port) that the player may use later.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "macos/live/CameraFacadeLink.h"

// A helper for relays exposed on a local port; it has no relay to offer yet.
class ZQP2PHelper {
  public:
    int tcpRelayInitWithDeviceID(const std::string& did, const std::string& p2pServer,
                                 const std::string& relayServer, int port);
    void tcpRelayInitWithDeviceID(const std::string& did, const std::string& p2pServer,
                                  const std::string& relayServer, int port,
                                  std::function<void(std::string)> success,
                                  std::function<void(std::string)> fail);
    void tcpRelayDeinit(int channel);
};

class ZQGetPlayUrlManager : public std::enable_shared_from_this<ZQGetPlayUrlManager> {
  public:
    using Success = std::function<void(std::string url, int kind)>;
    using Fail = std::function<void(int code)>;

    static constexpr int kKindLocal = 1, kKindUpnp = 2, kKindRelay = 3;
    static constexpr int kFailOffline = 1, kFailNoAddress = 2, kFailRelay = 5;

    static std::shared_ptr<ZQGetPlayUrlManager> make();

    // Exactly one callback, on a background queue, within about a second.
    void cameraIsInLanWitHCameraID(const std::string& did, std::function<void()> success,
                                   std::function<void()> failed);

    void getPlayUrlWithCameraID(const std::string& did, Success success, Fail failed);
    void changeResolutionWithCameraID(const std::string& did, const std::string& quality,
                                      int liveType, Success success, Fail failed);
    void playLocalCameraStream(const std::string& quality);
    void cameraGetUPNPUrl(const std::string& quality);
    void globalP2PR();
    bool cameraIsOnline();
    void reset();

    std::string qualiNum;
    std::string cameraID;
    std::atomic<int> localPort{0};
    std::atomic<int> channelNum{0};
    std::atomic<bool> needToQiut{false};

  protected:
    ZQGetPlayUrlManager() = default;

  private:
    // A facade answer: the error fails with 2, an address succeeds with `kind`, neither runs
    // `onEmpty`.
    CameraFacadeLink::UrlComplete urlAnswer(int kind, std::function<void()> onEmpty);
    void succeed(const std::string& url, int kind);
    void fail(int code);

    std::shared_ptr<ZQP2PHelper> helper_;
    Success success_;
    Fail failed_;
};

// A free TCP port on all IPv4 addresses, or -1.
int get_free_port();
// The address with everything between "://" and "/live/" replaced by 127.0.0.1:<port>; the
// address as it is when either mark is missing.
std::string rewriteStreamUrlToLocalPort(const std::string& url, int port);
// A private-range (10/8, 172.16/12, 192.168/16) or link-local (169.254/16) dotted IPv4 address.
bool isPrivateOrLinkLocalIPv4(const std::string& address);
// Whether the probe may send the access key to `probeUrl` for a camera at `localIp`.
bool probeTargetAllowed(const std::string& probeUrl, const std::optional<std::string>& localIp);
