#pragma once
// Constants of the macOS program's cloud layer: the product name and device-kind numbers sent in
// requests, the store's sale region, and the names of events shared between the service layer and
// the windows (each name's text is the name itself).

#include <cstdint>
#include <string_view>

#include "macos/support/SupportConfig.h"

inline constexpr std::string_view AppName = "ostrevanlive";
inline constexpr std::int64_t IPCSupportDevType = 1;
inline constexpr std::int64_t BatterySupportDevType = 3;
inline constexpr std::int64_t CloudSaleRegion = 1;
inline constexpr std::int64_t BoundBatteryCountMaxNumber = 4;
inline constexpr std::string_view DefaultLanDiscoVendorCodes = "OVN";
// Deployment values of the cloud service (build settings); nothing reads them and they are never
// logged.
inline constexpr std::string_view kAppkey = ZQ_APP_KEY;
inline constexpr std::string_view kAppSecret = ZQ_APP_SECRET;

// The version text of this build, "major.minor.yyMMdd".
inline constexpr std::string_view kAppVersion = ZQ_APP_VERSION;
// The application's identifier (keychain services, machine identifier).
inline constexpr std::string_view kAppBundleIdentifier = ZQ_APP_BUNDLE_ID;

#define ZQ_NAME_CONSTANT(name) inline constexpr std::string_view name = #name
ZQ_NAME_CONSTANT(FetchDeviceList);
ZQ_NAME_CONSTANT(RefreshCloudOrders);
ZQ_NAME_CONSTANT(RefreshCloudOrdersTable);
ZQ_NAME_CONSTANT(RefreshUpgradingCameras);
ZQ_NAME_CONSTANT(ShowSystemMessageDot);
ZQ_NAME_CONSTANT(HideSystemMessageDot);
ZQ_NAME_CONSTANT(RefreshHomeDeviceList);
ZQ_NAME_CONSTANT(CentralRemoteNotification);
ZQ_NAME_CONSTANT(RefreshLocalVideos);
ZQ_NAME_CONSTANT(ShowCloudStorageBuyTips);
ZQ_NAME_CONSTANT(ShowCloudStorageTabDot);
ZQ_NAME_CONSTANT(HideCloudStorageTabDot);
ZQ_NAME_CONSTANT(ShowAcceptShareNotification);
ZQ_NAME_CONSTANT(ShowAlertMessageDot);
ZQ_NAME_CONSTANT(HideAlertMessageDot);
ZQ_NAME_CONSTANT(PushToTrailOrder);
ZQ_NAME_CONSTANT(DisconnectBatterySingle);
ZQ_NAME_CONSTANT(ShowMergeAccountDot);
ZQ_NAME_CONSTANT(CheckMeTabBarDot);
ZQ_NAME_CONSTANT(LaunchHomeShowCompleteAccount);
ZQ_NAME_CONSTANT(CelularAlertTips);
ZQ_NAME_CONSTANT(MotionAlertEnable);
ZQ_NAME_CONSTANT(SystemMsgEnable);
ZQ_NAME_CONSTANT(MarketMsgEnable);
ZQ_NAME_CONSTANT(SPTMallURL);
ZQ_NAME_CONSTANT(HaveNewMallURL);
ZQ_NAME_CONSTANT(CloudURL);
ZQ_NAME_CONSTANT(HaveNewCloudURL);
ZQ_NAME_CONSTANT(RefreshShareAccountList);
ZQ_NAME_CONSTANT(RefreshAlertViewController);
#undef ZQ_NAME_CONSTANT

// Where the device-adding flow was entered from, and how the device joins the network.
enum class NetEntrance { addDevice, cameraSetting };
enum class NetConfigurationType { QR, SoftAP, Eth, OnlineSetWiFi };
