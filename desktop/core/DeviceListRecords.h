// The account's devices as the account node lists them, and their per-device service
// addresses as the configuration services return them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/core/RecordIo.h"

namespace nimbrel {

// One device bound to, or shared with (conType 1), the account.
struct ConDevices {
    // Each field is optional so that a missing value can stay distinct from an empty text or a
    // zero. Test it before reading, since dereferencing an empty optional is undefined behaviour.
    std::optional<std::string> deviceId;
    std::optional<std::string> aliasName;
    std::optional<int64_t> deviceType;
    std::optional<int64_t> shares;
    // An empty optional never equals a number, so `conType == 1` is false for a device that came
    // without the field, and such a device then counts as not shared.
    std::optional<int64_t> conType;
    std::optional<int64_t> conStatus;
    // This status is text whereas conStatus is a number, so one cannot be compared with or copied
    // into the other without a conversion.
    std::optional<std::string> bindStatus;
    std::optional<int64_t> conTs;

    NIMBREL_RECORD(ConDevices)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        // This list ties members to their keys: a new member needs its own line here, or whatever
        // goes through fields() passes it by. Self is deduced, so a const record fits the same
        // list as a mutable one.
        io.strictText("deviceId", self.deviceId);
        io.strictText("aliasName", self.aliasName);
        io.strictInt("deviceType", self.deviceType);
        io.strictInt("shares", self.shares);
        io.strictInt("conType", self.conType);
        io.strictInt("conStatus", self.conStatus);
        io.strictText("bindStatus", self.bindStatus);
        io.strictInt("conTs", self.conTs);
    }
};

// General record of one device; `context` is a JSON text naming its configuration service.
struct DevGenerals {
    std::optional<std::string> master;
    std::optional<std::string> deviceId;
    std::optional<int64_t> deviceType;
    std::optional<std::string> deviceMode;
    std::optional<std::string> vendorCode;
    std::optional<std::string> prodName;
    // Held as one unparsed string, so a caller has to parse it separately before it can reach the
    // values inside.
    std::optional<std::string> context;
    // The record fixes no unit for activeTime and markTime, so settle that before comparing either
    // with a clock.
    std::optional<int64_t> activeTime;
    std::optional<int64_t> markTime;
    // Plain text like the other fields, so whatever writes out the whole record writes this and
    // accessPriKey too.
    std::optional<std::string> accessPubKey;
    std::optional<std::string> accessPriKey;
    std::optional<std::string> oriNode;
    std::optional<std::string> bindNode;

    NIMBREL_RECORD(DevGenerals)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        io.strictText("master", self.master);
        io.strictText("deviceId", self.deviceId);
        io.strictInt("deviceType", self.deviceType);
        io.strictText("deviceMode", self.deviceMode);
        io.strictText("vendorCode", self.vendorCode);
        io.strictText("prodName", self.prodName);
        io.strictText("context", self.context);
        io.strictInt("activeTime", self.activeTime);
        io.strictInt("markTime", self.markTime);
        io.strictText("accessPubKey", self.accessPubKey);
        io.strictText("accessPriKey", self.accessPriKey);
        io.strictText("oriNode", self.oriNode);
        io.strictText("bindNode", self.bindNode);
    }
};

// Reply of "/v3/device-list".
struct DeviceListBean {
    // Nothing here ties the two lists together: they may differ in length and order, so match
    // entries by deviceId and not by position. A list may also be nullopt, which is not the same
    // as an empty vector.
    std::optional<std::vector<ConDevices>> conDevices;
    std::optional<std::vector<DevGenerals>> devGenerals;

    NIMBREL_RECORD(DeviceListBean)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        io.records("conDevices", self.conDevices);
        io.records("devGenerals", self.devGenerals);
    }
};

// Cloud addresses and network parameters of one device.
struct DeviceConfig {
    // The addresses with and without a prefix are separate keys, and none stands in for another
    // here. A caller that wants a fallback, say from devGatewayUrl to gatewayUrl, has to choose it
    // itself.
    std::optional<std::string> devSdcUrl;
    std::optional<std::string> appSdcUrl;
    std::optional<std::string> sdcName;
    std::optional<std::string> deviceId;
    std::optional<int64_t> deviceType;
    // The underscore belongs to the key as well, so the member and the text in fields() both carry
    // it.
    std::optional<std::string> _uts;
    std::optional<std::string> appKeepAliveUrl;
    std::optional<std::string> continent;
    std::optional<std::string> country;
    std::optional<std::string> devCloudStorUrl;
    std::optional<std::string> devEmcUrl;
    std::optional<std::string> devGatewayUrl;
    std::optional<std::string> devKeepAliveUrl;
    // Plural in name but declared as a single text, as is stunServers; the record does not split
    // either of them.
    std::optional<std::string> p2ps;
    std::optional<std::string> region;
    std::optional<std::string> stunServers;
    std::optional<std::string> tunnelUrl;
    std::optional<std::string> zone;
    std::optional<std::string> gatewayUrl;
    std::optional<std::string> cloudStorUrl;
    std::optional<std::string> emcUrl;
    std::optional<std::string> keepAliveUrl;

    NIMBREL_RECORD(DeviceConfig)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        io.strictText("devSdcUrl", self.devSdcUrl);
        io.strictText("appSdcUrl", self.appSdcUrl);
        io.strictText("sdcName", self.sdcName);
        io.strictText("deviceId", self.deviceId);
        io.strictInt("deviceType", self.deviceType);
        io.strictText("_uts", self._uts);
        io.strictText("appKeepAliveUrl", self.appKeepAliveUrl);
        io.strictText("continent", self.continent);
        io.strictText("country", self.country);
        io.strictText("devCloudStorUrl", self.devCloudStorUrl);
        io.strictText("devEmcUrl", self.devEmcUrl);
        io.strictText("devGatewayUrl", self.devGatewayUrl);
        io.strictText("devKeepAliveUrl", self.devKeepAliveUrl);
        io.strictText("p2ps", self.p2ps);
        io.strictText("region", self.region);
        io.strictText("stunServers", self.stunServers);
        io.strictText("tunnelUrl", self.tunnelUrl);
        io.strictText("zone", self.zone);
        io.strictText("gatewayUrl", self.gatewayUrl);
        io.strictText("cloudStorUrl", self.cloudStorUrl);
        io.strictText("emcUrl", self.emcUrl);
        io.strictText("keepAliveUrl", self.keepAliveUrl);
    }
};

// Reply of "/v1/dev-config".
struct DeviceConfigBean {
    // Test for nullopt before iterating. Each entry carries its own deviceId, which is the means
    // of matching it to a device.
    std::optional<std::vector<DeviceConfig>> devices;

    NIMBREL_RECORD(DeviceConfigBean)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        io.records("devices", self.devices);
    }
};

}  // namespace nimbrel
