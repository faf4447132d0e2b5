// The SIM-card slot rules of a cellular camera and one card's state texts.

#include <gtest/gtest.h>

#include "DeviceTestSupport.h"
#include "macos/device/SimsConfig.h"

namespace {

// Checks how a camera's two SIM slots are judged from their JSON fields, and which text key each
// state leads to. The boolean passed to the slot methods picks the slot, true for slot 1 and false
// for slot 2. The tests start with no cards, go on to authorisation, the enabled slot and slot
// status, and end with the separate model for one card's state.
class SimsTest : public DeviceRecordTest {
  protected:
    static SimsConfig sims(const char* json) {
        SimsConfig config;
        EXPECT_TRUE(platform::assign(platform::Json::parse(json), config));
        return config;
    }
};

TEST_F(SimsTest, NoCardsAtAll) {
    const SimsConfig s = sims("{}");
    EXPECT_EQ(s.haveSimsCount(), 0);
    EXPECT_TRUE(s.haveNoSimCard(true));
    EXPECT_TRUE(s.haveNoSimCard(false));
    EXPECT_EQ(s.simOnlineStatusString(true), text("set_sim_no"));
    EXPECT_EQ(s.simOnlineStatusString(false), text("set_sim_no"));
    EXPECT_FALSE(s.isUnauthorizationSim(true));
    EXPECT_FALSE(s.isAuthorizationSim(true));
}

// The three flags are not complements of one another: a card can be present and be neither
// authorised nor unauthorised.
struct SlotCase {
    const char* json;  // slot 1 fields
    bool noCard, unauthorised, authorised;
    std::int64_t count;
};

// An iccid that is missing, empty or the word "null" means no card. A card without a source, or
// with the source "null", is unauthorised and not counted. Any other source counts, but one
// starting with "1p:" is not reported as authorised either. The prefix is compared with its case,
// so "1P:vendor" is authorised.
TEST_F(SimsTest, AuthorisationAndCountBySlot) {
    const SlotCase cases[] = {
        {R"({"iccid1":"null"})", true, false, false, 0},
        {R"({"iccid1":""})", true, false, false, 0},
        {R"({"iccid1":"89"})", false, true, false, 0},
        {R"({"iccid1":"89","src1":"null"})", false, true, false, 0},
        {R"({"iccid1":"89","src1":"vendor"})", false, false, true, 1},
        {R"({"iccid1":"89","src1":"1p:vendor"})", false, false, false, 1},
        {R"({"iccid1":"89","src1":"1P:vendor"})", false, false, true, 1},
    };
    for (const SlotCase& c : cases) {
        const SimsConfig s = sims(c.json);
        EXPECT_EQ(s.haveNoSimCard(true), c.noCard) << c.json;
        EXPECT_EQ(s.isUnauthorizationSim(true), c.unauthorised) << c.json;
        EXPECT_EQ(s.isAuthorizationSim(true), c.authorised) << c.json;
        EXPECT_EQ(s.haveSimsCount(), c.count) << c.json;
    }
    const SimsConfig slot2 = sims(R"({"iccid2":"89","src2":"1p:x"})");
    EXPECT_FALSE(slot2.isUnauthorizationSim(false));
    EXPECT_FALSE(slot2.isAuthorizationSim(false));
    EXPECT_EQ(slot2.haveSimsCount(), 1);
    EXPECT_EQ(sims(R"({"iccid1":"1","src1":"a","iccid2":"2","src2":"b"})").haveSimsCount(), 2);
}

// Slot 1 is used when `enable1` is true, otherwise slot 2, even if neither is enabled. Native
// navigation is shown unless the supplier of that slot is exactly "tuge": the same supplier2 hides
// it in the first record and has no effect in the second, where slot 1 is enabled.
TEST_F(SimsTest, EnabledSlotDecidesIccidAndNativeNavigation) {
    const SimsConfig neither = sims(R"({"iccid1":"A","iccid2":"B","supplier2":"tuge"})");
    EXPECT_EQ(neither.enableSimIccid(), "B");
    EXPECT_FALSE(neither.showNativeNav());

    const SimsConfig first =
        sims(R"({"enable1":true,"iccid1":"A","iccid2":"B","supplier2":"tuge"})");
    EXPECT_EQ(first.enableSimIccid(), "A");
    EXPECT_TRUE(first.showNativeNav());

    EXPECT_FALSE(sims(R"({"enable1":true})").enableSimIccid());
    EXPECT_TRUE(sims(R"({"supplier2":"Tuge"})").showNativeNav());
    EXPECT_FALSE(sims(R"({"enable1":true,"supplier1":"tuge"})").showNativeNav());
}

// The checks have an order. A missing iccid gives the no-card text even with a good carrier and
// status; next, a carrier that is missing, empty or "null" gives unknown even for status "1". Only
// then does the status count, with "1" normal, "2" unusual and the rest unknown.
TEST_F(SimsTest, SlotStatusTexts) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"iccid1":"89","carrier1":"","status1":"1"})", "set_unknown"},
        {R"({"iccid1":"89","carrier1":"null","status1":"1"})", "set_unknown"},
        {R"({"iccid1":"89","status1":"1"})", "set_unknown"},
        {R"({"iccid1":"89","carrier1":"C","status1":"3"})", "set_unknown"},
        {R"({"iccid1":"89","carrier1":"C","status1":"0"})", "set_unknown"},
        {R"({"iccid1":"89","carrier1":"C"})", "set_unknown"},
        {R"({"iccid1":"89","carrier1":"C","status1":"1"})", "set_sim_normal"},
        {R"({"iccid1":"89","carrier1":"C","status1":"2"})", "set_sim_unusual"},
        {R"({"carrier1":"C","status1":"1"})", "set_sim_no"},
    };
    for (const auto& [json, key] : cases) {
        EXPECT_EQ(sims(json).simOnlineStatusString(true), text(key)) << json;
    }
    EXPECT_EQ(sims(R"({"iccid2":"8","carrier2":"C","status2":"2"})").simOnlineStatusString(false),
              text("set_sim_unusual"));
}

// Raw texts are neither trimmed nor read as numbers, so " 1" and "01" are unknown.
TEST_F(SimsTest, StatusEnumerationsTakeExactRawTexts) {
    const std::pair<std::optional<std::string>, SimOnlineStatus> cases[] = {
        {"0", SimOnlineStatus::Unknow},  {"1", SimOnlineStatus::Normal},
        {"2", SimOnlineStatus::Offline}, {" 1", SimOnlineStatus::Unknow},
        {"01", SimOnlineStatus::Unknow}, {"3", SimOnlineStatus::Unknow},
        {"", SimOnlineStatus::Unknow},   {std::nullopt, SimOnlineStatus::Unknow},
    };
    for (const auto& [raw, expected] : cases) {
        SimsConfig s;
        s.status2 = raw;
        EXPECT_EQ(s.simOnlineStatus(false), expected) << raw.value_or("<none>");
    }
    // The flow lookup returns nothing for a foreign text, whereas `simOnlineStatus` above falls
    // back to `Unknow`.
    EXPECT_FALSE(SimFlowStatusFromRawValue("3"));
    EXPECT_EQ(SimFlowStatusFromRawValue("2"), SimFlowStatus::NoData);
    EXPECT_EQ(rawValue(SimFlowStatus::NoData), "2");
    EXPECT_EQ(rawValue(SimOnlineStatus::Unknow), "0");
}

// Status "2" reads as offline here, while the slot text for the same value is the unusual one.
// Missing and foreign values read as unknown.
TEST_F(SimsTest, CardStateModelTexts) {
    struct Case {
        std::optional<std::string> online, flow;
        const char* onlineKey;
        const char* flowKey;
    };
    const Case cases[] = {
        {"2", "2", "home_offline", "set_out_of_data"},
        {"1", "1", "set_sim_normal", "set_sim_normal"},
        {"0", "0", "set_unknown", "set_unknown"},
        {std::nullopt, std::nullopt, "set_unknown", "set_unknown"},
        {"9", "x", "set_unknown", "set_unknown"},
    };
    for (const Case& c : cases) {
        SimStatusModel model;
        model.onlineStatus = c.online;
        model.flowStatus = c.flow;
        EXPECT_EQ(model.simOnlineStatusString(), text(c.onlineKey)) << c.online.value_or("-");
        EXPECT_EQ(model.simFlowtatusString(), text(c.flowKey)) << c.flow.value_or("-");
    }
}

}  // namespace
