#pragma once

// The name of this computer as the user sees it.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The pretty host name (PRETTY_HOSTNAME in /etc/machine-info, the name the
// user gave the machine, such as "Anna's Laptop"), else the kernel's host name
// (gethostname), else `fallback`.
std::string hostName(std::string_view fallback = {});
// The same with the machine-info file given (tests).
std::string hostName(std::string_view fallback, const std::filesystem::path& machineInfoFile);

}  // namespace platform
