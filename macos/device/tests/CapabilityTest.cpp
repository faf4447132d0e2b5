// The capability record's predicates and the quality-list grammar
// ("number:label" or "number:label:showName:interp", comma-separated).

#include <gtest/gtest.h>

#include <functional>

#include "macos/device/CapabilityModel.h"

namespace {

// Builds a record from a JSON literal. EXPECT_TRUE is used because gtest's ASSERT macros need a
// function returning void; a refused assign marks the test failed but still hands back the record
// as it stands.
WCapability capabilityFrom(const char* json) {
    WCapability capability;
    EXPECT_TRUE(platform::assign(platform::Json::parse(json), capability));
    return capability;
}

// An empty object names no field, so each value checked here comes from the record itself: three
// switches start on, while the other flags, counts and texts checked start as false, 0 or empty.
TEST(CapabilityRecord, EmptyObjectGivesTheDefaults) {
    const WCapability c = capabilityFrom("{}");
    EXPECT_TRUE(c.mic);
    EXPECT_TRUE(c.speaker);
    EXPECT_TRUE(c.manualNightVersion);
    EXPECT_FALSE(c.floodlight);
    EXPECT_FALSE(c.lowPowerStorage);
    EXPECT_EQ(c.osdCtrl, 0);
    EXPECT_EQ(c.sims, 0);
    EXPECT_EQ(c.dispScreen, 0);
    EXPECT_FALSE(c.ptz);
    EXPECT_FALSE(c.lvsType);
    EXPECT_EQ(c.autoTrackTargets, "");
    EXPECT_EQ(c.insideCognitiveTypes, "");
    EXPECT_EQ(c.tfPlaybackType, "");
}

// A null does not overwrite the field's default, whereas a real false does. The untouched speaker
// shows that turning one switch off leaves its neighbour at true.
TEST(CapabilityRecord, NullTextKeepsTheEmptyTextAndFalseMicTurnsItOff) {
    const WCapability c = capabilityFrom(R"({"autoTrackTargets":null,"mic":false})");
    EXPECT_EQ(c.autoTrackTargets, "");
    EXPECT_FALSE(c.mic);
    EXPECT_TRUE(c.speaker);
}

struct PredicateCase {
    const char* json;
    // Holds a pointer to a const member function and calls it with the record as its argument, so
    // rows can name predicates directly.
    std::function<bool(const WCapability&)> predicate;
    bool expected;
    const char* what;
};

TEST(CapabilityPredicates, AnswerByTheirRules) {
    using W = WCapability;
    // Each row gets a record of its own, so fields it leaves out hold their defaults. Some rows
    // fix a boundary together: -1 counts as a screen but not as a SIM, and osdCtrl passes for 1
    // and 3 yet fails for 0, 2 and 4, which a plain non-zero or threshold test would get wrong.
    // Target names are found as substrings, so "carpet" answers yes for pet.
    const PredicateCase cases[] = {
        {R"({"dispScreen":-1})", &W::supportDispScreen, true, "negative screen counts"},
        {R"({"dispScreen":0})", &W::supportDispScreen, false, "no screen"},
        {R"({})", &W::supportAutoTrackTargets, false, "empty targets"},
        {R"({"autoTrackTargets":"null"})", &W::supportAutoTrackTargets, false, "null text"},
        {R"({"autoTrackTargets":" "})", &W::supportAutoTrackTargets, true, "blank is content"},
        {R"({"autoTrackTargets":"humanoid,pet"})", &W::haveAutoTrackHumanoid, true, "humanoid"},
        {R"({"autoTrackTargets":"humanoid,pet"})", &W::haveAutoTrackPet, true, "pet"},
        {R"({"autoTrackTargets":"humanoid,pet"})", &W::haveAutoTrackVehicle, false, "no vehicle"},
        {R"({"autoTrackTargets":"carpet"})", &W::haveAutoTrackPet, true, "substring test"},
        {R"({"autoTrackTargets":"Pet"})", &W::haveAutoTrackPet, false, "case-sensitive"},
        {R"({"autoTrackTargets":"package"})", &W::haveAutoTrackPackage, true, "package"},
        {R"({"autoTrackTargets":"fall"})", &W::haveAutoTrackFall, true, "fall"},
        {R"({"cognitiveTypes":"humanoid"})", &W::haveInsideCognitiveHumanoid, true,
         "falls back to cognitiveTypes"},
        {R"({"cognitiveTypes":"humanoid"})", &W::settingHaveInsideCognitiveHumanoid, false,
         "setting test has no fallback"},
        {R"({"insideCognitiveTypes":"pet","cognitiveTypes":"humanoid"})",
         &W::haveInsideCognitiveHumanoid, false, "own list decides"},
        {R"({"cognitiveTypes":""})", &W::haveInsideCognitiveHumanoid, false, "empty fallback"},
        {R"({})", &W::haveInsideCognitiveHumanoid, false, "no lists"},
        {R"({"insideCognitiveTypes":"humanoid"})", &W::settingHaveInsideCognitiveHumanoid, true,
         "setting humanoid"},
        {R"({"insideCognitiveTypes":"vehicle"})", &W::haveInsideCognitiveVehicle, true, "vehicle"},
        {R"({"insideCognitiveTypes":"pet"})", &W::haveInsideCognitivePet, true, "inside pet"},
        {R"({"insideCognitiveTypes":"package"})", &W::haveInsideCognitivePackage, true, "pkg"},
        {R"({"insideCognitiveTypes":"fall"})", &W::haveInsideCognitiveFall, true, "inside fall"},
        {R"({"tfPlaybackType":"p2p,priv"})", &W::isSupportSDP2PMode, true, "priv playback"},
        {R"({"tfPlaybackType":"Priv"})", &W::isSupportSDP2PMode, false, "priv case"},
        {R"({"osdCtrl":1})", &W::supportOSD, true, "osd 1"},
        {R"({"osdCtrl":3})", &W::supportOSD, true, "osd 3"},
        {R"({"osdCtrl":2})", &W::supportOSD, false, "osd 2"},
        {R"({"osdCtrl":4})", &W::supportOSD, false, "osd 4"},
        {R"({"osdCtrl":0})", &W::supportOSD, false, "osd 0"},
        {R"({"sims":1})", &W::supportSims, true, "one sim"},
        {R"({"sims":-1})", &W::supportSims, false, "negative sims"},
        {R"({"sims":0})", &W::supportSims, false, "no sims"},
        {R"({"alarmMediaTypes":"video"})", &W::alarmMediaTypesSupportVideoAndImageConfig, false,
         "video alone"},
        {R"({"alarmMediaTypes":"image,video"})", &W::alarmMediaTypesSupportVideoAndImageConfig,
         true, "both media"},
        {R"({})", &W::alarmMediaTypesSupportVideoAndImageConfig, false, "no media"},
        {R"({"networkConfig":"wifi,eth"})", &W::isEthernetCamera, true, "ethernet"},
        {R"({})", &W::isEthernetCamera, false, "no network kinds"},
        {R"({"localStorageTypes":"nas,tf"})", &W::supportTf, true, "memory card"},
        {R"({"localStorageTypes":"TF"})", &W::supportTf, false, "card case"},
        {R"({})", &W::isOldLightDevice, false, "defaults: no floodlight"},
        {R"({"floodlight":true})", &W::isOldLightDevice, true, "old floodlight"},
        {R"({"floodlight":true,"floodlightDual":true})", &W::isOldLightDevice, false, "dual"},
        {R"({"floodlight":true,"manualNightVersion":false})", &W::isOldLightDevice, false,
         "no manual night"},
    };
    for (const PredicateCase& c : cases) {
        // EXPECT lets the remaining rows run after a mismatch; the label and JSON in the message
        // identify the row.
        EXPECT_EQ(c.predicate(capabilityFrom(c.json)), c.expected) << c.what << ": " << c.json;
    }
}

struct Quality {
    std::string number, quality, showName, interpolation;
};

struct GrammarCase {
    // Optional so that a missing text and an empty one are separate cases; both must give an empty
    // list.
    std::optional<std::string> text;
    std::vector<Quality> expected;
};

TEST(QualityGrammar, ParsesWellFormedEntriesInTextOrder) {
    // U+00A0 takes two bytes in UTF-8, so trimming has to drop them together: a tab, 3 and this
    // space must come out as plain "3".
    const std::string nbsp = "\xC2\xA0";
    // An entry is kept with two or four parts and dropped with one, three or five, without ending
    // the parse: "1:SD:a:b:c,2:HD" still yields the entry for 2. Stray commas produce nothing. A
    // part may be empty, as in "x:" or ":y", and a repeated number is kept twice rather than
    // merged.
    const GrammarCase cases[] = {
        {"1:SD,2:HD", {{"1", "SD", "", ""}, {"2", "HD", "", ""}}},
        {" 1 : SD ,2:HD", {{"1", "SD", "", ""}, {"2", "HD", "", ""}}},
        {"\t3" + nbsp + ":HD:High:1", {{"3", "HD", "High", "1"}}},
        {"3:HD:High:1", {{"3", "HD", "High", "1"}}},
        {"3:HD:High", {}},
        {"7", {}},
        {"1:SD,", {{"1", "SD", "", ""}}},
        {",,1:SD,,", {{"1", "SD", "", ""}}},
        {"1:SD:a:b:c,2:HD", {{"2", "HD", "", ""}}},
        {"x:,:y,1:SD,1:HD",
         {{"x", "", "", ""}, {"", "y", "", ""}, {"1", "SD", "", ""}, {"1", "HD", "", ""}}},
        {"1\n:SD", {{"1\n", "SD", "", ""}}},  // line breaks are not trimmed
        {"", {}},
        {std::nullopt, {}},
    };
    for (const GrammarCase& c : cases) {
        const std::vector<QualityModel> list = parseQualities(c.text);
        // The sizes must match before the loop uses the list's positions to index the expected
        // entries.
        ASSERT_EQ(list.size(), c.expected.size()) << c.text.value_or("<none>");
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].number, c.expected[i].number) << c.text.value_or("") << " #" << i;
            EXPECT_EQ(list[i].quality, c.expected[i].quality) << c.text.value_or("") << " #" << i;
            EXPECT_EQ(list[i].showName, c.expected[i].showName) << c.text.value_or("");
            EXPECT_EQ(list[i].interpolation, c.expected[i].interpolation) << c.text.value_or("");
        }
    }
}

TEST(QualityGrammar, EachListReadsItsOwnSourceAndBuildsNewEntries) {
    // The two texts differ in length and numbers, so a list read from the wrong field shows up at
    // once.
    WCapability c = capabilityFrom(R"({"qualities":"1:SD,2:HD","lvs1Qualities":"5:FHD"})");
    ASSERT_EQ(c.qualitiesArr().size(), 2u);
    ASSERT_EQ(c.lvsQualitiesArr().size(), 1u);
    EXPECT_EQ(c.lvsQualitiesArr()[0].number, "5");
    // This call parses the text it is given and not a field: the fourth part of "9:X:y:z" becomes
    // the interpolation.
    EXPECT_EQ(c.creatQualitiesArr(std::string("9:X:y:z")).at(0).interpolation, "z");
    EXPECT_TRUE(c.creatQualitiesArr(std::nullopt).empty());
    // The lists follow the field at the moment of the call.
    c.qualities = "8:Low";
    ASSERT_EQ(c.qualitiesArr().size(), 1u);
    EXPECT_EQ(c.qualitiesArr()[0].number, "8");
}

TEST(QualityModelTest, ConstructorAndChannel) {
    // The constructor takes the quality first and the number second, the reverse of the text form
    // "1:SD".
    const QualityModel sd("SD", "1");
    EXPECT_EQ(sd.quality, "SD");
    EXPECT_EQ(sd.number, "1");
    EXPECT_EQ(sd.showName, "");
    EXPECT_EQ(sd.interpolation, "");
    // SD with number 1 gives ch1, while HD, lower-case sd and an empty quality, each with number
    // 2, give ch0.
    EXPECT_EQ(sd.chNum(), "ch1");
    EXPECT_EQ(QualityModel("HD", "2").chNum(), "ch0");
    EXPECT_EQ(QualityModel("sd", "2").chNum(), "ch0");
    EXPECT_EQ(QualityModel("", "2").chNum(), "ch0");
}

}  // namespace
