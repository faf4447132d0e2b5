// Reading tables of the reply and stored records: texts stay texts, absent texts read as "null",
// strict members fail the whole record.
#include <gtest/gtest.h>

#include "desktop/core/AlarmRecords.h"
#include "desktop/core/DeviceListRecords.h"
#include "desktop/core/QuadRecords.h"
#include "desktop/core/StartUpRecords.h"

namespace nimbrel {
namespace {

// Throws on malformed text, so a slip in a test's own JSON shows up as an error and does not pass
// for a rejected record.
Json parse(const char* text) {
    return Json::parse(text);
}

// Uses one text member to show how JSON kinds turn into text: the number 7200 and the text "7200"
// both read as 7200. An absent member, null and the text "null" end up the same, so code using the
// record can't tell them apart, while an empty text stays empty.
TEST(TextFormTest, EveryJsonKindReadsAsItsText) {
    struct Case {
        const char* json;
        const char* text;
    } cases[] = {
        {R"({"accessExpiresIn": 7200})", "7200"},       {R"({"accessExpiresIn": "7200"})", "7200"},
        {R"({"accessExpiresIn": 2.5})", "2.5"},         {R"({"accessExpiresIn": -3})", "-3"},
        {R"({"accessExpiresIn": true})", "true"},       {R"({"accessExpiresIn": false})", "false"},
        {R"({"accessExpiresIn": null})", "null"},       {R"({})", "null"},
        {R"({"accessExpiresIn": "null"})", "null"},     {R"({"accessExpiresIn": ""})", ""},
        {R"({"accessExpiresIn": "Zürich"})", "Zürich"},
    };
    for (const auto& c : cases) {
        std::string error;
        // ASSERT guards the dereference below it; the error text is printed to show which rule
        // refused the case.
        auto bean = SignInBean::fromJson(parse(c.json), &error);
        ASSERT_TRUE(bean) << c.json << ": " << error;
        EXPECT_EQ(bean->accessExpiresIn, c.text) << c.json;
    }
}

// Plain members are lenient and become text, as status 1 becomes "1", and unknown keys are
// ignored. The nested ident is held to its kind.
TEST(SignInBeanTest, ReadsTokensAndIdentityAndAbsentSignTokenIsTheTextNull) {
    auto bean = SignInBean::fromJson(parse(R"({
        "accessToken": "at", "refreshToken": "rt", "alias": "Ann",
        "ident": {"region": "DE", "continent": "EU", "status": 1},
        "unknownKey": [1, 2]})"));
    ASSERT_TRUE(bean);
    EXPECT_EQ(bean->accessToken, "at");
    EXPECT_EQ(bean->refreshToken, "rt");
    EXPECT_EQ(bean->signToken, "null");
    ASSERT_TRUE(bean->ident);
    EXPECT_EQ(bean->ident->region, "DE");
    EXPECT_EQ(bean->ident->status, "1");
    EXPECT_EQ(bean->ident->phone, "null");

    std::string error;
    // A text where an object belongs fails the whole record, and the message has to name the
    // member so that a bad reply can be traced.
    EXPECT_FALSE(SignInBean::fromJson(parse(R"({"ident": "DE"})"), &error));
    EXPECT_NE(error.find("ident"), std::string::npos) << error;
    // Null counts as absent here: the record reads and ident stays empty.
    auto noIdent = SignInBean::fromJson(parse(R"({"ident": null})"));
    ASSERT_TRUE(noIdent);
    EXPECT_FALSE(noIdent->ident);
}

TEST(AccountNodeBeanTest, BooleanExistenceReadsAsText) {
    auto bean = AccountNodeBean::fromJson(
        parse(R"({"accountExisted": true, "uacNodeUrl": "https://node.example"})"));
    ASSERT_TRUE(bean);
    // The flag is kept as text, so code using it has to compare with "true" and not test it as a
    // boolean.
    EXPECT_EQ(bean->accountExisted, "true");
    EXPECT_EQ(bean->uacNodeUrl, "https://node.example");
    EXPECT_EQ(bean->nodeName, "null");
}

// Unlike the lenient texts, these members are optional: an absent key leaves an empty optional,
// not the text "null", and the number 12 is refused instead of becoming "12". A top level that is
// no object fails as well.
TEST(ChallengeBeanTest, KeysAreStrictTexts) {
    auto bean = ChallengeBean::fromJson(parse(R"({"serverPubKey": "a", "clientSecretKey": "b"})"));
    ASSERT_TRUE(bean);
    EXPECT_EQ(bean->serverPubKey, "a");
    EXPECT_FALSE(bean->clientPubKey);
    EXPECT_EQ(bean->clientSecretKey, "b");
    EXPECT_FALSE(ChallengeBean::fromJson(parse(R"({"serverPubKey": 12})")));
    EXPECT_FALSE(ChallengeBean::fromJson(parse(R"([])")));
}

// A region needs regionOpts to be a list of texts; when it is missing, null or holds a number, the
// whole reply fails and the region is not just skipped.
TEST(AppStartUpBeanTest, RegionListsAndTheirFailures) {
    struct Case {
        const char* json;
        bool ok;
        // Separates a list that is absent or null (nullopt) from one that is present but empty
        // (0).
        std::optional<size_t> regions;  // size of multiSdc when read
    } cases[] = {
        {R"({"appConfig": {}})", true, std::nullopt},
        {R"({"multiSdc": null})", true, std::nullopt},
        {R"({"multiSdc": []})", true, 0},
        {R"({"multiSdc": [{"name": "eu", "regionOpts": ["DE", "FR"], "appUrl": "https://eu"}]})",
         true, 1},
        {R"({"multiSdc": [{"name": "eu"}]})", false, std::nullopt},
        {R"({"multiSdc": [{"name": "eu", "regionOpts": null}]})", false, std::nullopt},
        {R"({"multiSdc": [{"name": "eu", "regionOpts": [1]}]})", false, std::nullopt},
        {R"({"multiSdc": [{"regionOpts": []}, 5]})", false, std::nullopt},
        {R"({"multiSdc": {"name": "eu"}})", false, std::nullopt},
        {R"({"appConfig": "x"})", false, std::nullopt},
    };
    for (const auto& c : cases) {
        auto bean = AppStartUpBean::fromJson(parse(c.json));
        ASSERT_EQ(bean.has_value(), c.ok) << c.json;
        if (bean) {
            // Presence is compared before size, so the dereference below is reached only when a
            // list was read.
            ASSERT_EQ(bean->multiSdc.has_value(), c.regions.has_value()) << c.json;
            if (c.regions) {
                EXPECT_EQ(bean->multiSdc->size(), *c.regions);
            }
        }
    }
    auto bean = AppStartUpBean::fromJson(parse(
        R"({"appConfig": {"emcPortalUrl": "https://emc", "privacyUrl": null},
            "multiSdc": [{"name": "eu", "regionOpts": ["DE"], "appUrl": "https://eu"}]})"));
    ASSERT_TRUE(bean && bean->appConfig);
    EXPECT_EQ(bean->appConfig->emcPortalUrl, "https://emc");
    // A null privacyUrl and the missing devUrl below both read as the text "null", so neither can
    // be tested for emptiness.
    EXPECT_EQ(bean->appConfig->privacyUrl, "null");
    EXPECT_EQ((*bean->multiSdc)[0].regionOpts, (std::vector<std::string>{"DE"}));
    EXPECT_EQ((*bean->multiSdc)[0].devUrl, "null");
}

// Numbers are judged by their JSON kind, not their value: deviceType 4 reads, while 4.0 and "4"
// fail. The context is a text that itself holds JSON, so "{}" reads and a real object fails. The
// activeTime of 1700000000000 is beyond 32 bits (at most 2147483647 signed) and still has to read.
TEST(DeviceListRecordsTest, StrictMembersFailTheWholeReply) {
    struct Case {
        const char* json;
        bool ok;
    } cases[] = {
        {R"({"conDevices": [{"deviceId": "D1", "deviceType": 4, "conType": 1}]})", true},
        {R"({"conDevices": [{"deviceId": "D1", "deviceType": 4.0}]})", false},
        {R"({"conDevices": [{"deviceId": "D1", "deviceType": "4"}]})", false},
        {R"({"conDevices": [{"deviceId": 7}]})", false},
        {R"({"conDevices": [{"aliasName": 1}]})", false},
        {R"({"conDevices": {"deviceId": "D1"}})", false},
        {R"({"devGenerals": [{"deviceId": "D1", "context": "{}", "activeTime": 1700000000000}]})",
         true},
        {R"({"devGenerals": [{"context": {"config": {}}}]})", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceListBean::fromJson(parse(c.json)).has_value(), c.ok) << c.json;
    }
    auto bean = DeviceListBean::fromJson(parse(R"({"conDevices": []})"));
    ASSERT_TRUE(bean);
    // An absent list stays an empty optional, while a list sent as [] is present with no entries.
    EXPECT_FALSE(bean->devGenerals);
    EXPECT_TRUE(bean->conDevices && bean->conDevices->empty());
}

// The members checked here are optional and strict: a missing one stays empty and does not become
// the text "null".
TEST(DeviceConfigBeanTest, ReadsAddressesWithTheUnderscoreKeyAndRejectsNumericStun) {
    auto bean = DeviceConfigBean::fromJson(parse(R"({"devices": [{
        "deviceId": "D1", "deviceType": 1, "_uts": "u", "gatewayUrl": "https://gw",
        "emcUrl": "https://emc", "stunServers": "s1,s2"}]})"));
    ASSERT_TRUE(bean && bean->devices);
    const DeviceConfig& config = (*bean->devices)[0];
    EXPECT_EQ(config._uts, "u");
    EXPECT_EQ(config.stunServers, "s1,s2");
    EXPECT_EQ(config.deviceType, 1);
    EXPECT_FALSE(config.appKeepAliveUrl);

    // A number is not turned into text here, and one bad device fails the whole reply.
    EXPECT_FALSE(DeviceConfigBean::fromJson(parse(R"({"devices": [{"stunServers": 3}]})")));
    auto noStun = DeviceConfigBean::fromJson(parse(R"({"devices": [{"deviceId": "D"}]})"));
    ASSERT_TRUE(noStun);
    EXPECT_FALSE((*noStun->devices)[0].stunServers);
}

// The kinds are not exclusive: 5013 counts as both motion and sound, while 5010 is motion alone
// and 5012 sound alone. The code matches as a number or a text, but exactly: " 5010" with a
// leading space belongs to no kind, and neither does 5011 or a missing type.
TEST(AlarmRecordsTest, KindsFollowTheTypeCode) {
    struct Case {
        const char* json;
        bool motion, sound, antiRemoval, visitorCall;
    } cases[] = {
        {R"({"type": "5010"})", true, false, false, false},
        {R"({"type": 5010})", true, false, false, false},
        {R"({"type": "5012"})", false, true, false, false},
        {R"({"type": "5013"})", true, true, false, false},
        {R"({"type": "4030"})", false, false, true, false},
        {R"({"type": "6010"})", false, false, false, true},
        {R"({"type": "5011"})", false, false, false, false},
        {R"({"type": " 5010"})", false, false, false, false},
        {R"({})", false, false, false, false},
    };
    for (const auto& c : cases) {
        auto alarm = Alarms::fromJson(parse(c.json));
        ASSERT_TRUE(alarm) << c.json;
        EXPECT_EQ(alarm->isMotion(), c.motion) << c.json;
        EXPECT_EQ(alarm->isSound(), c.sound) << c.json;
        EXPECT_EQ(alarm->isAntiRemoval(), c.antiRemoval) << c.json;
        EXPECT_EQ(alarm->isVisitorCall(), c.visitorCall) << c.json;
    }
}

// One humanoid entry anywhere in cognitives is enough, here the second after a pet; without the
// list the answer is false.
TEST(AlarmRecordsTest, HumanRecognitionAndDefaults) {
    auto none = Alarms::fromJson(parse(R"({"did": "D1"})"));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->isHuman());
    EXPECT_EQ(none->ctime, "null");
    // A fresh alarm is not selected, and toggling it twice has to bring it back to that state.
    EXPECT_FALSE(none->selected.get());
    none->selected.set(!none->selected.get());
    none->selected.set(!none->selected.get());
    EXPECT_FALSE(none->selected.get());

    auto second = Alarms::fromJson(
        parse(R"({"cognitives": [{"type": "pet"}, {"type": "humanoid", "confidence": 0.9}]})"));
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->isHuman());
    // The confidence is kept as the text of the number, so it needs converting before any
    // arithmetic.
    EXPECT_EQ((*second->cognitives)[1].confidence, "0.9");
    // The type is compared with case, so "Humanoid" does not count.
    auto upper = Alarms::fromJson(parse(R"({"cognitives": [{"type": "Humanoid"}]})"));
    EXPECT_FALSE(upper->isHuman());

    // The device id is a strict text, unlike ctime, and wrong kinds inside or in place of the
    // lists fail the alarm.
    EXPECT_FALSE(Alarms::fromJson(parse(R"({"did": 5})")));
    EXPECT_FALSE(Alarms::fromJson(parse(R"({"avs": [1]})")));
    EXPECT_FALSE(Alarms::fromJson(parse(R"({"images": {}})")));

    // A survey without alarms is a valid reply with an empty optional, but an entry that is no
    // object fails it.
    auto survey = AlarmsSurveyBean::fromJson(parse("{}"));
    ASSERT_TRUE(survey);
    EXPECT_FALSE(survey->alarms);
    EXPECT_FALSE(AlarmsSurveyBean::fromJson(parse(R"({"alarms": [[]]})")));
}

// Here the list is required: missing, null or a single text fails the record, whereas a survey may
// leave its alarms out.
TEST(AlarmRecordsTest, CalendarNeedsItsDays) {
    auto calendar = AlarmsCalendarBean::fromJson(parse(R"({"cdates": ["20261201", "20261203"]})"));
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->cdates.size(), 2u);
    EXPECT_FALSE(AlarmsCalendarBean::fromJson(parse("{}")));
    EXPECT_FALSE(AlarmsCalendarBean::fromJson(parse(R"({"cdates": null})")));
    EXPECT_FALSE(AlarmsCalendarBean::fromJson(parse(R"({"cdates": "20261201"})")));
}

// Compares the exact text, so key order and left-out keys are part of the stored shape. A change
// to either would break this test even if the groups still read back.
TEST(QuadRecordsTest, StoredGroupsRoundTripInTheStoredShape) {
    QuadModel model;
    QuadInfos garden;
    garden.name = "Garden";
    garden.devices = std::vector<Quad>{{"FRONT-1", 0}, {"BACK-2", 2}};
    // A group whose devices were not set: the key is left out when written, and reading leaves the
    // optional empty again.
    QuadInfos empty;
    empty.name = "Bare";
    model.quadInfos = std::vector<QuadInfos>{garden, empty};

    const std::string stored = model.toJson().dump();
    EXPECT_EQ(stored, R"({"quadInfos":[{"name":"Garden","devices":[{"deviceId":"FRONT-1","no":0},)"
                      R"({"deviceId":"BACK-2","no":2}]},{"name":"Bare"}]})");

    auto back = QuadModel::fromJson(Json::parse(stored));
    ASSERT_TRUE(back && back->quadInfos);
    ASSERT_EQ(back->quadInfos->size(), 2u);
    EXPECT_EQ((*back->quadInfos)[0].name, "Garden");
    ASSERT_TRUE((*back->quadInfos)[0].devices);
    EXPECT_EQ((*(*back->quadInfos)[0].devices)[1].deviceId, "BACK-2");
    EXPECT_EQ((*(*back->quadInfos)[0].devices)[1].no, 2);
    EXPECT_FALSE((*back->quadInfos)[1].devices);
    // Writing what was read gives the same text, so repeated loading and saving does not alter the
    // store.
    EXPECT_EQ(back->toJson().dump(), stored);

    // A device differs from a group here: an unset number is written as null and its key is kept.
    Quad half;
    half.deviceId = "X";
    EXPECT_EQ(half.toJson().dump(), R"({"deviceId":"X","no":null})");

    auto none = QuadModel::fromJson(Json::object());
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->quadInfos);

    // Nothing stored yet is a normal start and gives a model without groups; broken text, tested
    // below, is a failure, so the two can be told apart.
    auto nothingStored = QuadModel::fromStoredText(std::nullopt);
    ASSERT_TRUE(nothingStored);
    EXPECT_FALSE(nothingStored->quadInfos);
    auto stored2 = QuadModel::fromStoredText(model.toStoredText());
    ASSERT_TRUE(stored2);
    EXPECT_EQ(stored2->toStoredText(), stored);
    EXPECT_FALSE(QuadModel::fromStoredText(std::string("{broken")));
}

// A group needs a text name, so a missing, numeric or null one is refused. A device number has to
// be an integer: "0" and 0.5 both fail. One bad entry fails the whole model, so no partly read
// groups come back.
TEST(QuadRecordsTest, UnreadableStoredEntries) {
    const char* bad[] = {
        R"({"quadInfos": [{"devices": []}]})",
        R"({"quadInfos": [{"name": 3}]})",
        R"({"quadInfos": [{"name": null}]})",
        R"({"quadInfos": [{"name": "A", "devices": [{"deviceId": 1, "no": 0}]}]})",
        R"({"quadInfos": [{"name": "A", "devices": [{"deviceId": "D", "no": "0"}]}]})",
        R"({"quadInfos": [{"name": "A", "devices": [{"deviceId": "D", "no": 0.5}]}]})",
    };
    for (const char* json : bad) {
        EXPECT_FALSE(QuadModel::fromJson(parse(json))) << json;
    }
}

// The code is an integer, so 49 reads and "49" fails; a missing continent stays an empty optional.
TEST(RegionsModelTest, CatalogueShape) {
    auto regions = RegionsModel::parse(
        R"({"content": [{"code": 49, "en": "Germany", "locale": "DE", "continent": "EU"},
                        {"code": 1, "en": "United States", "locale": "US"}]})");
    ASSERT_TRUE(regions && regions->content);
    ASSERT_EQ(regions->content->size(), 2u);
    EXPECT_EQ((*regions->content)[0].code, 49);
    EXPECT_EQ((*regions->content)[0].en, "Germany");
    EXPECT_FALSE((*regions->content)[1].continent);

    EXPECT_FALSE(RegionsModel::parse(R"({"content": [{"code": "49"}]})"));
    EXPECT_FALSE(RegionsModel::parse(R"({"content": [{"code": 49, "en": 5}]})"));
    // Unlike the helper above, this parse reports both a wrong top level and malformed text as a
    // failed result, without throwing.
    EXPECT_FALSE(RegionsModel::parse("[1]"));
    EXPECT_FALSE(RegionsModel::parse("{not json"));
    auto empty = RegionsModel::parse("{}");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->content);
}

}  // namespace
}  // namespace nimbrel
