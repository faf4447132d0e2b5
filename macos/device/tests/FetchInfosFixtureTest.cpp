// Device records decoded from "v1/fetch-infos" replies: every member, every object empty, and
// members of the wrong kind; and the encode that must give back every member it decoded.

#include <gtest/gtest.h>

#include "DeviceTestSupport.h"
#include "macos/device/CameraModel.h"

namespace {

// Starts from a default-constructed camera, so members absent from the info stay missing or at
// their defaults. A refused assign is recorded as a failure and the camera is still returned.
CameraModel decode(const platform::Json& info) {
    CameraModel camera;
    EXPECT_TRUE(platform::assign(info, camera));
    return camera;
}

platform::Json encode(const CameraModel& camera) {
    platform::Json j = platform::Json::object();
    to_json(j, camera);
    return j;
}

// The base class installs the device lookup, kind registry and strings table before each case and
// removes them afterwards, so record methods that consult them do not depend on an earlier case.
class FetchInfosFixture : public DeviceRecordTest {};

TEST_F(FetchInfosFixture, FullReplyRoundTripsEveryMemberInDeclarationOrder) {
    const auto infos = fetchInfos(loadFixture("fetch-infos-full.json"));
    ASSERT_EQ(infos.size(), 1u);
    const platform::Json& info = infos[0].second;
    const platform::Json encoded = encode(decode(info));
    // ordered_json compares objects member by member in order, so this also checks that every
    // record writes its fields in declaration order and with the kind the service uses.
    EXPECT_EQ(encoded, info) << platform::dump(encoded);
    // Equality alone would still hold if a member were missing from both the fixture and the
    // record; the fixed count of top-level members catches that.
    EXPECT_EQ(encoded.size(), 45u);
}

TEST_F(FetchInfosFixture, FullReplyDecodesTheDocumentedValues) {
    const CameraModel camera = decode(fetchInfos(loadFixture("fetch-infos-full.json"))[0].second);

    // Presence is asserted before the first dereference, so a missing record ends the test instead
    // of being read through a null pointer.
    ASSERT_TRUE(camera.base);
    EXPECT_EQ(camera.base->deviceId, "dev-full");
    EXPECT_EQ(camera.base->onlineStatus, 2);
    // lightMode is text while onlineStatus is a number, though both read 2 here; the kinds must
    // stay apart for the encode to write back what came in.
    EXPECT_EQ(camera.base->lightMode, "2");
    EXPECT_EQ(camera.base->batteryCapacity, 87);
    EXPECT_TRUE(camera.base->isCharging());
    EXPECT_EQ(camera.base->prodName, "base-prodName");

    ASSERT_TRUE(camera.capability);
    const WCapability& cap = *camera.capability;
    EXPECT_EQ(cap.audioSample, "cap-audioSample");
    EXPECT_EQ(cap.appDefaultPlaybackMute, 173);
    EXPECT_TRUE(cap.supportOSD());
    EXPECT_TRUE(cap.supportSims());
    // The list is parsed from the capability's qualities text. A show name on the second entry
    // means that it used the four-part form.
    const auto qualities = cap.qualitiesArr();
    ASSERT_EQ(qualities.size(), 2u);
    EXPECT_EQ(qualities[1].number, "2");
    EXPECT_EQ(qualities[1].showName, "High");

    ASSERT_TRUE(camera.streamConfig && camera.streamConfig->streams);
    ASSERT_EQ(camera.streamConfig->streams->size(), 2u);
    EXPECT_EQ((*camera.streamConfig->streams)[1].quality, "2");
    EXPECT_EQ(camera.livePolicy->upnp, "1");
    EXPECT_EQ(camera.localAccountConfig->password, "local-secret");
    EXPECT_EQ(camera.networkConfig->networkItemComment(), "Home");
    EXPECT_TRUE(camera.networkConfig->isIPAuto());
    ASSERT_TRUE(camera.viewAnglesConfig->viewAngles);
    EXPECT_EQ(camera.viewAnglesConfig->viewAngles->at(0).name, "Door");

    EXPECT_EQ(camera.localStorConfig->remoteTFUrl, "https://tf.example.test/dev-full");
    ASSERT_TRUE(camera.localStorConfig->policies);
    EXPECT_EQ(camera.localStorConfig->policies->at(0).weekDays,
              (std::vector<std::string>{"1", "2", "7"}));
    EXPECT_EQ(camera.motionDetectConfig->level, "High");
    // This record has typed fields such as level and also a carried map, which keeps members as
    // JSON values under their keys, so pirEnable can be compared as a boolean.
    EXPECT_EQ(camera.motionDetectConfig->carried.at("pirEnable"), true);
    EXPECT_EQ(camera.moveMonitorConfig->carried.at("sensitivity"), 3);
    EXPECT_EQ(camera.cloudStorConfig->enable, true);
    EXPECT_TRUE(camera.cloudStorPlan->serviceIsVaild());
    EXPECT_EQ(camera.timeConfig->tzValue, "-300");
    EXPECT_EQ(camera.tfcardConfig->tfCardStatus(), TFStatus::Normal);
    EXPECT_FALSE(camera.indicatorLightConfig->enable);
    EXPECT_EQ(camera.onvifConfig->port, "8000");
    EXPECT_EQ(camera.newFwversion->priority, "4");
    EXPECT_TRUE(camera.actionDetectConfig->enable);
    EXPECT_EQ(camera.lightingFreqConfig->freqValue, 50);
    EXPECT_TRUE(camera.hibernateConfig->isOn());
    EXPECT_EQ(camera.rtspConfig->port, 554);
    EXPECT_EQ(camera.screenConfig->offInterval, 30);
    EXPECT_EQ(camera.simsConfig->haveSimsCount(), 2);
    EXPECT_EQ(camera.batteryConfig->quantity, 76);
    EXPECT_TRUE(camera.protectionPlan->serviceIsVaild());
    EXPECT_TRUE(camera.protectionPlan->isAiPlan());
    EXPECT_TRUE(camera.protectionPlan->alarmRek);
    ASSERT_TRUE(camera.autoHibernateConfig->timePolicies);
    EXPECT_EQ(camera.autoHibernateConfig->timePolicies->size(), 3u);
    EXPECT_EQ(camera.nightVision2Config->carried.at("mode"), "color");
    EXPECT_EQ(camera.userSetting.at("other"), "kept");
    EXPECT_TRUE(camera.tamperGuardConfig);
}

TEST_F(FetchInfosFixture, EmptyObjectsDecodeToTheirDefaults) {
    const auto infos = fetchInfos(loadFixture("fetch-infos-empty.json"));
    ASSERT_EQ(infos.size(), 1u);
    const CameraModel camera = decode(infos[0].second);

    // Every object is present, holding its defaults.
    ASSERT_TRUE(camera.base && camera.capability && camera.streamConfig && camera.livePolicy &&
                camera.networkConfig && camera.viewAnglesConfig && camera.localStorConfig &&
                camera.motionDetectConfig && camera.cloudStorPlan && camera.protectionPlan &&
                camera.indicatorLightConfig && camera.screenConfig && camera.lightingFreqConfig &&
                camera.onvifConfig && camera.rtspConfig && camera.simsConfig &&
                camera.batteryConfig && camera.hibernateConfig && camera.autoHibernateConfig &&
                camera.tamperGuardConfig);
    // Two sorts of field meet here: lightMode and onlineStatus fall back to "0" and 1, while
    // deviceId has no default and stays without a value.
    EXPECT_EQ(camera.base->lightMode, "0");
    EXPECT_EQ(camera.base->onlineStatus, 1);
    EXPECT_FALSE(camera.base->deviceId);
    EXPECT_TRUE(camera.capability->mic);
    EXPECT_TRUE(camera.capability->speaker);
    EXPECT_TRUE(camera.capability->manualNightVersion);
    // qualities has no value, and qualitiesArr must accept that and return an empty list, as the
    // parser does for a missing text.
    EXPECT_FALSE(camera.capability->qualities);
    EXPECT_TRUE(camera.capability->qualitiesArr().empty());
    EXPECT_FALSE(camera.streamConfig->streams);  // absent, not an empty list
    EXPECT_FALSE(camera.viewAnglesConfig->viewAngles);
    EXPECT_TRUE(camera.indicatorLightConfig->enable);
    EXPECT_EQ(camera.screenConfig->offInterval, 0);
    EXPECT_FALSE(camera.lightingFreqConfig->freqValue);
    // enable is false, whereas port has no value. The difference shows in the encode below, which
    // writes enable as false and leaves port out.
    EXPECT_FALSE(camera.onvifConfig->enable);
    EXPECT_FALSE(camera.onvifConfig->port);
    EXPECT_FALSE(camera.rtspConfig->enable);
    EXPECT_FALSE(camera.rtspConfig->port);
    EXPECT_FALSE(camera.protectionPlan->alarmRek);
    EXPECT_FALSE(camera.protectionPlan->serviceIsVaild());
    EXPECT_FALSE(camera.cloudStorPlan->serviceIsVaild());
    EXPECT_FALSE(camera.hibernateConfig->isOn());
    EXPECT_FALSE(camera.autoHibernateConfig->enable);
    EXPECT_FALSE(camera.autoHibernateConfig->timePolicies);
    // These four numbers are the record's own defaults, whereas level is optional and stays unset.
    EXPECT_EQ(camera.motionDetectConfig->pirDetectRange, 2);
    EXPECT_EQ(camera.motionDetectConfig->pirLingerDuration, 10);
    EXPECT_EQ(camera.motionDetectConfig->retriggerInterval, 30);
    EXPECT_EQ(camera.motionDetectConfig->susceptiveness, 3);
    EXPECT_FALSE(camera.motionDetectConfig->level);
    EXPECT_EQ(camera.simsConfig->haveSimsCount(), 0);
    EXPECT_TRUE(camera.userSetting.empty());

    // The encode writes the defaults that are not optional, and nothing for absent ones.
    const platform::Json encoded = encode(camera);
    // Whole objects are compared, so a field without a value must be left out, not written as
    // null. For base only the two fields with defaults remain, and their order counts.
    EXPECT_EQ(encoded.at("base"), platform::Json::parse(R"({"lightMode":"0","onlineStatus":1})"));
    EXPECT_EQ(encoded.at("indicatorLightConfig"), platform::Json::parse(R"({"enable":true})"));
    EXPECT_EQ(encoded.at("screenConfig"), platform::Json::parse(R"({"offInterval":0})"));
    EXPECT_EQ(encoded.at("protectionPlan"), platform::Json::parse(R"({"alarmRek":false})"));
    EXPECT_EQ(encoded.at("onvifConfig"),
              platform::Json::parse(R"({"enable":false,"verify":false})"));
    EXPECT_EQ(encoded.at("streamConfig"), platform::Json::object());
    // An empty text is still written, unlike a missing one: autoTrackTargets appears as "", while
    // qualities does not appear.
    EXPECT_EQ(encoded.at("capability").at("autoTrackTargets"), "");
    EXPECT_EQ(encoded.at("capability").at("mic"), true);
    EXPECT_FALSE(encoded.at("capability").contains("qualities"));
    EXPECT_EQ(encoded.at("userSetting"), platform::Json::object());
    // A second pass changes nothing.
    EXPECT_EQ(encode(decode(encoded)), encoded);
}

TEST_F(FetchInfosFixture, AnEntryWithoutObjectsLeavesEveryMemberMissing) {
    // This info has no object members at all, unlike the empty objects above, so no default record
    // is created in their place.
    const CameraModel camera = decode(platform::Json::object());
    EXPECT_FALSE(camera.base);
    EXPECT_FALSE(camera.capability);
    EXPECT_FALSE(camera.tamperGuardConfig);
    EXPECT_FALSE(camera.nightVision2Config);
    EXPECT_TRUE(camera.userSetting.empty());
    // userSetting is a map and not an optional object, so it is written even when empty: decoding
    // {} and encoding it again gives one member, not {}.
    EXPECT_EQ(encode(camera), platform::Json::parse(R"({"userSetting":{}})"));
}

TEST_F(FetchInfosFixture, MembersOfTheWrongKindFollowTheOneMappingRule) {
    const auto infos = fetchInfos(loadFixture("fetch-infos-wrong-kinds.json"));
    ASSERT_EQ(infos.size(), 1u);
    const CameraModel camera = decode(infos[0].second);

    // An object member of another kind leaves the member missing.
    EXPECT_FALSE(camera.autoHibernateConfig);
    EXPECT_FALSE(camera.livePolicy);
    EXPECT_FALSE(camera.sirenConfig);

    ASSERT_TRUE(camera.base);
    // Text fields end as text, such as "42", "3" and "1.5", and their numeric neighbours as
    // numbers. chargeStatus and accessKey end without a value instead of making the decode fail.
    EXPECT_EQ(camera.base->deviceId, "42");
    EXPECT_EQ(camera.base->onlineStatus, 2);
    EXPECT_EQ(camera.base->batteryCapacity, 87);
    EXPECT_EQ(camera.base->wifiSignal, 1);
    EXPECT_EQ(camera.base->lightMode, "3");
    EXPECT_EQ(camera.base->fwVersion, "1.5");
    EXPECT_FALSE(camera.base->chargeStatus);
    EXPECT_FALSE(camera.base->accessKey);
    EXPECT_EQ(camera.base->deviceType, 2);

    ASSERT_TRUE(camera.capability);
    // mic has left its default of true while speaker still holds it, so one switch is converted
    // without disturbing the other.
    EXPECT_FALSE(camera.capability->mic);
    EXPECT_TRUE(camera.capability->speaker);
    EXPECT_EQ(camera.capability->autoTrackTargets, "");
    EXPECT_EQ(camera.capability->osdCtrl, 3);
    EXPECT_EQ(camera.capability->sims, 0);
    // The text is kept although it has a single part and no colon; under the quality grammar it
    // would yield no entry.
    EXPECT_EQ(camera.capability->qualities, "5");
    EXPECT_TRUE(camera.capability->floodlight);
    EXPECT_FALSE(camera.capability->manualNightVersion);
    EXPECT_EQ(camera.capability->dispScreen, 1);
    EXPECT_EQ(camera.capability->insideCognitiveTypes, "0");

    // The object survives without its list: a list that cannot be read costs only that field, not
    // the record around it.
    ASSERT_TRUE(camera.streamConfig);
    EXPECT_FALSE(camera.streamConfig->streams);
    EXPECT_EQ(camera.networkConfig->wifiSignal, 60);
    EXPECT_FALSE(camera.networkConfig->cellularSignal);
    EXPECT_EQ(camera.networkConfig->netLinkType, "1");
    ASSERT_TRUE(camera.viewAnglesConfig->viewAngles);
    ASSERT_EQ(camera.viewAnglesConfig->viewAngles->size(), 1u);
    EXPECT_EQ(camera.viewAnglesConfig->viewAngles->at(0).viewAngle, "7");
    EXPECT_EQ(camera.localStorConfig->enable, true);
    EXPECT_EQ(camera.localStorConfig->ecoRecordDurationLimit, 100);
    EXPECT_FALSE(camera.localStorConfig->policies);
    EXPECT_FALSE(camera.cloudStorConfig->enable);
    EXPECT_EQ(camera.cloudStorPlan->sku, "123");
    // validTsEnd is held as text, and the plan must still count as valid with the end in that
    // form.
    EXPECT_EQ(camera.cloudStorPlan->validTsEnd, "4102444800000");
    EXPECT_TRUE(camera.cloudStorPlan->serviceIsVaild());
    EXPECT_EQ(camera.timeConfig->tzValue, "480");
    EXPECT_TRUE(camera.indicatorLightConfig->enable);
    EXPECT_TRUE(camera.hibernateConfig->isOn());
    EXPECT_EQ(camera.rtspConfig->port, 554);
    EXPECT_EQ(camera.screenConfig->offInterval, 0);
    EXPECT_TRUE(camera.simsConfig->enable1);
    EXPECT_EQ(camera.simsConfig->iccid1, "8986");
    EXPECT_EQ(camera.simsConfig->simOnlineStatus(true), SimOnlineStatus::Normal);
    EXPECT_FALSE(camera.batteryConfig->quantity);
    EXPECT_TRUE(camera.protectionPlan->alarmRek);
    EXPECT_TRUE(camera.protectionPlan->isAiPlan());
    // The whole map is compared, so a leftover key fails the test as surely as a wrong value.
    EXPECT_EQ(camera.userSetting, (std::map<std::string, std::string>{{"a", "1"}, {"b", "1"}}));

    // Decoding converts values, so the output is not compared with the fixture. What must hold is
    // stability: once written in the record's own kinds, a further decode and encode gives the
    // same JSON.
    const platform::Json encoded = encode(camera);
    EXPECT_EQ(encode(decode(encoded)), encoded);
}

TEST_F(FetchInfosFixture, ACapabilityReplyWithoutCapabilityKeepsItsOtherMembers) {
    CapabilityModel reply;
    // A missing capability is no error: assign returns true and the two texts are still read.
    ASSERT_TRUE(platform::assign(platform::Json::parse(R"({"deviceMode":"M1","vendorCode":"OVN"})"),
                                 reply));
    EXPECT_FALSE(reply.capability);
    EXPECT_EQ(reply.deviceMode, "M1");
    EXPECT_EQ(reply.vendorCode, "OVN");

    // The same reply is filled a second time, now gaining the capability it lacked. Only mic is
    // named, so speaker takes its default of true.
    ASSERT_TRUE(platform::assign(platform::Json::parse(R"({"capability":{"mic":false}})"), reply));
    ASSERT_TRUE(reply.capability);
    EXPECT_FALSE(reply.capability->mic);
    EXPECT_TRUE(reply.capability->speaker);
}

}  // namespace
