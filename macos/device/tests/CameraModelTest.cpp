// The device record's own rules: custom motion settings in the per-user map, firmware news, and
// the texts and rules that also ask the registry for the camera's kind.

#include <gtest/gtest.h>

#include "DeviceTestSupport.h"
#include "macos/device/CameraModel.h"

namespace {

// Builds records from JSON so that each case states only the fields it needs; a field left out
// keeps the state of a new CameraModel. The device kind is not part of that JSON, so tests that
// depend on it set it separately through kinds_.
class CameraModelTest : public DeviceRecordTest {
  protected:
    // The check is an EXPECT because a fatal ASSERT cannot be used in a function that returns a
    // value. After a failed read the test therefore goes on with whatever was assigned.
    static std::shared_ptr<CameraModel> cameraFrom(const char* json) {
        auto camera = std::make_shared<CameraModel>();
        EXPECT_TRUE(platform::assign(platform::Json::parse(json), *camera));
        return camera;
    }
};

// ---- custom motion settings

TEST_F(CameraModelTest, EmptyUserSettingGivesTheMotionDefaults) {
    // These four numbers are also the fallbacks for entries that cannot be read, as the next test
    // shows for susceptiveness. The level has no default and stays absent.
    const MotionDetectConfig config = CameraModel().userCustomMotionDetectConfig();
    EXPECT_EQ(config.pirDetectRange, 2);
    EXPECT_EQ(config.pirLingerDuration, 10);
    EXPECT_EQ(config.retriggerInterval, 30);
    EXPECT_EQ(config.susceptiveness, 3);
    EXPECT_FALSE(config.level);
}

TEST_F(CameraModelTest, CustomMotionNumbersMustBeWholeDecimalIntegers) {
    // A value counts only if the whole text is one integer with an optional sign; spaces, a
    // fraction or a lone "+" give the default 3. The last two rows straddle the 64-bit limit: the
    // largest value is kept, and one more falls back to 3 instead of being clamped.
    const std::pair<std::string, std::int64_t> cases[] = {
        {"-2", -2},
        {"+7", 7},
        {"0", 0},
        {"abc", 3},
        {" 5", 3},
        {"5 ", 3},
        {"5.0", 3},
        {"", 3},
        {"+", 3},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", 3},
    };
    for (const auto& [value, expected] : cases) {
        CameraModel camera;
        // Entries are flat: the prefix "motionDetectConfig:" followed by the field's name, with
        // the number held as text.
        camera.userSetting["motionDetectConfig:susceptiveness"] = value;
        EXPECT_EQ(camera.userCustomMotionDetectConfig().susceptiveness, expected) << value;
    }
}

TEST_F(CameraModelTest, CustomMotionSettingsRoundTripThroughTheUserMap) {
    // Three sources are set apart here: an unrelated user entry, a level in the user map, and the
    // record's own motion configuration with range 9. The later checks show which of them an
    // update touches.
    auto camera =
        cameraFrom(R"({"userSetting":{"other":"kept","motionDetectConfig:level":"Whatever"},)"
                   R"("motionDetectConfig":{"pirDetectRange":9}})");
    // The level is passed on as it stands, with no check against known names.
    EXPECT_EQ(camera->userCustomMotionDetectConfig().level, "Whatever");

    MotionDetectConfig written;
    // All four numbers differ from the defaults 2, 10, 30 and 3, so the values read back below
    // cannot come from a fallback. The -1 and 0 also show that the range is not checked on writing
    // or reading.
    written.pirDetectRange = -1;
    written.pirLingerDuration = 0;
    written.retriggerInterval = 120;
    written.susceptiveness = 5;
    camera->updateCustomMotionDetectUserSetting(written);

    EXPECT_EQ(camera->userSetting.at("motionDetectConfig:pirDetectRange"), "-1");
    EXPECT_EQ(camera->userSetting.at("motionDetectConfig:pirLingerDuration"), "0");
    EXPECT_EQ(camera->userSetting.at("motionDetectConfig:retriggerInterval"), "120");
    EXPECT_EQ(camera->userSetting.at("motionDetectConfig:susceptiveness"), "5");
    // No level was assigned to the written settings; the update itself marks the entry as
    // "Custom", replacing "Whatever".
    EXPECT_EQ(camera->userSetting.at("motionDetectConfig:level"), "Custom");
    // The update merges its entries into the map, so unrelated user settings survive it.
    EXPECT_EQ(camera->userSetting.at("other"), "kept");

    const MotionDetectConfig read = camera->userCustomMotionDetectConfig();
    EXPECT_EQ(read.pirDetectRange, -1);
    EXPECT_EQ(read.pirLingerDuration, 0);
    EXPECT_EQ(read.retriggerInterval, 120);
    EXPECT_EQ(read.susceptiveness, 5);
    EXPECT_EQ(read.level, "Custom");
    // The record's own motion configuration is neither read nor changed.
    EXPECT_EQ(camera->motionDetectConfig->pirDetectRange, 9);
}

// ---- firmware news

struct FirmwareCase {
    std::int64_t onlineStatus;
    std::optional<std::string> running, offered, priority;
    bool available, forced;
};

// Both versions and priorities are compared as texts, not as numbers. Going from "1.9" to "1.10"
// is therefore no news, because '1' sorts before '9' at the first differing character.
TEST_F(CameraModelTest, FirmwareNewsComparesTexts) {
    // The two answers are independent: priority "1" is available but not forced, "5" is forced but
    // not available, and "4" and "9" are both. Priority "10" gives neither, like an empty or
    // absent one. Rows with status 1 or 8, equal versions or a missing version give false twice,
    // even with priority "4".
    const FirmwareCase cases[] = {
        {2, "1.2.3", "1.2.4", "4", true, true},
        {2, "1.2.3", "1.2.4", "1", true, false},
        {2, "1.2.3", "1.2.4", "9", true, true},
        {2, "1.2.3", "1.2.4", "5", false, true},
        {2, "1.2.3", "1.2.4", "10", false, false},
        {2, "1.2.3", "1.2.4", "", false, false},
        {2, "1.2.3", "1.2.4", std::nullopt, false, false},
        {2, "1.2.3", "1.2.3", "4", false, false},
        {1, "1.2.3", "1.2.4", "4", false, false},
        {8, "1.2.3", "1.2.4", "4", false, false},
        {2, "1.9", "1.10", "4", false, false},
        {2, std::nullopt, "1.2.4", "4", false, false},
        {2, "1.2.3", std::nullopt, "4", false, false},
    };
    for (const FirmwareCase& c : cases) {
        auto camera = std::make_shared<CameraModel>();
        auto base = std::make_shared<BaseSetting>();
        base->deviceId = "cam";
        base->onlineStatus = c.onlineStatus;
        base->fwVersion = c.running;
        base->newFwVersion = c.offered;
        camera->base = base;
        auto offer = std::make_shared<NewFwversionModel>();
        offer->priority = c.priority;
        camera->newFwversion = offer;
        EXPECT_EQ(camera->fwHaveNewVersion(), c.available)
            << c.running.value_or("-") << " -> " << c.offered.value_or("-") << " priority "
            << c.priority.value_or("-") << " status " << c.onlineStatus;
        EXPECT_EQ(camera->fwHaveNewVersionForceNotification(), c.forced)
            << c.running.value_or("-") << " -> " << c.offered.value_or("-") << " priority "
            << c.priority.value_or("-") << " status " << c.onlineStatus;
    }
    // The base settings hold the versions and the online number, so without them both answers are
    // false rather than a null access.
    CameraModel noBase;
    EXPECT_FALSE(noBase.fwHaveNewVersion());
    EXPECT_FALSE(noBase.fwHaveNewVersionForceNotification());
    // Online with "2" offered over "1" would pass the version test; the missing offer record, and
    // with it the priority, is what makes both answers false.
    auto noOffer = cameraFrom(R"({"base":{"onlineStatus":2,"fwVersion":"1","newFwVersion":"2"}})");
    EXPECT_FALSE(noOffer->fwHaveNewVersion());
    EXPECT_FALSE(noOffer->fwHaveNewVersionForceNotification());
}

// ---- derived rules with the device kind

TEST_F(CameraModelTest, CloudRecordingOfBatteryDevicesFollowsClipRecording) {
    struct Case {
        std::optional<DeviceModeType> kind;
        const char* json;
        bool expected;
    };
    // For the battery kind, enabled cloud storage is not enough: clip recording must also be on,
    // through either actionDetectConfig.enable or the lowPowerStorage capability. The station
    // doorbell row has that capability but no cloud configuration, so it stays false. For ipc and
    // for no kind, the cloud flag alone decides, even with action detection switched off.
    const Case cases[] = {
        {DeviceModeType::battery,
         R"({"base":{"deviceId":"cam"},"cloudStorConfig":{"enable":true}})", false},
        {DeviceModeType::battery,
         R"({"base":{"deviceId":"cam"},"cloudStorConfig":{"enable":true},)"
         R"("actionDetectConfig":{"enable":true}})",
         true},
        {DeviceModeType::battery,
         R"({"base":{"deviceId":"cam"},"cloudStorConfig":{"enable":true},)"
         R"("capability":{"lowPowerStorage":true}})",
         true},
        {DeviceModeType::stationDoorbell,
         R"({"base":{"deviceId":"cam"},"capability":{"lowPowerStorage":true}})", false},
        {DeviceModeType::ipc, R"({"base":{"deviceId":"cam"}})", false},
        {DeviceModeType::ipc,
         R"({"base":{"deviceId":"cam"},"cloudStorConfig":{"enable":true},)"
         R"("actionDetectConfig":{"enable":false}})",
         true},
        {std::nullopt, R"({"base":{"deviceId":"cam"},"cloudStorConfig":{"enable":true}})", true},
    };
    for (const Case& c : cases) {
        // The kind must be in place before the call, since the record holds only the id "cam" and
        // asks the registry for the kind. Setting it in each round also replaces the kind left by
        // the previous case.
        kinds_->setKind("cam", c.kind);
        EXPECT_EQ(cameraFrom(c.json)->isCloudEnable(), c.expected) << c.json;
    }
}

TEST_F(CameraModelTest, RecordWithoutBaseLooksUpTheEmptyId) {
    auto camera = cameraFrom(R"({"networkConfig":{"wifiSignal":33}})");
    // Without base settings the level is 0, whereas base settings that lack a capacity give no
    // value at all, as the ipc row of the next test shows.
    EXPECT_EQ(camera->batteryCapacity(), 0);
    EXPECT_EQ(camera->homeBatteryChargingAnimationName(), "charging_list");
    EXPECT_EQ(camera->settingBatteryChargingAnimationName(), "charging_list");
    EXPECT_EQ(camera->wifiSignalStrength(), 33);
    EXPECT_FALSE(camera->isCloudEnable());
    // The rules still asked for a kind, using the empty string as the id.
    EXPECT_TRUE(kinds_->holds(""));
    // -1 stands for no reading when there is neither a base nor a network configuration.
    EXPECT_EQ(CameraModel().wifiSignalStrength(), -1);
}

TEST_F(CameraModelTest, BatteryLevelOfStationDoorbellsComesFromTheBatteryConfiguration) {
    struct Case {
        std::optional<DeviceModeType> kind;
        const char* json;
        std::optional<std::int64_t> level;
        const char* home;
        const char* setting;
    };
    // A station doorbell takes its level from batteryConfig.quantity and does not fall back to the
    // base capacity: with quantity missing, a base value of 100 still gives no level. The other
    // kinds read the base capacity and ignore quantity, so the battery row gives 100, not 5. The
    // full animations start at 100 and include 120; 99 or no level gives "charging_list" in both
    // places.
    const Case cases[] = {
        {DeviceModeType::stationDoorbell,
         R"({"base":{"deviceId":"cam","batteryCapacity":10},"batteryConfig":{"quantity":100}})",
         100, "charging_full_list", "charging_full_settings"},
        {DeviceModeType::stationDoorbell,
         R"({"base":{"deviceId":"cam","batteryCapacity":100},"batteryConfig":{"quantity":99}})", 99,
         "charging_list", "charging_list"},
        {DeviceModeType::stationDoorbell, R"({"base":{"deviceId":"cam","batteryCapacity":100}})",
         std::nullopt, "charging_list", "charging_list"},
        {DeviceModeType::battery,
         R"({"base":{"deviceId":"cam","batteryCapacity":100},"batteryConfig":{"quantity":5}})", 100,
         "charging_full_list", "charging_full_settings"},
        {std::nullopt, R"({"base":{"deviceId":"cam","batteryCapacity":120}})", 120,
         "charging_full_list", "charging_full_settings"},
        {DeviceModeType::ipc, R"({"base":{"deviceId":"cam"}})", std::nullopt, "charging_list",
         "charging_list"},
    };
    for (const Case& c : cases) {
        kinds_->setKind("cam", c.kind);
        const auto camera = cameraFrom(c.json);
        EXPECT_EQ(camera->batteryCapacity(), c.level) << c.json;
        EXPECT_EQ(camera->homeBatteryChargingAnimationName(), c.home) << c.json;
        EXPECT_EQ(camera->settingBatteryChargingAnimationName(), c.setting) << c.json;
    }
}

// The kind chooses the source, and the choice is final: a station battery device without a base
// signal reports -1 although the network configuration has 20.
TEST_F(CameraModelTest, WifiStrengthOfBatteryDevicesComesFromTheBaseSettings) {
    kinds_->setKind("cam", DeviceModeType::stationBattery);
    EXPECT_EQ(cameraFrom(R"({"base":{"deviceId":"cam","wifiSignal":70},)"
                         R"("networkConfig":{"wifiSignal":20}})")
                  ->wifiSignalStrength(),
              70);
    EXPECT_EQ(cameraFrom(R"({"base":{"deviceId":"cam"},"networkConfig":{"wifiSignal":20}})")
                  ->wifiSignalStrength(),
              -1);
    // The same JSON as in the first check now gives 20 instead of 70, so the kind alone makes the
    // difference.
    kinds_->setKind("cam", DeviceModeType::ipc);
    EXPECT_EQ(cameraFrom(R"({"base":{"deviceId":"cam","wifiSignal":70},)"
                         R"("networkConfig":{"wifiSignal":20}})")
                  ->wifiSignalStrength(),
              20);
}

TEST_F(CameraModelTest, SignalStrengthTexts) {
    // The rows sit on both sides of each limit: up to 24 is poor, 25 to 50 is weak, and from 51 it
    // is good. The missing-reading value -1 falls into poor.
    const std::pair<std::int64_t, const char*> wifi[] = {
        {-1, "add_wifi_signal_poor"}, {0, "add_wifi_signal_poor"},  {24, "add_wifi_signal_poor"},
        {25, "add_wifi_signal_weak"}, {50, "add_wifi_signal_weak"}, {51, "add_wifi_signal_good"},
    };
    for (const auto& [signal, key] : wifi) {
        auto camera = std::make_shared<CameraModel>();
        // These records have no base settings, so no battery kind applies and the signal is taken
        // from the network configuration.
        auto network = std::make_shared<NetworkConfig>();
        network->wifiSignal = signal;
        camera->networkConfig = network;
        EXPECT_EQ(camera->wifiSignalStrengthString(), text(key)) << signal;
    }
    // Cellular strength uses a scale of small steps, not the Wi-Fi limits: 1 or less is poor, 2 is
    // weak, 3 or more is good. An absent reading counts as poor, and so does an absent network
    // configuration, checked after the loop.
    const std::pair<std::optional<std::int64_t>, const char*> cellular[] = {
        {std::nullopt, "add_wifi_signal_poor"},
        {-3, "add_wifi_signal_poor"},
        {0, "add_wifi_signal_poor"},
        {1, "add_wifi_signal_poor"},
        {2, "add_wifi_signal_weak"},
        {3, "add_wifi_signal_good"},
        {7, "add_wifi_signal_good"},
    };
    for (const auto& [signal, key] : cellular) {
        auto camera = std::make_shared<CameraModel>();
        auto network = std::make_shared<NetworkConfig>();
        network->cellularSignal = signal;
        camera->networkConfig = network;
        // The -99 only labels an absent signal in the failure message; it is not passed to the
        // record.
        EXPECT_EQ(camera->cellularSignalStrengthString(), text(key)) << signal.value_or(-99);
    }
    EXPECT_EQ(CameraModel().cellularSignalStrengthString(), text("add_wifi_signal_poor"));
}

TEST_F(CameraModelTest, SettingsHeaderNetworkLine) {
    struct Case {
        const char* json;
        std::optional<std::string> expected;
    };
    // The online number is looked at before the link: 1 gives the offline text, and 8 gives the
    // privacy text even with a Wi-Fi link. Otherwise the link type decides, and an absent, empty
    // or "null" type gives no line. Wi-Fi is matched in any of the three spellings shown. The dBm
    // part is added only for a non-zero reading, so -55 appears while 0 and an absent value leave
    // the strength text alone.
    const Case cases[] = {
        {R"({"base":{"deviceId":"cam","onlineStatus":1}})", text("home_offline")},
        {R"({"base":{"deviceId":"cam","onlineStatus":8},"networkConfig":{"netLinkType":"WIFI"}})",
         text("set_privacy_camera_off")},
        {R"({"base":{"deviceId":"cam","onlineStatus":2}})", std::nullopt},
        {R"({"base":{"deviceId":"cam","onlineStatus":2},"networkConfig":{"netLinkType":"null"}})",
         std::nullopt},
        {R"({"base":{"deviceId":"cam","onlineStatus":2},"networkConfig":{"netLinkType":""}})",
         std::nullopt},
        {R"({"base":{"deviceId":"cam","onlineStatus":2},)"
         R"("networkConfig":{"netLinkType":"wifi","wifiSignal":60,"wifiRssi":-55}})",
         text("add_wifi_signal_good") + " -55dBm"},
        {R"({"base":{"deviceId":"cam","onlineStatus":2},)"
         R"("networkConfig":{"netLinkType":"Wifi","wifiSignal":60,"wifiRssi":0}})",
         text("add_wifi_signal_good")},
        {R"({"base":{"deviceId":"cam","onlineStatus":2},)"
         R"("networkConfig":{"netLinkType":"WIFI","wifiSignal":60}})",
         text("add_wifi_signal_good")},
        {R"({"base":{"deviceId":"cam","onlineStatus":4},)"
         R"("networkConfig":{"netLinkType":"Cellular","cellularSignal":2,"cellularRssi":-87}})",
         text("add_wifi_signal_weak") + " -87dBm"},
        {R"({"base":{"deviceId":"cam","onlineStatus":2},"networkConfig":{"netLinkType":"ETH"}})",
         text("set_wire")},
        // No base settings: the link decides.
        {R"({"networkConfig":{"netLinkType":"ETH"}})", text("set_wire")},
    };
    for (const Case& c : cases) {
        // The optional itself is compared, so a case expecting no line fails if the result is an
        // empty string.
        EXPECT_EQ(cameraFrom(c.json)->settingHeaderNetworkString(), c.expected) << c.json;
    }
}

// With no kind registered, the record follows the rules of a mains camera: Wi-Fi comes from the
// network configuration, 10 and not the base's 80, and the cloud flag needs no clip recording
// beside it.
TEST_F(CameraModelTest, UnknownIdIsTreatedAsNoKindAndGetsAnEntry) {
    auto camera =
        cameraFrom(R"({"base":{"deviceId":"new-cam","batteryCapacity":40,"wifiSignal":80},)"
                   R"("networkConfig":{"wifiSignal":10},"cloudStorConfig":{"enable":true}})");
    EXPECT_EQ(camera->batteryCapacity(), 40);
    EXPECT_EQ(camera->wifiSignalStrength(), 10);
    EXPECT_TRUE(camera->isCloudEnable());
    // Asking is enough to create the entry: this test never calls setKind, yet the id is held
    // afterwards.
    EXPECT_TRUE(kinds_->holds("new-cam"));
}

}  // namespace
