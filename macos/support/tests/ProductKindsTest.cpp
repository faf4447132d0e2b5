// The product-kind table and the camera helpers built on it: model codes, names, device kinds
// and the pairing tips each kind is given.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "macos/support/CameraUtils.h"
#include "macos/support/ProductKinds.h"

namespace {

using K = ProductNameType;
using D = DeviceModeType;

// Row i must describe the kind whose enum value is i. The size check takes gateway as the last
// kind, so a kind added after it needs this line changed as well as a new row. Names and model
// codes go into sets that span all the rows, because a lookup from text to kind has one answer
// only if no two rows share an entry.
TEST(ProductKinds, TableIsInEnumOrderWithUniqueNamesAndModelCodes) {
    std::set<std::string> names, models;
    const auto& table = productKindTable();
    ASSERT_EQ(table.size(), static_cast<std::size_t>(K::gateway) + 1);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& row = table[i];
        EXPECT_EQ(static_cast<std::size_t>(row.kind), i);
        // insert reports false in second when the value was already there, which is how a
        // duplicate shows up, along with the name that caused it.
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        // Names have to survive the round trip, from text to kind and from kind back to the same
        // text.
        EXPECT_EQ(productNameTypeFromString(row.name), row.kind) << row.name;
        EXPECT_EQ(ProductNameString(row.kind), row.name);
        EXPECT_FALSE(row.modelCodes.empty()) << row.name;
        for (const auto& code : row.modelCodes) {
            EXPECT_TRUE(models.insert(code).second) << code;
            EXPECT_EQ(CameraUtils::deviceModeToProdName(code), row.kind) << code;
        }
    }
    // The model used when a device reports none must itself be listed, or the fallback would have
    // no row to land on.
    EXPECT_TRUE(models.count(kDefaultDeviceModel));
}

// The two lookups fall back differently. An unknown, empty or absent model code gives INDOOR,
// while an unknown product name gives ptz360. Neither reports an error, so a caller cannot tell a
// fallback from a real match by the kind alone.
TEST(ProductKinds, ModelCodesAndNames) {
    struct Case {
        std::optional<std::string> model;
        K kind;
        const char* name;
    } cases[] = {
        {"QP2", K::ptz360, "PTZ360"},
        {"QB1", K::stationBattery, "BATTERY"},
        {"QD2", K::batteryDoorbell, "BATTERYDOORBELL"},
        {"QG1", K::gateway, "GATEWAY"},
        {std::nullopt, K::indoor, "INDOOR"},  // no model: the default model
        {"", K::indoor, "INDOOR"},
        {"qp2", K::indoor, "INDOOR"},  // codes are compared whole, case and all
        {"Z9", K::indoor, "INDOOR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model.value_or("(none)"));
        EXPECT_EQ(CameraUtils::deviceModeToProdName(c.model), c.kind);
        EXPECT_EQ(CameraUtils::deviceModeToProdNameString(c.model), c.name);
    }

    // For names, validity is a separate question: "feeder" in lower case yields ptz360 with valid
    // false, and a leading blank is enough to spoil a match. Callers that must tell a real PTZ360
    // from the fallback have to ask isValidProdName first.
    struct NameCase {
        std::optional<std::string> text;
        bool valid;
        K kind;
    } names[] = {
        {"FEEDER", true, K::feeder},      {"GATEWAY", true, K::gateway},
        {"feeder", false, K::ptz360},     {"null", false, K::ptz360},
        {"", false, K::ptz360},           {" INDOOR", false, K::ptz360},
        {std::nullopt, false, K::ptz360},
    };
    for (const auto& c : names) {
        SCOPED_TRACE(c.text.value_or("(none)"));
        EXPECT_EQ(CameraUtils::isValidProdName(c.text), c.valid);
        // The conversion is given plain text here, so an absent name is tried as an empty one and
        // takes the same fallback.
        EXPECT_EQ(CameraUtils::stringToProdNameType(c.text.value_or("")), c.kind);
    }
}

// Most kinds share the device mode ipc; the three battery kinds and the gateway each have their
// own. Soft AP setup is refused for exactly those three battery kinds, and the gateway allows it
// although it is no ipc. The old app covers just ptz360 and indoor. These are separate rules, so a
// new kind needs a decision for each column.
TEST(ProductKinds, DeviceKindsAndAbilitiesByKind) {
    struct Case {
        K kind;
        D device;
        bool softAp;
        bool oldApp;
    } cases[] = {
        {K::ptz360, D::ipc, true, true},
        {K::indoor, D::ipc, true, true},
        {K::outdoor, D::ipc, true, false},
        {K::outdoorPtz, D::ipc, true, false},
        {K::stationBattery, D::stationBattery, false, false},
        {K::singleBattery, D::battery, false, false},
        {K::gardenLight, D::ipc, true, false},
        {K::doorbell, D::ipc, true, false},
        {K::batteryDoorbell, D::batteryDoorbell, false, false},
        {K::feeder, D::ipc, true, false},
        {K::gateway, D::gateway, true, false},
    };
    // Ties the list to the product table: a kind added there fails here until its abilities are
    // written down.
    ASSERT_EQ(std::size(cases), productKindTable().size());
    for (const auto& c : cases) {
        SCOPED_TRACE(ProductNameString(c.kind));
        EXPECT_EQ(CameraUtils::deviceModeType(c.kind), c.device);
        EXPECT_EQ(CameraUtils::supportSoftApConfiguration(c.kind), c.softAp);
        EXPECT_EQ(CameraUtils::supportOldQuorvaneApp(c.kind), c.oldApp);
        // No kind offers the trial, so this has no column of its own; a kind that gains it would
        // need one.
        EXPECT_FALSE(CameraUtils::deviceSupportTrialCloud(c.kind));
    }
}

// Texts of the keys the formats need; every other key comes back as itself.
class PairingTips : public ::testing::Test {
  protected:
    // The texts are chosen so that each way of building a tip is visible in the result. Two hold
    // %@, the place where the device's name goes, and three are such names. The text for
    // add_single_battery_not_pair starts with a blank because the tip puts "1." directly in front
    // of it, giving "1. Not paired.". The differing case of common_doorbell and Common_camera
    // matters, since the keys must match the ones the helpers ask for.
    void SetUp() override {
        setLocalizedStringsTable({{"add_confirm_camera_power_on", "Is the %@ powered on?"},
                                  {"common_doorbell", "doorbell"},
                                  {"Common_camera", "camera"},
                                  {"add_battery_flashing_1", "The %@ light is off."},
                                  {"add_device_battery", "battery camera"},
                                  {"add_battery_flashing_2", "Charge it."},
                                  {"add_single_battery_not_pair", " Not paired."}});
    }
    // The table outlives a single test, so it is emptied here to keep these texts from reaching
    // tests that expect bare keys.
    void TearDown() override { setLocalizedStringsTable({}); }
};

// Each helper divides the kinds in its own way, so a grouping seen in one cannot be carried over
// to another. The single battery camera has its own text in batteryPowerOn, but in
// qrNotHeardOrNotSee the gateway gets the "not seen" text that other helpers would not suggest.
// Likewise confirmPowerOnDetail gives the wired doorbell a filled-in sentence, the battery
// doorbell a key of its own and ptz360 a third.
TEST_F(PairingTips, EachGroupGetsItsKey) {
    using Tip = std::function<std::string(K)>;
    // The rows are samples, at least one for each outcome they pin down, not every helper crossed
    // with every kind. When a helper starts to treat another kind differently, add a row for it,
    // because the existing ones may go on passing.
    struct Case {
        // Printed on failure, since a std::function cannot say which helper it holds.
        const char* tip;
        Tip fn;
        K kind;
        // A bare key here means that the choice of key is checked. A sentence means that the
        // lookup and the filling in are checked too: confirmPowerOn for a battery doorbell takes
        // "Is the %@ powered on?", puts "doorbell" in its place and gives "Is the doorbell powered
        // on?". The qxNotFlashExplain rows go further and join two texts with an empty line
        // between them.
        const char* text;
    } cases[] = {
        {"batteryPowerOn", CameraUtils::batteryPowerOn, K::singleBattery,
         "add_single_battery_power"},
        {"batteryPowerOn", CameraUtils::batteryPowerOn, K::stationBattery,
         "add_check_flash_other_tips"},
        {"batteryPowerOn", CameraUtils::batteryPowerOn, K::doorbell, "add_start_doorbell"},
        {"batteryPowerOn", CameraUtils::batteryPowerOn, K::indoor, "add_check_flash_tips"},
        {"batteryPowerOnTips", CameraUtils::batteryPowerOnTips, K::singleBattery,
         "add_single_battery_power_tips"},
        {"batteryPowerOnTips", CameraUtils::batteryPowerOnTips, K::batteryDoorbell,
         "add_start_doorbell_detial_tips"},
        {"batteryPowerOnTips", CameraUtils::batteryPowerOnTips, K::gateway,
         "add_confirm_power_tips"},
        {"deviceTypeName", [](K k) { return CameraUtils::deviceTypeName(k); }, K::doorbell,
         "doorbell"},
        {"deviceTypeName", [](K k) { return CameraUtils::deviceTypeName(k); }, K::feeder, "camera"},
        {"confirmPowerOn", CameraUtils::confirmPowerOn, K::batteryDoorbell,
         "Is the doorbell powered on?"},
        {"confirmPowerOn", CameraUtils::confirmPowerOn, K::outdoor, "Is the camera powered on?"},
        {"confirmPowerOnDetail", CameraUtils::confirmPowerOnDetail, K::doorbell,
         "Is the doorbell powered on?"},
        {"confirmPowerOnDetail", CameraUtils::confirmPowerOnDetail, K::batteryDoorbell,
         "add_confirm_doorbell_power_tips"},
        {"confirmPowerOnDetail", CameraUtils::confirmPowerOnDetail, K::ptz360,
         "add_confirm_camera_power_on_detail"},
        {"checkFlashIndicatorExplain", CameraUtils::checkFlashIndicatorExplain, K::gateway,
         "add_check_flash_tips"},
        {"checkFlashIndicatorExplain", CameraUtils::checkFlashIndicatorExplain, K::singleBattery,
         "add_single_battery_pair"},
        {"checkFlashIndicatorExplain", CameraUtils::checkFlashIndicatorExplain, K::outdoorPtz,
         "add_check_flash_other_tips"},
        {"checkFlashIndicatorExplain", CameraUtils::checkFlashIndicatorExplain, K::stationBattery,
         "add_check_flash_w_single_tips"},
        {"checkFlashPowerOn", CameraUtils::checkFlashPowerOn, K::singleBattery,
         "add_single_battery_pair_tips"},
        {"checkFlashPowerOn", CameraUtils::checkFlashPowerOn, K::stationBattery,
         "add_press_until_led_flash"},
        {"checkFlashPowerOn", CameraUtils::checkFlashPowerOn, K::indoor, "add_confirm_power_tips"},
        {"checkWireLEDIndicatorExplain", CameraUtils::checkWireLEDIndicatorExplain, K::gardenLight,
         "add_check_led_flashing"},
        {"checkWireLEDIndicatorExplain", CameraUtils::checkWireLEDIndicatorExplain,
         K::stationBattery, "add_check_flash_w_single_tips"},
        {"checkWireLEDIndicatorExplain", CameraUtils::checkWireLEDIndicatorExplain, K::outdoor,
         "add_check_flash_other_tips"},
        {"gatewayEnterPair", CameraUtils::gatewayEnterPair, K::gateway, "add_check_gateway_LED"},
        {"gatewayEnterPair", CameraUtils::gatewayEnterPair, K::stationBattery,
         "add_gateway_enter_pair"},
        {"qxNotFlashExplain", CameraUtils::qxNotFlashExplain, K::singleBattery,
         "The battery camera light is off.\n\nCharge it."},
        {"qxNotFlashExplain", CameraUtils::qxNotFlashExplain, K::batteryDoorbell,
         "The doorbell light is off.\n\nCharge it."},
        {"qxNotFlashExplain", CameraUtils::qxNotFlashExplain, K::outdoor,
         "add_not_flashing_tips_1_w"},
        {"qxNotFlashExplain", CameraUtils::qxNotFlashExplain, K::stationBattery,
         "add_not_flashing_tips_1_w_single"},
        {"qxNotFlashExplain", CameraUtils::qxNotFlashExplain, K::doorbell,
         "add_not_flashing_tips_1"},
        {"qrScanHeardTips", CameraUtils::qrScanHeardTips, K::indoor, "add_voice_heard"},
        {"qrScanHeardTips", CameraUtils::qrScanHeardTips, K::singleBattery,
         "add_see_indicator_green_tips"},
        {"qrNotHeardOrNotSee", CameraUtils::qrNotHeardOrNotSee, K::outdoor, "add_not_heard"},
        {"qrNotHeardOrNotSee", CameraUtils::qrNotHeardOrNotSee, K::gateway, "add_not_seen"},
        {"qrNotHeardOrNotSeeTitle", CameraUtils::qrNotHeardOrNotSeeTitle, K::feeder,
         "add_not_heard_title"},
        {"qrNotHeardOrNotSeeTitle", CameraUtils::qrNotHeardOrNotSeeTitle, K::doorbell,
         "add_not_seen_title"},
        {"powerAndCheckLEDFlash", CameraUtils::powerAndCheckLEDFlash, K::gateway,
         "add_gateway_power_confirm"},
        {"powerAndCheckLEDFlash", CameraUtils::powerAndCheckLEDFlash, K::stationBattery,
         "add_w_single_power_confirm"},
        {"powerAndCheckLEDFlash", CameraUtils::powerAndCheckLEDFlash, K::indoor,
         "add_w_power_confirm"},
        {"notFlashTips1", CameraUtils::notFlashTips1, K::singleBattery, "1. Not paired."},
        {"notFlashTips1", CameraUtils::notFlashTips1, K::outdoorPtz, "add_not_flashing_tips_1_w"},
        {"notFlashTips1", CameraUtils::notFlashTips1, K::stationBattery,
         "add_not_flashing_tips_1_w_single"},
        {"notFlashTips1", CameraUtils::notFlashTips1, K::gateway, "add_not_flashing_tips_1"},
    };
    for (const auto& c : cases) {
        // All rows fail at this same line, so the message has to name both the helper and the
        // kind.
        EXPECT_EQ(c.fn(c.kind), c.text) << c.tip << " of " << ProductNameString(c.kind);
    }
}

// Runs over the product table instead of a fixed list, so a newly added kind is checked here
// without any change to the test.
TEST_F(PairingTips, PairsAndTheOneDoorbellTip) {
    for (const auto& row : productKindTable()) {
        SCOPED_TRACE(row.name);
        const auto pair = CameraUtils::enterPairModeIndicatorExplain(row.kind);
        // The first text of the pair depends on the row's group, not on its kind: the indoor and
        // outdoor groups share one, and every other group gets the long-press text. The second
        // text is the same for all of them.
        const bool mains = row.group == PairingGroup::indoor || row.group == PairingGroup::outdoor;
        EXPECT_EQ(pair.first, mains ? "add_check_flash_other_tips" : "add_long_press_tips");
        EXPECT_EQ(pair.second, "add_red_blue_LEDs");
        const auto suit = CameraUtils::startSuitBattery(row.kind);
        // Only the battery doorbell has this tip. The others must give no value rather than an
        // empty text, so that a caller can leave the tip out.
        if (row.kind == K::batteryDoorbell) {
            EXPECT_EQ(suit, "add_start_doorbell");
        } else {
            EXPECT_FALSE(suit);
        }
    }
    // A format without a place for its argument gets it after a space.
    setLocalizedStringsTable({{"add_confirm_camera_power_on", "Powered on?"}});
    // Setting the table replaces it whole, so the text for Common_camera from SetUp is gone and
    // the key itself is appended: "Powered on?" becomes "Powered on? Common_camera". This way a
    // translation that lost its %@ still shows the device.
    EXPECT_EQ(CameraUtils::confirmPowerOn(K::indoor), "Powered on? Common_camera");
}

}  // namespace
