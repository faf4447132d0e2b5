// Reply bytes from the network and texts kept on disk reach the record readers: whatever they
// hold, reading ends in a record or a failure, never in a crash. Every text goes through the
// guarded parser, as in the client.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "desktop/core/AlarmRecords.h"
#include "desktop/core/DeviceInfo.h"
#include "desktop/core/DeviceListRecords.h"
#include "desktop/core/QuadRecords.h"
#include "desktop/core/ResponseBean.h"
#include "desktop/core/StartUpRecords.h"
#include "platform/json/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    // Texts read as they are: the stored quad groups and the region catalogue.
    if (auto quads = nimbrel::QuadModel::fromStoredText(std::string(text), &error)) {
        if (!nimbrel::QuadModel::fromStoredText(quads->toStoredText(), &error)) {
            __builtin_trap();  // what was stored reads back
        }
    }
    (void)nimbrel::RegionsModel::parse(text, &error);

    const auto json = platform::parse(text);
    if (!json) {
        return 0;
    }
    // The reply envelope, then the records inside it.
    if (auto bean = nimbrel::ResponseBean::fromJson(*json, &error)) {
        (void)bean->isSuccess();
    }
    if (auto info = nimbrel::DeviceInfoBean::fromJson(*json, &error); info && info->infos) {
        for (const auto& device : *info->infos) {
            (void)device.getQualities();
            (void)device.getDefultQuality();
            (void)device.isSupportFilter();
            (void)device.isFoodShortage();
            (void)device.isCloudSupportAI();
        }
    }
    if (auto alarms = nimbrel::AlarmsSurveyBean::fromJson(*json, &error);
        alarms && alarms->alarms) {
        for (const auto& alarm : *alarms->alarms) {
            (void)alarm.isHuman();
            (void)alarm.toJson();
        }
    }
    (void)nimbrel::AppStartUpBean::fromJson(*json, &error);
    (void)nimbrel::SignInBean::fromJson(*json, &error);
    if (auto list = nimbrel::DeviceListBean::fromJson(*json, &error); list && list->devGenerals) {
        // The inner context texts of a device list are outside text too.
        for (const auto& general : *list->devGenerals) {
            if (general.context) {
                (void)platform::parse(*general.context);
            }
        }
    }
    (void)nimbrel::DeviceConfigBean::fromJson(*json, &error);
    if (auto quads = nimbrel::QuadModel::fromJson(*json, &error)) {
        (void)quads->toJson().dump();
    }
    (void)nimbrel::RegionsModel::fromJson(*json, &error);
    return 0;
}
