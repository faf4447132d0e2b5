/*
 * Moves the device list's records between JSON and structs whose fields may be absent, and answers
 * questions about them. Plain fields go through the record macros, while device kinds pass through
 * readKind and writeKind, which translate between a raw number and the enum. The accessors apply
 * their defaults at the time of the call and leave the stored field untouched, so a default does
 * not reach the JSON when the record is written back.
 */
#include "macos/account/DeviceRecords.h"
#include "platform/http/HttpClient.h"

#include <algorithm>

namespace {

// A device kind member: a number (or numeric text) that names a kind; anything else leaves the
// field as it is.
void readKind(const platform::Json& j, const char* key, std::optional<DeviceModeType>& field) {
    long long raw = 0;
    if (platform::read(j, key, raw)) {
        // The lookup result is tested before the assignment, so an unknown number cannot clear a
        // kind the field already holds.
        if (auto kind = DeviceModeTypeFromRawValue(raw)) {
            field = kind;
        }
    }
}

// An absent kind writes no key, so a record read without a kind is written without one too.
void writeKind(platform::Json& j, const char* key, const std::optional<DeviceModeType>& field) {
    if (field) {
        platform::write(j, key, rawValue(*field));
    }
}

}  // namespace

bool isHttpsAddress(const std::optional<std::string>& url) {
    return url && platform::isHttpsUrl(*url);
}

// ---- ConDeviceModel

void from_json(const platform::Json& j, ConDeviceModel& r) {
    ZQ_RECORD_READ(deviceId)
    ZQ_RECORD_READ(mac)
    readKind(j, "deviceType", r.deviceType);
    ZQ_RECORD_READ(aliasName)
    ZQ_RECORD_READ(conType)
    ZQ_RECORD_READ(conStatus)
    ZQ_RECORD_READ(conTs)
}

void to_json(platform::Json& j, const ConDeviceModel& r) {
    ZQ_RECORD_WRITE(deviceId)
    ZQ_RECORD_WRITE(mac)
    writeKind(j, "deviceType", r.deviceType);
    ZQ_RECORD_WRITE(aliasName)
    ZQ_RECORD_WRITE(conType)
    ZQ_RECORD_WRITE(conStatus)
    ZQ_RECORD_WRITE(conTs)
}

DeviceModeType ConDeviceModel::curDeviceType() const {
    return deviceType.value_or(DeviceModeType::IPCamera);
}

ConAcountType ConDeviceModel::curConAcountType() const {
    // Two fallbacks apply in turn: an absent conType is looked up as "0", and Bound covers only a
    // text that the lookup does not list.
    return ConAcountTypeFromRawValue(conType.value_or("0")).value_or(ConAcountType::Bound);
}

bool ConDeviceModel::isShareVaild() const {
    // An absent conStatus compares unequal to "1" and gives false here, whereas
    // shareDeviceConStatus reads the same absence as "1".
    return conStatus == "1";
}

ShareDeviceStatus ConDeviceModel::shareDeviceConStatus() const {
    return ShareDeviceStatusFromRawValue(conStatus.value_or("1"))
        .value_or(ShareDeviceStatus::Valid);
}

bool ConDeviceModel::isShareDevice() const {
    return conType == "1";
}

// ---- groups

void from_json(const platform::Json& j, GroupDidModel& r) {
    ZQ_RECORD_READ(slot)
    ZQ_RECORD_READ(did)
}
void to_json(platform::Json& j, const GroupDidModel& r) {
    ZQ_RECORD_WRITE(slot)
    ZQ_RECORD_WRITE(did)
}
void from_json(const platform::Json& j, GroupsModel& r) {
    ZQ_RECORD_READ(groupid)
    ZQ_RECORD_READ(name)
    ZQ_RECORD_READ(dids)
}
void to_json(platform::Json& j, const GroupsModel& r) {
    ZQ_RECORD_WRITE(groupid)
    ZQ_RECORD_WRITE(name)
    ZQ_RECORD_WRITE(dids)
}

// ---- DevGeneralModel

void from_json(const platform::Json& j, DevGeneralModel& r) {
    ZQ_RECORD_READ(deviceId)
    readKind(j, "deviceType", r.deviceType);
    ZQ_RECORD_READ(deviceMode)
    ZQ_RECORD_READ(vendorCode)
    ZQ_RECORD_READ(accessPubKey)
    ZQ_RECORD_READ(accessPriKey)
    ZQ_RECORD_READ(context)
    ZQ_RECORD_READ(slaves)
    ZQ_RECORD_READ(master)
    ZQ_RECORD_READ(activeTime)
    ZQ_RECORD_READ(prodName)
    ZQ_RECORD_READ(fbbGroup)
    ZQ_RECORD_READ(ispLocking)
}

void to_json(platform::Json& j, const DevGeneralModel& r) {
    ZQ_RECORD_WRITE(deviceId)
    writeKind(j, "deviceType", r.deviceType);
    ZQ_RECORD_WRITE(deviceMode)
    ZQ_RECORD_WRITE(vendorCode)
    ZQ_RECORD_WRITE(accessPubKey)
    ZQ_RECORD_WRITE(accessPriKey)
    ZQ_RECORD_WRITE(context)
    ZQ_RECORD_WRITE(slaves)
    ZQ_RECORD_WRITE(master)
    ZQ_RECORD_WRITE(activeTime)
    ZQ_RECORD_WRITE(prodName)
    ZQ_RECORD_WRITE(fbbGroup)
    ZQ_RECORD_WRITE(ispLocking)
}

DeviceModeType DevGeneralModel::curDeviceType() const {
    return deviceType.value_or(DeviceModeType::IPCamera);
}

std::optional<std::string> DevGeneralModel::sdcName() const {
    if (!context) {
        return std::nullopt;
    }
    // The backslashes are taken out of a copy, so the stored context is written back as it was
    // received. For example, {\"config\":{\"sdcName\":\"x\"}} becomes {"config":{"sdcName":"x"}},
    // which parses and yields x.
    std::string text = *context;
    // Some services send the document with every quote escaped.
    text.erase(std::remove(text.begin(), text.end(), '\\'), text.end());
    const auto document = platform::parse(text);
    if (!document || !document->is_object()) {
        return std::nullopt;
    }
    // The iterator points into document, which must stay alive until the name has been read.
    const auto config = document->find("config");
    if (config == document->end() || !config->is_object()) {
        return std::nullopt;
    }
    std::optional<std::string> sdcName;
    platform::read(*config, "sdcName", sdcName);
    return sdcName;
}
