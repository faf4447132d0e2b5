/*
 * Decodes an order's payments and rewrites their time for display. The records nest: a list of
 * transactions, each with an optional detail record holding three amounts.
 */
#include "macos/store/TransactionRecords.h"

#include "macos/store/StoreJson.h"
#include "macos/support/DateExtensions.h"

// Goes through a timestamp because the incoming text carries its own zone offset and the result is
// in the user's zone: "2030-05-01T10:00:00+0000" becomes "2030-05-01 12:00:00" for a user two
// hours ahead of UTC.
std::optional<std::string> TransactionModel::transactionStartTime() const {
    if (!transactionTime) {
        return std::nullopt;
    }
    const auto seconds = toTimeStamp(*transactionTime, "yyyy-MM-dd'T'HH:mm:ssZ");
    if (!seconds) {
        return std::nullopt;
    }
    return toDate(*seconds, "yyyy-MM-dd HH:mm:ss");
}

// These names double as JSON keys, so their snake case has to stay.
#define DETAIL_FIELDS(X) \
    X(amount)            \
    X(fee_amount)        \
    X(net_amount)        \
    X(payer_email)       \
    X(payer_name)        \
    X(status)            \
    X(time_stamp)        \
    X(time_zone)         \
    X(transaction_id)    \
    X(transaction_type)
#define TRANSACTION_FIELDS(X) \
    X(uid)                    \
    X(agreementId)            \
    X(planName)               \
    X(transactionId)          \
    X(status)                 \
    X(amountCurrency)         \
    X(amountValue)            \
    X(transactionTs)          \
    X(transactionTime)        \
    X(transactionDate)        \
    X(transaction)

void from_json(const platform::Json& j, AmountDesModel& r) {
    ZQ_STORE_READ(currency)
    ZQ_STORE_READ(value)
}
void from_json(const platform::Json& j, TransactionDesModel& r) {
    DETAIL_FIELDS(ZQ_STORE_READ)
}
void from_json(const platform::Json& j, TransactionModel& r) {
    TRANSACTION_FIELDS(ZQ_STORE_READ)
}
void from_json(const platform::Json& j, TransactionsModel& r) {
    ZQ_STORE_READ(transactions)
}
