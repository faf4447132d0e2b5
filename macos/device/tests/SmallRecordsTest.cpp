// The smaller records: network description, mode capabilities, diagnosis tasks, streams and view
// angles, the sound/picture/time/display, access and power records, and the live-stream token.

#include <gtest/gtest.h>

#include "DeviceTestSupport.h"
#include "macos/device/AccessConfigs.h"
#include "macos/device/CapabilityModel.h"
#include "macos/device/DiagnoseTasksModel.h"
#include "macos/device/MediaConfigs.h"
#include "macos/device/NetworkConfig.h"
#include "macos/device/PowerConfigs.h"
#include "macos/device/SimsConfig.h"
#include "macos/device/StreamConfig.h"
#include "macos/device/ViewAnglesConfig.h"
#include "macos/session/ModeCapabilityModel.h"

namespace {

// Feeds small device records literal JSON and checks which members stay absent, which fall back to
// defaults and what the derived answers are. Decoding goes through from, which assigns the parsed
// text to a freshly initialised record; encoded goes the other way, and expectRoundTrip chains the
// two. A failed assign in from is a non-fatal failure that prints the JSON, so the caller still
// receives a record and its later checks run on whatever was filled in. The time-zone tests build
// their records by hand instead, because they check functions that read a finished record.
template <class R>
R from(const char* json) {
    R record{};
    EXPECT_TRUE(platform::assign(platform::Json::parse(json), record)) << json;
    return record;
}

// Starts from an empty object because to_json fills a Json that the caller supplies. The call is
// unqualified, so the overload is picked by the type of the record.
template <class R>
platform::Json encoded(const R& record) {
    platform::Json j = platform::Json::object();
    to_json(j, record);
    return j;
}

// Adds nothing to DeviceRecordTest; it only gives the network tests a suite name of their own.
class NetworkConfigTest : public DeviceRecordTest {};

TEST_F(NetworkConfigTest, DescriptionOfTheLink) {
    // The link type is matched without regard to case, and only Wi-Fi consults ssid: an absent one
    // gives the home_online text, an empty one is returned as it stands. Cellular ignores an ssid
    // that was sent. An empty or absent type gives the same wired text as ETH, so wired is the
    // fallback. In the dotless case the literal is split before the f because f is a hex digit and
    // would otherwise be read as part of the escape.
    const std::pair<const char*, std::string> cases[] = {
        {R"({"netLinkType":"wifi","ssid":"Home"})", "Home"},
        {R"({"netLinkType":"Wifi"})", text("home_online")},
        {R"({"netLinkType":"WIFI","ssid":""})", ""},
        {R"({"netLinkType":"cellular","ssid":"Home"})", text("set_4g_iot_card")},
        {R"({"netLinkType":"CeLLuLaR"})", text("set_4g_iot_card")},
        {R"({"netLinkType":"ETH","ssid":"Home"})", text("set_wire")},
        {R"({"netLinkType":""})", text("set_wire")},
        {R"({})", text("set_wire")},
        // Full Unicode upper-casing: the dotless i upper-cases to I.
        {"{\"netLinkType\":\"w\xC4\xB1"
         "f\xC4\xB1\",\"ssid\":\"Dotless\"}",
         "Dotless"},
    };
    for (const auto& [json, expected] : cases) {
        EXPECT_EQ(from<NetworkConfig>(json).networkItemComment(), expected) << json;
    }
}

// Unlike the link type, the address mode is compared with its case. Auto is neither auto nor
// manual, so the two answers are not opposites: both are false for an unknown mode and for a
// record without one.
TEST_F(NetworkConfigTest, AddressModeTestsAreExact) {
    EXPECT_TRUE(from<NetworkConfig>(R"({"ipConfigMode":"auto"})").isIPAuto());
    EXPECT_TRUE(from<NetworkConfig>(R"({"ipConfigMode":"manual"})").isIPManual());
    const NetworkConfig capital = from<NetworkConfig>(R"({"ipConfigMode":"Auto"})");
    EXPECT_FALSE(capital.isIPAuto());
    EXPECT_FALSE(capital.isIPManual());
    const NetworkConfig none;
    EXPECT_FALSE(none.isIPAuto());
    EXPECT_FALSE(none.isIPManual());
    EXPECT_FALSE(none.wifiSignal);
    EXPECT_EQ(from<NetworkConfig>(R"({"wifiSignal":42})").wifiSignal, 42);
}

// The search ends at the first entry whose model equals the one asked for, whatever that entry
// holds. For M1 this is entry 0, so the onvif flag in entry 1 is never reached and the answer is
// false.
TEST(ModeCapabilities, OnvifLookupTakesTheFirstMatchingEntry) {
    using List = std::vector<ModeCapabilityModel>;
    // M1 appears twice to pin the search order, one entry has no model so that an absent model has
    // something to match, and M3 has a capability without onvif to show that an unsent flag reads
    // as false.
    const List list = from<std::vector<ModeCapabilityModel>>(R"([
        {"deviceMode":"M1"},
        {"deviceMode":"M1","capability":{"onvif":true}},
        {"deviceMode":"M2","capability":{"onvif":true,"ptz":true,"diagnose":"1"}},
        {"capability":{"onvif":true}},
        {"deviceMode":"M3","capability":{"ptz":true}}
    ])");
    // Fatal on a mismatch, because the last checks index list[2] and need it to exist.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_FALSE(supportOnvif(list, std::string("M1")));  // first entry has no capability
    EXPECT_TRUE(supportOnvif(list, std::string("M2")));
    EXPECT_FALSE(supportOnvif(list, std::string("m2")));
    EXPECT_TRUE(supportOnvif(list, std::nullopt));  // the entry without a model
    EXPECT_FALSE(supportOnvif(list, std::string("M3")));
    EXPECT_FALSE(supportOnvif(list, std::string("M9")));
    // An absent list and an empty one both answer false; with nothing to search, even an absent
    // model finds no match.
    EXPECT_FALSE(supportOnvif(std::nullopt, std::string("M2")));
    EXPECT_FALSE(supportOnvif(List{}, std::nullopt));
    EXPECT_EQ(list[2].capability->diagnose, "1");
    EXPECT_TRUE(list[2].capability->ptz);
}

TEST(DiagnoseRecords, ConnectTypeFromTextAndStatusNeverDecoded) {
    // Only the exact lower-case wss selects websocket. WSS falls to http just as https and HTTP
    // do.
    const std::pair<const char*, DiagnoseConnectType> cases[] = {
        {"wss", DiagnoseConnectType::websocket}, {"http", DiagnoseConnectType::http},
        {"https", DiagnoseConnectType::http},    {"WSS", DiagnoseConnectType::http},
        {"HTTP", DiagnoseConnectType::http},
    };
    for (const auto& [type, expected] : cases) {
        const platform::Json task = {{"connectType", type}, {"status", "failed"}};
        DiagnoseTaskModel model;
        // Starting from http means the wss case can pass only if assign really writes websocket.
        model.connectType = DiagnoseConnectType::http;
        ASSERT_TRUE(platform::assign(task, model));
        EXPECT_EQ(model.connectType, expected) << type;
        // The JSON said failed, so waiting here shows that the sent status is not taken over.
        EXPECT_EQ(model.status, DiagnoseStatus::waiting);
    }
    // The second service sends nothing but its name, which brings out the defaults of the other
    // members: an empty countries text and no inner services.
    const DiagnoseTasksModel tasks = from<DiagnoseTasksModel>(R"({"diagnoseServices":[
        {"serviceName":"uac","countries":"DE,FR","connectType":"wss",
         "services":[{"serviceUrl":"https://a.test","requestAcc":true},{"serviceUrl":"https://b.test"}]},
        {"serviceName":"p2p"}]})");
    ASSERT_EQ(tasks.diagnoseServices.size(), 2u);
    EXPECT_EQ(tasks.diagnoseServices[0].services.size(), 2u);
    EXPECT_TRUE(tasks.diagnoseServices[0].services[0].requestAcc);
    EXPECT_FALSE(tasks.diagnoseServices[0].services[1].requestAcc);
    EXPECT_TRUE(tasks.diagnoseServices[1].services.empty());
    EXPECT_EQ(tasks.diagnoseServices[1].countries, "");
    // Encoding writes defaults out and turns the enum back into its text. The second inner service
    // arrived without requestAcc and leaves with false, so the result is not identical to the JSON
    // that was decoded.
    EXPECT_EQ(encoded(tasks.diagnoseServices[0]),
              platform::Json::parse(R"({"serviceName":"uac","countries":"DE,FR",)"
                                    R"("connectType":"wss","services":[)"
                                    R"({"serviceUrl":"https://a.test","requestAcc":true},)"
                                    R"({"serviceUrl":"https://b.test","requestAcc":false}]})"));
    EXPECT_TRUE(from<DiagnoseTasksModel>("{}").diagnoseServices.empty());
}

TEST(StreamsAndViewAngles, ListsAreAbsentUntilSentAndQualityDefaultsToOne) {
    // Not sent and sent empty are kept apart: an empty object leaves streams unset, while an empty
    // array sets it to a vector with no elements. Code reading the list has to test the optional
    // first.
    EXPECT_FALSE(from<StreamConfig>("{}").streams);
    const StreamConfig empty = from<StreamConfig>(R"({"streams":[]})");
    ASSERT_TRUE(empty.streams);
    EXPECT_TRUE(empty.streams->empty());
    const StreamConfig two = from<StreamConfig>(R"({"streams":[{"no":"1"},{"quality":5}]})");
    ASSERT_EQ(two.streams->size(), 2u);
    // The first stream sent no quality and gets the text 1. The second sent the number 5 and holds
    // the text 5, so a number is accepted where the record keeps text.
    EXPECT_EQ(two.streams->at(0).quality, "1");
    EXPECT_EQ(two.streams->at(1).quality, "5");

    EXPECT_FALSE(from<LivePolicy>("{}").upnp);
    // The number 0 becomes the text 0 and so counts as present, unlike the unsent value above.
    EXPECT_EQ(from<LivePolicy>(R"({"upnp":0})").upnp, "0");

    EXPECT_FALSE(from<ViewAnglesConfig>("{}").viewAngles);
    EXPECT_TRUE(from<ViewAnglesConfig>(R"({"viewAngles":[]})").viewAngles->empty());
    const ViewAngle angle = from<ViewAngle>(R"({"viewAngle":"v1","name":"Gate"})");
    EXPECT_EQ(angle.viewAngle, "v1");
    EXPECT_EQ(angle.name, "Gate");
    EXPECT_FALSE(angle.url);
}

TEST(MediaAccessPowerRecords, DefaultsOfEmptyObjects) {
    // The indicator light is on unless the record says otherwise; false has to be sent to switch
    // it off.
    EXPECT_TRUE(from<IndicatorLightConfig>("{}").enable);
    EXPECT_FALSE(from<IndicatorLightConfig>(R"({"enable":false})").enable);
    EXPECT_EQ(from<ScreenConfig>("{}").offInterval, 0);
    EXPECT_FALSE(from<LightingFreqConfig>("{}").freqValue);
    EXPECT_FALSE(from<WhiteLightConfig>("{}").lightMode);
    const AudioConfig audio = from<AudioConfig>(R"({"micEnable":"1","speakerVolume":"3"})");
    EXPECT_EQ(audio.micEnable, "1");
    EXPECT_FALSE(audio.micVolume);
    const TimeConfig time = from<TimeConfig>(R"({"tzValue":""})");
    EXPECT_EQ(time.tzValue, "");  // an empty offset stays empty, it is not "480"
    EXPECT_FALSE(time.tzName);

    const OnvifConfig onvif = from<OnvifConfig>("{}");
    EXPECT_FALSE(onvif.enable);
    EXPECT_FALSE(onvif.verify);
    EXPECT_FALSE(onvif.port);
    const RtspConfig rtsp = from<RtspConfig>("{}");
    EXPECT_FALSE(rtsp.enable);
    EXPECT_FALSE(rtsp.port);
    EXPECT_FALSE(rtsp.verify);

    const AutoHibernateConfig schedule = from<AutoHibernateConfig>("{}");
    EXPECT_FALSE(schedule.enable);
    EXPECT_FALSE(schedule.timePolicies);
    // Policies keep the order in which they were sent: no 7 stays ahead of 1 to 4 and is not
    // sorted by its number.
    const AutoHibernateConfig many = from<AutoHibernateConfig>(
        R"({"timePolicies":[{"no":"7"},{"no":"1"},{"no":"2"},{"no":"3"},{"no":"4"}]})");
    ASSERT_EQ(many.timePolicies->size(), 5u);
    EXPECT_EQ(many.timePolicies->at(0).no, "7");
    EXPECT_FALSE(many.timePolicies->at(0).enable);
}

TEST(MediaAccessPowerRecords, HibernationSwitch) {
    // The switch is inverted and exact: isOn is true for the text 0 alone. An unsent, empty or
    // differently written value such as 00 counts as not on.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"0", true}, {"1", false}, {"", false}, {"00", false}, {std::nullopt, false},
    };
    for (const auto& [enable, on] : cases) {
        HibernateConfig config;
        config.enable = enable;
        EXPECT_EQ(config.isOn(), on) << enable.value_or("<none>");
    }
}

TEST(LiveSecTokenRecord, DecodesItsStreamAndKeepsAbsentTextsAbsent) {
    const LiveSecToken token = from<LiveSecToken>(
        R"({"reqType":"3","reqServer":"","stream":{"localUrl":"rtsp://10.0.0.2/1"},)"
        R"("token":"t","encrytMode":"aes","sessionKey":"k"})");
    EXPECT_EQ(token.reqServer, "");
    ASSERT_TRUE(token.stream);
    EXPECT_EQ(token.stream->localUrl, "rtsp://10.0.0.2/1");
    EXPECT_FALSE(token.stream->wanUrl);
    // The default quality of 1 also applies to a stream nested inside another record.
    EXPECT_EQ(token.stream->quality, "1");
    const LiveSecToken bare = from<LiveSecToken>(R"({"reqServer":"p2p.test"})");
    EXPECT_FALSE(bare.stream);
    // An absent stream is left out of the output rather than written as null, so the record
    // encodes to exactly the one member it was given.
    EXPECT_EQ(encoded(bare), platform::Json::parse(R"({"reqServer":"p2p.test"})"));
}

}  // namespace

namespace {

// The fallback of 480 applies when there is no record or its tzValue is absent. A present but
// empty value wins over it, and since an empty text reads as 0 minutes, an empty offset and a
// missing one lead to different times.
TEST(TimeZoneReaders, OffsetTextAndMinutes) {
    EXPECT_EQ(timeZoneValue(nullptr), "480");
    EXPECT_EQ(timeZoneValue(std::make_shared<const TimeConfig>()), "480");
    auto empty = std::make_shared<TimeConfig>();
    empty->tzValue = "";
    EXPECT_EQ(timeZoneValue(empty), "");
    auto west = std::make_shared<TimeConfig>();
    west->tzValue = "-300";
    EXPECT_EQ(timeZoneValue(west), "-300");

    // The reader takes an optional sign and the digits up to the first other character: 330.5
    // gives 330 and 120abc gives 120. Without leading digits the result is 0, and a leading space
    // is not skipped, so that text gives 0 too. The twenty-digit value exceeds the 64-bit limit of
    // about 9.22e18 and gives 0 instead of being clamped.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"480", 480}, {"-300", -300}, {"+60", 60}, {"330.5", 330}, {"120abc", 120},
        {"", 0},      {"abc", 0},     {"-", 0},    {" 480", 0},    {"99999999999999999999", 0},
    };
    for (const auto& [value, minutes] : cases) {
        EXPECT_EQ(timeZoneOffsetMinutes(value), minutes) << value;
    }
}

}  // namespace

namespace {

// Records that do not arrive inside a device record keep every member through decode and encode.
template <class R>
void expectRoundTrip(const char* json) {
    // Both sides are compared as Json values, so a member that is added, dropped or changes type
    // makes them differ. Where encoding writes defaults, the JSON must therefore spell them out,
    // as it does for requestAcc below.
    const platform::Json original = platform::Json::parse(json);
    EXPECT_EQ(encoded(from<R>(json)), original) << json;
}

TEST(RoundTrips, RecordsOutsideTheDeviceRecord) {
    expectRoundTrip<LiveSecToken>(
        R"({"reqType":"3","reqServer":"p2p.test","stream":{"bitRate":"512","frameRate":"15",)"
        R"("localUrl":"rtsp://10.0.0.2/1","no":"1","quality":"2","resHeight":"720",)"
        R"("resWidth":"1280","wanUrl":"rtsp://203.0.113.5/1"},"token":"t","encrytMode":"aes",)"
        R"("sessionKey":"k"})");
    expectRoundTrip<SimStatusModel>(R"({"onlineStatus":"1","flowStatus":"2"})");
    expectRoundTrip<WhiteLightConfig>(R"({"lightMode":2})");
    expectRoundTrip<ModeCapabilityModel>(
        R"({"deviceMode":"M1","capability":{"diagnose":"1","networkConfig":"eth",)"
        R"("onvif":true,"ptz":false}})");
    expectRoundTrip<DiagnoseTasksModel>(
        R"({"diagnoseServices":[{"serviceName":"uac","countries":"DE","connectType":"wss",)"
        R"("services":[{"serviceUrl":"https://a.test","requestAcc":true}]}]})");
    // The capability reply: its capability writes the fields it holds, defaults included.
    CapabilityModel reply =
        from<CapabilityModel>(R"({"capability":{"ptz":"1"},"deviceMode":"M","vendorCode":"V"})");
    const platform::Json out = encoded(reply);
    EXPECT_EQ(out.at("capability").at("mic"), true);
    EXPECT_EQ(out.at("capability").at("osdCtrl"), 0);
    // With no value to write, audioSample is left out. Because mic and osdCtrl were added on the
    // way, the output cannot equal the input, and members are checked singly instead of through
    // expectRoundTrip.
    EXPECT_FALSE(out.at("capability").contains("audioSample"));
    EXPECT_EQ(out.at("capability").at("ptz"), "1");
    EXPECT_EQ(out.at("deviceMode"), "M");
    EXPECT_EQ(out.at("vendorCode"), "V");
}

}  // namespace
