// The registry's records decoded from the service's JSON, and the rules that derive kinds, share
// states, configuration-service names and addresses, and invitation texts from them.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "macos/account/BindRecords.h"
#include "macos/account/DeviceEnums.h"
#include "macos/account/DeviceRecords.h"
#include "macos/account/DevicesModel.h"
#include "macos/account/ShareRecords.h"
#include "macos/net/NetAPI.h"
#include "macos/registry/DevicesManager.h"
#include "macos/registry/ServiceAddressRecords.h"
#include "macos/session/StartUpModel.h"
#include "macos/support/AppVariable.h"
#include "macos/support/CameraUtils.h"

namespace {

using platform::Json;

// Returns a value-initialized record when the text does not parse: the failure is recorded with
// the text, but the caller's loop over its cases goes on. The check is EXPECT plus an if because
// the ASSERT macros return without a value and so cannot be used in a function that returns one.
// The unqualified from_json lets the argument types pick the overload for R.
template <class R>
R decode(const char* text) {
    R record{};
    const auto json = platform::parse(text);
    EXPECT_TRUE(json.has_value()) << text;
    if (json) {
        from_json(*json, record);
    }
    return record;
}

TEST(DeviceKinds, RawValuesAndGroups) {
    // Both sides of the valid range and the gaps inside it: 7 lies between the valid 6 and 8 and
    // still names no kind, so a plain range check from 1 to 8 would not do.
    for (long long raw : {0, 7, 9, -1, 10}) {
        EXPECT_FALSE(DeviceModeTypeFromRawValue(raw)) << raw;
    }
    struct Case {
        long long raw;
        bool battery, station, onDemand, doorbell, listed;
    };
    // The groups overlap. Battery kinds are 3 to 6, and each of them is either a station kind (3,
    // 6) or an on-demand kind (4, 5). Doorbells are 5 and 6, one from each side. Kinds 2 and 8 are
    // valid but not listed, so being a known kind is not enough to be shown. A new kind needs a
    // row here with all five answers.
    const Case cases[] = {
        {1, false, false, false, false, true},  {2, false, false, false, false, false},
        {3, true, true, false, false, true},    {4, true, false, true, false, true},
        {5, true, false, true, true, true},     {6, true, true, false, true, true},
        {8, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        const auto kind = DeviceModeTypeFromRawValue(c.raw);
        // ASSERT rather than EXPECT, since the lines below dereference the optional.
        ASSERT_TRUE(kind) << c.raw;
        EXPECT_EQ(rawValue(*kind), c.raw);
        EXPECT_EQ(isBatteryKind(*kind), c.battery) << c.raw;
        EXPECT_EQ(isStationKind(*kind), c.station) << c.raw;
        EXPECT_EQ(isOnDemandKind(*kind), c.onDemand) << c.raw;
        EXPECT_EQ(isDoorbellKind(*kind), c.doorbell) << c.raw;
        EXPECT_EQ(isListedKind(*kind), c.listed) << c.raw;
    }
}

// The text must match a raw value exactly: " 1" is refused for its leading blank although "1" is a
// value, and an empty text gives nothing instead of a default. The fallbacks to a default state
// belong to the records that hold these texts, as the tests further down show.
TEST(DeviceKinds, TextEnumerationsAreExact) {
    EXPECT_EQ(ConAcountTypeFromRawValue("2"), ConAcountType::ChildDevice);
    EXPECT_FALSE(ConAcountTypeFromRawValue("3"));
    EXPECT_FALSE(ConAcountTypeFromRawValue(" 1"));
    EXPECT_EQ(ShareDeviceStatusFromRawValue("2"), ShareDeviceStatus::Disable);
    EXPECT_FALSE(ShareDeviceStatusFromRawValue(""));
    EXPECT_EQ(InviteStatusFromRawValue("3"), InviteStatus::InviteDeleted);
    EXPECT_FALSE(InviteStatusFromRawValue("4"));
    EXPECT_EQ(ReceiveStatusFromRawValue("1"), ReceiveStatus::ReceiveSuccess);
    EXPECT_FALSE(ReceiveStatusFromRawValue("3"));
    // Round trip: the text written for a value must read back as the same value, or a stored link
    // would change its type when it is decoded again.
    for (auto v : {ConAcountType::Bound, ConAcountType::Shared, ConAcountType::ChildDevice}) {
        EXPECT_EQ(ConAcountTypeFromRawValue(rawValue(v)), v);
    }
}

// The link's derived members and their fallbacks.
TEST(ConDeviceModelTest, KindsAndShareStatesFallBack) {
    struct Case {
        const char* json;
        DeviceModeType kind;
        ConAcountType account;
        ShareDeviceStatus status;
        bool shareDevice, shareValid;
    };
    // A share counts as valid on stricter terms than its derived status suggests. With conType "1"
    // and no conStatus the status falls back to Valid, yet isShareVaild is false; with conStatus
    // "1" both agree. Unknown texts fall back as missing ones do: conType "7" gives Bound,
    // conStatus "9" gives Valid, and device type 7 or 0 gives IPCamera. A device type sent as
    // text, "6", is read like the number. ChildDevice is not a share.
    const Case cases[] = {
        {R"({"conType":"1","conStatus":"0"})", DeviceModeType::IPCamera, ConAcountType::Shared,
         ShareDeviceStatus::Invalid, true, false},
        {R"({"conType":"1"})", DeviceModeType::IPCamera, ConAcountType::Shared,
         ShareDeviceStatus::Valid, true, false},
        {R"({"conType":"1","conStatus":"1","deviceType":3})", DeviceModeType::StationCamera,
         ConAcountType::Shared, ShareDeviceStatus::Valid, true, true},
        {R"({"conType":"7","conStatus":"2","deviceType":7})", DeviceModeType::IPCamera,
         ConAcountType::Bound, ShareDeviceStatus::Disable, false, false},
        {R"({"conType":"","conStatus":"9","deviceType":8})", DeviceModeType::Gateway,
         ConAcountType::Bound, ShareDeviceStatus::Valid, false, false},
        {R"({"conType":"5","deviceType":"6"})", DeviceModeType::StationDoorbell,
         ConAcountType::Bound, ShareDeviceStatus::Valid, false, false},
        {R"({"conType":"2","deviceType":0})", DeviceModeType::IPCamera, ConAcountType::ChildDevice,
         ShareDeviceStatus::Valid, false, false},
        {R"({})", DeviceModeType::IPCamera, ConAcountType::Bound, ShareDeviceStatus::Valid, false,
         false},
    };
    for (const Case& c : cases) {
        const auto link = decode<ConDeviceModel>(c.json);
        EXPECT_EQ(link.curDeviceType(), c.kind) << c.json;
        EXPECT_EQ(link.curConAcountType(), c.account) << c.json;
        EXPECT_EQ(link.shareDeviceConStatus(), c.status) << c.json;
        EXPECT_EQ(link.isShareDevice(), c.shareDevice) << c.json;
        EXPECT_EQ(link.isShareVaild(), c.shareValid) << c.json;
    }
    // A number that names no kind leaves the field absent rather than storing it.
    EXPECT_FALSE(decode<ConDeviceModel>(R"({"deviceType":7})").deviceType);
}

TEST(DevGeneralModelTest, ConfigurationServiceNameFromContext) {
    struct Case {
        const char* json;
        std::optional<std::string> name;
    };
    // The context is a JSON document carried as text inside another JSON document, so it is parsed
    // a second time. The name needs an object at the top, an object under config and an sdcName in
    // it. A number is turned into text, so 7 becomes "7". Text that is no JSON, an array, a config
    // that is a plain string and an empty context all end in no name rather than an error.
    const Case cases[] = {
        {R"({"context":"{\"config\":{\"sdcName\":\"r1\",\"region\":\"eu\"}}"})", "r1"},
        // The same document with its quotes escaped by backslashes.
        {R"({"context":"{\\\"config\\\":{\\\"sdcName\\\":\\\"r1\\\"}}"})", "r1"},
        {R"({"context":"{\"config\":{\"sdcName\":7}}"})", "7"},
        {R"({})", std::nullopt},
        {R"({"context":"not json"})", std::nullopt},
        {R"({"context":"[1,2]"})", std::nullopt},
        {R"({"context":"{\"other\":{}}"})", std::nullopt},
        {R"({"context":"{\"config\":\"r1\"}"})", std::nullopt},
        {R"({"context":"{\"config\":{}}"})", std::nullopt},
        {R"({"context":""})", std::nullopt},
    };
    for (const Case& c : cases) {
        // Both sides are optionals, so an absent name and an empty one would compare as different.
        EXPECT_EQ(decode<DevGeneralModel>(c.json).sdcName(), c.name) << c.json;
    }
}

class SdcUrlTest : public ::testing::Test {
  protected:
    // The start-up model sits in a shared instance that outlives the test. Without this reset, the
    // regions of one test would still be there for the next, and the "no start-up data"
    // expectation below would depend on the order in which tests run.
    void TearDown() override { AppVariable::sharedInstance().setStartUpModel(nullptr); }

    // Replaces the start-up model with one that holds just these regions, in the given order; the
    // order matters because a lookup takes the first match. A nullopt name or address leaves that
    // field absent in the region, which is different from an empty text.
    static void regions(
        std::initializer_list<std::pair<std::optional<std::string>, std::optional<std::string>>>
            list) {
        auto startUp = std::make_shared<StartUpModel>();
        startUp->multiSdc.emplace();
        for (const auto& [name, url] : list) {
            MultiSdcModel region;
            region.name = name;
            region.appUrl = url;
            startUp->multiSdc->push_back(region);
        }
        AppVariable::sharedInstance().setStartUpModel(startUp);
    }

    // Sets the context directly, so it needs one level of JSON quoting and not the two of the
    // decoding tests above. The name is pasted in unescaped: a quote or a backslash in it would
    // break the document. Without a name the context stays absent.
    static DevGeneralModel named(std::optional<std::string> name) {
        DevGeneralModel general;
        if (name) {
            general.context = R"({"config":{"sdcName":")" + *name + R"("}})";
        }
        return general;
    }
};

TEST_F(SdcUrlTest, MatchesTheRegionByName) {
    // The fallback address is asked from NetAPI instead of being written out, so these tests hold
    // whatever portal is configured.
    const std::string portal = NetAPI::shared().sdcPortalUrl();
    EXPECT_EQ(DevicesManager::sdcUrl(named("r1")), portal) << "no start-up data";

    // r1 stands second, so an answer that took the first region regardless of its name would be
    // caught. An unknown name, r9, goes to the portal and not to some other region.
    regions({{"r0", "https://a.test/api"}, {"r1", "https://b.test/api"}});
    EXPECT_EQ(DevicesManager::sdcUrl(named("r1")), "https://b.test/api");
    EXPECT_EQ(DevicesManager::sdcUrl(named("r0")), "https://a.test/api");
    EXPECT_EQ(DevicesManager::sdcUrl(named("r9")), portal);
    EXPECT_EQ(DevicesManager::sdcUrl(named(std::nullopt)), portal) << "every region has a name";

    // A device without a name matches the first region without one.
    regions({{"r0", "https://a.test/api"},
             {std::nullopt, "https://b.test/api"},
             {std::nullopt, "https://c.test/api"}});
    EXPECT_EQ(DevicesManager::sdcUrl(named(std::nullopt)), "https://b.test/api");
    // The search stops at the first nameless region even though it has no address: the portal is
    // used, not the usable address of the nameless region after it.
    regions({{"r0", "https://a.test/api"},
             {std::nullopt, std::nullopt},
             {std::nullopt, "https://c.test/api"}});
    EXPECT_EQ(DevicesManager::sdcUrl(named(std::nullopt)), portal)
        << "the matching region has no address";
}

TEST_F(SdcUrlTest, AnAddressThatIsNoHttpsUrlFallsBackToThePortal) {
    const std::string portal = NetAPI::shared().sdcPortalUrl();
    for (const char* bad : {"http://b.test/api", "", "null", "https://", "ftp://b.test"}) {
        regions({{"r1", std::string(bad)}});
        EXPECT_EQ(DevicesManager::sdcUrl(named("r1")), portal) << bad;
    }
}

// A base station's entries for one kind of sub-device.
TEST(SubDevConfigs, KeysOfTheKindAndUnprefixedKeysApply) {
    // The number before the dot is the raw value of the sub-device's kind: 3 for a station camera,
    // 6 for a station doorbell. The map sorts digits before letters, so "3.appEmcUrl" comes before
    // "appEmcUrl" when it is walked. Code that simply let the later entry overwrite the earlier
    // one would give kind 3 the general address; the kind's own entry has to win whatever the
    // order.
    const std::map<std::string, std::string> entries{{"3.appGatewayUrl", "https://gw-a"},
                                                     {"6.appGatewayUrl", "https://gw-b"},
                                                     {"appEmcUrl", "https://emc"},
                                                     {"3.appEmcUrl", "https://emc-3"},
                                                     {"6.devEmcUrl", "https://dev-emc-6"}};
    const auto three = subDevConfigsFor(entries, DeviceModeType::StationCamera);
    EXPECT_EQ(three.appGatewayUrl, "https://gw-a");
    EXPECT_EQ(three.appEmcUrl, "https://emc-3") << "the kind's own entry wins";
    // The table has a devEmcUrl for kind 6 alone, and it must not leak into the result for kind 3.
    EXPECT_FALSE(three.devEmcUrl);
    const auto six = subDevConfigsFor(entries, DeviceModeType::StationDoorbell);
    EXPECT_EQ(six.appGatewayUrl, "https://gw-b");
    // Kind 6 has no appEmcUrl of its own, so the unprefixed entry applies.
    EXPECT_EQ(six.appEmcUrl, "https://emc");
    EXPECT_EQ(six.devEmcUrl, "https://dev-emc-6");

    // A station without such a table gives a record with absent fields, not a failure.
    const auto none = subDevConfigsFor(std::nullopt, DeviceModeType::StationCamera);
    EXPECT_FALSE(none.appGatewayUrl || none.appEmcUrl || none.appCloudStorUrl);
}

TEST(SubDevConfigs, SubDeviceSummaryTakesAddressesAndTheStationsTunnel) {
    // Three sources meet in one summary, and each field shows which one supplied it: the station
    // gives the tunnel and stun values, the configuration for the kind gives the service
    // addresses, and the previous summary gives what the other two do not cover.
    CameraSummaryModel station;
    station.tunnelUrl = "tunnel";
    station.stunServers = "stun";
    station.gatewayUrl = "https://station-gw";
    CameraSummaryModel previous;
    previous.emcUrl = "https://old-emc";
    previous.appKeepAliveUrl = "https://keep";
    previous.gatewayUrl = "https://old-gw";
    SubDevConfigsModel config;
    config.appGatewayUrl = "https://gw-a";

    // The gateway comes from the configuration, neither from the station's own gatewayUrl nor from
    // the previous one. Absent configuration entries also overwrite: old-emc disappears because
    // config has no appEmcUrl, so a stale address cannot survive. appKeepAliveUrl is outside that
    // set and stays.
    const auto summary = subDeviceSummary(previous, config, &station, "cam");
    EXPECT_EQ(summary.deviceId, "cam");
    EXPECT_EQ(summary.gatewayUrl, "https://gw-a");
    EXPECT_FALSE(summary.emcUrl) << "replaced by the station's (absent) entry";
    EXPECT_FALSE(summary.cloudStorUrl || summary.devEmcUrl || summary.devGatewayUrl ||
                 summary.devCloudStorUrl);
    EXPECT_EQ(summary.tunnelUrl, "tunnel");
    EXPECT_EQ(summary.stunServers, "stun");
    EXPECT_EQ(summary.appKeepAliveUrl, "https://keep") << "kept";

    // With no previous summary, no entries and a null station, the result still carries the device
    // id it was asked for.
    const auto alone = subDeviceSummary(std::nullopt, SubDevConfigsModel{}, nullptr, "cam");
    EXPECT_EQ(alone.deviceId, "cam");
    EXPECT_FALSE(alone.tunnelUrl || alone.stunServers || alone.gatewayUrl);
}

TEST(ServiceAddressReplies, DecodeSummariesAndDeviceRecords) {
    const auto summaries = decode<CamerasSummaryModel>(R"({"devices":[
        {"deviceId":"gw1","gatewayUrl":"https://gw","emcUrl":"https://emc",
         "subDevConfigs":{"3.appGatewayUrl":"https://gw3","6.appEmcUrl":"https://emc6"}},
        {"deviceId":"cam"}]})");
    ASSERT_TRUE(summaries.devices);
    ASSERT_EQ(summaries.devices->size(), 2u);
    EXPECT_EQ(summaries.devices->at(0).subDevConfigs->at("3.appGatewayUrl"), "https://gw3");
    EXPECT_FALSE(summaries.devices->at(1).emcUrl);

    // Incomplete entries are kept, not skipped: three go in and three come out, one without a did
    // and one without an info. The difference between an empty info and an absent one matters
    // later, since the refresh chain marks a device as loaded for the first and as failed for the
    // second.
    const auto infos = decode<CamerasModel>(
        R"({"infos":[{"did":"cam","info":{"base":{"deviceId":"cam","onlineStatus":2}}},{"info":{}},{"did":"x"}]})");
    ASSERT_TRUE(infos.infos);
    ASSERT_EQ(infos.infos->size(), 3u);
    ASSERT_TRUE(infos.infos->at(0).info);
    ASSERT_TRUE(infos.infos->at(0).info->base);
    EXPECT_EQ(infos.infos->at(0).info->base->deviceId, "cam");
    EXPECT_FALSE(infos.infos->at(1).did);
    EXPECT_FALSE(infos.infos->at(2).info);
}

TEST(DevicesModelTest, DecodesEveryArrayAndLeavesMissingOnesAbsent) {
    // Absent is kept apart from empty here: an array the service did not send must not look like
    // one it sent with no entries.
    const auto empty = decode<DevicesModel>("{}");
    EXPECT_FALSE(empty.conDevices || empty.devGenerals || empty.regions || empty.invites ||
                 empty.devGroups || empty.devPinners);

    const auto full = decode<DevicesModel>(R"({
        "conDevices":[{"deviceId":"a","deviceType":1,"aliasName":"Porch","conType":"0"}],
        "devGenerals":[{"deviceId":"a","deviceMode":"QW1","slaves":["b"],"ispLocking":"1"}],
        "regions":[{"homeId":"h","rooms":"kitchen","deviceIds":["a"]}],
        "invites":[{"deviceId":"a","invites":[{"receiverName":"x"}]}],
        "devGroups":[{"groupid":"g","name":"Front","dids":[{"slot":"1","did":"a"}]}],
        "devPinners":["a"]})");
    ASSERT_TRUE(full.conDevices && full.devGenerals && full.regions && full.invites &&
                full.devGroups && full.devPinners);
    EXPECT_EQ(full.conDevices->at(0).aliasName, "Porch");
    EXPECT_EQ(full.devGenerals->at(0).slaves->at(0), "b");
    EXPECT_EQ(full.regions->at(0).rooms, "kitchen");
    EXPECT_EQ(full.invites->at(0).invites->at(0).receiverName, "x");
    EXPECT_EQ(full.devGroups->at(0).dids->at(0).did, "a");

    // A group goes back to the service with its field names.
    Json group;
    // The comparison is on the dumped text, so the order of the fields counts as well: groupid,
    // name, dids, and slot before did. Output sorted by key would put dids first and fail.
    to_json(group, full.devGroups->at(0));
    EXPECT_EQ(platform::dump(group),
              R"({"groupid":"g","name":"Front","dids":[{"slot":"1","did":"a"}]})");
}

TEST(ShareSendReceiverModelTest, StatesFallBack) {
    struct Case {
        const char* json;
        ReceiveStatus receive;
        InviteStatus sender;
        bool active;
    };
    // The two sides fall back differently. A missing or unknown rcvStatus is Invalid, while a
    // missing or unknown sendStatus is WaitingReceive, and " 1" counts as unknown because nothing
    // is trimmed. A share without optStatus is active; "0" and the number 0 switch it off. "01"
    // switches it off too, which shows that the text is compared and not its numeric value.
    const Case cases[] = {
        {R"({"rcvStatus":"1","sendStatus":"3"})", ReceiveStatus::ReceiveSuccess,
         InviteStatus::InviteDeleted, true},
        {R"({"rcvStatus":"3","sendStatus":"2","optStatus":"0"})", ReceiveStatus::Invalid,
         InviteStatus::InviteExpired, false},
        {R"({})", ReceiveStatus::Invalid, InviteStatus::WaitingReceive, true},
        {R"({"rcvStatus":"0","sendStatus":"x","optStatus":"01"})", ReceiveStatus::WaitingReceive,
         InviteStatus::WaitingReceive, false},
        {R"({"sendStatus":" 1","optStatus":"1"})", ReceiveStatus::Invalid,
         InviteStatus::WaitingReceive, true},
        {R"({"optStatus":0})", ReceiveStatus::Invalid, InviteStatus::WaitingReceive, false},
    };
    for (const Case& c : cases) {
        const auto share = decode<ShareSendReceiverModel>(c.json);
        EXPECT_EQ(share.receiveStatus(), c.receive) << c.json;
        EXPECT_EQ(share.senderStatus(), c.sender) << c.json;
        EXPECT_EQ(share.isShareActivate(), c.active) << c.json;
    }
}

class InviteTitleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Fixed labels make the expected titles independent of the language files. The table is
        // set through a free function and so is not tied to this fixture, which is why TearDown
        // empties it again.
        setLocalizedStringsTable({{"login_email", "Email"},
                                  {"me_bound_number", "Phone"},
                                  {"set_share_apple_id", "Apple ID"},
                                  {"set_share_google_id", "Google"}});
    }
    void TearDown() override { setLocalizedStringsTable({}); }
};

TEST_F(InviteTitleTest, LabelByReceiverKindThenNameInitial) {
    struct Case {
        const char* json;
        const char* title;
        LoginType kind;
    };
    // The receiver type decides first and is case-sensitive: "phone" with the name "Al" stays a
    // phone. "Email" matches nothing, so the initial of the name decides: A gives the Apple label,
    // G the Google label, and a lower-case g none, leaving ": gus". The account kind does not
    // follow the label; what is neither email nor phone reports apple, even under the Google
    // title. A missing name leaves the part after the colon empty.
    const Case cases[] = {
        {R"({"receiverType":"email","receiverName":"a@b.test"})", "Email: a@b.test",
         LoginType::email},
        {R"({"receiverType":"email"})", "Email: ", LoginType::email},
        {R"({"receiverType":"phone","receiverName":"Al"})", "Phone: Al", LoginType::moblie},
        {R"({"receiverType":"Email","receiverName":"Ann"})", "Apple ID: Ann", LoginType::apple},
        {R"({"receiverName":"Gus"})", "Google: Gus", LoginType::apple},
        {R"({"receiverName":"gus"})", ": gus", LoginType::apple},
        {R"({})", ": ", LoginType::apple},
    };
    for (const Case& c : cases) {
        const auto share = decode<ShareSendReceiverModel>(c.json);
        EXPECT_EQ(share.inviteTitle(), c.title) << c.json;
        EXPECT_EQ(share.receiverUserAccountType(), c.kind) << c.json;
    }
}

TEST(InviteTimeTest, MillisecondsCutToSecondsInLocalTime) {
    struct Case {
        const char* json;
        std::optional<std::string> text;
    };
    // The expected texts rely on the pinned time zone. 1500 ms is cut to 1 s after the epoch,
    // which is 09:00 in Tokyo. 1700000000 s is 22:13:20 UTC on 14 November, so 07:13 on the 15th;
    // 59 s more gives 07:14:19. The stamp may be text or a number. "1e300" is numeric but far
    // beyond what a time can hold, and it gives no text, as "soon" does.
    const Case cases[] = {
        {R"({"createTs":"1500"})", "1970.01.01 09:00"},
        {R"({"createTs":"1700000059999"})", "2023.11.15 07:14"},
        {R"({"createTs":1700000000000})", "2023.11.15 07:13"},
        {R"({"createTs":"soon"})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"createTs":"1e300"})", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode<ShareSendReceiverModel>(c.json).inviteTime(), c.text) << c.json;
    }
}

TEST(BindRecordsTest, StatesFallBack) {
    struct Case {
        const char* json;
        BindStatus status;
        std::optional<std::string> user;
    };
    // A reply without retCode, or with a code such as 2, means that binding is still going on; 0
    // ends it with success and 7 says that another account owns the device. The owner's name is
    // optional even then: code 7 without oriAccount is still BoundByOther, with no user to show.
    const Case cases[] = {
        {R"({})", BindStatus::Binding, std::nullopt},
        {R"({"retCode":0})", BindStatus::Success, std::nullopt},
        {R"({"retCode":7})", BindStatus::BoundByOther, std::nullopt},
        {R"({"retCode":7,"oriAccount":{"uid":"u","username":"owner"}})", BindStatus::BoundByOther,
         "owner"},
        {R"({"retCode":2,"oriAccount":{}})", BindStatus::Binding, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto bind = decode<DeviceBindStatus>(c.json);
        EXPECT_EQ(bind.bindStatus(), c.status) << c.json;
        EXPECT_EQ(bind.username(), c.user) << c.json;
    }

    // A reply without a code counts as a failure, so an empty answer is never taken for success.
    // The texts "3" and "0" map to their own states; 5 has none and falls back to ConfigFail.
    EXPECT_EQ(decode<GatewaySetWiFiModel>("{}").configStatus(), GatewayConnectStatus::ConfigFail);
    EXPECT_EQ(decode<GatewaySetWiFiModel>(R"({"code":"3"})").configStatus(),
              GatewayConnectStatus::PasswordError);
    EXPECT_EQ(decode<GatewaySetWiFiModel>(R"({"code":"0"})").configStatus(),
              GatewayConnectStatus::Succuss);
    EXPECT_EQ(decode<GatewaySetWiFiModel>(R"({"code":5})").configStatus(),
              GatewayConnectStatus::ConfigFail);

    const auto wifi = decode<WiFiResponseModel>(R"({"result":{"wifilist":[{"ssid":"home"},
        {"ssid":"cafe","open":true,"signal":80}]}})");
    ASSERT_TRUE(wifi.result && wifi.result->wifilist);
    // Defaults of a network entry that sends nothing but its ssid: not open, and a signal of 30
    // instead of 0. The second entry shows that sent values replace both.
    EXPECT_FALSE(wifi.result->wifilist->at(0).open);
    EXPECT_EQ(wifi.result->wifilist->at(0).signal, 30);
    EXPECT_TRUE(wifi.result->wifilist->at(1).open);
    EXPECT_EQ(wifi.result->wifilist->at(1).signal, 80);
}

}  // namespace
