// Any bytes as a cloud reply, for every reply record of the account, request, registry,
// device and support layers: the envelope reader and each record's decoder give an outcome
// (a record, a list, an error or nothing) and never crash, whatever the reply holds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "macos/account/BindRecords.h"
#include "macos/account/DeviceRecords.h"
#include "macos/account/DevicesModel.h"
#include "macos/account/ShareRecords.h"
#include "macos/device/AccessConfigs.h"
#include "macos/device/BaseSetting.h"
#include "macos/device/CameraModel.h"
#include "macos/device/CapabilityModel.h"
#include "macos/device/DiagnoseTasksModel.h"
#include "macos/device/MediaConfigs.h"
#include "macos/device/NetworkConfig.h"
#include "macos/device/PlanModels.h"
#include "macos/device/PowerConfigs.h"
#include "macos/device/SettingsRecords.h"
#include "macos/device/SimsConfig.h"
#include "macos/device/StorageConfig.h"
#include "macos/device/StreamConfig.h"
#include "macos/device/ViewAnglesConfig.h"
#include "macos/net/DiagnoseNetManager.h"
#include "macos/net/EmailCheckModel.h"
#include "macos/net/SDCPortalNetManager.h"
#include "macos/net/WebBridgeParamsModel.h"
#include "macos/registry/ServiceAddressRecords.h"
#include "macos/session/AccessNodeModel.h"
#include "macos/session/ActivityModel.h"
#include "macos/session/AppVersionModel.h"
#include "macos/session/CountryModel.h"
#include "macos/session/ModeCapabilityModel.h"
#include "macos/session/OauthModel.h"
#include "macos/session/ServerUrlsModel.h"
#include "macos/session/StartUpModel.h"
#include "macos/support/ApnsModel.h"
#include "macos/support/ResultModel.h"
#include "macos/support/tests/RecordsFuzz.h"
#include "platform/json/Json.h"

namespace {

using Every = FuzzedRecords<
    AccessNodeModel, ActionDetectConfig, ActivityModel, AdvUrlsModel, AllyModel, ApnsAlertModel,
    ApnsModel, AppModel, AppVersionModel, ApsModel, AudioConfig, AutoHibernateConfig, BaseSetting,
    BatteryConfig, BindInviteCameraModel, CameraInfoModel, CameraModel, CameraSummaryModel,
    CamerasModel, CamerasSummaryModel, CapabilityModel, ChallengeModel, CloudStorConfig,
    CloudStorPlan, ConDeviceModel, CountryModel, DevGeneralModel, DeviceBindStatus,
    DeviceTokenModel, DevicesModel, DiagnoseModel, DiagnoseServiceModel, DiagnoseTaskModel,
    DiagnoseTasksModel, EmailCheckModel, EmailStatusModel, GatewaySetWiFiModel, GroupDidModel,
    GroupsModel, HibernateConfig, IdentModel, IndicatorLightConfig, LightingFreqConfig, LivePolicy,
    LiveSecToken, LocalAccountConfig, LocalStorConfig, MessageBody, ModeCapability,
    ModeCapabilityModel, MotionDetectConfig, MultiSdcModel, NetworkConfig, NewFwversionModel,
    OauthModel, OnvifConfig, OriAccount, OsdConfig, PelcoConfig, PictureConfig, Policy,
    ProtectionPlan, RegionModel, RtspConfig, ScreenConfig, ServerUrlsModel, ShareCameraModel,
    ShareSendReceiverExtModel, ShareSendReceiverModel, ShareUserInviteModel, SimStatusModel,
    SimsConfig, StartUpModel, Stream, StreamConfig, SubDevConfigsModel, TfCardConfig, TimeConfig,
    TimezoneListModel, TitleStyleModel, UserInviteModel, ViewAngle, ViewAnglesConfig, WCapability,
    WebBridgeParamsModel, WebParams, WhiteLightConfig, WiFiListModel, WiFiResponseModel,
    WiFiResultModel>;

}  // namespace

// libFuzzer calls this by name once per input, so it has C linkage and stands outside the unnamed
// namespace. Any length may come, zero included, and many inputs run in one process, so nothing
// here may carry over from one call to the next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The length travels with the view, because the bytes have no promised terminating zero and
    // may contain zeros themselves. The view copies nothing, so it is good only during this call.
    const auto json = platform::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    // Text that is not JSON, such as a lone opening brace, ends here without reaching a decoder.
    // Parsed JSON goes on whatever its shape, so the decoders meet missing fields and wrong types.
    if (json) {
        // The same parsed value is offered to the whole list in Every, so a new reply record is
        // covered only once it is added there. The decoded results are not compared with anything:
        // a failure shows as a crash, an escaped exception or a sanitizer report.
        Every::decode(*json);
    }
    // Zero is returned for rejected text too, which leaves libFuzzer free to keep such inputs in
    // its corpus and mutate them further.
    return 0;
}
