// Every store portal operation through the program's request road against the fake cloud
// (testbed/cloud/routes/store.py, whose verifier checks each body's members and kinds): the
// path, the "data" members, the reply record, and completions once on the main queue.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "macos/net/tests/RoadFixture.h"
#include "macos/store/CloudStorageManager.h"
#include "macos/store/tests/CapturedStdout.h"

namespace {

using nlohmann::json;

// Each test calls the store manager, pumps until the completion has run, and then compares the
// request the fake cloud recorded with the one expected, along with the record or error handed
// back. The manager and the portal address in NetAPI are shared by the whole program, so SetUp
// sets the address anew for every test. Outcome and recorder carry the result of a completion out
// to the test body.
class StorePortalTest : public RoadFixture {
  protected:
    void SetUp() override {
        RoadFixture::SetUp();
        // Both hosts are made reachable for every test, though only the one that switches the
        // portal address uses the second.
        signedInReaching({"store.zqcloud.test", "store2.zqcloud.test"});
        NetAPI::shared().setStorePortalUrl(url("store"));
    }

    // The one recorded request of a path; fails the test when there is not exactly one.
    json onlyRequest(const std::string& path) {
        const json all = cloud_->requests("/api/" + path);
        EXPECT_EQ(all.size(), 1u) << path;
        // A missing request gives null, so the checks that follow fail on their comparison and do
        // not index an empty array.
        return all.empty() ? json() : all[0];
    }

    CloudStorageManager& store = CloudStorageManager::sharedInstance();
};

// Runs an operation whose completion counts its calls and reports (record present, error).
struct Outcome {
    // A count and not a flag, so that a completion running twice shows.
    int calls = 0;
    bool record = false;
    std::optional<ErrorModel> error;
    bool onMain = false;
};

// The completion keeps a reference to the outcome, which therefore has to live until the
// completion has run. R appears in no parameter, so each call names it, as in
// recorder<OrdersModel>(o, main).
template <class R>
CloudStorageManager::Complete<R> recorder(Outcome& out, std::thread::id main) {
    return [&out, main](std::optional<R> record, std::optional<ErrorModel> error) {
        ++out.calls;
        out.record = record.has_value();
        out.error = std::move(error);
        out.onMain = std::this_thread::get_id() == main;
    };
}

TEST_F(StorePortalTest, EveryOperationSendsItsPathAndData) {
    const auto main = std::this_thread::get_id();
    struct Case {
        const char* path;
        // Each row gets its Outcome as an argument, so that the loop can hand it a fresh one with
        // the count at zero.
        std::function<void(Outcome&)> call;
        json data;
        // False only for v4/order-unrel-device, whose completion takes an error and no record.
        bool record;
    };
    // Operations that take a ready dictionary must send it on unchanged, so the same object serves
    // as their input and as the expected data.
    const json dictionary = {{"planId", "p-1"}, {"devices", {"cam-1"}}, {"count", 2}};
    CloudStorageManager& s = store;
    const Case cases[] = {
        {"v4/plan-list-ext",
         [&](Outcome& o) { s.fetchCloudPlanList(3, 1, recorder<CloudPlansModel>(o, main)); },
         {{"supportDevTypeName", "IPC"}, {"saleRegion", 1}},
         true},
        {"v4/order-list-ex",
         [&](Outcome& o) {
             // No master is given, so the expected data has no masterUid; the 3 goes out as the
             // name "IPC".
             s.fetchOrderList_ex(std::nullopt, 3, {"1", "2", "3"}, recorder<OrdersModel>(o, main));
         },
         {{"status", {"1", "2", "3"}}, {"supportDevTypeName", "IPC"}},
         true},
        {"v4/order-rel-device",
         [&](Outcome& o) {
             s.orderRelevanceDevice(dictionary, recorder<SuccessResultModel>(o, main));
         },
         dictionary, true},
        {"v4/order-unrel-device",
         [&](Outcome& o) {
             // Written out by hand because this completion has no record parameter and recorder
             // does not fit it.
             s.orderUnrelevanceDevice("o-1", "cam-1", [&o, main](std::optional<ErrorModel> e) {
                 ++o.calls;
                 o.error = std::move(e);
                 o.onMain = std::this_thread::get_id() == main;
             });
         },
         {{"orderId", "o-1"}, {"did", "cam-1"}},
         false},
        {"v4/order-reqnew",
         [&](Outcome& o) { s.requireOrder(dictionary, recorder<PayModel>(o, main)); }, dictionary,
         true},
        {"v2/order-cancel",
         [&](Outcome& o) { s.cancelOrder("o-1", recorder<SuccessResultModel>(o, main)); },
         {{"orderId", "o-1"}},
         true},
        {"v2/paypal-cancel",
         [&](Outcome& o) {
             // Both arguments are strings, so swapping them would still compile; only the expected
             // data tells context from order id.
             s.cancelContext("ctx-1", "o-1", recorder<SuccessResultModel>(o, main));
         },
         {{"context", "ctx-1"}, {"orderId", "o-1"}},
         true},
        {"v2/paypal-return",
         [&](Outcome& o) {
             s.returnContext("ctx-2", "o-1", recorder<SuccessResultModel>(o, main));
         },
         {{"context", "ctx-2"}, {"orderId", "o-1"}},
         true},
        {"v1/order-remove",
         [&](Outcome& o) { s.deleteOrder("o-1", recorder<SuccessResultModel>(o, main)); },
         {{"orderId", "o-1"}},
         true},
        {"v1/transaction-list",
         [&](Outcome& o) {
             // The flag travels as text: false is sent as "0".
             s.fetchTransactionList("o-1", false, recorder<TransactionsModel>(o, main));
         },
         {{"orderId", "o-1"}, {"refresh", "0"}},
         true},
        {"v1/order-reqnew-chn",
         [&](Outcome& o) { s.orderReqnewAP(json::object(), recorder<PayModel>(o, main)); },
         json::object(), true},
        {"v1/trial-order-reqnew-chn",
         [&](Outcome& o) { s.trialOrderReqnewAP(dictionary, recorder<PayModel>(o, main)); },
         dictionary, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Outcome outcome;
        c.call(outcome);
        EXPECT_EQ(outcome.calls, 0);  // never inside the call
        ASSERT_TRUE(pump([&] { return outcome.calls > 0; }));
        // A second completion could still arrive after the first, so the count is checked only
        // once things have settled.
        settle();
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_TRUE(outcome.onMain);
        EXPECT_FALSE(outcome.error) << (outcome.error ? *outcome.error->eMessage : "");
        EXPECT_EQ(outcome.record, c.record);
        // Requests pile up over the loop, but no two rows share a path, so exactly one is expected
        // for each.
        const json request = onlyRequest(c.path);
        EXPECT_EQ(request["method"], "POST");
        EXPECT_EQ(request["json"]["data"], c.data);
        EXPECT_TRUE(request["json"]["meta"].is_object());
        // The comparison above covers only the data; the fake cloud's own verdict covers the body
        // as it checks it.
        EXPECT_EQ(verdicts(std::string("/api/") + c.path), std::vector<bool>{true});
    }
}

// The master is left out when it is absent, empty, or the literal text "null". A single space is
// none of these and is sent as it stands, so the value is not trimmed.
TEST_F(StorePortalTest, OrderListNamesTheMasterUnlessItIsEmpty) {
    struct Case {
        std::optional<std::string> masterUid;
        bool sent;
    } cases[] = {{std::nullopt, false}, {"", false}, {"null", false}, {" ", true}, {"uid-7", true}};
    for (const Case& c : cases) {
        std::optional<OrdersModel> list;
        bool done = false;
        store.fetchOrderList_ex(c.masterUid, 1, {}, [&](auto record, auto) {
            list = std::move(record);
            done = true;
        });
        ASSERT_TRUE(pump([&] { return done; }));
        // Every row posts to the same path, so the newest request is the one belonging to this
        // row.
        const json data = cloud_->requests("/api/v4/order-list-ex").back()["json"]["data"];
        // An empty status list is still sent, as an empty array.
        EXPECT_EQ(data["status"], json::array());
        EXPECT_EQ(data.contains("masterUid"), c.sent) << c.masterUid.value_or("(absent)");
        if (c.sent) {
            EXPECT_EQ(data["masterUid"], *c.masterUid);
        }
        ASSERT_TRUE(list);
        EXPECT_EQ(list->orders->at(0)._id, "order-1");
    }
}

TEST_F(StorePortalTest, RefreshIsSentAsTextAndRepliesDecode) {
    cloud_->control(
        "store-result",
        {{"path", "v1/transaction-list"},
         {"result",
          {{"transactions",
            {{{"transactionId", "t-9"}, {"transactionTime", "2024-07-01T10:00:00+0000"}}}}}}});
    std::optional<TransactionsModel> list;
    store.fetchTransactionList("o-2", true, [&](auto record, auto) { list = std::move(record); });
    // Waiting for the record itself means that a reply ending in an error fails here, before the
    // list is read.
    ASSERT_TRUE(pump([&] { return list.has_value(); }));
    EXPECT_EQ(onlyRequest("v1/transaction-list")["json"]["data"]["refresh"], "1");
    EXPECT_EQ(list->transactions->at(0).transactionId, "t-9");
}

// A reply can succeed and still bring nothing to decode. The completion then runs with neither
// value, so a caller may not take a missing error as proof that a record is there.
TEST_F(StorePortalTest, OkOnlyReplyGivesNeitherRecordNorError) {
    cloud_->script("/api/v2/order-cancel", {{"json", {{"ok", 1}}}});
    Outcome outcome;
    store.cancelOrder("o-1", recorder<SuccessResultModel>(outcome, std::this_thread::get_id()));
    ASSERT_TRUE(pump([&] { return outcome.calls > 0; }));
    EXPECT_FALSE(outcome.record);
    EXPECT_FALSE(outcome.error);
}

TEST_F(StorePortalTest, RefusalReachesTheCompletionAsAnError) {
    cloud_->script("/api/v1/order-remove", {{"json", {{"code", 3001}, {"message", "no order"}}}});
    cloud_->script("/api/v4/order-unrel-device",
                   {{"json", {{"code", 3002}, {"message", "not bound"}}}});
    Outcome removed;
    store.deleteOrder("o-1", recorder<SuccessResultModel>(removed, std::this_thread::get_id()));
    std::optional<ErrorModel> released;
    // A separate flag is needed because an empty error looks the same before the completion has
    // run and after a success.
    bool releasedDone = false;
    store.orderUnrelevanceDevice("o-1", "cam-1", [&](std::optional<ErrorModel> e) {
        released = std::move(e);
        releasedDone = true;
    });
    ASSERT_TRUE(pump([&] { return removed.calls > 0 && releasedDone; }));
    EXPECT_FALSE(removed.record);
    ASSERT_TRUE(removed.error);
    EXPECT_EQ(removed.error->eCode, 3001);
    // The text shown to the caller is the reply's message with the code added in brackets: "no
    // order" becomes "no order (3001)".
    EXPECT_EQ(removed.error->eMessage, "no order (3001)");
    ASSERT_TRUE(released);
    EXPECT_EQ(released->eCode, 3002);
}

TEST_F(StorePortalTest, PortalAddressIsReadForEachRequest) {
    bool first = false, second = false;
    store.deleteOrder("o-1", [&](auto, auto) { first = true; });
    ASSERT_TRUE(pump([&] { return first; }));
    // The address changes between two calls to the same manager, so one remembered from the first
    // request would send the second to the wrong host.
    NetAPI::shared().setStorePortalUrl(url("store2"));
    store.deleteOrder("o-2", [&](auto, auto) { second = true; });
    ASSERT_TRUE(pump([&] { return second; }));
    const json requests = cloud_->requests("/api/v1/order-remove");
    ASSERT_EQ(requests.size(), 2u);
    const auto host = [](const json& r) {
        for (const auto& h : r["headers"]) {
            if (h[0].get<std::string>() == "Host" || h[0].get<std::string>() == "host") {
                return h[1].get<std::string>();
            }
        }
        return std::string();
    };
    // rfind with position 0 tests for a prefix and so allows a port after the name. The dot after
    // "store" keeps store2 from matching.
    EXPECT_EQ(host(requests[0]).rfind("store.zqcloud.test", 0), 0u);
    EXPECT_EQ(host(requests[1]).rfind("store2.zqcloud.test", 0), 0u);
}

// Card numbers, payment tokens and signed payment orders stay in the records and out of the log.
TEST_F(StorePortalTest, PaymentCredentialsStayOutOfTheLog) {
    // Each value is planted in a different member of the two replies: the card number, the payment
    // token, the approval address, the signed order and the subscription address.
    const char* secrets[] = {"4111111111111111", "pay-token-77", "EC-TOKEN-91", "signed-order-55",
                             "BA-SUB-12"};
    cloud_->control(
        "store-result",
        {{"path", "v4/order-list-ex"},
         {"result",
          {{"orders",
            {{{"_id", "o-7"},
              {"nimcard", {{"no", secrets[0]}}},
              {"paypal",
               {{"paymentToken", secrets[1]},
                {"subscribeUrl", std::string("https://pay.test/s?token=") + secrets[4]}}}}}}}}});
    cloud_->control(
        "store-result",
        {{"path", "v4/order-reqnew"},
         {"result",
          {{"payMode", "paypal"},
           {"paypal", {{"approvalUrl", std::string("https://pay.test/a?token=") + secrets[2]}}},
           {"alipay", {{"orderString", secrets[3]}}}}}});
    // The capture has to begin before the calls, so that the log of both exchanges falls inside
    // it.
    storetest::CapturedStdout captured(dir_ / "stdout.log");
    std::optional<OrdersModel> list;
    std::optional<PayModel> pay;
    store.fetchOrderList_ex(std::nullopt, 1, {"1"}, [&](auto r, auto) { list = std::move(r); });
    store.requireOrder(json{{"planId", "p"}}, [&](auto r, auto) { pay = std::move(r); });
    const bool finished = pump([&] { return list && pay; });
    const std::string log = captured.text();
    ASSERT_TRUE(finished);
    // Without this check an empty log would pass the search below and prove nothing.
    EXPECT_NE(log.find("v4/order-list-ex"), std::string::npos) << "the exchange is logged";
    for (const char* secret : secrets) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
    // The records must still hold the full values: what is kept from the log may not be cut from
    // the reply the caller gets.
    EXPECT_EQ(list->orders->at(0).nimcard->no, secrets[0]);
    EXPECT_EQ(list->orders->at(0).paypal->paymentToken, secrets[1]);
    EXPECT_EQ(pay->alipay->orderString, secrets[3]);
}

}  // namespace
