#pragma once
// URL forms: query percent-encoding and decoding, URL-safe Base64, the https rule.

#include <string>
#include <string_view>

#include "platform/http/HttpClient.h"

// ---- URL forms
// Percent-encoding with the query character set: letters, digits and -._~!$&'()*+,;=:/?@ stay.
std::string urlEncoded(std::string_view text);
// The empty text for an invalid escape or bytes that are not UTF-8.
std::string urlDecoded(std::string_view text);
// Standard Base64 text to the URL-safe unpadded form ("+" to "-", "/" to "_", "=" removed).
std::string safeUrlBase64Encode(std::string_view base64);
// True for "https://" followed by a host: platform/http holds the rule.
using platform::isHttpsUrl;
