#pragma once
// The process-wide connection manager: one record per camera of the signed-in account, the rules
// by which each camera is connected (directly, through the gateway of a battery camera, or only
// after a cloud wake-up), the mapping of the SDK's state reports onto the records, the
// notifications the windows follow, delayed disconnects and reconnects (backing off from 1 s to
// 30 s, none after a wrong key until the next explicit connect), the observer tables through
// which the players get every device message and frame, and the stream and device commands.
//
// One recursive lock guards the records, the ignored id, the wake timer and the observer tables;
// it is never held across a call into the device-session object, the facade, the notification
// centre or an observer.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "macos/live/LiveStreamFeed.h"
#include "macos/live/TQManagement.h"
#include "macos/live/ZQGetPlayUrlManager.h"
#include "macos/registry/RegistryLinks.h"
#include "macos/support/ConnectionManagerLink.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/NotificationCenter.h"

// Notification names.
inline constexpr const char* kDisconnectionKey = "DisconnectionKey";
inline constexpr const char* kReconnectionKey = "KreconnectionKey";
inline constexpr const char* kForceReconnectKey = "KForceReconnectKey";
inline constexpr const char* kShouldUpdateOnlineStatusKey = "kShouldUpdateOnlineStatusKey";
inline constexpr const char* kduolensCamGetCurrentLensKey = "kduolensCamGetCurrentLensKey";

struct CameraConnectionModel {
    bool needChangeQuality = false;
    int32_t LiveType = 0;
    bool isPlaying = false;
    bool isInLAN = false;
    bool isRelayType = false;
    bool autoReconnectEnable = false;
    bool isSharedBatteryGateway = false;
    int32_t type = 0;
    std::string cameraID;
    std::string playUrl;
    int status = 5;
    std::shared_ptr<ZQGetPlayUrlManager> urlManager;
    std::string subDevID;
    std::string currentQuality;
    std::function<void(std::string)> resultSuccess;
    std::function<void()> resultFailed;

    // Reconnect back-off: the delay of the next reconnect (1 s, doubling to 30 s).
    std::chrono::milliseconds reconnectDelay{1000};
    // Bumped by every connect start; the connect watchdog compares it.
    uint64_t connectGeneration = 0;
    // A video or audio start sent and not yet stopped: a stop goes out whatever the status.
    bool videoStartSent = false;
    bool audioStartSent = false;
};

class ZQConnectionManager : public ConnectionManagerLink,
                            public CameraListLink,
                            public TQManagementProtocol,
                            public std::enable_shared_from_this<ZQConnectionManager> {
  public:
    using MsgCallback = std::function<void(const char* did, uint32_t type, const char* msg,
                                           uint32_t size, const char* subDid, int32_t channel)>;
    using AvCallback = std::function<void(const char* did, const char* data, uint32_t size)>;

    // A connect still in status 1 after this long is reported failed: the SDK's 15 s connect
    // budget plus its 10 s authentication time-out.
    static constexpr std::chrono::milliseconds kConnectWatchdog{25000};
    static constexpr std::chrono::milliseconds kMaxReconnectDelay{30000};
    static constexpr std::chrono::milliseconds kWakeCycleLimit{60000};

    // Creates the manager, its device-session object (which starts the SDK) and its observers.
    static std::shared_ptr<ZQConnectionManager> make(
        std::shared_ptr<DeviceSdk> sdk,
        platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter());
    ~ZQConnectionManager() override;

    // The program's instance (installed by main); none before.
    static std::shared_ptr<ZQConnectionManager> shareInstance();
    static void setShareInstance(std::shared_ptr<ZQConnectionManager> manager);
    // Makes `manager` the program's instance, the sign-out routine's connection manager and the
    // registry's camera-list link (the program's main does this once).
    static void install(const std::shared_ptr<ZQConnectionManager>& manager);

    std::shared_ptr<TQManagement> connectionManager() const { return session_; }

    // Records.
    void loadCameras() override;
    void connectWithCameraID(const std::string& did);
    int statusForCamera(const std::string& did) const;
    std::optional<CameraConnectionModel> modelFoeCameraID(const std::string& did) const;
    std::vector<CameraConnectionModel> cameraList() const;
    void DisconnectAllcam();
    void connctAllCAm();
    void setNetworkChange(bool value);
    void Clean() override;
    // A record's `disConnect`: status 5 and its URL manager reset.
    void disConnectRecord(const std::string& did);
    void disConnectedWithCamID(const std::string& did);
    void handleConnectState(int32_t state, const std::string& did);
    void updateLocalPlayUrl(const std::string& did, bool isInLAN,
                            const std::string& localUrl) override;
    void resetConnection();
    void reConnection();
    void networkChangeAction();
    void autoReconnected(const std::string& did);
    void forceReConectedWithCameraID(const std::string& did);
    void forceDisconenct(const std::string& did);
    void tempFlagTrigleCameraID(const std::string& did);
    void updateSubDevConnectedStatus(int32_t, const std::string&) {}
    std::shared_ptr<ZQGetPlayUrlManager> urlManagerWithCamerID(const std::string& did) const;
    // A record's play-address request: the same quality as before answers at once while
    // connected (or waits while connecting); another quality is remembered and waits.
    void getPlayUrlWithQualityNum(const std::string& did, const std::string& quality,
                                  std::function<void(std::string)> success,
                                  std::function<void()> failed);
    static std::string connectStatus(int32_t state);
    bool cameraIsHibernate(const std::string& did);
    bool cameraIsOnline(const std::string& did);
    bool cameraIsShareDeleted(const std::string& did);

    // Observers (held weakly by their owner, callbacks strongly).
    void addMsgObserver(const std::shared_ptr<void>& observer, MsgCallback callback);
    void addAVObserver(const std::shared_ptr<void>& observer, AvCallback callback);
    void removeObserverMsg(const std::shared_ptr<void>& observer);
    void removeAVObserver(const std::shared_ptr<void>& observer);
    void removeDataCallBack(const std::shared_ptr<void>& observer);
    // A player's live feed, `owner` being the player (held weakly, dropped with
    // `removeDataCallBack`): the frames of the feed's camera go to it and no others. A camera
    // behind a gateway is found by the sub-device its frames name, any other by its connection.
    void addLiveFeed(const std::shared_ptr<void>& owner, std::shared_ptr<LiveStreamFeed> feed);

    // Streams and commands.
    // True when the start went out (the camera is connected); nothing is sent otherwise.
    bool playPrivateStreamWithCameraID(const std::string& did, const std::string& quality);
    void stopPlayPrivateStreamWithCameraID(const std::string& did);
    void startAudio(const std::string& did);
    void stopAudio(const std::string& did);
    void changeResolution(const std::string& did, const std::string& quality);
    void SwitchToLFocus(const std::string& did);
    void SwitchToSFocus(const std::string& did);
    void getCurrentLensWiththDeviceID(const std::string& did);
    void cameraPtzControlEnd(const std::string& did);
    void FocusInStartDeviceId(const std::string& did);
    void FocusOutStartDeviceId(const std::string& did);
    void ZoomInStartDeviceId(const std::string& did);
    void ZoomOutStartDeviceId(const std::string& did);
    void ZoomFocusStopDeviceId(const std::string& did);
    void startTalk(const std::string& did);
    void stopTalk(const std::string& did);
    void wakeUpBCam(const std::string& did);
    void BcamSleep(const std::string& did);
    void batterySingleUpgagrade(const std::string& did);
    void batterySingleRefactory(const std::string& did);
    void batterySingleSnapshot(const std::string& did);
    void remoteTFCardToggleWithCameraID(const std::string& did);
    void openRemoteTFTcpConnection(const std::string& did);
    void closeRemoteTFTcpConnection(const std::string& did);

    // Battery wake-up cycle (devices of types 4 and 5).
    void batterySingleBeginConnect(const std::string& did);
    void batterySingleDisconenct(const std::string& did);
    // The camera the wake timer wakes; none without a timer.
    std::optional<std::string> wakeUpTimerCamera() const;

    // TQManagementProtocol.
    void TQReceiveMsgDataWithSN(const char* did, uint32_t type, const char* msg, uint32_t size,
                                const char* subDid, int32_t channel) override;
    void TQReceiveAVDataWithSN(const char* did, const char* data, uint32_t size) override;
    void TQConnectRefused(const std::string& did, int result) override;

  private:
    explicit ZQConnectionManager(platform::NotificationCenter& center);
    void start(std::shared_ptr<DeviceSdk> sdk);

    std::shared_ptr<CameraConnectionModel> recordLocked(const std::string& did) const;
    void connectCamera(const std::string& did, bool explicitConnect);
    void ConnectedModel(const std::string& recordId);
    void startConnect(const std::string& recordId, const std::string& connectId,
                      const std::string& serversOf);
    void scheduleReconnect(const std::string& did);
    void post(const char* name, const std::string& object);
    void batterySingleConnectWithCmaeraId(const std::string& did);
    void battreySingleWakeupSchedule(const std::string& did);
    void wakeUpSelector();
    void inClassConnected(const std::string& did);
    void destoryWakeUpTimer();

    template <class Cb>
    struct Entry {
        std::weak_ptr<void> owner;
        Cb callback;
    };

    platform::NotificationCenter& center_;
    std::vector<platform::ObserverToken> tokens_;
    std::shared_ptr<TQManagement> session_;

    mutable std::recursive_mutex lock_;
    std::vector<std::shared_ptr<CameraConnectionModel>> cameraList_;
    std::string manualFlag_;
    bool networkChange_ = false;
    std::shared_ptr<platform::Timer> wakeUpTimer_;
    std::string wakeUpDid_;
    std::chrono::steady_clock::time_point wakeUpStarted_{};
    std::vector<Entry<MsgCallback>> blockMsgTable_;
    // Copied on change, never in place: the receive thread calls the callbacks of the snapshot
    // it took, without copying them for each frame.
    std::shared_ptr<const std::vector<Entry<AvCallback>>> blockAVTable_ =
        std::make_shared<const std::vector<Entry<AvCallback>>>();
    // The players' feeds, and "camera -> its feeds" made from their targets, replaced whole when
    // a feed comes, goes or changes camera; the receive thread reads the snapshot it took.
    struct FeedEntry {
        std::weak_ptr<void> owner;
        std::shared_ptr<LiveStreamFeed> feed;
    };
    struct FeedRoutes {
        using Feeds = std::vector<std::shared_ptr<LiveStreamFeed>>;
        std::map<std::string, Feeds, std::less<>> byConnection;  // cameras on their own connection
        std::map<std::string, Feeds, std::less<>> bySubDevice;   // cameras behind a gateway
    };
    void rebuildFeedRoutesLocked();
    std::vector<FeedEntry> feeds_;
    std::shared_ptr<const FeedRoutes> feedRoutes_ = std::make_shared<const FeedRoutes>();
};
