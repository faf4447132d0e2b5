// Reply bytes from the network reach the record readers: whatever they hold, reading ends in a
// record or a failure, never in a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "desktop/core/AlarmRecords.h"
#include "desktop/core/DeviceInfo.h"
#include "desktop/core/DeviceListRecords.h"
#include "desktop/core/QuadRecords.h"
#include "desktop/core/StartUpRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // With exceptions switched off, malformed text comes back as a discarded value; a thrown parse
    // error would end the run as a false crash.
    const auto json = nimbrel::Json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        return 0;
    }
    std::string error;
    // Two checks are needed: the record can fail to read, and a record that was read can still
    // lack its list.
    if (auto info = nimbrel::DeviceInfoBean::fromJson(json, &error); info && info->infos) {
        // Reading is only half the test: the getters work on the odd values that the reader let
        // through.
        for (const auto& device : *info->infos) {
            (void)device.getQualities();
            (void)device.getDefultQuality();
            (void)device.isSupportFilter();
            (void)device.isFoodShortage();
            (void)device.isCloudSupportAI();
        }
    }
    if (auto alarms = nimbrel::AlarmsSurveyBean::fromJson(json, &error); alarms && alarms->alarms) {
        for (const auto& alarm : *alarms->alarms) {
            (void)alarm.isHuman();
            (void)alarm.toJson();
        }
    }
    (void)nimbrel::AppStartUpBean::fromJson(json, &error);
    (void)nimbrel::SignInBean::fromJson(json, &error);
    (void)nimbrel::DeviceListBean::fromJson(json, &error);
    (void)nimbrel::DeviceConfigBean::fromJson(json, &error);
    // A model that was read is also written out, since an exception from toJson() or dump() would
    // escape and count as a crash.
    if (auto quads = nimbrel::QuadModel::fromJson(json, &error)) {
        (void)quads->toJson().dump();
    }
    (void)nimbrel::RegionsModel::fromJson(json, &error);
    return 0;
}
