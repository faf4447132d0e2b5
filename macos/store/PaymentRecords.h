#pragma once
// The store portal's answer to a new order ("v4/order-reqnew", "v1/order-reqnew-chn",
// "v1/trial-order-reqnew-chn"): the payment mode and the details the payer needs at PayPal or
// Alipay. JSON keys are the field names; every field is absent until the JSON sets it. The
// records stay in memory with their caller and are never logged.

#include <optional>
#include <string>

#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

struct PaypalModel : ResultModel {
    std::optional<std::string> approvalUrl;
    std::optional<std::string> subscribeUrl;
    std::optional<std::string> orderId;
};

struct AlipayModel : ResultModel {
    // Signed order text handed to Alipay: a payment credential.
    std::optional<std::string> orderString;
    std::optional<std::string> gatewayUrl;
};

struct PayModel : ResultModel {
    std::optional<std::string> payMode;
    std::optional<PaypalModel> paypal;
    std::optional<AlipayModel> alipay;
};

void from_json(const platform::Json& j, PaypalModel& r);
void from_json(const platform::Json& j, AlipayModel& r);
void from_json(const platform::Json& j, PayModel& r);
