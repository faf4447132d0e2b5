// The state, price, unit, picture and list rules of orders (the date rules are in
// RuleTablesTest).

#include <gtest/gtest.h>

#include "macos/store/OrderRecords.h"
#include "macos/store/tests/RuleTables.h"
#include "platform/json/Json.h"

namespace {

using storetest::L;

// Decodes the bare record without the reply envelope. Keys left out of the text keep the member's
// initial value, which is how the tables below express missing fields. The text must be valid
// JSON, as the parse result is dereferenced directly.
OrderModel orderFrom(const char* json) {
    OrderModel order;
    from_json(*platform::parse(json), order);
    return order;
}

OrdersModel listFrom(const char* json) {
    OrdersModel list;
    from_json(*platform::parse(json), list);
    return list;
}

class OrderRulesTest : public ::testing::Test {
  protected:
    // The rules return localized text, and L() gives the expected text for a key, so the strings
    // must be installed before either is used. TearDown empties the table again to keep it from
    // leaking into other tests of the program.
    void SetUp() override { storetest::installStrings(); }
    void TearDown() override { setLocalizedStringsTable({}); }
};

TEST_F(OrderRulesTest, StatePredicatesAndStatus) {
    struct Case {
        const char* json;
        bool valid, canceled, expired;
        // orderStatus() and the predicates disagree on purpose in this table: an unknown or
        // missing status is reported as isExpired by orderStatus(), yet isExpired() is true just
        // for "3". For "4" all three predicates are false while the status is still isExpired.
        OrderStatusEnum status;
    } cases[] = {
        {R"({"status":"1"})", true, false, false, OrderStatusEnum::isInUse},
        {R"({"status":"2"})", false, true, false, OrderStatusEnum::isCanceled},
        {R"({"status":"3"})", false, false, true, OrderStatusEnum::isExpired},
        {R"({"status":"4"})", false, false, false, OrderStatusEnum::isExpired},
        {R"({"status":" 1"})", false, false, false, OrderStatusEnum::isExpired},
        {R"({})", false, false, false, OrderStatusEnum::isExpired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const OrderModel order = orderFrom(c.json);
        EXPECT_EQ(order.isValid(), c.valid);
        EXPECT_EQ(order.isInUseCanceled(), c.canceled);
        EXPECT_EQ(order.isExpired(), c.expired);
        EXPECT_EQ(order.orderStatus(), c.status);
    }
}

TEST_F(OrderRulesTest, FlagsOfPaymentTrialAndKind) {
    struct Case {
        const char* json;
        // Matching is exact and case-sensitive. The fourth row changes only the spelling
        // ("Prepay", "cancelled", "Nimcard", "01") and every flag turns false. An order without a
        // buy mode is neither prepay nor subscription, so one flag cannot be derived by negating
        // the other. The device kind needs a 1 anywhere in supportDevTypes: [3,1] qualifies, [3]
        // does not.
        bool prepay, subscription, cancelled, nimcard, trial, fullTime, ipc;
    } cases[] = {
        {R"({})", false, false, false, false, false, false, false},
        {R"({"product":{"buyMode":"prepay"},"payMode":"nimcard","trialPeriod":"1"})", true, false,
         false, true, true, false, false},
        {R"({"product":{"buyMode":"subscription"},"paypal":{"agreementState":"Cancelled"}})", false,
         true, true, false, false, false, false},
        {R"({"product":{"buyMode":"Prepay"},"paypal":{"agreementState":"cancelled"},
             "payMode":"Nimcard","trialPeriod":"01"})",
         false, false, false, false, false, false, false},
        {R"({"cloudStorFullDay":true,"supportDevTypes":[3,1]})", false, false, false, false, false,
         true, true},
        {R"({"cloudStorFullDay":false,"supportDevTypes":[3]})", false, false, false, false, false,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const OrderModel o = orderFrom(c.json);
        EXPECT_EQ(o.isPrepay(), c.prepay);
        EXPECT_EQ(o.isSubscription(), c.subscription);
        EXPECT_EQ(o.isReallyCancelled(), c.cancelled);
        EXPECT_EQ(o.isFromNimcard(), c.nimcard);
        EXPECT_EQ(o.isTrialPlan(), c.trial);
        EXPECT_EQ(o.isFullTimeOrder(), c.fullTime);
        EXPECT_EQ(o.isIpcType(), c.ipc);
    }
}

TEST_F(OrderRulesTest, PriceAndUnitTextsPerCurrencyAndMode) {
    struct Case {
        const char* json;
        // The price is currency, amount, a slash and the unit text, with "$", "0" and "unknow"
        // filling the gaps, so {} gives "$0/unknow". Prepay drops the slash and unit, giving
        // "$30", and its subscription text becomes the one-time payment string, while orderUnit()
        // still names the year. Amounts are copied as text, so "29,99" keeps its comma. "month"
        // and "monthly" share a string; an unrecognized unit such as "Month" or "day" is passed
        // through unchanged.
        std::string price, unit, subscription;
    } cases[] = {
        {R"({})", "$0/unknow", "unknow", "unknow"},
        {R"({"product":{"price":{"currency":"€","curAmount":"3"},"unit":"month"}})",
         "€3/" + L("cloud_plan_unit_monthly"), L("cloud_plan_unit_monthly"),
         L("cloud_plan_subscription_monthly")},
        {R"({"product":{"price":{"currency":"£","curAmount":"29,99"},"unit":"monthly"}})",
         "£29,99/" + L("cloud_plan_unit_monthly"), L("cloud_plan_unit_monthly"),
         L("cloud_plan_subscription_monthly")},
        {R"({"product":{"buyMode":"prepay","price":{"currency":"$","curAmount":"30"},
             "unit":"year"}})",
         "$30", L("cloud_plan_unit_yearly"), L("cloud_one_time_payment")},
        {R"({"product":{"buyMode":"subscription","price":{"curAmount":"30"},"unit":"yearly"}})",
         "$30/" + L("cloud_plan_unit_yearly"), L("cloud_plan_unit_yearly"),
         L("cloud_plan_subscription_yearly")},
        {R"({"product":{"price":{"currency":"¥"},"unit":"quarter"}})",
         "¥0/" + L("cloud_plan_unit_quarterly"), L("cloud_plan_unit_quarterly"),
         L("cloud_plan_subscription_quarterly")},
        {R"({"product":{"price":{"currency":"$","curAmount":"1"},"unit":"Month"}})", "$1/Month",
         "Month", "Month"},
        {R"({"product":{"unit":"day"}})", "$0/day", "day", "day"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const OrderModel o = orderFrom(c.json);
        EXPECT_EQ(o.orderPrice(), c.price);
        EXPECT_EQ(o.orderUnit(), c.unit);
        EXPECT_EQ(o.subscriptionUnit(), c.subscription);
    }
}

TEST_F(OrderRulesTest, PlanPicturesAndNamesByLevel) {
    struct Case {
        const char* json;
        // The main picture depends on level and device kind, the small background and the name on
        // level alone. Level 2 with kinds [3] takes the battery picture. Level 4 takes the
        // full-time picture if kind 1 is listed and the pro picture if not, but keeps the "full"
        // background in both cases. A missing level counts as the basic one, and levels outside
        // the known range, such as -1 or 9, fall to pro. The names are compared letter for letter,
        // unusual spellings included.
        const char *image, *backSmall, *nameKey;
    } cases[] = {
        {R"({"supportDevTypes":[1]})", "cloud-strage_plan_basic_", "cloud-strage_plan-bg-s_basic_",
         "cloud_plan_basic"},
        {R"({"level":1})", "cloud-strage_plan_battery_basic_", "cloud-strage_plan-bg-s_basic_",
         "cloud_plan_basic"},
        {R"({"level":2,"supportDevTypes":[3]})", "cloud-cloud-strage_plan_battery_extended_",
         "cloud-strage_plan-bg-s_extented_", "cloud_plan_extended"},
        {R"({"level":3,"supportDevTypes":[1]})", "cloud-strage_plan_pro_",
         "cloud-strage_plan-bg-s_pro_", "cloud_plan_pro"},
        {R"({"level":4,"supportDevTypes":[1]})", "cloud-strage_plan_full-time_",
         "cloud-strage_plan-bg-s_full_", "cloud_plan_basic_plus"},
        {R"({"level":4,"supportDevTypes":[3]})", "cloud-strage_plan_pro_",
         "cloud-strage_plan-bg-s_full_", "cloud_plan_basic_plus"},
        {R"({"level":4})", "cloud-strage_plan_pro_", "cloud-strage_plan-bg-s_full_",
         "cloud_plan_basic_plus"},
        {R"({"level":-1,"supportDevTypes":[1]})", "cloud-strage_plan_pro_",
         "cloud-strage_plan-bg-s_pro_", "cloud_plan_pro"},
        {R"({"level":9})", "cloud-strage_plan_pro_", "cloud-strage_plan-bg-s_pro_",
         "cloud_plan_pro"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const OrderModel o = orderFrom(c.json);
        EXPECT_EQ(o.imageString(), c.image);
        EXPECT_EQ(o.backSmallBasicImageString(), c.backSmall);
        // The table holds the string key, which is translated here, after SetUp has installed the
        // strings.
        EXPECT_EQ(o.planName(), L(c.nameKey));
    }
}

TEST_F(OrderRulesTest, StartTimeTakesThePatternAndIsEmptyWithoutAStart) {
    // 1709247600000 ms is 23:00 UTC on 29 February 2024, which is midnight on 1 March at UTC+1.
    // The expectation therefore holds only in the zone set by PinnedZone.cpp.
    EXPECT_EQ(orderFrom(R"({"validTsStart":"1709247600000"})").startTime("yyyy/MM/dd HH:mm"),
              "2024/03/01 00:00");
    EXPECT_EQ(orderFrom(R"({})").startTime("yyyy"), "");
    // Text that is not a number is treated like a missing start and gives an empty string, not the
    // date of time zero.
    EXPECT_EQ(orderFrom(R"({"validTsStart":"soon"})").startTime("yyyy"), "");
}

TEST_F(OrderRulesTest, DeviceLookupsOverTheList) {
    // The devices overlap between orders so that each lookup shows which entry wins: cam-1 is in a
    // and b, cam-2 in b and c. The statuses play no part, since expired orders and one without a
    // status are all found.
    const OrdersModel list = listFrom(R"({"orders":[
        {"_id":"a","status":"3","devices":[{"did":"cam-1"},{"mts":"x"}]},
        {"_id":"b","status":"3","devices":[
            {"did":"cam-1","devCloudStorUrl":"https://cs2","devTzValue":"60",
             "appGatewayUrl":"https://gw2"},
            {"did":"cam-2","devCloudStorUrl":"https://cs3","devTzValue":"","appGatewayUrl":""}]},
        {"_id":"c","devices":[{"did":"cam-2","appGatewayUrl":"https://gw3"}]}]})");

    EXPECT_EQ(list.orderForDevice("cam-1")->_id, "a");
    EXPECT_EQ(list.devCloudStorUrl("cam-1"), std::nullopt);  // the first entry decides
    EXPECT_EQ(list.devTzValue("cam-1"), std::nullopt);
    // Unlike the two lookups above, this one passes over entries without a gateway and goes on to
    // later orders: a has none for cam-1, so b answers.
    EXPECT_EQ(list.blackListDeviceAppGatewayUrl("cam-1"), "https://gw2");
    EXPECT_EQ(list.orderForDevice("cam-2")->_id, "b");
    EXPECT_EQ(list.devCloudStorUrl("cam-2"), "https://cs3");
    // An empty value that was sent is returned as it is; only a missing one gives nullopt.
    EXPECT_EQ(list.devTzValue("cam-2"), "");
    // An empty gateway counts as missing: b holds "" for cam-2, so the search continues to c.
    EXPECT_EQ(list.blackListDeviceAppGatewayUrl("cam-2"), "https://gw3");
    // A device entry without an id matches nothing, not even the empty id.
    for (const char* id : {"", "cam-9"}) {
        EXPECT_FALSE(list.orderForDevice(id));
        EXPECT_FALSE(list.devCloudStorUrl(id));
        EXPECT_FALSE(list.blackListDeviceAppGatewayUrl(id));
    }
    // A list that was never set behaves like one without a match.
    EXPECT_FALSE(OrdersModel{}.orderForDevice("cam-1"));
}

TEST_F(OrderRulesTest, CloudInUseAndTrialAnswers) {
    EXPECT_FALSE(listFrom(R"({})").haveCloud());
    EXPECT_FALSE(listFrom(R"({"orders":[]})").haveCloud());
    EXPECT_FALSE(listFrom(R"({"orders":[{"status":"3"}]})").haveCloud());
    // One order is enough, wherever it stands in the list, and a canceled one ("2") still counts
    // as having cloud.
    EXPECT_TRUE(listFrom(R"({"orders":[{"status":"3"},{"status":"2"}]})").haveCloud());
    EXPECT_TRUE(listFrom(R"({"orders":[{"status":"1"}]})").haveCloud());

    struct Case {
        const char* json;
        // A trial needs usedTrials to be present and zero. If there is a policy, it must also
        // allow combining, so an empty policy object withholds the trial that {"usedTrials":0}
        // alone would grant. The tips look just at usedTrials, and combineWithTrial() just at the
        // policy, which is why it can be true with no trial on offer.
        bool haveTrial, tips, combine;
    } cases[] = {
        {R"({"usedTrials":0})", true, true, false},
        {R"({"usedTrials":0,"activityPolicy":{"combineWithTrial":false}})", false, true, false},
        {R"({"usedTrials":0,"activityPolicy":{}})", false, true, false},
        {R"({"usedTrials":0,"activityPolicy":{"combineWithTrial":true}})", true, true, true},
        {R"({"usedTrials":1})", false, false, false},
        {R"({"activityPolicy":{"combineWithTrial":true}})", false, false, true},
        {R"({})", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const OrdersModel list = listFrom(c.json);
        EXPECT_EQ(list.haveTrial(), c.haveTrial);
        EXPECT_EQ(list.isShowExperienceTips(), c.tips);
        EXPECT_EQ(list.combineWithTrial(), c.combine);
    }
}

}  // namespace
