// What the client knows of one camera's present state, as the device gateway reports it,
// with the quality rules and the predicates that interpret its status and capability texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/core/Observable.h"
#include "desktop/core/RecordIo.h"

namespace nimbrel {

// Base settings and status. `shownSnapshotUrl` is the picture address the screens show; it
// follows `snapshotUrl` (the empty text when that is absent) and is not a JSON member.
struct Base {
    // AppSession::findDeviceInfo compares the id of the enclosing DeviceInfo, not this one, so a
    // record whose outer id is absent is not found even when this one is filled.
    std::optional<std::string> deviceId;
    std::optional<std::string> whiteBalance;
    std::optional<std::string> freqValue;
    std::optional<std::string> nightMode;
    std::optional<std::string> orientationValue;
    std::optional<std::string> aliasName;
    // Changing this member alone does not move shownSnapshotUrl. The two are brought together in
    // afterRead(), so code that replaces the address later must set the observable as well for
    // watchers to see it.
    std::optional<std::string> snapshotUrl;
    std::optional<std::string> snapshotTs;
    std::optional<std::string> tzManualAdjust;
    std::optional<std::string> accessKey;
    std::optional<std::string> channelId;
    std::optional<std::string> city;
    std::optional<std::string> connReadyTime;
    std::optional<std::string> continent;
    std::optional<std::string> country;
    std::optional<std::string> deviceMode;
    // A text, separate from the whole-number deviceType of DeviceInfo. The value "5" makes
    // isSupportFilter() true even when the device has no capability record.
    std::optional<std::string> deviceType;
    std::optional<std::string> endpoint;
    std::optional<std::string> fwVersion;
    std::optional<std::string> lastCamAlarmResReqStorMode;
    std::optional<std::string> lastCamAlarmResReqTime;
    std::optional<std::string> lastCamCloudstorResReqStorMode;
    std::optional<std::string> lastCamCloudstorResReqTime;
    std::optional<std::string> lastCamSnapshotResReqStorMode;
    std::optional<std::string> lastCamSnapshotResReqTime;
    std::optional<std::string> lastPingTime;
    std::optional<std::string> masterUid;
    std::optional<std::string> newFwVersion;
    std::optional<std::string> onlineModified;
    std::optional<std::string> onlineModifier;
    std::optional<std::string> onlineStatus;
    std::optional<std::string> prodName;
    std::optional<std::string> remoteAddr;
    std::optional<std::string> subdivision1;
    std::optional<std::string> tunnelTopic;
    std::optional<std::string> vendorCode;
    std::optional<std::string> websocketFD;
    std::optional<std::string> wssPingInterval;
    std::optional<std::string> zone;
    std::optional<std::string> aclid;
    // isCharging() accepts only the exact text "1"; an absent value or another text, such as "01",
    // counts as not charging.
    std::optional<std::string> chargeStatus;
    std::optional<std::string> batteryCapacity;
    Observable<std::string> shownSnapshotUrl;

    NIMBREL_RECORD(Base)
    void afterRead() { shownSnapshotUrl.set(snapshotUrl.value_or("")); }
    // One list of members serves whatever IO is passed: IO decides what each call does with a
    // member, and Self can be a const or a changeable record. A new member needs a line here too,
    // or an IO working through the list will pass it by.
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        // The id and two of the times below go through strictText, the other members through
        // optText. Keep each key with its own call when rearranging lines.
        io.strictText("deviceId", self.deviceId);
        io.optText("whiteBalance", self.whiteBalance);
        io.optText("freqValue", self.freqValue);
        io.optText("nightMode", self.nightMode);
        io.optText("orientationValue", self.orientationValue);
        io.optText("aliasName", self.aliasName);
        io.optText("snapshotUrl", self.snapshotUrl);
        io.optText("snapshotTs", self.snapshotTs);
        io.optText("tzManualAdjust", self.tzManualAdjust);
        io.optText("accessKey", self.accessKey);
        io.optText("channelId", self.channelId);
        io.optText("city", self.city);
        io.optText("connReadyTime", self.connReadyTime);
        io.optText("continent", self.continent);
        io.optText("country", self.country);
        io.optText("deviceMode", self.deviceMode);
        io.optText("deviceType", self.deviceType);
        io.optText("endpoint", self.endpoint);
        io.optText("fwVersion", self.fwVersion);
        io.optText("lastCamAlarmResReqStorMode", self.lastCamAlarmResReqStorMode);
        io.strictText("lastCamAlarmResReqTime", self.lastCamAlarmResReqTime);
        io.optText("lastCamCloudstorResReqStorMode", self.lastCamCloudstorResReqStorMode);
        io.optText("lastCamCloudstorResReqTime", self.lastCamCloudstorResReqTime);
        io.optText("lastCamSnapshotResReqStorMode", self.lastCamSnapshotResReqStorMode);
        io.strictText("lastCamSnapshotResReqTime", self.lastCamSnapshotResReqTime);
        io.optText("lastPingTime", self.lastPingTime);
        io.optText("masterUid", self.masterUid);
        io.optText("newFwVersion", self.newFwVersion);
        io.optText("onlineModified", self.onlineModified);
        io.optText("onlineModifier", self.onlineModifier);
        io.optText("onlineStatus", self.onlineStatus);
        io.optText("prodName", self.prodName);
        io.optText("remoteAddr", self.remoteAddr);
        io.optText("subdivision1", self.subdivision1);
        io.optText("tunnelTopic", self.tunnelTopic);
        io.optText("vendorCode", self.vendorCode);
        io.optText("websocketFD", self.websocketFD);
        io.optText("wssPingInterval", self.wssPingInterval);
        io.optText("zone", self.zone);
        io.optText("aclid", self.aclid);
        io.optText("chargeStatus", self.chargeStatus);
        io.optText("batteryCapacity", self.batteryCapacity);
    }
};

// What the device can do. The service spells the siren key "siren" and two blanks.
struct Capability {
    // A single text here, whereas Info has a member with the same name and JSON key that is a
    // whole NetworkInfoBean. They sit at different levels of the record and are independent.
    std::optional<std::string> networkConfig;
    // Entries are separated by commas and their fields by colons. The first field is the quality
    // number and the fourth, when present and not empty, its display name: with "2:a:b:Clear,5",
    // quality 2 is shown as "Clear" and quality 5, having no fourth field, as the built-in "FHD".
    std::optional<std::string> qualities;
    std::optional<std::string> ptz;
    std::optional<std::string> autoTrack;
    std::optional<std::string> pirDetect;
    std::optional<std::string> voiceDetect;
    std::optional<std::string> duplexVoice;
    std::optional<std::string> localStorageTypes;
    std::optional<std::string> battery;
    std::optional<std::string> encryptMode;
    std::optional<std::string> diagnose;
    std::optional<std::string> onvif;
    std::optional<std::string> indicatorLightCtl;
    std::optional<std::string> pelco;
    std::optional<std::string> newtz;
    std::optional<std::string> localStorRmt;
    std::optional<std::string> whiteLightCtl;
    std::optional<std::string> detectEnhance;
    std::optional<std::string> localRtsp;
    std::optional<std::string> rtmp;
    // A comma-separated list in which isSupportHumanoid() looks for the entry "humanoid":
    // "face,humanoid" gives true, "humanoids" gives false.
    std::optional<std::string> cognitiveTypes;
    std::optional<std::string> manualNightVersion;
    std::optional<std::string> floodlight;
    std::optional<std::string> siren;
    std::optional<std::string> genAlarmThumb;
    std::optional<std::string> floodlightBrightCtrl;
    std::optional<std::string> privateBase;
    std::optional<std::string> localStorFullDay;
    std::optional<std::string> cloudStorFullDay;
    std::optional<std::string> rtmpStopBySession;
    std::optional<std::string> feeding;
    std::optional<std::string> nightVisionColorCtrl;
    std::optional<std::string> cloudStorageModes;
    std::optional<std::string> hibernate;
    std::optional<std::string> mic;
    std::optional<std::string> opticalZoom;
    std::optional<std::string> privLiveStream;
    std::optional<std::string> speaker;
    std::optional<std::string> variFocus;
    std::optional<std::string> wlanOnlineSet;
    std::optional<std::string> soundDetect;
    // isSupportAI() tests only that this is present, so even the text "0" counts as support. That
    // differs from ptz and soundDetect, which must equal "1".
    std::optional<std::string> insideCognitiveTypes;
    std::optional<std::string> dualLens;
    std::optional<std::string> dualLensZoomVerge;

    NIMBREL_RECORD(Capability)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        // The quoted keys are the names used in the JSON, tied to the members only by this list.
        // Renaming a member leaves the exchange as it was, while changing a key addresses a
        // different value.
        io.optText("networkConfig", self.networkConfig);
        io.optText("qualities", self.qualities);
        io.optText("ptz", self.ptz);
        io.optText("autoTrack", self.autoTrack);
        io.optText("pirDetect", self.pirDetect);
        io.optText("voiceDetect", self.voiceDetect);
        io.optText("duplexVoice", self.duplexVoice);
        io.optText("localStorageTypes", self.localStorageTypes);
        io.optText("battery", self.battery);
        io.optText("encryptMode", self.encryptMode);
        io.optText("diagnose", self.diagnose);
        io.optText("onvif", self.onvif);
        io.optText("indicatorLightCtl", self.indicatorLightCtl);
        io.optText("pelco", self.pelco);
        io.optText("newtz", self.newtz);
        io.optText("localStorRmt", self.localStorRmt);
        io.optText("whiteLightCtl", self.whiteLightCtl);
        io.optText("detectEnhance", self.detectEnhance);
        io.optText("localRtsp", self.localRtsp);
        io.optText("rtmp", self.rtmp);
        io.optText("cognitiveTypes", self.cognitiveTypes);
        io.optText("manualNightVersion", self.manualNightVersion);
        io.optText("floodlight", self.floodlight);
        // The two trailing blanks belong to the key and must survive any tidying: "siren" alone is
        // a different key, and the member would miss the service's value.
        io.optText("siren  ", self.siren);
        io.optText("genAlarmThumb", self.genAlarmThumb);
        io.optText("floodlightBrightCtrl", self.floodlightBrightCtrl);
        io.optText("privateBase", self.privateBase);
        io.optText("localStorFullDay", self.localStorFullDay);
        io.optText("cloudStorFullDay", self.cloudStorFullDay);
        io.optText("rtmpStopBySession", self.rtmpStopBySession);
        io.optText("feeding", self.feeding);
        io.optText("nightVisionColorCtrl", self.nightVisionColorCtrl);
        io.optText("cloudStorageModes", self.cloudStorageModes);
        io.optText("hibernate", self.hibernate);
        io.optText("mic", self.mic);
        io.optText("opticalZoom", self.opticalZoom);
        io.optText("privLiveStream", self.privLiveStream);
        io.optText("speaker", self.speaker);
        io.optText("variFocus", self.variFocus);
        io.optText("wlanOnlineSet", self.wlanOnlineSet);
        io.optText("soundDetect", self.soundDetect);
        io.optText("insideCognitiveTypes", self.insideCognitiveTypes);
        io.optText("dualLens", self.dualLens);
        io.optText("dualLensZoomVerge", self.dualLensZoomVerge);
    }
};

// The qualities and predicates of DeviceInfo do not consult these settings, so an absent or odd
// value here changes none of their answers.
struct TimeConfig {
    std::optional<std::string> autoAdjust;
    std::optional<std::string> dst;
    std::optional<std::string> tzDistrict;
    std::optional<std::string> tzGmt;
    std::optional<std::string> tzName;
    std::optional<std::string> tzString;
    std::optional<std::string> tzUtc;
    std::optional<std::string> tzValue;

    NIMBREL_RECORD(TimeConfig)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        io.optText("autoAdjust", self.autoAdjust);
        io.optText("dst", self.dst);
        io.optText("tzDistrict", self.tzDistrict);
        io.optText("tzGmt", self.tzGmt);
        io.optText("tzName", self.tzName);
        io.optText("tzString", self.tzString);
        io.optText("tzUtc", self.tzUtc);
        io.optText("tzValue", self.tzValue);
    }
};

// The device's cloud plan.
struct ProtectionPlanBean {
    // Counts only as the exact text "true", and only while the plan runs: isCloudSupportAI()
    // checks isValid() first, so "true" on an ended plan gives no cloud support, and neither does
    // "1" on a running one.
    std::optional<std::string> alarmRek;
    // Parsed anew at each isValid() call. With "1700000000000" the plan is valid while nowMillis()
    // is below that number; an absent or unreadable text counts as a plan that is over.
    std::optional<std::string> validTsEnd;
    // The plan end (`validTsEnd`, milliseconds since the epoch) is still to come.
    bool isValid() const;

    NIMBREL_RECORD(ProtectionPlanBean)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        io.optText("alarmRek", self.alarmRek);
        io.optText("validTsEnd", self.validTsEnd);
    }
};

// The members are optional texts, signal values included, so a caller that needs a number must
// parse it and allow for absence.
struct NetworkInfoBean {
    std::optional<std::string> ethMac;
    std::optional<std::string> localDirectProbeUrl;
    std::optional<std::string> localIp;
    std::optional<std::string> wanIp;
    std::optional<std::string> wlanMac;
    std::optional<std::string> ssid;
    std::optional<std::string> netLinkType;
    std::optional<std::string> wifiSignal;
    std::optional<std::string> wifiRssi;
    std::optional<std::string> ipConfigMode;
    std::optional<std::string> dnsServers;
    std::optional<std::string> localIpMask;
    std::optional<std::string> gatewayIp;
    std::optional<std::string> cellularSignal;
    std::optional<std::string> cellularRssi;

    NIMBREL_RECORD(NetworkInfoBean)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        io.optText("ethMac", self.ethMac);
        io.optText("localDirectProbeUrl", self.localDirectProbeUrl);
        io.optText("localIp", self.localIp);
        io.optText("wanIp", self.wanIp);
        io.optText("wlanMac", self.wlanMac);
        io.optText("ssid", self.ssid);
        io.optText("netLinkType", self.netLinkType);
        io.optText("wifiSignal", self.wifiSignal);
        io.optText("wifiRssi", self.wifiRssi);
        io.optText("ipConfigMode", self.ipConfigMode);
        io.optText("dnsServers", self.dnsServers);
        io.optText("localIpMask", self.localIpMask);
        io.optText("gatewayIp", self.gatewayIp);
        io.optText("cellularSignal", self.cellularSignal);
        io.optText("cellularRssi", self.cellularRssi);
    }
};

// Feeder state.
struct FeedConfig {
    // Read as a number and compared with 100 by isFoodShortage(). Once a FeedConfig is present, an
    // absent or unreadable text counts as 0 and therefore as a shortage; without a FeedConfig
    // there is no shortage.
    std::optional<std::string> feedRemain;

    NIMBREL_RECORD(FeedConfig)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        io.optText("feedRemain", self.feedRemain);
    }
};

// Each part can be absent on its own. Code reaching into one must test the Info, then the part,
// then the member, because dereferencing an empty optional is undefined.
struct Info {
    std::optional<Base> base;
    // Without it getQualities() is empty, getQualityText() uses its built-in texts, and
    // isSupportPtz(), isSupportSoundDetect() and isSupportHumanoid() answer false. isSupportAI()
    // can still be true through the cloud plan.
    std::optional<Capability> capability;
    std::optional<TimeConfig> timeConfig;
    std::optional<ProtectionPlanBean> protectionPlan;
    std::optional<NetworkInfoBean> networkConfig;
    std::optional<FeedConfig> feedConfig;

    NIMBREL_RECORD(Info)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        io.record("base", self.base);
        io.record("capability", self.capability);
        io.record("timeConfig", self.timeConfig);
        io.record("protectionPlan", self.protectionPlan);
        io.record("networkConfig", self.networkConfig);
        io.record("feedConfig", self.feedConfig);
    }
};

// One camera's record in `AppSession.deviceInfos`.
struct DeviceInfo {
    std::optional<std::string> did;
    std::optional<int64_t> dtype;
    // AppSession::findDeviceInfo searches by this id and returns the first match, so a later
    // duplicate is not reached and a record without an id cannot be found.
    std::optional<std::string> deviceId;
    std::optional<int64_t> deviceType;
    // When this is absent, the predicates below answer false, the quality list is empty and there
    // is no default quality.
    std::optional<Info> info;

    // The device's quality numbers in the order of its `qualities` text (repeats kept); [1]
    // when an entry does not start with an integer; empty without a `qualities` text.
    std::vector<int64_t> getQualities() const;
    // The largest quality number; nothing when the device has no quality list.
    std::optional<int64_t> getDefultQuality() const;
    // Display text of a quality of `device` (the record of its id in `AppSession.deviceInfos`,
    // found by the caller): the device's own name for it when its entry has one, else the
    // built-in text, which is also the text without a record.
    static std::string getQualityText(const DeviceInfo* device, int64_t quality);

    bool isSupportPtz() const;
    bool isCharging() const;
    bool isFoodShortage() const;
    bool isSupportSoundDetect() const;
    bool isSupportHumanoid() const;
    // The answer can turn false when the plan runs out, with no change to the record, so ask again
    // instead of storing it.
    bool isCloudSupportAI() const;
    // True on either of two grounds, a running cloud plan or the device's own
    // insideCognitiveTypes, so it may stay true after the plan has ended.
    bool isSupportAI() const;
    // The widest predicate: true when isSupportAI(), isSupportHumanoid() or isSupportSoundDetect()
    // is, or when the device type in Base is "5".
    bool isSupportFilter() const;

    NIMBREL_RECORD(DeviceInfo)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        io.strictText("did", self.did);
        io.strictInt("dtype", self.dtype);
        io.strictText("deviceId", self.deviceId);
        io.strictInt("deviceType", self.deviceType);
        io.record("info", self.info);
    }
};

// Reply of "/v1/fetch-infos".
struct DeviceInfoBean {
    // Holds records by value, while AppSession::deviceInfos holds shared pointers, so each record
    // must be placed in a shared object before the session can keep it. Being optional, it can
    // tell an absent list from an empty one.
    std::optional<std::vector<DeviceInfo>> infos;

    NIMBREL_RECORD(DeviceInfoBean)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        io.records("infos", self.infos);
    }
};

}  // namespace nimbrel
