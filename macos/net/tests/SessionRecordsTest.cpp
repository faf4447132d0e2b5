// The account records from replies (lenient mapping) and from keyed archives (strict types).
#include <gtest/gtest.h>

#include "macos/session/AccessNodeModel.h"
#include "macos/session/ActivityModel.h"
#include "macos/session/CountryModel.h"
#include "macos/session/OauthModel.h"
#include "macos/session/ServerUrlsModel.h"
#include "macos/session/StartUpModel.h"
#include "macos/support/ResultModel.h"

namespace {

// Checks two ways of filling the same records: the lenient one, which converts between texts,
// numbers and booleans in a service reply, and the strict archive one, which treats a member of
// another type as absent. The helpers here feed both: literals are parsed to JSON, then decoded
// leniently or sent through an encode and decode round trip. A literal that doesn't parse fails
// the test but still yields a null value, so the test runs on.
platform::Json json(const char* text) {
    auto value = platform::parse(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : platform::Json();
}

// Takes the lenient path straight into a record, without the status and result envelope that
// NetDecodable expects. Members missing from the literal leave their fields as the empty record
// had them.
template <class R>
R decoded(const char* text) {
    R record{};
    from_json(json(text), record);
    return record;
}

// The archive is dumped to text and parsed again on the way, as a stored one would be, so a value
// that changes in its text form shows up too. A failed decode is reported, yet the partly filled
// record is still returned.
template <class R>
R roundTrip(const R& record) {
    R back{};
    EXPECT_TRUE(decodeArchive(*platform::parse(platform::dump(encodeArchive(record))), back));
    return back;
}

TEST(TokenSet, DecodesTheSignInReply) {
    const auto reply = json(R"({"status": "ok", "result": {
        "accessExpiresIn": 7200, "accessToken": "acc", "refreshExpiresIn": "86400",
        "refreshToken": "ref", "scope": "all", "tokenType": "Bearer", "signToken": "sig",
        "alias": 5, "uid": "u1",
        "ident": {"email": "a@b.c", "phone": null, "region": "FR", "uacNodeUrl": "https://n",
                  "allies": [{"allyName": "appleid", "allyCode": "c", "isPrivateEmail": "true",
                              "isVerifiedEmail": true}, "not an object"]},
        "unknown": [1]}})");
    // The record comes from the envelope's result member; the unknown member inside it is ignored.
    const auto parsed = NetDecodable<OauthModel>::parse(reply);
    ASSERT_TRUE(parsed.record);
    const OauthModel& oauth = *parsed.record;
    EXPECT_EQ(oauth.accessExpiresIn, 7200);
    EXPECT_EQ(oauth.refreshExpiresIn, 86400);  // a number in a text counts
    EXPECT_EQ(oauth.alias, "5");               // a number into a text field
    EXPECT_EQ(oauth.signToken, "sig");
    // Decoding doesn't work out the expiry time from the 7200 seconds; it stays absent until
    // something sets it.
    EXPECT_FALSE(oauth.accessExpiresTmp);
    ASSERT_TRUE(oauth.ident);
    EXPECT_FALSE(oauth.ident->phone);  // null keeps the field absent
    EXPECT_EQ(oauth.accountRegion(), "FR");
    ASSERT_TRUE(oauth.ident->allies);
    // The lenient list drops the element that is no object and keeps the other, so two become one.
    ASSERT_EQ(oauth.ident->allies->size(), 1u);
    // Conversion follows the field's type, not the reply's: the text "true" becomes a boolean
    // here, while the boolean true becomes the text "1" in the next field.
    EXPECT_EQ(oauth.ident->allies->front().isPrivateEmail, true);
    EXPECT_EQ(oauth.ident->allies->front().isVerifiedEmail, "1");
}

TEST(TokenSet, ArchiveKeepsAllTwelveFields) {
    OauthModel oauth = decoded<OauthModel>(R"({
        "accessExpiresIn": 10, "accessToken": "a", "refreshExpiresIn": 20, "refreshToken": "r",
        "scope": "s", "tokenType": "t", "signToken": "k", "alias": "al", "uid": "u",
        "refreshExpiresTmp": 1700000020, "accessExpiresTmp": 1700000007,
        "ident": {"allies": [{"allyName": "appleid", "alias": "x", "allyCode": "c", "phone": "p",
                              "email": "e", "createTs": "1", "isPrivateEmail": false,
                              "isVerifiedEmail": "v", "username": "n"}],
                  "email": "e", "phone": "p", "status": "s", "region": "r",
                  "uacNodeUrl": "https://node", "nodeName": "nn"}})");
    const platform::Json archive = encodeArchive(oauth);
    EXPECT_EQ(archive["$class"], "OauthModel");
    EXPECT_EQ(archive["ident"]["$class"], "IdentModel");
    EXPECT_EQ(archive["ident"]["allies"][0]["$class"], "AllyModel");
    const OauthModel back = roundTrip(oauth);
    // The records are compared through their JSON form, which covers the nested ident and its
    // allies as well.
    platform::Json a, b;
    to_json(a, oauth);
    to_json(b, back);
    EXPECT_EQ(a, b);
    // Eleven plain fields and ident. Equality alone would miss a field that to_json left out on
    // both sides; the count catches it.
    EXPECT_EQ(a.size(), 12u);
}

TEST(TokenSet, ArchiveMembersOfAnotherTypeReadAsAbsent) {
    OauthModel oauth;
    // A member of the wrong type doesn't fail the decode, it just leaves its field absent. So 5 is
    // no text, "10" is no number, and 2.5 is no integer although 2.0 is.
    EXPECT_TRUE(decodeArchive(json(R"({"$class": "OauthModel", "accessToken": 5,
        "accessExpiresIn": "10", "refreshExpiresIn": 2.0, "refreshExpiresTmp": 2.5,
        "uid": "u", "ident": {"$class": "AllyModel", "email": "e"}})"),
                              oauth));
    EXPECT_FALSE(oauth.accessToken);
    EXPECT_FALSE(oauth.accessExpiresIn);
    EXPECT_EQ(oauth.refreshExpiresIn, 2);  // a number with an integral value
    EXPECT_FALSE(oauth.refreshExpiresTmp);
    EXPECT_EQ(oauth.uid, "u");
    EXPECT_FALSE(oauth.ident);  // the nested archive names another class

    IdentModel ident;
    EXPECT_TRUE(decodeArchive(
        json(R"({"$class": "IdentModel", "allies": [{"$class": "AllyModel"}, 3], "email": "e"})"),
        ident));
    // This differs from the lenient reply path, which drops the bad element and keeps the rest.
    EXPECT_FALSE(ident.allies);  // one element that is no ally spoils the list
    EXPECT_EQ(ident.email, "e");

    AllyModel ally;
    EXPECT_TRUE(decodeArchive(json(R"({"$class": "AllyModel", "isPrivateEmail": 1})"), ally));
    EXPECT_FALSE(ally.isPrivateEmail);

    // The root is stricter than its members: a missing class name, another record's class name or
    // a root that is no object each makes the whole decode return false.
    EXPECT_FALSE(decodeArchive(json(R"({"accessToken": "a"})"), oauth));
    EXPECT_FALSE(decodeArchive(json(R"({"$class": "IdentModel"})"), oauth));
    EXPECT_FALSE(decodeArchive(json(R"(["$class"])"), oauth));
}

TEST(AccessNode, ArchiveAndJson) {
    AccessNodeModel node;
    node.uacNodeUrl = "https://uac-eu.example.test/api";
    const AccessNodeModel back = roundTrip(node);
    EXPECT_EQ(back.uacNodeUrl, node.uacNodeUrl);
    // The fields are optionals, so the chain is true as soon as one of them holds a value; the
    // check needs all five absent.
    EXPECT_FALSE(back.accountExisted || back.nodeName || back.mgrNodeUrl || back.crCode ||
                 back.ctCode);
    EXPECT_TRUE(back.isFound());
    // A node counts as found by its uacNodeUrl: an empty address is as good as none, and a node
    // name alone doesn't help.
    EXPECT_FALSE(decoded<AccessNodeModel>(R"({"uacNodeUrl": ""})").isFound());
    EXPECT_FALSE(decoded<AccessNodeModel>(R"({"nodeName": "n"})").isFound());
    const auto full = decoded<AccessNodeModel>(
        R"({"accountExisted": true, "nodeName": "eu", "uacNodeUrl": "https://u",
            "mgrNodeUrl": "https://m", "crCode": 44, "ctCode": "en"})");
    // The lenient path turns true into "1" and 44 into "44"; the archive below holds the same
    // number 44 for crCode and leaves the field absent.
    EXPECT_EQ(full.accountExisted, "1");
    EXPECT_EQ(full.crCode, "44");
    AccessNodeModel strict;
    ASSERT_TRUE(decodeArchive(
        json(R"({"$class": "AccessNodeModel", "crCode": 44, "nodeName": "eu"})"), strict));
    EXPECT_FALSE(strict.crCode);
    EXPECT_EQ(strict.nodeName, "eu");
}

TEST(Country, ArchiveAndJson) {
    CountryModel gb;
    gb.code = "44";
    gb.locale = "GB";
    gb.en = "United Kingdom";
    const CountryModel back = roundTrip(gb);
    EXPECT_EQ(back.code, "44");
    EXPECT_EQ(back.locale, "GB");
    EXPECT_EQ(back.en, "United Kingdom");
    EXPECT_FALSE(back.zht || back.zhs || back.continent);

    CountryModel odd;
    ASSERT_TRUE(decodeArchive(json(R"({"$class": "CountryModel", "code": "1", "zht": "a",
        "en": "b", "locale": "US", "continent": 5, "zhs": "c"})"),
                              odd));
    // One number among the texts costs just its own field; the members on either side of it still
    // load.
    EXPECT_FALSE(odd.continent);
    EXPECT_EQ(odd.zhs, "c");
    EXPECT_EQ(odd.locale, "US");

    const auto partial = decoded<CountryModel>(R"({"code": "358", "locale": "FI"})");
    EXPECT_EQ(partial.code, "358");
    EXPECT_FALSE(partial.zht || partial.en || partial.continent || partial.zhs);
}

TEST(ServerUrls, EveryFieldByItsOwnName) {
    const auto urls = decoded<ServerUrlsModel>(R"({"uacUrl": "1", "agreementUrl": "2",
        "privacyUrl": "3", "cloudStorAgreementUrl": "4", "capUrl": "5", "emcPortalUrl": "6",
        "storePortalUrl": "7", "wanIp": "8", "faqUrl": "9", "faqv2Url": "10",
        "mktCountryCodes": "11", "lanDiscoVendorCodes": "12", "country": "13", "mallUrl": "14",
        "storePortalWebUrl": "15"})");
    platform::Json out;
    to_json(out, urls);
    // Each value is its field's position, 1 to 15, so a field read from or written to another's
    // name breaks the sequence below.
    ASSERT_EQ(out.size(), 15u);
    int i = 1;
    // This relies on the JSON object keeping insertion order and on to_json writing the fields in
    // the literal's order. With sorted keys agreementUrl, holding "2", would come first and fail
    // against "1".
    for (const auto& [key, value] : out.items()) {
        EXPECT_EQ(value, std::to_string(i++)) << key;
    }
}

TEST(Activity, ArchiveRoundTripAndStrictTypes) {
    ActivityModel full = decoded<ActivityModel>(R"({"title": "t",
        "iosAdvUrls": {"large": "L", "medial": "M", "small": "S"}, "titleStyle": {"color": "#f00"},
        "clickUrl": "https://c", "clickUrlTitle": "ct", "startDate": "sd", "endDate": "ed",
        "publishTime": "pt", "durationSec": 5, "startTimestamp": "1", "endTimestamp": "2"})");
    const ActivityModel back = roundTrip(full);
    platform::Json a, b;
    to_json(a, full);
    to_json(b, back);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.size(), 11u);
    // The duration has to be archived as a number, because the strict reader takes the text "5" as
    // absent, as shown further down.
    EXPECT_TRUE(encodeArchive(full)["durationSec"].is_number());

    ActivityModel noDuration = full;
    noDuration.durationSec.reset();
    // An absent duration must come back absent, not as zero.
    EXPECT_FALSE(roundTrip(noDuration).durationSec);

    ActivityModel odd;
    ASSERT_TRUE(decodeArchive(json(R"({"$class": "ActivityModel", "durationSec": "5",
        "title": 3, "clickUrl": "c", "titleStyle": {"$class": "TitleStyleModel", "color": "x"}})"),
                              odd));
    EXPECT_FALSE(odd.durationSec);
    EXPECT_FALSE(odd.title);
    EXPECT_FALSE(odd.iosAdvUrls);
    EXPECT_EQ(odd.clickUrl, "c");
    // A nested archive is accepted here because it carries its own matching class name.
    ASSERT_TRUE(odd.titleStyle);
    EXPECT_EQ(odd.titleStyle->color, "x");

    const auto two = decoded<ActivityModel>(R"({"title": "t", "clickUrl": "c"})");
    platform::Json twoOut;
    to_json(twoOut, two);
    // Absent fields are left out of the output, not written as null, so two set fields give two
    // members.
    EXPECT_EQ(twoOut.size(), 2u);
}

TEST(StartUp, ArchiveKeepsOnlyTheBanners) {
    const auto startUp = decoded<StartUpModel>(R"({"appConfig": {"country": "CN"},
        "appVersion": {"appName": "x"}, "appActivity": [{"title": "b1"}, {"title": "b2"}],
        "modeCapabilities": [{"deviceMode": "m"}], "multiSdc": [{"name": "eu"}]})");
    const platform::Json archive = encodeArchive(startUp);
    EXPECT_EQ(archive.size(), 2u);  // the class and the banners
    StartUpModel back;
    ASSERT_TRUE(decodeArchive(archive, back));
    // The other four parts were set in the source record, so their absence here comes from the
    // archive and not from the input.
    EXPECT_FALSE(back.appConfig || back.appVersion || back.modeCapabilities || back.multiSdc);
    ASSERT_TRUE(back.appActivity);
    ASSERT_EQ(back.appActivity->size(), 2u);
    EXPECT_EQ((*back.appActivity)[1].title, "b2");

    StartUpModel wrong;
    ASSERT_TRUE(
        decodeArchive(json(R"({"$class": "StartUpModel", "appActivity": {"title": "x"}})"), wrong));
    // A single object where the banner list belongs isn't wrapped into a list of one; the field
    // stays absent and the decode still succeeds.
    EXPECT_FALSE(wrong.appActivity);
}

TEST(Challenge, DecodesKeys) {
    const auto parsed = NetDecodable<ChallengeModel>::parse(json(
        R"({"status": "ok", "result": {"serverPubKey": "c2Vy", "clientPubKey": "Y2xp",
            "clientSecretKey": "c2Vj"}})"));
    ASSERT_TRUE(parsed.record);
    // The keys stay as the text that came in the reply; decoding the record doesn't transform
    // them.
    EXPECT_EQ(parsed.record->serverPubKey, "c2Vy");
    EXPECT_EQ(parsed.record->clientSecretKey, "c2Vj");
}

}  // namespace

// A challenge is used once and never stored: it has no archive form.
template <class T>
concept Archivable = requires(const T& t) {
    // Only asks whether this call compiles for the type; nothing is run.
    encodeArchive(t);
};
static_assert(Archivable<OauthModel>);
// Giving the challenge an encodeArchive overload would stop the build here, before its secret key
// could be written to a store that way.
static_assert(!Archivable<ChallengeModel>);
