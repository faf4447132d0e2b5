// The price, period, days-left and date rules against the tables that
// fixtures/make_rule_tables.py worked out in Python (32-bit floats through struct, dates through
// datetime and zoneinfo), on a manual clock in a pinned time zone.

#include <gtest/gtest.h>

#include <chrono>

#include "macos/store/OrderRecords.h"
#include "macos/store/PlanRecords.h"
#include "macos/store/TransactionRecords.h"
#include "macos/store/tests/RuleTables.h"
#include "platform/dispatch/Clock.h"

namespace {

using nlohmann::json;
using storetest::optionalOf;
using storetest::ruleTables;

// Each test walks one array of the rule tables, fills a record from a row's inputs and compares
// what its methods return with the row's results. A null cell stands for an absent value, among
// the inputs as among the results. Rules that depend on the present moment run under a manual
// clock, set through this conversion from milliseconds and replaced for every row. The fixture
// installs the strings table first, because the expected texts assume it.
std::chrono::system_clock::time_point atMs(long long ms) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

// A null curAmount leaves the bucket without any price record, which is a different state from a
// price record lacking its amount.
BucketModel bucketOf(const json& c) {
    BucketModel bucket;
    if (!c["curAmount"].is_null()) {
        bucket.price.emplace();
        bucket.price->curAmount = c["curAmount"].get<std::string>();
    }
    bucket.serviceMonths = optionalOf<float>(c["serviceMonths"]);
    return bucket;
}

class RuleTablesTest : public ::testing::Test {
  protected:
    void SetUp() override { storetest::installStrings(); }
    // The strings table is global to the program, so it is emptied again for whatever test runs
    // next.
    void TearDown() override { setLocalizedStringsTable({}); }
};

TEST_F(RuleTablesTest, BucketPricesAreWorkedInThirtyTwoBitFloats) {
    for (const json& c : ruleTables()["prices"]) {
        SCOPED_TRACE(c.dump());
        const BucketModel bucket = bucketOf(c);
        // Exact comparison: the Python side rounded every step to 32 bits as the rule does.
        EXPECT_EQ(bucket.curValidFloatAmount(), optionalOf<float>(c["curValidFloatAmount"]));
        EXPECT_EQ(bucket.yearPrice(), optionalOf<float>(c["yearPrice"]));
        // monthNum may be null in a row, and the method then gets no month count at all.
        EXPECT_EQ(bucket.comparedLaterPrice(optionalOf<std::int64_t>(c["monthNum"])),
                  optionalOf<float>(c["comparedLaterPrice"]));
        EXPECT_EQ(bucket.unitPricePerMonth(), c["unitPricePerMonth"].get<std::string>());
    }
}

TEST_F(RuleTablesTest, UndiscountedPricePerMonthReadsTheOriginalAmount) {
    for (const json& c : ruleTables()["prices"]) {
        SCOPED_TRACE(c.dump());
        BucketModel bucket;
        bucket.serviceMonths = optionalOf<float>(c["serviceMonths"]);
        // The price record is made for every row, so a null amount here means a price without
        // oriAmount, and the same text is expected as for a bucket with no price.
        bucket.price.emplace();
        bucket.price->oriAmount = optionalOf<std::string>(c["curAmount"]);
        // A decoy: if the method read the current amount, its result would follow 999 and miss the
        // row's text.
        bucket.price->curAmount = "999";
        EXPECT_EQ(bucket.oriPricePerMonth(), c["unitPricePerMonth"].get<std::string>());
    }
}

TEST_F(RuleTablesTest, ServiceAndMonthLengthTexts) {
    for (const json& c : ruleTables()["lengths"]) {
        SCOPED_TRACE(c.dump());
        BucketModel bucket;
        bucket.serviceMonths = optionalOf<float>(c["serviceMonths"]);
        EXPECT_EQ(bucket.serviceLength(), c["serviceLength"].get<std::string>());
        EXPECT_EQ(bucket.monthsLength(), c["monthsLength"].get<std::string>());
    }
}

TEST_F(RuleTablesTest, BucketValidityPeriodOnTheCalendar) {
    for (const json& c : ruleTables()["bucketPeriods"]) {
        SCOPED_TRACE(c.dump());
        platform::ManualClock clock(atMs(c["nowMs"].get<long long>()));
        // The replacement lasts until the end of the row. The clock is declared before it and
        // therefore destroyed after it.
        platform::ScopedClock scoped(clock);
        BucketModel bucket;
        bucket.serviceMonths = optionalOf<float>(c["serviceMonths"]);
        EXPECT_EQ(bucket.validityPeriod(), c["validityPeriod"].get<std::string>());
    }
}

TEST_F(RuleTablesTest, DaysLeftAroundTheBoundariesToTheMillisecond) {
    const long long base = ruleTables()["daysLeftBase"].get<long long>();
    for (const json& c : ruleTables()["daysLeft"]) {
        SCOPED_TRACE(c.dump());
        // Each row moves the clock by its offset from a common base, which places the present
        // moment just before, on or after a boundary.
        platform::ManualClock clock(atMs(base + c["clockOffset"].get<long long>()));
        platform::ScopedClock scoped(clock);
        OrderModel order;
        order.validTsEnd = optionalOf<std::string>(c["validTsEnd"]);
        // The paypal record exists only when the row has a next billing time, so the other rows
        // exercise an order without one.
        if (!c["nextBillingTs"].is_null()) {
            order.paypal.emplace();
            order.paypal->nextBillingTs = c["nextBillingTs"].get<std::string>();
        }
        EXPECT_EQ(order.leftMaturityDays(), c["leftMaturityDays"].get<std::string>());
    }
}

TEST_F(RuleTablesTest, OrderValidityPeriodAndEndInTheUsersZone) {
    for (const json& c : ruleTables()["orderPeriods"]) {
        SCOPED_TRACE(c.dump());
        OrderModel order;
        order.validTsStart = optionalOf<std::string>(c["validTsStart"]);
        order.validTsEnd = optionalOf<std::string>(c["validTsEnd"]);
        if (!c["nextBillingTs"].is_null()) {
            order.paypal.emplace();
            order.paypal->nextBillingTs = c["nextBillingTs"].get<std::string>();
        }
        EXPECT_EQ(order.validityPeriod(), c["validityPeriod"].get<std::string>());
        // The end time may be absent, unlike the period, which is text for every row.
        EXPECT_EQ(order.validTsEndTime(), optionalOf<std::string>(c["validTsEndTime"]));
    }
}

TEST_F(RuleTablesTest, TransactionTimeInTheUsersZone) {
    for (const json& c : ruleTables()["transactions"]) {
        SCOPED_TRACE(c.dump());
        TransactionModel transaction;
        transaction.transactionTime = c["transactionTime"].get<std::string>();
        EXPECT_EQ(transaction.transactionStartTime(),
                  optionalOf<std::string>(c["transactionStartTime"]));
    }
    // Rows of the table must hold a time as text, so the record without one is checked here.
    EXPECT_EQ(TransactionModel{}.transactionStartTime(), std::nullopt);
}

}  // namespace
