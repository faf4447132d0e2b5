#pragma once
// The registry of the signed-in account's devices: the ids the account service listed (in list
// order), the same split into own and shared cameras, the pinned ids, and one aggregate
// (CameraInfomation) per device id. Its refresh chain fills it in three stages: the device list
// from the account service, the devices' service addresses from their configuration services,
// and their device records from their gateways; everything else only reads it.
//
// Threads: the refresh chain runs on the main thread (every cloud completion arrives there);
// any thread may read. The lists and the table sit behind one lock: every read hands out a copy,
// and looking up or creating an aggregate is one step, so two threads asking for a new id get the
// same aggregate. No call out of the registry is made with the lock held.
//
// The registry lives for the whole process; a reply that arrives after a registry made for a test
// is gone is dropped.
//
// Stale replies: a reply that belongs to a refresh started before a sign-out
// (clearAccountCameras) or before a newer full refresh is dropped, so the registry never shows a
// previous account's devices and an abandoned run never reports to its caller again.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "macos/account/DevicesModel.h"
#include "macos/device/DeviceLookup.h"
#include "macos/registry/CameraInfomation.h"
#include "macos/registry/DeviceCloudLink.h"
#include "macos/support/DevicesManagerLink.h"
#include "macos/support/ErrorModel.h"

class DevicesManager : public DevicesManagerLink,
                       public DeviceLookup,
                       public std::enable_shared_from_this<DevicesManager> {
  public:
    using DeviceTypesDic = std::map<std::string, DeviceModeType>;
    // "FetchDeviceList" or a device id, with the failure if any.
    using Complete = std::function<void(const std::string&, std::optional<ErrorModel>)>;
    using ListComplete = std::function<void(std::vector<std::string>, std::optional<ErrorModel>)>;
    using SummaryComplete =
        std::function<void(std::optional<CamerasSummaryModel>, std::optional<ErrorModel>)>;
    using InfomationDic = std::map<std::string, std::shared_ptr<CameraInfomation>>;

    static constexpr const char* FetchDeviceList = "FetchDeviceList";

    // The registry of the process, made on first use; it installs itself as the device-kind and
    // device-record lookup of the layers below.
    static std::shared_ptr<DevicesManager> sharedInstance();
    // The configuration-service address of a device's general record: the `appUrl` of the first
    // start-up region whose name equals its sdcName() (two absent names are equal); the start-up
    // portal's address when there is no such region, or its address is absent or no https URL.
    static std::optional<std::string> sdcUrl(const DevGeneralModel& general);
    // Replaces it (and the installed lookups); nullptr makes the next use build a new one.
    static void setSharedInstance(std::shared_ptr<DevicesManager> registry);
    // A registry of its own (tests); `cloud` nullptr sends through the program's request sender.
    static std::shared_ptr<DevicesManager> make(std::shared_ptr<DeviceCloudLink> cloud = nullptr);

    explicit DevicesManager(std::shared_ptr<DeviceCloudLink> cloud);

    // ---- lists (copies)
    // Kinds 3, 1, 4, 6, 5 in that order: base-station cameras first; base stations and kind 2
    // never appear. Recomputed at every read.
    std::vector<std::string> camerasArray();
    // Replaces only the stored last result.
    void setCamerasArray(std::vector<std::string> value);
    // `devicesArray` with the pinned ids first, in pin order; gives every pinned id its rank.
    std::vector<std::string> homeListArray();
    bool haveLoadDevicesListSuccess() const;
    void setHaveLoadDevicesListSuccess(bool value) override;
    std::vector<std::string> devicesArray() const;
    void setDevicesArray(std::vector<std::string> value);
    std::vector<std::string> hostCamerasArray() const;
    void setHostCamerasArray(std::vector<std::string> value);
    std::vector<std::string> sharedCamerasArray() const;
    void setSharedCamerasArray(std::vector<std::string> value);
    std::vector<std::string> pinnerArray() const;
    bool setNickname() const;
    void setSetNickname(bool value) override;
    InfomationDic cameraInfomationDic() const;
    void setCameraInfomationDic(InfomationDic value);

    // ---- lookups; each makes the aggregate of an id it does not hold
    std::shared_ptr<CameraInfomation> cameraInfomation(const std::string& deviceId);
    std::shared_ptr<const CameraSummaryModel> cameraSummary(const std::string& deviceId);
    std::shared_ptr<const DevGeneralModel> devGeneralInfo(const std::string& deviceId);
    std::shared_ptr<const ConDeviceModel> conDeviceInfo(const std::string& deviceId);
    std::shared_ptr<const CameraModel> cameraInfo(const std::string& deviceId) override;
    // Never absent: a record naming only the id is stored when none arrived.
    std::shared_ptr<const UserInviteModel> userInvite(const std::string& deviceId);
    std::optional<DeviceModeType> deviceType(const std::string& deviceId) override;

    // ---- changes made by the program (no request is sent)
    // Drops a listed id (and its aggregate); returns the list after the removal.
    std::vector<std::string> removeDeviceId(const std::string& deviceId);
    std::vector<std::string> fetchDevicesArray(const std::vector<DeviceModeType>& types);
    std::vector<std::string> fetchHostDevicesArray(const std::vector<DeviceModeType>& types);
    std::vector<std::string> fetchSharedDevicesArray(const std::vector<DeviceModeType>& types);
    // The first listed base station (by its general data) that names the id among its slaves.
    std::optional<std::string> batteryGetParrentDId(const std::string& deviceId);
    void pinnerAddDevice(const std::string& deviceId);
    void pinnerDelDevice(const std::string& deviceId);
    // Sign-out: lists, pins and every aggregate dropped; refreshes in flight are abandoned.
    void clearAccountCameras();

    // ---- refresh (main thread)
    // The list stage alone.
    void fetchDevicesList(ListComplete complete);
    // The whole chain.
    void fetchCamerasList(Complete complete);
    // One configuration request for the ids, at the first id's configuration service.
    void fetchDeviceSummaryInfo(const std::vector<std::string>& deviceIds,
                                const DeviceTypesDic& deviceTypesDic, SummaryComplete complete);
    // The address stage with its follow-up.
    void fetchCamerasSummaryInfo(const std::vector<std::string>& deviceIds,
                                 const DeviceTypesDic& deviceTypesDic, Complete complete);
    // The device-record stage for one gateway group.
    void fetchCamerasInfos(const std::vector<std::string>& deviceIds,
                           const DeviceTypesDic& deviceTypesDic, Complete complete);
    void fetchCameraInfo(const std::string& deviceId, DeviceTypesDic deviceTypesDic,
                         Complete complete);

    // Steps of the chain.
    void loadLocalData(const std::optional<DevicesModel>& devicesModel);
    void loadLocalSummaryInfo(const std::vector<CameraSummaryModel>& deviceSummaryList);
    void refreshCamerasState(const std::vector<std::string>& deviceIds);

    // Model-code letters that mark indoor, outdoor, battery and doorbell devices.
    const std::vector<std::string> indoorModeArr{"K", "Q", "Y"};
    const std::vector<std::string> outdoorModeArr{"W"};
    const std::vector<std::string> batteryModeArr{"B"};
    const std::vector<std::string> doorbellModeArr{};

  private:
    // What a reply must still belong to: the account (sign-out ends it) and, for the stages of a
    // full refresh, the newest one.
    struct Run {
        std::uint64_t account = 0;
        std::optional<std::uint64_t> chain;
        std::uint64_t list = 0;
    };
    Run standaloneRun() const;
    bool isCurrent(const Run& run) const;
    // Stores the list unless a list requested later is stored already.
    void storeList(const Run& run, const std::optional<DevicesModel>& reply);

    void addressStage(const Run& run, const std::vector<std::string>& deviceIds,
                      const DeviceTypesDic& types, const Complete& complete);
    void addressReply(const Run& run, const std::vector<std::string>& groupIds,
                      const DeviceTypesDic& types, const std::optional<CamerasSummaryModel>& reply,
                      const std::optional<ErrorModel>& error, const Complete& complete);
    void recordStage(const Run& run, const std::vector<std::string>& deviceIds,
                     const DeviceTypesDic& types, const Complete& complete);
    std::vector<std::string> walk(const std::vector<DeviceModeType>& types,
                                  const std::function<bool(const CameraInfomation&)>& keep);
    std::string configurationAddress(const std::string& deviceId);
    platform::Json devConfigData(const std::vector<std::string>& deviceIds,
                                 const DeviceTypesDic& types);
    platform::Json fetchInfosData(const std::vector<std::string>& deviceIds,
                                  const DeviceTypesDic& types);

    std::shared_ptr<DeviceCloudLink> cloud_;

    mutable std::mutex mutex_;
    std::vector<std::string> camerasArray_;
    bool haveLoadDevicesListSuccess_ = false;
    std::vector<std::string> devicesArray_;
    std::vector<std::string> hostCamerasArray_;
    std::vector<std::string> sharedCamerasArray_;
    std::vector<std::string> pinnerArray_;
    bool setNickname_ = true;
    InfomationDic internalCameraInfomationDic_;
    std::uint64_t accountEpoch_ = 0;
    std::uint64_t chainSeq_ = 0;
    std::uint64_t listSeq_ = 0;
    std::uint64_t storedListSeq_ = 0;
};
