/*
 * Lets a test stand on both sides of the session code. It describes cameras and answers in a
 * FakeFacade, which the code queries through CameraFacadeLink, and hands the same code a
 * RecordingSdk as its DeviceSdk. What the code asks of the SDK becomes a list of SdkCall entries,
 * read with calls or awaited with waitFor; deliver sends messages the other way. Each double
 * guards its state with its own mutex, so tests and worker threads may use it together.
 */
#pragma once
// Test doubles of the session layer's two doors: a camera facade answering from a table of
// cameras, and a device SDK that records every call (and can be told what to return).

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "macos/live/CameraFacadeLink.h"
#include "macos/live/DeviceSdk.h"

namespace livetest {

// A 48-byte audio-video head (codec H.264, first byte `first`) naming `sub` as the sub-device,
// and a payload: 64 bytes.
std::string avPacket(const std::string& sub, char first = 'H');

// A listed camera left at these defaults is not the same as an id missing from the table: it is
// online 2 rather than 1, has private live streaming, answers "1" for ptz rather than an empty
// string, and has a key where an unknown id has none.
struct Cam {
    std::string type = "1";
    int online = 2;
    bool priv = true;
    std::string ptz = "1";
    bool dualLens = false;
    std::optional<std::string> zoomVerge;
    std::optional<std::string> key = std::string("cam-key");
    std::optional<std::string> localIp;
    std::optional<std::string> probeUrl;
    // Empty unless set, which is also the answer for an unknown id.
    std::string parent;
    std::vector<std::string> subs;
    // Passed on as it is, so nullopt and an empty list remain two different answers.
    std::optional<std::vector<QualityModel>> qualities;
    bool share = false;
    bool shareValid = true;
};

// Settings may change at any point in a test; a query sees the values of that moment. Settings
// without a camera id, such as the servers, the token and the addresses, hold for all cameras
// alike.
class FakeFacade : public CameraFacadeLink {
  public:
    // Replaces the whole entry, so fields not given in cam fall back to their defaults; setOnline
    // changes one field and keeps the rest.
    void set(const std::string& did, Cam cam);
    void setOnline(const std::string& did, int online);
    void setDevices(std::vector<std::string> ids);
    void setServers(std::string servers);
    // Answers of the token request and of the wake-up.
    void setToken(std::optional<std::string> relay, std::optional<std::string> local,
                  std::optional<std::string> error);
    void setWakeAnswer(std::string answer);
    std::vector<std::string> wakeRequests() const;
    std::vector<std::pair<std::string, std::string>> tokenRequests() const;

    std::string cameraType(const std::string& did) override;
    int cameraIsOnline(const std::string& did) override;
    bool cameraIsSupportPrivLiveStream(const std::string& did) override;
    std::string cameraIsSupportPtz(const std::string& did) override;
    bool cameraIsSupportdualLens(const std::string& did) override;
    bool cameraIsSupportMicrophone(const std::string&) override { return true; }
    std::string cameraIsSupportUPNP(const std::string&) override;
    std::optional<std::string> DuoLensCamZoomVerge(const std::string& did) override;
    std::optional<std::string> getCameraAccessKey(const std::string& did) override;
    std::optional<std::string> getCameraLocalNetwork(const std::string& did) override;
    std::optional<std::string> getCameraLocalDirectProbeUrl(const std::string& did) override;
    std::optional<std::string> getP2PServerUrl(const std::string& did) override;
    std::string getBatteryParentDId(const std::string& did) override;
    std::vector<std::string> GateWaySubDevices(const std::string& did) override;
    std::optional<std::vector<QualityModel>> getCameraReslutionArray(
        const std::string& did) override;
    std::string getCameraWanIP(const std::string&) override;
    std::string getAppWanIP() override;
    std::string latestWanIp() override { return {}; }
    // Answers of the local and UPnP address requests, the UPnP flag and the public addresses.
    void setPlayUrls(std::pair<std::optional<std::string>, std::optional<std::string>> local,
                     std::pair<std::optional<std::string>, std::optional<std::string>> upnp,
                     std::string upnpFlag);
    void setWanIps(std::string camera, std::string app);
    void getP2PserverStart(const std::string& did, const std::string& quality,
                           TokenComplete complete) override;
    void getLocalPlayUrl(const std::string&, const std::string&, UrlComplete complete) override;
    void getUPNPPlayUrl(const std::string&, const std::string&, UrlComplete complete) override;
    void batterySingleWakeUp(const std::string& did,
                             std::function<void(std::string)> complete) override;
    std::vector<std::string> devicesArray() override;
    bool isShareDevice(const std::string& did) override;
    bool isShareVaild(const std::string& did) override;

  private:
    std::optional<Cam> find(const std::string& did) const;

    mutable std::mutex mutex_;
    std::map<std::string, Cam> cams_;
    std::vector<std::string> devices_;
    std::string servers_ = "p=s1,s2;";
    // Only error_ gets a value here. Until setToken is called, a token request therefore completes
    // with no relay, no local value and the error "no token".
    std::optional<std::string> relay_, local_, error_ = std::string("no token");
    std::string wakeAnswer_ = "yes";
    // First and second are the two arguments of the completion; by default the first is absent and
    // the second is "none".
    std::pair<std::optional<std::string>, std::optional<std::string>> local_url_{
        std::nullopt, std::string("none")};
    std::pair<std::optional<std::string>, std::optional<std::string>> upnp_url_{
        std::nullopt, std::string("none")};
    std::string upnpFlag_ = "0";
    std::string cameraWan_, appWan_;
    std::vector<std::string> wakes_;
    std::vector<std::pair<std::string, std::string>> tokens_;
};

// One shape for every kind of call, so which fields are filled depends on kind. The payload holds
// the server list for "serv", the authentication bytes for "connect" and the message body for
// "send"; flags holds the connect flags or the flag of "tsend". The rest keep their defaults.
struct SdkCall {
    explicit SdkCall(std::string k, std::string d = {}, std::optional<std::string> s = {},
                     int32_t t = 0)
        : kind(std::move(k)), did(std::move(d)), sub(std::move(s)), type(t) {}
    std::string kind;  // "init", "serv", "connect", "disconnect", "send", "tsend"
    std::string did;
    std::optional<std::string> sub;
    int32_t type = 0;
    std::string payload;  // bytes
    int32_t flags = 0;
    std::optional<std::string> lan;
    std::string key;
};

class RecordingSdk : public DeviceSdk {
  public:
    int init(const tagAPP_ENV& env) override;
    // Only logged: env_ keeps its callbacks, so deliver still reaches them afterwards.
    void uninit() override { record(SdkCall("uninit")); }
    uint32_t apiVersion() override { return APP_API_VERSION; }
    int setServInfo(const std::string& did, const std::string& servers) override;
    int connect(const std::string& did, const std::string& key,
                const std::array<uint8_t, APP_AUTH_SIZE>& auth, int32_t flags,
                const std::optional<std::string>& lanAddr) override;
    int disconnect(const std::string& did) override;
    int send(const std::string& did, const std::optional<std::string>& subDid, int32_t type,
             const uint8_t* data, int32_t length) override;
    int tsend(const std::string& did, uint8_t flag) override;

    std::vector<SdkCall> calls() const;
    std::vector<SdkCall> callsOf(const std::string& kind) const;
    void clear();
    bool waitFor(const std::function<bool(const std::vector<SdkCall>&)>& done,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;
    void setSendResult(int result);
    void setConnectResult(int result);
    // Delivers a message as the layer would (through the callbacks given to init).
    void deliver(const std::string& did, uint32_t type, const std::string& payload,
                 const char* subDid = nullptr);
    void deliverState(const std::string& did, int32_t state);

  private:
    void record(SdkCall call);

    // Mutable, as the const readers calls, callsOf and waitFor have to lock it too.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    // In order of arrival across all kinds, so a test can check that one call came before another.
    // It grows until clear.
    std::vector<SdkCall> calls_;
    tagAPP_ENV env_{};
    // Returned by send until setSendResult changes it; connect has its own value below, and the
    // other int calls return 0 regardless.
    int sendResult_ = 0;
    int connectResult_ = 0;
};

}  // namespace livetest
