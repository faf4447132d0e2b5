#pragma once
// What a web address is, decided here for both programs: wherever an address from outside (a
// server reply, a setting, a camera, a user) is to be fetched, played or opened, or credentials
// are to be sent to it.
//
// A web address is "http://" or "https://" (the scheme's letter case ignored) followed by a
// host: the next character is none of "/?#:@", and no blank or control character appears
// anywhere. An https address is a web address of the second scheme.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// An http or https address with a host.
bool isWebUrl(std::string_view url);

// An https address with a host: credentials go only to such an address, and an address taken
// from a reply or a setting is used only when it is one.
bool isHttpsUrl(std::string_view url);

// The host of a web address as libcurl's URL parser reads it (after any user part; IPv6 literals
// in their brackets); none when the text is no web address or the parser refuses it (a bad
// port, for example).
std::optional<std::string> webUrlHost(std::string_view url);

}  // namespace platform
