#pragma once
// What one camera can do (`WCapability`), the capability service's reply (`CapabilityModel`), and
// one selectable stream quality (`QualityModel`) parsed from the capability's quality texts.
//
// Quality texts are comma-separated entries "number:label" or "number:label:showName:interp";
// fields are trimmed of blanks, and entries of any other shape are skipped.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

struct QualityModel {
    QualityModel(std::string quality, std::string number);

    std::string quality = "HD";
    std::string number = "1";
    std::string showName;
    std::string interpolation;

    // "ch1" for the SD stream, "ch0" for every other label.
    std::string chNum() const;
};

struct WCapability : ResultModel {
    std::optional<std::string> audioSample;
    bool autoTrack = false;
    bool autoTrackStopPosCtrl = false;
    std::string autoTrackTargets;
    std::optional<std::string> battery;
    std::optional<std::string> diagnose;
    std::optional<std::string> duplexVoice;
    std::optional<std::string> lvsType;
    bool dualLens = false;
    std::optional<std::string> encryptMode;
    std::optional<std::string> localStorRmt;
    std::optional<std::string> localStorageTypes;
    // The camera's connection kinds as one text (not the device record's network record).
    std::optional<std::string> networkConfig;
    std::optional<std::string> pirDetect;
    std::optional<std::string> ptz;
    std::optional<std::string> cognitiveTypes;
    std::optional<std::string> whiteLightCtl;
    std::optional<std::string> opticalZoom;
    std::optional<std::string> variFocus;
    std::optional<std::string> qualities;
    std::optional<std::string> lvs1Qualities;
    std::optional<std::string> dualLensZoomVerge;
    std::optional<std::string> streams;
    std::optional<std::string> voiceDetect;
    std::optional<std::string> feedingTimingLimit;
    std::optional<std::string> privLiveStream;
    bool onvif = false;
    bool mic = true;
    bool speaker = true;
    bool indicatorLightCtl = false;
    bool hibernate = false;
    bool wlanOnlineSet = false;
    bool wlanOnlineSwitch = false;
    bool pelco = false;
    bool newtz = false;
    std::optional<std::string> pirDetectionRanges;
    bool localRtsp = false;
    bool detectEnhance = false;
    bool manualNightVersion = true;
    bool floodlight = false;
    bool floodlightBrightCtrl = false;
    bool floodlightTimeCtrl = false;
    bool siren = false;
    bool feeding = false;
    bool genAlarmThumb = false;
    bool localStorFullDay = false;
    bool cloudStorFullDay = false;
    bool privateBase = false;
    bool privateRegion = false;
    bool privateTimedHibernate = false;
    bool nightVisionColorCtrl = false;
    bool lowPowerStorage = false;
    bool nightVision2 = false;
    bool floodlightNightMode = false;
    bool floodlightTiming = false;
    bool floodlightDual = false;
    bool staticLocalIp = false;
    std::int64_t osdCtrl = 0;
    std::int64_t sims = 0;
    std::int64_t simsCtrl = 0;
    std::optional<std::string> alarmMediaTypes;
    std::int64_t actionButtons = 0;
    bool showChargingCapacity = false;
    std::string insideCognitiveTypes;
    bool soundDetect = false;
    bool lpRetriggerIntervalType = false;
    bool detectionAreaShowHint = false;
    bool micVolumeCtrl = false;
    std::string tfPlaybackType;
    bool sirenSoundsCtrl = false;
    bool tamper = false;
    std::int64_t dispScreen = 0;
    std::int64_t appDefaultLiveStreamMute = 0;
    std::int64_t appDefaultPlaybackMute = 0;

    bool supportDispScreen() const;
    bool supportAutoTrackTargets() const;
    bool haveAutoTrackHumanoid() const;
    bool haveAutoTrackVehicle() const;
    bool haveAutoTrackPet() const;
    bool haveAutoTrackPackage() const;
    bool haveAutoTrackFall() const;
    // Recognition on the camera itself, falling back to the general recognition kinds when the
    // camera lists none of its own.
    bool haveInsideCognitiveHumanoid() const;
    bool settingHaveInsideCognitiveHumanoid() const;
    bool haveInsideCognitiveVehicle() const;
    bool haveInsideCognitivePet() const;
    bool haveInsideCognitivePackage() const;
    bool haveInsideCognitiveFall() const;
    bool isSupportSDP2PMode() const;
    bool supportOSD() const;
    bool supportSims() const;
    bool alarmMediaTypesSupportVideoAndImageConfig() const;
    std::vector<QualityModel> qualitiesArr() const;
    std::vector<QualityModel> lvsQualitiesArr() const;
    std::vector<QualityModel> creatQualitiesArr(
        const std::optional<std::string>& qualitiesStr) const;
    bool isEthernetCamera() const;
    bool supportTf() const;
    bool isOldLightDevice() const;
};

// The reply of the capability service for one device or device model.
struct CapabilityModel : ResultModel {
    std::shared_ptr<const WCapability> capability;
    std::optional<std::string> deviceMode;
    std::optional<std::string> vendorCode;
};

// The quality list of a quality text (none gives the empty list).
std::vector<QualityModel> parseQualities(const std::optional<std::string>& text);

void from_json(const platform::Json& j, WCapability& r);
void to_json(platform::Json& j, const WCapability& r);
void from_json(const platform::Json& j, CapabilityModel& r);
void to_json(platform::Json& j, const CapabilityModel& r);
