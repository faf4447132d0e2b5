// Memory-card state, the full-card action text, and whether a plan is in force at the program's
// clock.

#include <gtest/gtest.h>

#include <chrono>

#include "DeviceTestSupport.h"
#include "macos/device/PlanModels.h"
#include "macos/device/StorageConfig.h"
#include "platform/dispatch/Clock.h"

namespace {

using namespace std::chrono_literals;

// Checks how raw texts in card and plan records turn into states and yes-or-no answers. Card
// status, full-card action and plan level are decided by exact text, with a fallback for unknown
// values, whereas the end of a plan is read as a number of milliseconds and compared with the
// program's clock. PlanValidity puts a manual clock in place for each test, so the answers depend
// only on the record and the moment the test sets.
class StorageTest : public DeviceRecordTest {};

TEST_F(StorageTest, CardStatusFromItsRawText) {
    // NoCard is both a state of its own, raw 1, and the answer for an absent or unknown text, so a
    // caller cannot tell these apart from the result.
    const std::pair<std::optional<std::string>, TFStatus> cases[] = {
        {std::nullopt, TFStatus::NoCard},
        {"1", TFStatus::NoCard},
        {"2", TFStatus::Normal},
        {"3", TFStatus::Error},
        {"4", TFStatus::Deleting},
        {"5", TFStatus::Formatting},
        {"6", TFStatus::NotSupportFileSystem},
        {"7", TFStatus::NoCard},
        {"02", TFStatus::NoCard},
        {" 2", TFStatus::NoCard},
        {"", TFStatus::NoCard},
    };
    for (const auto& [status, expected] : cases) {
        TfCardConfig card;
        card.status = status;
        EXPECT_EQ(card.tfCardStatus(), expected) << status.value_or("<none>");
    }
}

TEST_F(StorageTest, RawValuesRoundTripAndOthersGiveNoCase) {
    for (const char* raw : {"1", "2", "3", "4", "5", "6"}) {
        const auto status = TFStatusFromRawValue(raw);
        ASSERT_TRUE(status) << raw;
        EXPECT_EQ(rawValue(*status), raw);
    }
    // These give no case at all, while tfCardStatus answers NoCard for a text such as 7. Code that
    // must notice an unknown status has to use this function.
    for (const char* raw : {"0", "7", "", "02", " 2"}) {
        EXPECT_FALSE(TFStatusFromRawValue(raw)) << raw;
    }
}

TEST_F(StorageTest, FullCardActionReadsOnlyItsArgument) {
    LocalStorConfig config;
    config.writeMode = "1";  // never consulted
    EXPECT_EQ(config.cardWriteMode(std::string("1")), text("set_tfcard_full_action_cover"));
    // Anything but the exact text 1 gives the stop text. The record's own writeMode is still 1
    // here, so reading it by mistake would give the cover text and fail these cases.
    for (const std::optional<std::string>& mode :
         {std::optional<std::string>("0"), std::optional<std::string>("2"),
          std::optional<std::string>(" 1"), std::optional<std::string>("01"),
          std::optional<std::string>(""), std::optional<std::string>()}) {
        EXPECT_EQ(config.cardWriteMode(mode), text("set_tfcard_full_action_stop"))
            << mode.value_or("<none>");
    }
}

TEST_F(StorageTest, RemoteCardAddressAloneLeavesTheRestAbsent) {
    LocalStorConfig config;
    ASSERT_TRUE(
        platform::assign(platform::Json::parse(R"({"remoteTFUrl":"https://tf.test/a"})"), config));
    EXPECT_EQ(config.remoteTFUrl, "https://tf.test/a");
    EXPECT_FALSE(config.enable);
    EXPECT_FALSE(config.playUrlRoot);
    EXPECT_FALSE(config.policies);
    config.remoteTFUrl.reset();
    EXPECT_FALSE(config.remoteTFUrl);
}

// Plans are judged at a fixed moment of a manual clock.
class PlanValidity : public ::testing::Test {
  protected:
    // 2026-12-17 19:00:00.000 UTC.
    const std::chrono::system_clock::time_point now_{1797534000000ms};
    // Declaration order matters: now_ must exist before clock_ is built from it, and scoped_,
    // which refers to clock_, is destroyed before it.
    platform::ManualClock clock_{now_};
    platform::ScopedClock scoped_{clock_};

    static std::string ms(std::chrono::system_clock::time_point t) {
        return std::to_string(
            std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
    }
};

TEST_F(PlanValidity, EndMustLieAfterNow) {
    struct Case {
        std::optional<std::string> end;
        bool expected;
    };
    // The comparison is strict, so an end equal to now has already passed. Fractions and exponents
    // count: 1797534000000.5 lies half a millisecond ahead, and 1.797534000001e12 one millisecond,
    // while 1.797534e12 is exactly now. A leading space spoils the value even though 4102444800000
    // itself lies far ahead.
    const Case cases[] = {
        {ms(now_ + 1ms), true},
        {ms(now_), false},
        {ms(now_ - 1ms), false},
        {"1797534000000.5", true},
        {"1.797534000001e12", true},
        {"1.797534e12", false},
        {"1797534000", false},  // seconds read as milliseconds lie in 1970
        {std::nullopt, false},
        {"", false},
        {"abc", false},
        {" 4102444800000", false},
        {"1e30", false},  // does not fit 64 bits: no usable time stamp
        {"1e400", false},
        {"inf", false},
        {"NaN", false},
    };
    for (const Case& c : cases) {
        CloudStorPlan cloud;
        // A cloud plan without a product code is invalid whatever its end, so one is set to leave
        // the end as the only variable.
        cloud.sku = "sku";
        cloud.validTsEnd = c.end;
        ProtectionPlan protection;
        protection.validTsEnd = c.end;
        EXPECT_EQ(cloud.serviceIsVaild(), c.expected) << c.end.value_or("<none>");
        EXPECT_EQ(protection.serviceIsVaild(), c.expected) << c.end.value_or("<none>");
    }
}

TEST_F(PlanValidity, AnEndedPlanStopsAtItsEndWithoutNewRecords) {
    ProtectionPlan plan;
    plan.validTsEnd = ms(now_ + 10ms);
    EXPECT_TRUE(plan.serviceIsVaild());
    // Moves the clock exactly onto the end. The same record now answers false, so validity is
    // worked out at each call and must not be cached.
    clock_.advance(10ms);
    EXPECT_FALSE(plan.serviceIsVaild());
}

TEST_F(PlanValidity, CloudPlanNeedsAProductCodeProtectionPlanDoesNot) {
    const std::string future = ms(now_ + 24h);
    // Spaces, tabs and the no-break space (bytes C2 A0) count as blank, but a newline does not, so
    // it passes as a product code.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, false}, {"", false},  {"  \t ", false},
        {"\xC2\xA0", false},   {"\n", true}, {"sku", true},
    };
    for (const auto& [sku, expected] : cases) {
        CloudStorPlan cloud;
        cloud.sku = sku;
        cloud.validTsEnd = future;
        ProtectionPlan protection;
        protection.sku = sku;
        protection.validTsEnd = future;
        EXPECT_EQ(cloud.serviceIsVaild(), expected) << sku.value_or("<none>");
        EXPECT_TRUE(protection.serviceIsVaild()) << sku.value_or("<none>");
    }
}

TEST(ProtectionPlanTest, OnlyLevelFiveIsAnAiPlan) {
    // The level is compared as text, not as a number, so 05 and 5.0 do not count as five.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"5", true}, {"05", false}, {" 5", false}, {"5.0", false}, {std::nullopt, false},
    };
    for (const auto& [level, expected] : cases) {
        ProtectionPlan plan;
        plan.level = level;
        EXPECT_EQ(plan.isAiPlan(), expected) << level.value_or("<none>");
    }
    ProtectionPlan decoded;
    ASSERT_TRUE(platform::assign(platform::Json::parse(R"({"level":"5"})"), decoded));
    EXPECT_FALSE(decoded.alarmRek);
}

}  // namespace
