/*
 * Converts the HTTP method to and from its lower-case text; what rawValue() writes,
 * NetHTTPMethodFromRawValue() reads back.
 */
#include "macos/net/NetRequest.h"

std::string_view rawValue(NetHTTPMethod method) {
    return method == NetHTTPMethod::get ? "get" : "post";
}

std::optional<NetHTTPMethod> NetHTTPMethodFromRawValue(std::string_view text) {
    if (text == "get") {
        return NetHTTPMethod::get;
    }
    if (text == "post") {
        return NetHTTPMethod::post;
    }
    return std::nullopt;
}
