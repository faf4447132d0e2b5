/*
 * Turns the configuration and gateway replies into records and works out the addresses of a base
 * station's sub-devices. A station's entries are first narrowed to one kind by subDevConfigsFor,
 * and subDeviceSummary then lays that result over the sub-device's existing summary. The functions
 * share no state and work on copies, so storing the result is left to the caller.
 */
#include "macos/registry/ServiceAddressRecords.h"

#include <string_view>

namespace {

// Removes every occurrence of `what` from `text`.
std::string removeAll(std::string text, std::string_view what) {
    // An empty pattern matches at every position and erases nothing, so the loop below would never
    // end.
    if (what.empty()) {
        return text;
    }
    // The search resumes where the text closed up, so repeated prefixes go too: taking "3." out of
    // "3.3.region" leaves "region". Matches inside a key count as well: "13.region" becomes
    // "1region", which names no field.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
        text.erase(at, what.size());
    }
    return text;
}

}  // namespace

// One list drives both reading and writing, so a field added here is handled in both directions.
// The names double as JSON keys, so renaming a member changes the format.
#define SUB_DEV_FIELDS(X) \
    X(appCloudStorUrl)    \
    X(appEmcUrl)          \
    X(appGatewayUrl)      \
    X(devCloudStorUrl)    \
    X(devEmcUrl)          \
    X(devGatewayUrl)      \
    X(sdcName)            \
    X(region)             \
    X(country)            \
    X(continent)

#define SUMMARY_FIELDS(X) \
    X(devGatewayUrl)      \
    X(deviceId)           \
    X(gatewayUrl)         \
    X(tunnelUrl)          \
    X(cloudStorUrl)       \
    X(devCloudStorUrl)    \
    X(devEmcUrl)          \
    X(emcUrl)             \
    X(stunServers)        \
    X(appKeepAliveUrl)    \
    X(subDevConfigs)

void from_json(const platform::Json& j, SubDevConfigsModel& r) {
    SUB_DEV_FIELDS(ZQ_RECORD_READ)
}
void to_json(platform::Json& j, const SubDevConfigsModel& r) {
    SUB_DEV_FIELDS(ZQ_RECORD_WRITE)
}
void from_json(const platform::Json& j, CameraSummaryModel& r) {
    SUMMARY_FIELDS(ZQ_RECORD_READ)
}
void to_json(platform::Json& j, const CameraSummaryModel& r) {
    SUMMARY_FIELDS(ZQ_RECORD_WRITE)
}
void from_json(const platform::Json& j, CamerasSummaryModel& r) {
    platform::read(j, "devices", r.devices);
}
void from_json(const platform::Json& j, CameraInfoModel& r) {
    platform::read(j, "did", r.did);
    platform::read(j, "info", r.info);
}
void from_json(const platform::Json& j, CamerasModel& r) {
    platform::read(j, "infos", r.infos);
}

SubDevConfigsModel subDevConfigsFor(
    const std::optional<std::map<std::string, std::string>>& entries, DeviceModeType subKind) {
    const std::string prefix = std::to_string(rawValue(subKind)) + ".";
    platform::Json object = platform::Json::object();
    if (entries) {
        for (const auto& [key, value] : *entries) {
            // Where an unprefixed key and a prefixed one name the same field, the prefixed one
            // (which speaks of this kind alone) wins.
            const std::string field = removeAll(key, prefix);
            const bool prefixed = field != key;
            // The map is sorted, so for kind 3 the key "3.region" comes before "region"; the plain
            // key then finds the field taken and is skipped. Without this test the general value
            // would overwrite the specific one.
            if (prefixed || !object.contains(field)) {
                object[field] = value;
            }
        }
    }
    SubDevConfigsModel model;
    from_json(object, model);
    return model;
}

CameraSummaryModel subDeviceSummary(std::optional<CameraSummaryModel> current,
                                    const SubDevConfigsModel& config,
                                    const CameraSummaryModel* station,
                                    const std::string& subDeviceId) {
    CameraSummaryModel summary = current.value_or(CameraSummaryModel{});
    // The app-side addresses land in the summary's unprefixed fields, so appEmcUrl becomes emcUrl,
    // while the dev-side ones keep their names. An absent entry clears the old address instead of
    // leaving a stale one.
    summary.cloudStorUrl = config.appCloudStorUrl;
    summary.devCloudStorUrl = config.devCloudStorUrl;
    summary.devEmcUrl = config.devEmcUrl;
    summary.devGatewayUrl = config.devGatewayUrl;
    summary.emcUrl = config.appEmcUrl;
    summary.gatewayUrl = config.appGatewayUrl;
    summary.tunnelUrl = station ? station->tunnelUrl : std::nullopt;
    summary.stunServers = station ? station->stunServers : std::nullopt;
    summary.deviceId = subDeviceId;
    return summary;
}
