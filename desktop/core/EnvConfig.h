// The edition of the client: its name, vendor code and the two portal base addresses (scheme
// and host, no trailing "/"). Built in from CMake settings; tests may point the portals at
// their own service.
#pragma once

#include <string>

namespace nimbrel {

struct EnvConfig {
    static const std::string& editionName();
    static const std::string& vendorCode();
    // The account portal and the start-up portal.
    static const std::string& baseUacPortal();
    static const std::string& baseSdcPortal();
    static void setPortals(std::string uacPortal, std::string sdcPortal);
    // Back to the built-in addresses.
    static void resetPortals();
};

}  // namespace nimbrel
