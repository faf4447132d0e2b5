#pragma once
// The payments of one order ("v1/transaction-list"): the store portal's summary of each and the
// payment service's detail record, whose keys are in snake case. JSON keys are the field names;
// every field is absent until the JSON sets it. Amounts and times stay the service's texts.

#include <optional>
#include <string>
#include <vector>

#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

struct AmountDesModel : ResultModel {
    std::optional<std::string> currency;
    std::optional<std::string> value;
};

struct TransactionDesModel : ResultModel {
    std::optional<AmountDesModel> amount;
    std::optional<AmountDesModel> fee_amount;
    std::optional<AmountDesModel> net_amount;
    std::optional<std::string> payer_email;
    std::optional<std::string> payer_name;
    std::optional<std::string> status;
    std::optional<std::string> time_stamp;
    std::optional<std::string> time_zone;
    std::optional<std::string> transaction_id;
    std::optional<std::string> transaction_type;
};

struct TransactionModel : ResultModel {
    std::optional<std::string> uid;
    std::optional<std::string> agreementId;
    std::optional<std::string> planName;
    std::optional<std::string> transactionId;
    std::optional<std::string> status;
    std::optional<std::string> amountCurrency;
    std::optional<std::string> amountValue;
    std::optional<std::string> transactionTs;
    std::optional<std::string> transactionTime;  // "yyyy-MM-dd'T'HH:mm:ssZ"
    std::optional<std::string> transactionDate;
    std::optional<TransactionDesModel> transaction;

    // `transactionTime` as "yyyy-MM-dd HH:mm:ss" in the user's time zone, to the whole second;
    // absent when it is absent or does not parse.
    std::optional<std::string> transactionStartTime() const;
};

struct TransactionsModel : ResultModel {
    std::optional<std::vector<TransactionModel>> transactions;
};

void from_json(const platform::Json& j, AmountDesModel& r);
void from_json(const platform::Json& j, TransactionDesModel& r);
void from_json(const platform::Json& j, TransactionModel& r);
void from_json(const platform::Json& j, TransactionsModel& r);
