#pragma once
// The process-wide state shared between the layers and owned by none of them: the selected
// camera, the start-up record of the run, the account's cached order list and plan catalogue,
// and the flag that routes alarm media through the substitute domain. Memory only.
//
// Writers run on the main thread; request threads read too, so every field is read and written
// whole under one lock. Records are held as shared snapshots: a writer replaces a record whole.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "macos/support/ApnsModel.h"
#include "macos/support/AppConstants.h"
#include "macos/support/LockedFields.h"
#include "macos/support/ProductKinds.h"

// Records of the layers above; this object only holds them.
struct StartUpModel;     // the start-up reply (account layer)
struct OrdersModel;      // the account's cloud-recording orders (store layer)
struct CloudPlansModel;  // the store's plan catalogue (store layer)

class AppVariable : private LockedFields {
  public:
    static AppVariable& sharedInstance();
    // The store's sale region, for the window layer.
    static std::int64_t windowCloudSaleRegion() { return CloudSaleRegion; }

    std::optional<std::string> currentCameraId() const;
    void setCurrentCameraId(std::optional<std::string> value);
    NetEntrance netConfigEntrance() const;
    void setNetConfigEntrance(NetEntrance value);
    NetConfigurationType netConfigurationType() const;
    void setNetConfigurationType(NetConfigurationType value);
    // The product kind the add-device flow starts from: the table's second kind.
    ProductNameType baseAddProdType() const;
    void setBaseAddProdType(ProductNameType value);
    bool refreshIPCCloudData() const;
    void setRefreshIPCCloudData(bool value);
    bool refreshBatteryCloudData() const;
    void setRefreshBatteryCloudData(bool value);
    bool refreshAlertData() const;
    void setRefreshAlertData(bool value);
    std::string appstoreVersion() const;
    void setAppstoreVersion(std::string value);
    std::shared_ptr<const OrdersModel> cloudOrdersModel() const;
    void setCloudOrdersModel(std::shared_ptr<const OrdersModel> value);
    std::shared_ptr<const CloudPlansModel> cloudPlansModel() const;
    void setCloudPlansModel(std::shared_ptr<const CloudPlansModel> value);
    bool pushToNotiMessage() const;
    void setPushToNotiMessage(bool value);
    bool userHaveShared() const;
    void setUserHaveShared(bool value);
    std::shared_ptr<const ApnsModel> apnsModel() const;
    void setApnsModel(std::shared_ptr<const ApnsModel> value);
    std::shared_ptr<const StartUpModel> startUpModel() const;
    void setStartUpModel(std::shared_ptr<const StartUpModel> value);
    std::optional<std::string> preCountry() const;
    void setPreCountry(std::optional<std::string> value);
    bool loadAlertError() const;
    void setLoadAlertError(bool value);
    bool haveSharedDeviceFromScheme() const;
    void setHaveSharedDeviceFromScheme(bool value);

  private:
    AppVariable() = default;

    std::optional<std::string> currentCameraId_;
    NetEntrance netConfigEntrance_ = NetEntrance::addDevice;
    NetConfigurationType netConfigurationType_ = NetConfigurationType::QR;
    ProductNameType baseAddProdType_ = ProductNameType::indoor;
    bool refreshIPCCloudData_ = false;
    bool refreshBatteryCloudData_ = false;
    bool refreshAlertData_ = false;
    std::string appstoreVersion_;
    std::shared_ptr<const OrdersModel> cloudOrdersModel_;
    std::shared_ptr<const CloudPlansModel> cloudPlansModel_;
    bool pushToNotiMessage_ = false;
    bool userHaveShared_ = false;
    std::shared_ptr<const ApnsModel> apnsModel_;
    std::shared_ptr<const StartUpModel> startUpModel_;
    std::optional<std::string> preCountry_;
    bool loadAlertError_ = false;
    bool haveSharedDeviceFromScheme_ = false;
};
