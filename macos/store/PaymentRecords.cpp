/*
 * Copies each member of the order answer into the record field of the same name, so renaming a
 * field also changes its JSON key.
 */
#include "macos/store/PaymentRecords.h"

#include "macos/store/StoreJson.h"

void from_json(const platform::Json& j, PaypalModel& r) {
    ZQ_STORE_READ(approvalUrl)
    ZQ_STORE_READ(subscribeUrl)
    ZQ_STORE_READ(orderId)
}
void from_json(const platform::Json& j, AlipayModel& r) {
    ZQ_STORE_READ(orderString)
    ZQ_STORE_READ(gatewayUrl)
}
void from_json(const platform::Json& j, PayModel& r) {
    ZQ_STORE_READ(payMode)
    ZQ_STORE_READ(paypal)
    ZQ_STORE_READ(alipay)
}
