// The base settings' online state with the SIM-card rules, and their three tests.

#include <gtest/gtest.h>

#include "DeviceTestSupport.h"
#include "macos/device/BaseSetting.h"

namespace {

// Feeds BaseSetting::status() from two sources: the settings object under test and the record that
// the registry holds for the same device id. The helper does not set that id, so a caller must put
// "cam" into the settings before passing them.
class CameraStatusTest : public DeviceRecordTest {
  protected:
    // Registers a device record for "cam" whose capability reports `sims` and whose base
    // settings are `held`.
    void holdCamera(std::int64_t sims, const BaseSetting& held) {
        auto camera = std::make_shared<CameraModel>();
        auto capability = std::make_shared<WCapability>();
        capability->sims = sims;
        camera->capability = capability;
        // The record gets its own copy, so changing the caller's settings afterwards does not
        // alter what the registry holds.
        camera->base = std::make_shared<BaseSetting>(held);
        hold(camera);
    }
};

TEST_F(CameraStatusTest, FreshRecordIsOffline) {
    const BaseSetting base;
    EXPECT_EQ(base.lightMode, "0");
    // The default number 1 is the raw value of offline, so a record that was never filled in does
    // not appear online.
    EXPECT_EQ(base.onlineStatus, 1);
    EXPECT_FALSE(base.deviceId);
    EXPECT_FALSE(base.batteryCapacity);
    EXPECT_EQ(base.status(), CameraStatus::offline);
}

TEST_F(CameraStatusTest, RawValuesMapToStatusesAndOthersToNone) {
    for (std::int64_t raw : {1, 2, 4, 8}) {
        ASSERT_TRUE(CameraStatusFromRawValue(raw)) << raw;
        EXPECT_EQ(rawValue(*CameraStatusFromRawValue(raw)), raw);
    }
    // 3 and 5 are sums of valid values and are still refused: the numbers are separate statuses,
    // not flags to combine.
    for (std::int64_t raw : {0, 3, 5, 16, -1}) {
        EXPECT_FALSE(CameraStatusFromRawValue(raw)) << raw;
    }
}

struct StatusCase {
    std::int64_t sims;  // capability of the registry's record; -1: the registry holds no record
    std::int64_t onlineStatus;
    std::optional<std::string> accessKey;
    std::optional<std::string> bizRestricted;
    int expected;
};

TEST_F(CameraStatusTest, SimRulesApplyOnlyToCamerasWithSimCards) {
    // The key rule matches the prefix "nilAccessKey-" with its dash and exact case, so
    // "nilAccessKey" alone and "NILACCESSKEY-abc" leave status 2 standing. The restriction must
    // equal "unauthorized_iccid" in exact case too. An unlisted number such as 0, 3 or 5 becomes
    // 1, offline, with or without a SIM card.
    const StatusCase cases[] = {
        // No SIM card: the online number decides, whatever the key and the restriction say.
        {0, 2, "nilAccessKey-1", "unauthorized_iccid", 2},
        {0, 4, "nilAccessKey-1", std::nullopt, 4},
        {0, 8, std::nullopt, "unauthorized_iccid", 8},
        {0, 0, std::nullopt, std::nullopt, 1},
        {0, 3, std::nullopt, std::nullopt, 1},
        {0, 16, std::nullopt, std::nullopt, 1},
        // A SIM camera with a placeholder key or an unauthorised card is offline.
        {1, 2, "nilAccessKey-abc", std::nullopt, 1},
        {1, 2, "NILACCESSKEY-abc", std::nullopt, 2},
        {1, 2, "nilAccessKey", std::nullopt, 2},
        {1, 2, std::nullopt, std::nullopt, 2},
        {1, 2, "key", "unauthorized_iccid", 1},
        {1, 2, "key", "UNAUTHORIZED_ICCID", 2},
        {1, 8, "key", "other", 8},
        {1, 5, "key", std::nullopt, 1},
        // Unknown to the registry: no SIM rule.
        {-1, 2, "nilAccessKey-abc", "unauthorized_iccid", 2},
    };
    for (const StatusCase& c : cases) {
        // Without this, the last row would find the "cam" record left by the row before it, whose
        // sims is 1, and the placeholder key would turn the expected 2 into 1.
        SetUp();  // a fresh registry per case
        BaseSetting base;
        base.deviceId = "cam";
        base.onlineStatus = c.onlineStatus;
        base.accessKey = c.accessKey;
        base.bizRestricted = c.bizRestricted;
        if (c.sims >= 0) {
            holdCamera(c.sims, base);
        }
        EXPECT_EQ(rawValue(base.status()), c.expected)
            << "sims " << c.sims << " online " << c.onlineStatus << " key "
            << c.accessKey.value_or("<none>") << " biz " << c.bizRestricted.value_or("<none>");
    }
}

// The SIM rule looks at the restriction in the registry's record, not at the one in the object
// being asked.
TEST_F(CameraStatusTest, UnauthorisedCardIsReadFromTheRegistrysOwnBaseSettings) {
    BaseSetting held;
    ASSERT_TRUE(platform::assign(
        platform::Json::parse(R"({"deviceId":"cam","bizRestricted":"unauthorized_iccid"})"), held));
    holdCamera(1, held);

    BaseSetting other;  // another snapshot of the same device, without the restriction
    other.deviceId = "cam";
    other.onlineStatus = 2;
    // On its own, number 2 would mean online; only the held record's restriction makes the answer
    // offline.
    EXPECT_EQ(other.status(), CameraStatus::offline);
}

TEST_F(CameraStatusTest, AbsentDeviceIdAsksForTheEmptyId) {
    BaseSetting base;
    base.onlineStatus = 2;
    EXPECT_EQ(base.status(), CameraStatus::online);
    // Shows that status() still queries the registry when the id is absent, passing an empty
    // string instead of skipping the lookup.
    EXPECT_TRUE(lookup_->holds(""));
}

TEST(BaseSettingTests, UnauthorisedSimRestartAndCharging) {
    BaseSetting b;
    EXPECT_FALSE(b.isUnauthorizedSim());
    b.bizRestricted = "unauthorized_iccid";
    EXPECT_TRUE(b.isUnauthorizedSim());
    // The trailing space makes the text differ, so the comparison is exact and does not trim.
    b.bizRestricted = "unauthorized_iccid ";
    EXPECT_FALSE(b.isUnauthorizedSim());

    // The rule wants "07." at the very start: "7.0" lacks the zero, and "107.1" contains the text
    // only further in. An absent version needs no restart.
    for (const auto& [version, expected] :
         std::vector<std::pair<std::optional<std::string>, bool>>{{"07.120.30", true},
                                                                  {"07.", true},
                                                                  {"7.0", false},
                                                                  {"107.1", false},
                                                                  {"", false},
                                                                  {std::nullopt, false}}) {
        b.fwVersion = version;
        EXPECT_EQ(b.setAlarmNeedRestartDevice(), expected) << version.value_or("<none>");
    }

    // Only 1 counts as charging; 2 does not, so the field is not read as a plain non-zero flag.
    for (const auto& [charge, expected] : std::vector<std::pair<std::optional<std::int64_t>, bool>>{
             {1, true}, {0, false}, {2, false}, {std::nullopt, false}}) {
        b.chargeStatus = charge;
        EXPECT_EQ(b.isCharging(), expected);
    }
}

}  // namespace
