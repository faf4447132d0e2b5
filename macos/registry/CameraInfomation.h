#pragma once
// The per-device aggregate: every record the registry gathered about one device id (service
// addresses, device record, the account's link, general data, invitations), its pin rank and the
// state of its device-record load. The registry makes exactly one per id and everybody who asks
// for the id shares it.
//
// Any thread may read an aggregate while the refresh chain writes it on the main thread, so each
// field is read and replaced whole under the aggregate's own lock; records are handed out as
// shared read-only snapshots and never changed in place.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "macos/account/DeviceEnums.h"
#include "macos/account/DeviceRecords.h"
#include "macos/account/ShareRecords.h"
#include "macos/device/CameraModel.h"
#include "macos/registry/ServiceAddressRecords.h"
#include "macos/support/LockedFields.h"

struct OrdersModel;  // the store layer's order list; only held here

enum class DeviceState {
    NotLoaded = 0,   // no refresh of the device's state since the aggregate was made
    Loaded = 1,      // the device record was present at the last refresh
    LoadFailed = 2,  // it was absent
};
// 0, 1 and 2; none for any other integer.
std::optional<DeviceState> DeviceStateFromRawValue(long long raw);
inline int rawValue(DeviceState state) {
    return static_cast<int>(state);
}

class CameraInfomation : private LockedFields {
  public:
    CameraInfomation() = default;
    CameraInfomation(const CameraInfomation&) = delete;
    CameraInfomation& operator=(const CameraInfomation&) = delete;

    std::shared_ptr<const CameraSummaryModel> summary() const { return get(summary_); }
    void setSummary(std::shared_ptr<const CameraSummaryModel> value) {
        put(summary_, std::move(value));
    }
    std::shared_ptr<const CameraModel> camera() const { return get(camera_); }
    void setCamera(std::shared_ptr<const CameraModel> value) { put(camera_, std::move(value)); }
    std::shared_ptr<const ConDeviceModel> conDevice() const { return get(conDevice_); }
    void setConDevice(std::shared_ptr<const ConDeviceModel> value) {
        put(conDevice_, std::move(value));
    }
    std::shared_ptr<const DevGeneralModel> devGeneral() const { return get(devGeneral_); }
    void setDevGeneral(std::shared_ptr<const DevGeneralModel> value) {
        put(devGeneral_, std::move(value));
    }
    DeviceState state() const { return get(state_); }
    void setState(DeviceState value) { put(state_, value); }
    std::shared_ptr<const UserInviteModel> userInvite() const { return get(userInvite_); }
    void setUserInvite(std::shared_ptr<const UserInviteModel> value) {
        put(userInvite_, std::move(value));
    }
    // The held invitations, or (in the same step) a new record naming only `deviceId`.
    std::shared_ptr<const UserInviteModel> userInviteOrMake(const std::string& deviceId);
    std::int64_t pinnerNumber() const { return get(pinnerNumber_); }
    void setPinnerNumber(std::int64_t value) { put(pinnerNumber_, value); }
    bool setPushSetting() const { return get(setPushSetting_); }
    void setSetPushSetting(bool value) { put(setPushSetting_, value); }
    std::shared_ptr<const OrdersModel> orderModel() const { return get(orderModel_); }
    void setOrderModel(std::shared_ptr<const OrdersModel> value) {
        put(orderModel_, std::move(value));
    }
    bool refreshSnapshot() const { return get(refreshSnapshot_); }
    void setRefreshSnapshot(bool value) { put(refreshSnapshot_, value); }

    // The link's kind (1 when it names none); none without a link.
    std::optional<DeviceModeType> deviceType() const;
    // Any pin rank other than -1.
    bool isInListTop() const;
    // The link's display name.
    std::optional<std::string> devAliasName() const;
    // The general data's ISP-lock flag is exactly "1".
    bool aisIspLocking() const;

  private:
    std::shared_ptr<const CameraSummaryModel> summary_;
    std::shared_ptr<const CameraModel> camera_;
    std::shared_ptr<const ConDeviceModel> conDevice_;
    std::shared_ptr<const DevGeneralModel> devGeneral_;
    DeviceState state_ = DeviceState::NotLoaded;
    std::shared_ptr<const UserInviteModel> userInvite_;
    std::int64_t pinnerNumber_ = -1;
    bool setPushSetting_ = false;
    std::shared_ptr<const OrdersModel> orderModel_;
    bool refreshSnapshot_ = false;
};
