// The unit, tier, bucket-choice, reference and trial rules of the plan catalogue (the number
// and date rules are in RuleTablesTest).

#include <gtest/gtest.h>

#include "macos/store/PlanRecords.h"
#include "macos/store/tests/RuleTables.h"
#include "platform/json/Json.h"

namespace {

using storetest::L;

// Decodes a bare record, not a whole reply; R must be default-constructible and have a from_json
// overload. Keys missing from the text leave the initial values in place.
template <class R>
R from(const char* json) {
    R record;
    from_json(*platform::parse(json), record);
    return record;
}

class PlanRulesTest : public ::testing::Test {
  protected:
    // Needed before any unit or name is asked for, as both the rules and L() work from the
    // installed strings.
    void SetUp() override { storetest::installStrings(); }
    void TearDown() override { setLocalizedStringsTable({}); }
};

TEST_F(PlanRulesTest, AmountsCurrencyAndUnitTexts) {
    const auto bare = from<BucketModel>(R"({})");
    // A missing amount reads "unknow" here, whereas OrderModel puts "0" into its price text. The
    // currency falls back to "$" in both.
    EXPECT_EQ(bare.oriAmount(), "unknow");
    EXPECT_EQ(bare.curAmount(), "unknow");
    EXPECT_EQ(bare.currency(), "$");
    EXPECT_EQ(bare.bucketUnit(), "unknow");
    EXPECT_EQ(bare.newBucketUnit(), "unknow");
    const auto priced =
        from<BucketModel>(R"({"price":{"currency":"€","oriAmount":"9","curAmount":"7"}})");
    EXPECT_EQ(priced.oriAmount(), "9");
    EXPECT_EQ(priced.curAmount(), "7");
    EXPECT_EQ(priced.currency(), "€");

    struct Case {
        const char* unit;
        // Both methods recognize the same unit words but draw on different string keys, so a new
        // unit has to be added to both. An empty unit stays empty, while a missing one gives
        // "unknow" as above.
        std::string bucket, fresh;
    } cases[] = {
        {"month", L("cloud_plan_unit_monthly"), L("cloud_storage_monthly")},
        {"monthly", L("cloud_plan_unit_monthly"), L("cloud_storage_monthly")},
        {"quarterly", L("cloud_plan_unit_quarterly"), L("cloud_storage_quarterly")},
        {"year", L("cloud_plan_unit_yearly"), L("cloud_storage_annually")},
        {"Month", "Month", "Month"},
        {"day", "day", "day"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        BucketModel bucket;
        bucket.unit = c.unit;
        EXPECT_EQ(bucket.bucketUnit(), c.bucket);
        EXPECT_EQ(bucket.newBucketUnit(), c.fresh);
    }
}

TEST_F(PlanRulesTest, PurchaseKindByNumberOfBuyModes) {
    // The number of buy modes decides: none or one gives Continuous, two give Optional. The single
    // mode in the next check is "prepay", and it still counts as Continuous.
    EXPECT_EQ(from<BucketModel>(R"({})").continousType(), ContinuousType::Continuous);
    EXPECT_EQ(from<BucketModel>(R"({"buyModes":["prepay"]})").continousType(),
              ContinuousType::Continuous);
    EXPECT_EQ(from<BucketModel>(R"({"buyModes":["prepay","subscription"]})").continousType(),
              ContinuousType::Optional);
    // The raw values differ in style, lower-case "infinite" against capitalized "Optional", and
    // must match exactly; "Infinite" and "optional" are both refused.
    EXPECT_EQ(ContinuousTypeFromRawValue("infinite"), ContinuousType::Continuous);
    EXPECT_EQ(ContinuousTypeFromRawValue("Optional"), ContinuousType::Optional);
    for (const char* text : {"optional", "Infinite", "fixed", ""}) {
        EXPECT_EQ(ContinuousTypeFromRawValue(text), std::nullopt) << text;
    }
    EXPECT_EQ(rawValue(ContinuousType::Optional), "Optional");
}

TEST_F(PlanRulesTest, BucketsInDisplayOrderAndTheCheapestPerMonth) {
    // Written monthly first to show that bucketPlans() sets its own order, yearly before monthly.
    // Per month the yearly price is 59.99 / 12, about 5.00, against 5.99, so the yearly bucket is
    // the lowest.
    const auto tier = from<CloudPlanModel>(R"({
        "monthly":{"unit":"month","serviceMonths":1,"price":{"curAmount":"5.99"}},
        "yearly":{"unit":"year","serviceMonths":12,"price":{"curAmount":"59.99"}}})");
    const auto buckets = tier.bucketPlans();
    ASSERT_EQ(buckets.size(), 2u);
    EXPECT_EQ(buckets[0].unit, "year");
    EXPECT_EQ(buckets[1].unit, "month");
    EXPECT_EQ(tier.lowestBucket()->unit, "year");

    struct Case {
        const char* json;
        // The first row costs 5 per month throughout (5/1, 15/3, 60/12), and the yearly bucket
        // wins by coming first in display order. In the second, 4 beats 15/3 = 5. In the third,
        // the yearly price would be 5, but the monthly one is missing, so there is no answer at
        // all. Zero service months likewise give none.
        std::optional<std::string> lowest;
    } cases[] = {
        // Equal prices per month keep the earlier bucket.
        {R"({"monthly":{"unit":"m","serviceMonths":1,"price":{"curAmount":"5"}},
             "quarterly":{"unit":"q","serviceMonths":3,"price":{"curAmount":"15"}},
             "yearly":{"unit":"y","serviceMonths":12,"price":{"curAmount":"60"}}})",
         "y"},
        {R"({"monthly":{"unit":"m","serviceMonths":1,"price":{"curAmount":"4"}},
             "quarterly":{"unit":"q","serviceMonths":3,"price":{"curAmount":"15"}}})",
         "m"},
        // A bucket whose price per month cannot be worked out rules out every answer.
        {R"({"monthly":{"unit":"m","serviceMonths":1},
             "yearly":{"unit":"y","serviceMonths":12,"price":{"curAmount":"60"}}})",
         std::nullopt},
        {R"({"yearly":{"unit":"y","serviceMonths":0,"price":{"curAmount":"60"}}})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto lowest = from<CloudPlanModel>(c.json).lowestBucket();
        // The unit is itself optional, so "no lowest bucket" and "a bucket without a unit" would
        // look alike here; every bucket in the table that can win therefore has a unit.
        EXPECT_EQ(lowest ? lowest->unit : std::nullopt, c.lowest);
    }
    EXPECT_TRUE(from<CloudPlanModel>(R"({})").bucketPlans().empty());
}

TEST_F(PlanRulesTest, TierPicturesAndNames) {
    struct Case {
        const char* json;
        // A missing level is treated as level 1, and levels 5 and -1 both fall to pro. The battery
        // background is the exception to that fallback: level 3 uses "battery-bg_pro_", the other
        // two "battery-bg-s_pro_". Level 3 and the fallback are therefore separate cases and
        // cannot be merged.
        const char *image, *ipc, *battery, *name, *segment;
    } cases[] = {
        {R"({})", "cloud-strage_plan_basic_", "cloud-strage_plan-bg_basic_",
         "cloud-strage_battery-bg_basic_", "cloud_plan_basic", "cloud_plan_basic_short"},
        {R"({"level":1})", "cloud-strage_plan_basic_", "cloud-strage_plan-bg_basic_",
         "cloud-strage_battery-bg_basic_", "cloud_plan_basic", "cloud_plan_basic_short"},
        {R"({"level":2})", "cloud-strage_plan_extence_", "cloud-strage_plan-bg_extented_",
         "cloud-strage_battery-bg_extented_", "cloud_plan_extended", "cloud_plan_extended_short"},
        {R"({"level":3})", "cloud-strage_plan_pro_", "cloud-strage_plan-bg_pro_",
         "cloud-strage_battery-bg_pro_", "cloud_plan_pro", "cloud_plan_pro_short"},
        {R"({"level":5})", "cloud-strage_plan_pro_", "cloud-strage_plan-bg_pro_",
         "cloud-strage_battery-bg-s_pro_", "cloud_plan_pro", "cloud_plan_pro_short"},
        {R"({"level":-1})", "cloud-strage_plan_pro_", "cloud-strage_plan-bg_pro_",
         "cloud-strage_battery-bg-s_pro_", "cloud_plan_pro", "cloud_plan_pro_short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto tier = from<CloudPlanModel>(c.json);
        EXPECT_EQ(tier.imageString(), c.image);
        EXPECT_EQ(tier.ipcBackBigBasicImageString(), c.ipc);
        EXPECT_EQ(tier.batteryBackBigBasicImageString(), c.battery);
        EXPECT_EQ(tier.planName(), L(c.name));
        EXPECT_EQ(tier.planSegmentName(), L(c.segment));
    }
}

TEST_F(PlanRulesTest, ReferenceByKind) {
    // Two entries share the type "infinite" to show that the first one wins, and one has no type,
    // which matches no request.
    const auto plan = from<Plan>(R"({"refs":[{"id":"1","type":"fixed"},{"id":"2","type":"infinite"},
        {"id":"3","type":"infinite"},{"id":"4"},{"id":"5","type":"Infinite+trial"}]})");
    EXPECT_EQ(plan.getRef(false, true)->id, "2");
    EXPECT_EQ(plan.getRef(false, false)->id, "1");
    // The first argument asks for a trial reference. The plain "fixed" entry does not stand in for
    // "fixed+trial", which the last check below does find.
    EXPECT_FALSE(plan.getRef(true, false));
    EXPECT_FALSE(plan.getRef(true, true));
    EXPECT_FALSE(from<Plan>(R"({})").getRef(false, true));
    EXPECT_EQ(from<Plan>(R"({"refs":[{"id":"7","type":"fixed+trial"}]})").getRef(true, false)->id,
              "7");
}

TEST_F(PlanRulesTest, PromotionAndTrialAnswers) {
    struct Case {
        const char* json;
        // usedTrials decides when present: zero grants a trial even though tsStart is set, and one
        // refuses it. Only when it is missing does a tsStart mean the trial is gone, so {} offers
        // a trial here, while OrdersModel refuses one for the same text. A policy that does not
        // allow combining withholds the trial but not the tips.
        bool policy, combine, trial, tips;
    } cases[] = {
        {R"({})", false, false, true, true},
        {R"({"trial":{}})", false, false, true, true},
        {R"({"trial":{"tsStart":"1"}})", false, false, false, false},
        {R"({"usedTrials":0,"trial":{"tsStart":"1"}})", false, false, true, true},
        {R"({"usedTrials":1})", false, false, false, false},
        {R"({"usedTrials":0,"activityPolicy":{"combineWithTrial":false}})", true, false, false,
         true},
        {R"({"usedTrials":0,"activityPolicy":{}})", true, false, false, true},
        {R"({"usedTrials":0,"activityPolicy":{"combineWithTrial":true}})", true, true, true, true},
        {R"({"usedTrials":2,"activityPolicy":{"combineWithTrial":true}})", true, true, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto catalogue = from<CloudPlansModel>(c.json);
        // The policy counts by its presence: an empty object is enough, even though it does not
        // allow combining.
        EXPECT_EQ(catalogue.havePolicy(), c.policy);
        EXPECT_EQ(catalogue.combineWithTrial(), c.combine);
        EXPECT_EQ(catalogue.haveTrial(), c.trial);
        EXPECT_EQ(catalogue.isShowExperienceTips(), c.tips);
    }
}

}  // namespace
