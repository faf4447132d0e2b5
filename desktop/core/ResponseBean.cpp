/*
 * Checks the envelope of a reply member by member and builds a `ResponseBean` from it, stopping at
 * the first member of a wrong type. The copying `fromJson` holds all the checks; the moving one
 * lifts the result out, runs those checks on the rest and puts the result into the bean. `failure`
 * builds the same type without a reply, so `isSuccess` answers for both kinds.
 */
#include "desktop/core/ResponseBean.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace nimbrel {

namespace {

bool fail(std::string* error, const std::string& text) {
    if (error != nullptr) {
        *error = text;
    }
    return false;
}

}  // namespace

std::optional<ResponseBean> ResponseBean::fromJson(const Json& reply, std::string* error) {
    if (!reply.is_object()) {
        fail(error, "type error: the reply is " + jsonTypeName(reply) + ", not a JSON object");
        return std::nullopt;
    }
    ResponseBean bean;
    // Folds absent and null into one null pointer, so that each check below needs a single test.
    auto member = [&reply](const char* key) -> const Json* {
        auto it = reply.find(key);
        return it == reply.end() || it->is_null() ? nullptr : &*it;
    };
    // Only the type of "code" is checked; its value is not kept in the bean.
    if (const Json* code = member("code"); code != nullptr && !code->is_number_integer()) {
        fail(error,
             "type error: \"code\" of the reply is " + jsonTypeName(*code) + ", not an integer");
        return std::nullopt;
    }
    for (auto [key, field] : {std::pair{"status", &bean.status}, {"message", &bean.message}}) {
        if (const Json* value = member(key)) {
            if (!value->is_string()) {
                fail(error, std::string("type error: \"") + key + "\" of the reply is " +
                                jsonTypeName(*value) + ", not a string");
                return std::nullopt;
            }
            *field = value->get<std::string>();
        }
    }
    if (const Json* result = member("result")) {
        if (!result->is_object()) {
            fail(error, "type error: \"result\" of the reply is " + jsonTypeName(*result) +
                            ", not an object");
            return std::nullopt;
        }
        bean.result = *result;
    }
    return bean;
}

std::optional<ResponseBean> ResponseBean::fromJson(Json&& reply, std::string* error) {
    // An empty object in its place passes the same checks as the result did.
    Json result;
    if (reply.is_object()) {
        // Only an object is taken out. A result of another type stays in place for the checks to
        // reject. Once taken, it is gone from `reply` even if the decoding then fails.
        if (auto it = reply.find("result"); it != reply.end() && it->is_object()) {
            result = std::exchange(*it, Json::object());
        }
    }
    // The cast selects the copying overload; passing `reply` on as an rvalue would call this
    // function again without end.
    auto bean = fromJson(static_cast<const Json&>(reply), error);
    // The bean has a result here exactly when one was taken out above, so an absent or null result
    // stays absent.
    if (bean && bean->result) {
        bean->result = std::move(result);
    }
    return bean;
}

ResponseBean ResponseBean::failure(std::string message) {
    ResponseBean bean;
    bean.status = "error";
    bean.message = std::move(message);
    bean.local = true;
    return bean;
}

// A missing status counts as failure. The whole text must match: "OK" succeeds, "okay" and "ok "
// do not.
bool ResponseBean::isSuccess() const {
    if (!status) {
        return false;
    }
    std::string lower = *status;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "ok";
}

}  // namespace nimbrel
