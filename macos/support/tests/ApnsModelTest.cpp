// Push payload records and the alert kind of a payload.
#include <gtest/gtest.h>

#include "macos/support/ApnsModel.h"

namespace {

// Matching is exact: a trailing space or a leading zero already turns "5010" into EMC_NONE. The
// same value stands for an absent type, an empty one and the literal "404".
TEST(ApnsModel, AlertTypeReadsTheWholeTypeText) {
    struct Case {
        std::optional<std::string> type;
        EMCAction action;
    } cases[] = {
        {"5010", EMCAction::EMC_ALERT},
        {"6010", EMCAction::EMC_CALL_OUT},
        {"9020", EMCAction::EMC_KICK_OUT},
        {"4020", EMCAction::EMC_WARN_CHARGE_FULL},
        {"4025", EMCAction::EMC_WARN_POWER_LOW},
        {"4030", EMCAction::EMC_WARN_TAMPER},
        {"1010", EMCAction::EMC_CAM_ROM},
        {"9010", EMCAction::EMC_SYSTEM_MSG},
        {"404", EMCAction::EMC_NONE},
        {std::nullopt, EMCAction::EMC_NONE},
        {"", EMCAction::EMC_NONE},
        {"5010 ", EMCAction::EMC_NONE},
        {"05010", EMCAction::EMC_NONE},
    };
    for (const auto& c : cases) {
        ApnsModel payload;
        payload.type = c.type;
        EXPECT_EQ(payload.alertType(), c.action) << c.type.value_or("(absent)");
    }
    EXPECT_EQ(ApnsModel().alertType(), EMCAction::EMC_NONE);
}

TEST(ApnsModel, RawValues) {
    // "404" is a known raw value and gives EMC_NONE, while an unknown text gives no value at all;
    // alertType() folds the two together, this function keeps them apart.
    EXPECT_EQ(EMCActionFromRawValue("404"), EMCAction::EMC_NONE);
    EXPECT_EQ(EMCActionFromRawValue("4040"), std::nullopt);
    EXPECT_EQ(rawValue(EMCAction::EMC_ALERT), "5010");
    EXPECT_EQ(rawValue(EMCAction::EMC_NONE), "404");
}

TEST(ApnsModel, DecodesNestedPayload) {
    const auto json = *platform::parse(
        R"({"aps": {"alert": {"title": "Motion", "body": "Front door"}}, "type": "5010"})");
    ApnsModel payload;
    from_json(json, payload);
    // ASSERT leaves the test here if a level is missing, since the lines below dereference both.
    ASSERT_TRUE(payload.aps && payload.aps->alert);
    EXPECT_EQ(payload.aps->alert->title, "Motion");
    EXPECT_EQ(payload.aps->alert->body, "Front door");
    EXPECT_EQ(payload.alertType(), EMCAction::EMC_ALERT);
    // Keys missing from the JSON must leave their fields absent rather than set to empty texts.
    for (const auto* field :
         {&payload.msgid, &payload.releaseNoteUrl, &payload.priority, &payload.downwloadUrl,
          &payload.did, &payload.version, &payload.cdate}) {
        EXPECT_FALSE(*field);
    }

    // An "aps" of the wrong type is dropped without spoiling the rest: the type is still read and
    // still decides the alert kind.
    ApnsModel bare;
    from_json(*platform::parse(R"({"type": "6010", "aps": "not an object"})"), bare);
    EXPECT_FALSE(bare.aps);
    EXPECT_EQ(bare.alertType(), EMCAction::EMC_CALL_OUT);

    // Absent fields are left out rather than written as null, and the keys come out sorted: "body"
    // before "title", although the input had them the other way round.
    platform::Json out;
    to_json(out, payload);
    EXPECT_EQ(platform::dump(out),
              R"({"aps":{"alert":{"body":"Front door","title":"Motion"}},"type":"5010"})");
}

}  // namespace
