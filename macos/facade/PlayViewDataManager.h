#pragma once
// The camera data facade: the one object through which the windows, the player views and the
// device-session layer read a camera's records, capabilities and configuration, ask for the
// live-stream token and the rendezvous servers, wake battery cameras, load alerts, plans and
// orders, and send per-camera commands. It keeps no camera data: every answer is read afresh
// from the device registry, every request is handed to a service client.
//
// Threads: the queries run on the caller's thread, any thread; each reads the registry's
// records as shared read-only snapshots, so a reader never sees a record change under it.
// Local updates copy the record, change the copy and put it back whole. Every completion runs
// exactly once on the main queue, one turn later at the earliest (also an early failure and a
// kept copy); no lock is held while one runs.
//
// Failures handed on as text: nothing means success; a failure always carries a text, the
// service's message, or the empty text when its error record had none (the caller then shows
// a generic failure text).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "macos/device/CameraModel.h"
#include "macos/facade/DeviceServiceLink.h"
#include "macos/facade/EventServiceLink.h"
#include "macos/registry/DevicesManager.h"
#include "macos/registry/RegistryLinks.h"
#include "macos/store/LocalRecordingLink.h"
#include "macos/store/OrderRecords.h"
#include "macos/store/PlanRecords.h"
#include "macos/store/RecordingRecords.h"
#include "macos/support/ErrorModel.h"

class PlayViewDataManager : public LocalRecordingLink,
                            public QuadGroupsLink,
                            public std::enable_shared_from_this<PlayViewDataManager> {
  public:
    using Text = std::optional<std::string>;
    using TextComplete = std::function<void(Text error)>;
    using AddressComplete = std::function<void(Text address, Text error)>;
    using ServerComplete = std::function<void(Text server, Text address, Text error)>;
    using YesNoComplete = std::function<void(std::string answer)>;
    template <class T>
    using ListComplete = std::function<void(std::optional<std::vector<T>>, Text error)>;
    using AlarmListComplete = std::function<void(std::optional<AlarmListModel>, Text error)>;
    using AlertsComplete =
        std::function<void(std::optional<std::vector<AlarmModel>> alerts, Text error)>;
    using SummaryListComplete =
        std::function<void(std::vector<AlarmModel>, std::optional<ErrorModel>)>;
    using PlansComplete =
        std::function<void(std::shared_ptr<const CloudPlansModel>, std::optional<ErrorModel>)>;
    using OrdersComplete =
        std::function<void(std::shared_ptr<const OrdersModel>, std::optional<ErrorModel>)>;

    // The facade of the process, made on first use over the process's registry.
    static std::shared_ptr<PlayViewDataManager> sharedInstance();
    static void setSharedInstance(std::shared_ptr<PlayViewDataManager> facade);
    // A facade over a registry of its own (tests); nullptr reads the process's registry.
    explicit PlayViewDataManager(std::shared_ptr<DevicesManager> registry = nullptr);
    // Makes this facade the one the recording client and the registry's group hand-over reach.
    void installAsLinks();
    // The registry this facade reads.
    std::shared_ptr<DevicesManager> devicesManager() const { return registry(); }

    // ---- facade state
    bool isUsingTfLcalURL() override;
    void setIsUsingTfLcalURL(bool value);
    // The account's camera groups, replaced whole by the registry at every device-list load.
    std::optional<std::vector<GroupsModel>> quadGroups() const override;
    void setQuadGroups(std::optional<std::vector<GroupsModel>> value) override;

    // ---- record queries
    Text getCameraName(const std::string& deviceId);
    Text getCameraAccessKey(const std::string& deviceId);
    Text getCameraLightMode(const std::string& deviceId);
    Text getCameraLocalNetwork(const std::string& deviceId);
    Text getCameraLocalDirectProbeUrl(const std::string& deviceId);
    Text getCameraWanIP(const std::string& deviceId);
    std::string getAppWanIP();
    std::string getCameraTzvalue(const std::string& deviceId);
    std::string getprivacyUrl();
    std::string getAgreementUrl();
    std::string uuidForDevice();

    // ---- state, type, power and plan
    bool SimCardCameraIsUnauthorized(const std::string& deviceId);
    bool cameraStatusIsOK(const std::string& deviceId);
    bool cameraStatusIsBad(const std::string& deviceId);
    std::int64_t cameraIsOnline(const std::string& deviceId);
    std::string cameraType(const std::string& deviceId);
    bool DeviceIsBatteryCam(const std::string& deviceId) override;
    std::int64_t DeviceWifiSignal(const std::string& deviceId);
    bool currentCameraPlanIsVaild();
    bool CameraPlanIsVaild(const std::string& deviceId);
    bool isInValidAiPlan(const std::string& deviceId);
    bool CameraIsLowPower(const std::string& deviceId);
    bool CameraPTZIsLowPower(const std::string& deviceId);
    static bool cloudPlanHaveAvailableDevice(const OrderModel& order);
    std::int64_t getCloudPlanKeepDays(const std::string& deviceId);
    std::int64_t simsCounts(const std::string& deviceId);
    bool DevicePlanIsValid(const std::string& deviceId);
    std::vector<std::string> GateWaySubDevices(const std::string& deviceId);
    std::int64_t CameraIsOnline(const std::string& deviceId);

    // ---- stream quality and resolution
    std::optional<std::vector<QualityModel>> getCameraReslutionArray(const std::string& deviceId);
    std::string getCameraInterpolationValue(const std::string& deviceId,
                                            const std::string& resolution);
    std::string getCameraResolutionNameValue(const std::string& deviceId,
                                             const std::string& resolution);
    std::optional<std::vector<QualityModel>> getDualLensCameraReslutionArray(
        const std::string& deviceId);
    std::optional<std::vector<QualityModel>> updateCameraReslutionArray(
        const std::string& deviceId, const std::string& capabilitySTR);
    std::optional<std::vector<QualityModel>> CameraLvsQualitiesArr(const std::string& deviceId);
    Text getDefaultCameraReslutionNum(const std::string& deviceId);
    bool cameraOnlyHaveOneStream(const std::string& deviceId);
    Text getQuadScreenDefaultCameraReslutionNum(const std::string& deviceId);

    // ---- live-stream access and wake-up
    void getLocalPlayUrl(const std::string& deviceId, const std::string& quality,
                         AddressComplete complete);
    void getUPNPPlayUrl(const std::string& deviceId, const std::string& quality,
                        AddressComplete complete);
    void getP2PserverStart(const std::string& deviceId, const std::string& quality,
                           ServerComplete complete);
    Text getP2PServerUrl(const std::string& deviceId);
    // Declared with an optional result; never nothing here ("" when none).
    std::string getBatteryParentDId(const std::string& deviceId) override;
    Text currentCameraIsSupportUPNP();
    Text cameraIsSupportUPNP(const std::string& deviceId);
    void batterySingleWakeUp(const std::string& deviceId, YesNoComplete complete);

    // ---- capability predicates
    Text cameraIsSupportPtz(const std::string& deviceId);
    bool cameraIsSupportdualLens(const std::string& deviceId);
    bool cameraIsSupportdualsoundDetect(const std::string& deviceId);
    bool cameraIsSupportdualScreen(const std::string& deviceId);
    bool cameraIsSupportdualScreen_realLens(const std::string& deviceId);
    bool cameraIsSupportFeeding(const std::string& deviceId);
    bool cameraIsSupportFloodlight(const std::string& deviceId);
    bool cameraIsSupportHardWareAIcapability(const std::string& deviceId);
    bool cameraIsSupportHardWareAIcapability_Humanoid(const std::string& deviceId);
    bool cameraIsSupportHardWareAIcapability_Vehicle(const std::string& deviceId);
    bool cameraIsSupportHardWareAIcapability_Pet(const std::string& deviceId);
    bool cameraIsSupportHardWareAIcapability_Package(const std::string& deviceId);
    bool cameraIsSupportHardWareAIcapability_Fall(const std::string& deviceId);
    bool cameraIsSupporSDP2PMode(const std::string& deviceId);
    bool cameraIsSupportFloodlightBrightnessChange(const std::string& deviceId);
    bool cameraIsSupportCustomSirenSoundsCtrl(const std::string& deviceId);
    std::string cameraVenderCode(const std::string& deviceId);
    bool cameraIsSupportFloodlightTimeControl(const std::string& deviceId);
    bool cameraIsSupportAlarmWhistle(const std::string& deviceId);
    Text cameraCognitiveTypes(const std::string& deviceId);
    Text DuoLensCamZoomVerge(const std::string& deviceId);
    std::string FeedingTimingLimit(const std::string& deviceId);
    bool cameraIsSupportPrivLiveStream(const std::string& deviceId);
    bool cameraIsSupportWhiteLightCtrl(const std::string& deviceId);
    bool cameraIsSupportOpticalZoom(const std::string& deviceId);
    bool cameraIsSupportRemoteTF(const std::string& deviceId);
    bool cameraIsSupportVariFocus(const std::string& deviceId);
    int cameraIsSupportDuplexVoice(const std::string& deviceId);
    bool cameraIsSupportSimCard(const std::string& deviceId);
    bool cameraIsSupportScreen(const std::string& deviceId);
    bool appDefaultLiveStreamMute(const std::string& deviceId);
    bool appDefaultPlaybackMute(const std::string& deviceId);
    bool cameraIsSupportSpeaker(const std::string& deviceId);
    bool cameraIsSupportPrivateBase(const std::string& deviceId);
    bool cameraIsSupportMicrophone(const std::string& deviceId);

    // ---- configuration state and local updates
    bool cameraAlarmWhistleIsOn(const std::string& deviceId);
    bool cameraAlarmWhistlePIRIsOn(const std::string& deviceId);
    void cameraAlarmWhistlePIRUpdate(const std::string& deviceId, const std::string& isON);
    void cameraAlarmWhistleupdate(const std::string& deviceId, const std::string& isON);
    bool cameraFloodlightIsOn(const std::string& deviceId);
    bool foodIsEmpty(const std::string& deviceId);
    bool cameraFloodlightAutoIsOn(const std::string& deviceId);
    bool cameraFloodlightTimeIsOn(const std::string& deviceId);
    std::int64_t cameraFloodlightBrightness(const std::string& deviceId);
    bool cameraPrivateAeraIsEnable(const std::string& deviceId);
    void cameraPrivateAeraIsEnableUpdate(const std::string& deviceId, bool isOn);
    void cameraPrivateAeraSetOn(const std::string& deviceId, bool isOn, TextComplete complete);
    std::optional<std::vector<ViewAngle>> getCurrentAngleList();
    Text currentCameraTFStatus();
    Text CameraTFStatus(const std::string& deviceId);
    Text TFEnableStatus(const std::string& deviceId);
    static std::string getWeekdaysText(const std::vector<std::string>& weekdays);

    // ---- per-camera commands
    void cameraPtzControl(const std::string& deviceId, const std::string& direction);
    void cameraViewAngleConfig(const std::string& deviceId, const std::string& viewAngle,
                               const std::string& name, TextComplete complete);
    void cameraViewAngleDele(const std::string& deviceId,
                             const std::vector<std::string>& viewAngles, TextComplete complete);
    void cameraViewAngleTurn(const std::string& deviceId, const std::string& viewAngle);
    void whiteLightConfig(const std::string& deviceId, std::int64_t lightMode,
                          TextComplete complete);
    void cameraFloodlightCtrl(const std::string& deviceId, bool isOn, const std::string& brightness,
                              TextComplete complete);
    void FeedManuallyCtntrol(const std::string& deviceId, const std::string& feedQuantity,
                             TextComplete complete);
    void FeedTimingConfig(const std::string& deviceId, const std::vector<timingsModel>& timings,
                          TextComplete complete);
    void sirenCtrl(const std::string& deviceId, bool isOn, TextComplete complete);
    void sirenAutoCtrl(const std::string& deviceId, const std::string& isOn, TextComplete complete);
    void fastHibernate(const std::string& deviceId, const std::string& isOn, TextComplete complete);
    // May complete more than once: once per report of the registry's refresh.
    void updateCameraInfo(const std::string& deviceId, TextComplete complete);

    // ---- recording and alarm pass-through
    void getCloudVideoList(const std::string& deviceId, double dayStartTs, double dayEndTs,
                           ListComplete<CloudStorageModel> complete);
    void getCloudVideoList_ex(const std::string& masterUid, const std::string& deviceId,
                              double dayStartTs, double dayEndTs,
                              ListComplete<CloudStorageModel> complete);
    void getGroupVideoCalendar(const std::string& deviceId, ListComplete<std::string> complete);
    void getGroupVideoCalendar_ex(const std::string& masterUid, const std::string& deviceId,
                                  ListComplete<std::string> complete);
    void deleteCloudVideoList(const std::string& deviceId, const CloudStorageDeleModel& start,
                              const CloudStorageDeleModel& end,
                              const CloudStorageDeleRealDayModel& relDays, TextComplete complete);
    void getLocalVideoList(const std::string& deviceId, double dayStartTs, double dayEndTs,
                           const std::string& localAddress,
                           ListComplete<CloudStorageModel> complete);
    void getLocalGroupVideoCalendar(const std::string& deviceId,
                                    ListComplete<std::string> complete);
    void deleteLocalVideoList(const std::string& deviceId, const CloudStorageDeleModel& start,
                              const CloudStorageDeleModel& end,
                              const CloudStorageDeleRealDayModel& relDays, TextComplete complete);
    void deleteBatteryCamLocalVideoList(const std::string& deviceId,
                                        const std::vector<BatteryCamDeleModel>& deleteList,
                                        TextComplete complete);
    void deleteAlarm(const std::string& deviceId, const std::string& cdate,
                     const std::vector<std::string>& ctss, TextComplete complete);
    void getAlarmsCalendar(const std::string& deviceId, ListComplete<std::string> complete);
    void getAlarmList(const std::string& deviceId, const std::string& cdate, std::int64_t limit,
                      std::int64_t isToday, std::int64_t isTodayFirst, std::int64_t ctime,
                      AlarmListComplete complete);

    // ---- alert loading
    void loadAlertsWithComplete(AlertsComplete complete);
    void getAlarmSummaryList(const std::string& unused, SummaryListComplete complete);

    // ---- plan and order lists
    void fetchCloudPlanListWithRefresh(bool refresh, std::int64_t supportDevType,
                                       std::int64_t saleRegion, PlansComplete complete);
    void fetchOrderList_exWithRefresh(bool refresh, const Text& masterUid,
                                      std::int64_t supportDevType,
                                      const std::vector<std::string>& status,
                                      OrdersComplete complete);

  private:
    std::shared_ptr<DevicesManager> registry() const;
    std::shared_ptr<const CameraModel> camera(const std::string& deviceId) const;
    std::shared_ptr<const WCapability> capability(const std::string& deviceId) const;
    std::shared_ptr<const BaseSetting> base(const std::string& deviceId) const;
    // Copy, change, replace: `change` edits a copy of the record; nothing when there is none.
    // It returns false to keep the record as it was.
    void updateCamera(const std::string& deviceId, const std::function<bool(CameraModel&)>& change);
    void token(const std::string& deviceId, const std::string& kind, const std::string& quality,
               std::function<void(std::optional<LiveSecToken>, Text)> done);

    // Alert loading.
    struct Gathered;
    void fetchCameraSummary(const std::vector<std::string>& ids, AlertsComplete complete);
    void fetchAlarmsSurveyFromDeviceEmcUrl(const std::string& deviceId, AlertsComplete complete);
    void fetchAlarmsSurvey(const platform::Json& body, AlertsComplete complete);
    void decideSurvey(const Gathered& gathered, AlertsComplete complete);
    std::vector<AlarmModel> processAlarms(const std::optional<AlarmsModel>& reply);
    DevicesManager::DeviceTypesDic typesOf(const std::vector<std::string>& ids);

    std::shared_ptr<DevicesManager> registry_;
    mutable std::mutex mutex_;
    bool isUsingTfLcalURL_ = false;
    std::optional<std::vector<GroupsModel>> quadGroups_;
};

// Runs `fn` on the main queue, one turn later.
void onMainQueue(std::function<void()> fn);
