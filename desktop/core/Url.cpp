/*
 * Builds absolute URLs by appending fixed paths to the portal bases, which are asked of EnvConfig
 * on each call, not cached.
 */
#include "desktop/core/Url.h"

#include "desktop/core/EnvConfig.h"

namespace nimbrel {

std::string Url::baseUacPortal() {
    return EnvConfig::baseUacPortal();
}

std::string Url::baseSdcPortal() {
    return EnvConfig::baseSdcPortal();
}

std::string Url::accountNodeQuery() {
    return baseUacPortal() + "/api/v1/account-node-query";
}

std::string Url::appStartUp() {
    return baseSdcPortal() + "/api/v1/app-startup";
}

}  // namespace nimbrel
