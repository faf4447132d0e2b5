// Replies decoded through the reply envelope into the store and recording records: absent
// versus empty, renamed and skipped keys, initial values, and the order status values.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

#include "macos/store/ActivityRecords.h"
#include "macos/store/OrderRecords.h"
#include "macos/store/PaymentRecords.h"
#include "macos/store/PlanRecords.h"
#include "macos/store/RecordingRecords.h"
#include "macos/store/TransactionRecords.h"
#include "macos/support/ResultModel.h"
#include "macos/support/SuccessResultModel.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// The record of a successful reply whose result is `result`.
template <class R>
std::optional<R> decode(const char* result) {
    // The argument is pasted in as raw JSON, so it must be a complete JSON value: decode("{}")
    // parses {"status":"ok","result":{}}. The parse result is dereferenced unchecked, which makes
    // well-formed text a precondition.
    const auto reply = platform::parse(std::string(R"({"status":"ok","result":)") + result + "}");
    // An empty optional means the envelope held no usable result. Callers that go straight to ->
    // rely on a record being there, so pass them an object literal, not an array.
    return NetDecodable<R>::parse(*reply).record;
}

TEST(StoreDecodingTest, EnvelopeWithoutRecord) {
    // Three ways to carry no record: no status at all, a good status without a result, and a
    // result that is an array where an object is wanted. None of them counts as an error, so a
    // caller has to handle a reply in which both record and error are empty.
    for (const char* reply :
         {R"({"ok":1})", R"({"status":"ok"})", R"({"status":"ok","result":[]})"}) {
        const auto parsed = NetDecodable<SuccessResultModel>::parse(*platform::parse(reply));
        EXPECT_FALSE(parsed.record) << reply;
        EXPECT_FALSE(parsed.error) << reply;
    }
    // An empty object, unlike the empty array above, still produces a record; its fields are
    // simply left unset.
    EXPECT_FALSE(decode<SuccessResultModel>("{}")->value);
    EXPECT_TRUE(decode<SuccessResultModel>(R"({"value":true})")->value);
}

TEST(StoreDecodingTest, OrderListAbsentVersusEmptyAndInitialValues) {
    // A missing key leaves the list unset, while [] gives a list that is present and has no
    // entries. The second expectation therefore dereferences orders before asking whether it is
    // empty.
    EXPECT_FALSE(decode<OrdersModel>("{}")->orders);
    EXPECT_TRUE(decode<OrdersModel>(R"({"orders":[]})")->orders->empty());

    // The first order carries just a key the record does not read, so it shows the values an order
    // has before decoding. The second mixes numbers sent as text with text sent as numbers, to
    // show which way each field is converted.
    const auto list = decode<OrdersModel>(R"({"orders":[{"id":"ignored"},
        {"_id":"o-2","alarmVideo":true,"devShareCount":5,"cloudStorFullDay":false,"level":"2",
         "limitDevices":4,"supportDevTypes":[1,3],"validTsEnd":1717000000000,
         "localStorFullDay":"1","devices":[{"mts":"1"},{"did":"cam-1","devTzValue":"60"}],
         "product":{"serviceMonths":"12","buyMode":"prepay","unit":"year",
                    "plan":{"description":"all day","name":"pro"},
                    "price":{"currency":"$","curAmount":"30"}},
         "buyer":{"uid":"u","email":"e","username":"n"},
         "paypal":{"agreementState":"Active","nextBillingTs":"1717000000000","paymentToken":"pt"},
         "nimcard":{"no":"4111"}}],
        "relDids":["cam-1"],"usedTrials":0,"activityPolicy":{"subject":"spring"}})");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->orders->size(), 2u);
    const OrderModel& bare = (*list->orders)[0];
    // The identifier is read from "_id"; the "id" key in the payload does not stand in for it.
    EXPECT_FALSE(bare._id);
    EXPECT_FALSE(bare.alarmVideo);
    // An absent key keeps the member's initial value, here 3 and not 0. The second order sends 5
    // and replaces it.
    EXPECT_EQ(bare.devShareCount, 3);
    EXPECT_FALSE(bare.cloudStorFullDay);
    EXPECT_FALSE(bare.devices);

    const OrderModel& full = (*list->orders)[1];
    EXPECT_EQ(full._id, "o-2");
    EXPECT_TRUE(full.alarmVideo);
    EXPECT_EQ(full.devShareCount, 5);
    // Compared with false instead of using EXPECT_FALSE, which on an optional would ask only
    // whether a value is present.
    EXPECT_EQ(full.cloudStorFullDay, false);
    // Sent as the text "2" and stored as a number, the opposite direction to validTsEnd below.
    EXPECT_EQ(full.level, 2);
    EXPECT_EQ(full.limitDevices, 4);
    EXPECT_EQ(full.supportDevTypes, (std::vector<std::int64_t>{1, 3}));
    // Sent as the bare number 1717000000000 and kept as text with the same digits.
    EXPECT_EQ(full.validTsEnd, "1717000000000");
    EXPECT_EQ(full.localStorFullDay, "1");
    ASSERT_EQ(full.devices->size(), 2u);
    // A device without "did" stays in the list with the field unset, so code that walks devices
    // must expect entries that have no identifier.
    EXPECT_FALSE((*full.devices)[0].did);
    EXPECT_EQ((*full.devices)[1].devTzValue, "60");
    // The JSON key is "description", though the member is spelled with a leading underscore.
    EXPECT_EQ(full.product->plan->_description, "all day");
    EXPECT_EQ(full.product->price->curAmount, "30");
    EXPECT_EQ(full.product->serviceMonths, "12");
    EXPECT_EQ(full.buyer->email, "e");
    EXPECT_EQ(full.paypal->paymentToken, "pt");
    EXPECT_EQ(full.nimcard->no, "4111");
    EXPECT_EQ(list->relDids, std::vector<std::string>{"cam-1"});
    // A zero that was sent must stay distinct from a missing count: OrdersModel::haveTrial()
    // answers true for {"usedTrials":0} and false for {}.
    EXPECT_EQ(list->usedTrials, 0);
    EXPECT_EQ(list->activityPolicy->subject, "spring");
}

// Status text is matched exactly, with no trimming and no reading as a number: "1" is a status,
// while "01", " 1" and "1 " are not.
TEST(StoreDecodingTest, OrderStatusRawValues) {
    struct Case {
        const char* text;
        std::optional<OrderStatusEnum> status;
    } cases[] = {
        {"1", OrderStatusEnum::isInUse},
        {"2", OrderStatusEnum::isCanceled},
        {"3", OrderStatusEnum::isExpired},
        {"01", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"4", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        // The quotes in the failure message make leading and trailing blanks, and the empty case,
        // visible.
        EXPECT_EQ(OrderStatusEnumFromRawValue(c.text), c.status) << "'" << c.text << "'";
        // Rows without a status have no enum value to turn back into text, so the round trip is
        // checked for the three known ones.
        if (c.status) {
            EXPECT_EQ(rawValue(*c.status), c.text);
        }
    }
}

TEST(StoreDecodingTest, CatalogueKeysAndKinds) {
    EXPECT_FALSE(decode<CloudPlansModel>("{}")->plans);
    EXPECT_TRUE(decode<CloudPlansModel>(R"({"plans":[]})")->plans->empty());

    // The plan sends "id" next to "_id", and its inner plan sends "_description" next to
    // "description", so a decoder that reads the wrong key of either pair picks up "other" or
    // "ignored".
    const auto catalogue = decode<CloudPlansModel>(R"({"totalTrials":3,"usedTrials":1,
        "trial":{"days":"7","tsStart":"1"},
        "plans":[{"_id":"t-1","id":"other","level":2,"payModes":["paypal"],"limitDevices":"2",
          "monthly":{"serviceMonths":0.5,"buyModes":["a","b"],"unit":"month","imageString":"x",
            "plan":{"description":"d","_description":"ignored","name":"n",
                    "refs":[{"id":"r1","group":"g"},{"id":"r2","type":"fixed"}]}}}],
        "activityPolicy":{"combineWithTrial":true}})");
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(catalogue->totalTrials, 3);
    EXPECT_EQ(catalogue->trial->days, "7");
    const CloudPlanModel& tier = catalogue->plans->at(0);
    EXPECT_EQ(tier._id, "t-1");
    EXPECT_EQ(tier.level, 2);
    // Text here, whereas OrderModel holds its limitDevices as a number; the two records share the
    // key but not the type.
    EXPECT_EQ(tier.limitDevices, "2");
    EXPECT_FALSE(tier.yearly);
    // One half has an exact binary form, so comparing floats for equality is sound here. A value
    // such as 0.1 would need a tolerance.
    EXPECT_EQ(tier.monthly->serviceMonths, 0.5f);
    EXPECT_EQ(tier.monthly->plan->_description, "d");
    // The first reference has a group but no type. It keeps its place in the list, so positions
    // match those in the reply.
    EXPECT_FALSE(tier.monthly->plan->refs->at(0).type);
    EXPECT_EQ(tier.monthly->plan->refs->at(1).type, "fixed");
    EXPECT_EQ(catalogue->activityPolicy->combineWithTrial, true);

    // With "description" missing, the underscore spelling is not used as a fallback.
    const auto underscore = decode<Plan>(R"({"_description":"only"})");
    EXPECT_FALSE(underscore->_description);
}

TEST(StoreDecodingTest, PromotionAndTrialRecords) {
    const auto bare = decode<CloudStorActivity>("{}");
    EXPECT_FALSE(bare->discountPercentage);
    EXPECT_FALSE(bare->status);
    EXPECT_FALSE(bare->combineWithTrial);
    const auto full = decode<CloudStorActivity>(R"({"discountPercentage":20,"status":1,
        "usersScopeTypes":[1,2],"vendorCodes":["OVN"],"startDate":"2024-01-05"})");
    EXPECT_EQ(full->discountPercentage, 20);
    EXPECT_EQ(full->status, 1);
    EXPECT_EQ(full->usersScopeTypes, (std::vector<std::int64_t>{1, 2}));
    const auto trial = decode<CloudStorTrial>(R"({"days":7,"orderId":"o","memo":"m"})");
    // A number in this record, while the trial inside CloudPlansModel gives its days as the text
    // "7".
    EXPECT_EQ(trial->days, 7);
    EXPECT_EQ(trial->orderId, "o");
    EXPECT_FALSE(trial->tsStart);
}

TEST(StoreDecodingTest, PaymentAndTransactionRecords) {
    // The payment mode does not bring a payment record into being: "paypal" as a mode leaves the
    // paypal member unset. The next reply is the reverse case, with both nested records and no
    // mode.
    const auto onlyMode = decode<PayModel>(R"({"payMode":"paypal"})");
    EXPECT_EQ(onlyMode->payMode, "paypal");
    EXPECT_FALSE(onlyMode->paypal);
    EXPECT_FALSE(onlyMode->alipay);
    const auto pay = decode<PayModel>(R"({"paypal":{"approvalUrl":"https://a","orderId":"o"},
        "alipay":{"orderString":"s","gatewayUrl":"https://g"}})");
    // A nested record may be partly filled; each missing key leaves just its own field unset.
    EXPECT_FALSE(pay->paypal->subscribeUrl);
    EXPECT_EQ(pay->paypal->approvalUrl, "https://a");
    EXPECT_EQ(pay->paypal->orderId, "o");
    EXPECT_EQ(pay->alipay->orderString, "s");

    EXPECT_FALSE(decode<TransactionsModel>("{}")->transactions);
    EXPECT_TRUE(decode<TransactionsModel>(R"({"transactions":[]})")->transactions->empty());
    // The first entry has outer fields and no inner transaction, the second the reverse, so
    // neither half may be assumed when reading a list.
    const auto list = decode<TransactionsModel>(R"({"transactions":[{"uid":"u","planName":"p"},
        {"transaction":{"amount":{"currency":"USD","value":"2.99"},"fee_amount":{"value":"0.39"},
         "payer_email":"a@b","transaction_type":"recurring","time_zone":"GMT"}}]})");
    const auto& first = list->transactions->at(0);
    EXPECT_EQ(first.planName, "p");
    EXPECT_FALSE(first.transaction);
    // Both references point into `list`, which has to outlive them. at() throws if the decoder
    // drops an entry, where operator[] would read past the end.
    const auto& detail = *list->transactions->at(1).transaction;
    EXPECT_EQ(detail.amount->value, "2.99");
    EXPECT_EQ(detail.fee_amount->value, "0.39");
    EXPECT_FALSE(detail.net_amount);
    EXPECT_EQ(detail.payer_email, "a@b");
    EXPECT_EQ(detail.transaction_type, "recurring");
}

TEST(StoreDecodingTest, RecordingReplies) {
    EXPECT_FALSE(decode<CloudStorageGroupModel>("{}")->groups);
    EXPECT_TRUE(decode<CloudStorageGroupModel>(R"({"groups":[]})")->groups->empty());
    EXPECT_FALSE(decode<GroupCalendarModel>("{}")->cdates);
    EXPECT_TRUE(decode<GroupCalendarModel>(R"({"cdates":[]})")->cdates->empty());
    const auto list = decode<CloudStorageGroupModel>(R"({"groups":[
        {"groupId":"g1","m3u8Url":"https://v/1.m3u8","tsStart":1717000000000,"fps":15},
        {"intraPicture2":"p2","recordType":"2","sessionKey":"k","expireViewAt":"9"}]})");
    ASSERT_EQ(list->groups->size(), 2u);
    const auto& first = list->groups->at(0);
    EXPECT_EQ(first.groupId, "g1");
    // Sent as a number and held as text, like fps below, where 15 becomes "15".
    EXPECT_EQ(first.tsStart, "1717000000000");
    EXPECT_EQ(first.fps, "15");
    EXPECT_FALSE(first.intraPicture);
    EXPECT_FALSE(first.sessionKey);
    const auto& second = list->groups->at(1);
    // An entry without a groupId is still delivered, with its other fields intact.
    EXPECT_FALSE(second.groupId);
    EXPECT_EQ(second.sessionKey, "k");
    EXPECT_EQ(second.recordType, "2");
    EXPECT_EQ(decode<GroupCalendarModel>(R"({"cdates":["20240601","20240602"]})")->cdates,
              (std::vector<std::string>{"20240601", "20240602"}));
}

}  // namespace
