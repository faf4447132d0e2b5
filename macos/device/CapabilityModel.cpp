/*
 * Ties the capability records to JSON through field lists and answers feature questions from the
 * loaded values. The queries are const and work their answer out afresh on each call, so they
 * follow any later change to a field. Kinds of recognition, storage and network are looked up by
 * word in list texts, while other answers come from flags and numbers. Quality texts take one
 * shared path: split at commas, split at colons, then trimmed into QualityModel entries.
 */
#include "macos/device/CapabilityModel.h"

#include "macos/device/RecordIO.h"
#include "macos/support/CameraUtils.h"
#include "macos/support/TextExtensions.h"

// clang-format off
#define ZQ_WCAPABILITY_FIELDS(X) \
    X(audioSample) X(autoTrack) X(autoTrackStopPosCtrl) X(autoTrackTargets) X(battery) \
    X(diagnose) X(duplexVoice) X(lvsType) X(dualLens) X(encryptMode) X(localStorRmt) \
    X(localStorageTypes) X(networkConfig) X(pirDetect) X(ptz) X(cognitiveTypes) X(whiteLightCtl) \
    X(opticalZoom) X(variFocus) X(qualities) X(lvs1Qualities) X(dualLensZoomVerge) X(streams) \
    X(voiceDetect) X(feedingTimingLimit) X(privLiveStream) X(onvif) X(mic) X(speaker) \
    X(indicatorLightCtl) X(hibernate) X(wlanOnlineSet) X(wlanOnlineSwitch) X(pelco) X(newtz) \
    X(pirDetectionRanges) X(localRtsp) X(detectEnhance) X(manualNightVersion) X(floodlight) \
    X(floodlightBrightCtrl) X(floodlightTimeCtrl) X(siren) X(feeding) X(genAlarmThumb) \
    X(localStorFullDay) X(cloudStorFullDay) X(privateBase) X(privateRegion) \
    X(privateTimedHibernate) X(nightVisionColorCtrl) X(lowPowerStorage) X(nightVision2) \
    X(floodlightNightMode) X(floodlightTiming) X(floodlightDual) X(staticLocalIp) X(osdCtrl) \
    X(sims) X(simsCtrl) X(alarmMediaTypes) X(actionButtons) X(showChargingCapacity) \
    X(insideCognitiveTypes) X(soundDetect) X(lpRetriggerIntervalType) X(detectionAreaShowHint) \
    X(micVolumeCtrl) X(tfPlaybackType) X(sirenSoundsCtrl) X(tamper) X(dispScreen) \
    X(appDefaultLiveStreamMute) X(appDefaultPlaybackMute)
// clang-format on

// clang-format off
#define ZQ_CAPABILITY_MODEL_FIELDS(X) \
    X(capability) X(deviceMode) X(vendorCode)
// clang-format on

ZQ_RECORD_IO(WCapability, ZQ_WCAPABILITY_FIELDS)
ZQ_RECORD_IO(CapabilityModel, ZQ_CAPABILITY_MODEL_FIELDS)

using device_io::contains;

QualityModel::QualityModel(std::string quality, std::string number)
    : quality(std::move(quality)), number(std::move(number)) {}

// The comparison is exact and looks at the label, not at the number, so "sd" in small letters
// gives "ch0".
std::string QualityModel::chNum() const {
    return quality == "SD" ? "ch1" : "ch0";
}

namespace {

// Splits without dropping empty pieces, so n separators give n + 1 pieces: "1::x" becomes "1", ""
// and "x", and an empty text gives one empty piece. Callers can therefore rely on field positions
// and counts. The pieces are views into `text` and must not outlive the characters it points to.
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            // After a trailing separator `start` equals the text's length, which substr accepts,
            // so "a," ends with an empty piece.
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

}  // namespace

std::vector<QualityModel> parseQualities(const std::optional<std::string>& text) {
    std::vector<QualityModel> list;
    if (!text) {
        return list;
    }
    // The views in `entry` point into the string held by `text`, which stays alive for the whole
    // loop.
    for (std::string_view entry : splitKeepingEmpty(*text, ',')) {
        const std::vector<std::string_view> fields = splitKeepingEmpty(entry, ':');
        // An empty text yields one entry with a single field and is dropped here, so it gives an
        // empty list just as an absent text does. Three fields are dropped too, since a show name
        // counts only together with an interpolation.
        if (fields.size() != 2 && fields.size() != 4) {
            continue;
        }
        // The text puts the number first but the constructor takes the label first, hence the
        // swapped indexes: "2: SD" gives quality "SD" and number "2".
        QualityModel model(trimWhiteSpace(fields[1]), trimWhiteSpace(fields[0]));
        if (fields.size() == 4) {
            model.showName = trimWhiteSpace(fields[2]);
            model.interpolation = trimWhiteSpace(fields[3]);
        }
        list.push_back(std::move(model));
    }
    return list;
}

// Tests for any value other than 0, so a negative number counts as support too, unlike in
// supportSims().
bool WCapability::supportDispScreen() const {
    return dispScreen != 0;
}

bool WCapability::supportAutoTrackTargets() const {
    return !CameraUtils::isEmptyStr(autoTrackTargets);
}

bool WCapability::haveAutoTrackHumanoid() const {
    return contains(autoTrackTargets, "humanoid");
}

bool WCapability::haveAutoTrackVehicle() const {
    return contains(autoTrackTargets, "vehicle");
}

bool WCapability::haveAutoTrackPet() const {
    return contains(autoTrackTargets, "pet");
}

bool WCapability::haveAutoTrackPackage() const {
    return contains(autoTrackTargets, "package");
}

bool WCapability::haveAutoTrackFall() const {
    return contains(autoTrackTargets, "fall");
}

// The camera's own list decides alone once it has any text: with "pet" there and "humanoid" in
// `cognitiveTypes`, the answer is false. The general list is asked only when the camera's own is
// empty.
bool WCapability::haveInsideCognitiveHumanoid() const {
    if (!insideCognitiveTypes.empty()) {
        return contains(insideCognitiveTypes, "humanoid");
    }
    if (cognitiveTypes && cognitiveTypes->empty()) {
        return false;
    }
    return contains(cognitiveTypes, "humanoid");
}

// Reads the camera's own list without the fallback, so it can differ from
// haveInsideCognitiveHumanoid() when that list is empty and `cognitiveTypes` names "humanoid".
bool WCapability::settingHaveInsideCognitiveHumanoid() const {
    return contains(insideCognitiveTypes, "humanoid");
}

bool WCapability::haveInsideCognitiveVehicle() const {
    return contains(insideCognitiveTypes, "vehicle");
}

bool WCapability::haveInsideCognitivePet() const {
    return contains(insideCognitiveTypes, "pet");
}

bool WCapability::haveInsideCognitivePackage() const {
    return contains(insideCognitiveTypes, "package");
}

bool WCapability::haveInsideCognitiveFall() const {
    return contains(insideCognitiveTypes, "fall");
}

bool WCapability::isSupportSDP2PMode() const {
    return contains(tfPlaybackType, "priv");
}

// Only 1 and 3 count as support; the default 0, and also 2, give false.
bool WCapability::supportOSD() const {
    return osdCtrl == 1 || osdCtrl == 3;
}

bool WCapability::supportSims() const {
    return sims > 0;
}

// Both kinds must be listed; one alone is not enough.
bool WCapability::alarmMediaTypesSupportVideoAndImageConfig() const {
    return contains(alarmMediaTypes, "video") && contains(alarmMediaTypes, "image");
}

std::vector<QualityModel> WCapability::qualitiesArr() const {
    return parseQualities(qualities);
}

std::vector<QualityModel> WCapability::lvsQualitiesArr() const {
    return parseQualities(lvs1Qualities);
}

// Parses the text passed in and reads none of the record's own quality fields.
std::vector<QualityModel> WCapability::creatQualitiesArr(
    const std::optional<std::string>& qualitiesStr) const {
    return parseQualities(qualitiesStr);
}

bool WCapability::isEthernetCamera() const {
    return contains(networkConfig, "eth");
}

bool WCapability::supportTf() const {
    return contains(localStorageTypes, "tf");
}

// `manualNightVersion` starts as true and `floodlight` as false, so a default record answers
// false. A record with both true stops matching once `floodlightDual` is set.
bool WCapability::isOldLightDevice() const {
    return manualNightVersion && floodlight && !floodlightDual;
}
